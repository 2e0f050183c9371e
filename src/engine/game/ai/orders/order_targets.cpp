#include "engine/game/ai/orders/order_targets.h"

#include "engine/game/gameobj/node_transforms.h"

namespace engine {

TargetChangeResult changeTarget(TargetSelection& selection, std::uint32_t kind, CameraObject target, bool lock,
                                bool override_lock, std::int32_t tick, std::span<const MissileSlot> missiles) {
    TargetChangeResult result;
    result.previous = result.next = selection.current;
    const View view = static_cast<View>(kind & 0xFF);
    result.control = static_cast<std::uint32_t>(view) << 8;
    if (selection.current.locked && !override_lock) return result;
    if (view == view_missile) {
        bool found = false;
        for (const MissileSlot& missile : missiles)
            if ((missile.live & 1) && target.present && missile.launcher_slot == target.slot) found = true;
        if (!found) return result;
    }
    if (view == view_external) selection.aim_point.reset();
    const TargetChoice next{view, target, static_cast<std::uint8_t>(lock ? 1 : 0), tick};
    const bool changed = next.view != selection.current.view || next.target != selection.current.target ||
                         next.locked != selection.current.locked;
    selection.current = next;
    result.next = next;
    result.changed = changed ? 1 : 0;
    return result;
}

std::uint32_t changeTargetQueued(TargetSelection& selection, std::uint16_t kind, std::uint16_t ship, Target target) {
    selection.changes[selection.change_count % selection.changes.size()] = TargetChange{kind, ship, target, 1};
    return ++selection.change_count;
}

std::optional<TargetPart> targetPartPosition(World& world, Target target) {
    if (target.index >= object_slot_count || target.component < 0) return std::nullopt;
    GameObject& object = world.objects[target.index];
    if (target.component >= object.component_count || !(object.has_instance & 1)) return std::nullopt;
    const ModelNode* node = object.components[static_cast<std::size_t>(target.component)];
    if (!node) return std::nullopt;
    const std::optional<NodeLocation> location = locateNode(object.instance, node);
    if (!location) return std::nullopt;
    const std::optional<Pose> frame =
        nodeWorldFrame(object.instance, object.drawn, *location->instance, location->node, true);
    if (!frame) return std::nullopt;
    return TargetPart{*frame, node, target.index};
}

}  // namespace engine
