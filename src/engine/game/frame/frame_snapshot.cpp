#include "engine/game/frame/frame_snapshot.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <type_traits>

#include "engine/game/gameobj/object_poses.h"

namespace engine {

namespace {

// The arena's copy of a slice's elements; an empty slice stays empty.
template <typename T>
bool duplicate(core::Allocator& arena, Slice<T>& slice) {
    if (slice.count == 0 || !slice.items) return true;
    if (slice.count > std::numeric_limits<std::size_t>::max() / sizeof(T)) return false;
    void* block = arena.allocate(static_cast<std::size_t>(slice.count) * sizeof(T), alignof(T));
    if (!block) return false;
    T* items = static_cast<T*>(block);
    if constexpr (std::is_trivially_copyable_v<T>)
        std::memcpy(static_cast<void*>(items), slice.items, static_cast<std::size_t>(slice.count) * sizeof(T));
    else
        for (std::uint64_t i = 0; i < slice.count; ++i) new (items + i) T(slice.items[i]);
    slice.items = items;
    return true;
}

template <typename T>
T* duplicateArray(core::Allocator& arena, const T* items, std::uint64_t count) {
    Slice<T> slice{const_cast<T*>(items), count};  // read only: duplicate() copies it
    return duplicate(arena, slice) ? slice.items : nullptr;
}

bool skipsBlending(const GameObject& object) { return object.flags & (0x200000 | 0x400 | 0x20); }

template <typename Visit>
void forDrawnSlots(World& world, Visit&& visit) {
    const std::size_t count = std::min<std::size_t>(world.object_count, object_slot_count);
    for (std::size_t slot = 0; slot < count; ++slot) visit(slot);
    if (count < object_slot_count) visit(object_slot_count - 1);
}

void reblend(World& world, const GameClock& clock, SnapshotPhase phase, std::span<const std::uint32_t> bases) {
    const std::int32_t tick = static_cast<std::int32_t>(clock.update_tick);
    forDrawnSlots(world, [&](std::size_t slot) {
        GameObject& object = world.objects[slot];
        if (skipsBlending(object)) return;
        placeLaunchingShip(world, static_cast<std::uint16_t>(slot));
        DrawOffset offset;
        if (object.draw_offset_valid == 1) offset = {object.draw_offset * phase.fraction, 1};
        syncObjectPoseInScene(object, phase.step_phase, offset, tick, bases);
    });
    if (!phase.flag) {
        forDrawnSlots(world, [&](std::size_t slot) {
            GameObject& object = world.objects[slot];
            if (skipsBlending(object)) return;
            if (placeLaunchingShip(world, static_cast<std::uint16_t>(slot)))
                syncObjectPoseInScene(object, phase.step_phase, {}, tick, bases);
        });
    }
    forEachLiveMissile(world, [&](std::uint8_t, MissileSlot& missile) {
        if (missile.pose_sync) syncObjectPose(missile.object, phase.step_phase);
    });
}

ModelNode* mapInTree(const ModelInstance& live, ModelInstance& copy, const ModelNode* node, std::uint64_t depth) {
    if (!node || depth > sub_model_depth_limit) return nullptr;
    if (live.nodes.count && node >= live.nodes.items && node < live.nodes.items + live.nodes.count)
        return &copy.nodes[static_cast<std::uint64_t>(node - live.nodes.items)];
    for (std::uint64_t i = 0; i < live.sub_models.count && i < copy.sub_models.count; ++i)
        if (live.sub_models[i].instance && copy.sub_models[i].instance)
            if (ModelNode* found = mapInTree(*live.sub_models[i].instance, *copy.sub_models[i].instance, node, depth + 1))
                return found;
    for (std::uint64_t i = 0; i < live.carried.count && i < copy.carried.count; ++i)
        if (live.carried[i].instance && copy.carried[i].instance)
            if (ModelNode* found = mapInTree(*live.carried[i].instance, *copy.carried[i].instance, node, depth + 1))
                return found;
    return nullptr;
}

Result<void> copyInstanceAt(ModelInstance& out, const ModelInstance& live, core::Allocator& arena, std::uint64_t depth);

template <typename Hung>
Result<void> copyHung(Slice<Hung>& list, core::Allocator& arena, std::uint64_t depth) {
    if (!duplicate(arena, list)) return Error::OutOfMemory;
    for (Hung& hung : list) {
        if (!hung.instance) continue;
        void* block = arena.allocate(sizeof(ModelInstance), alignof(ModelInstance));
        if (!block) return Error::OutOfMemory;
        ModelInstance* copy = new (block) ModelInstance{};
        OBR_TRY_VOID(copyInstanceAt(*copy, *hung.instance, arena, depth + 1));
        hung.instance = copy;
    }
    return {};
}

Result<void> copyInstanceAt(ModelInstance& out, const ModelInstance& live, core::Allocator& arena, std::uint64_t depth) {
    out = live;
    if (depth > sub_model_depth_limit) {
        out.sub_models = {};
        out.carried = {};
    }
    if (!duplicate(arena, out.nodes) || !duplicate(arena, out.node_order) || !duplicate(arena, out.lights) ||
        !duplicate(arena, out.engine_glows) || !duplicate(arena, out.muzzles))
        return Error::OutOfMemory;
    // The nodes' vertex buffers are the live instance's scratch; the frame draws from the records.
    for (ModelNode& node : out.nodes) node.buffers = {};
    OBR_TRY_VOID(copyHung(out.sub_models, arena, depth));
    OBR_TRY_VOID(copyHung(out.carried, arena, depth));
    return {};
}

}  // namespace

void matchLightSlots(std::array<LightSlot, light_slot_count>& slots, std::span<const LightSource> sources) {
    for (LightSlot& slot : slots)
        if (slot.used) slot.fresh = 0;
    for (const LightSource& source : sources) {
        LightSlot* slot = nullptr;
        for (LightSlot& s : slots)
            if (s.used && s.key == source.key) {
                slot = &s;
                break;
            }
        if (!slot) {
            for (LightSlot& s : slots)
                if (!s.used) {
                    slot = &s;
                    slot->used = 1;
                    slot->key = source.key;
                    slot->stamp = ~source.stamp;  // taken afresh below
                    break;
                }
        }
        if (!slot) continue;
        if (slot->stamp != source.stamp) {
            slot->key = source.key;
            slot->stamp = source.stamp;
            slot->frame = Pose{};
        }
        slot->fresh = 1;
        slot->flag = source.flag;
        slot->position = source.frame.position;
        slot->frame = source.frame;
    }
    for (LightSlot& slot : slots)
        if (slot.used && !slot.fresh) slot = {};
}

FrameSnapshot::FrameSnapshot(core::Allocator& parent)
    : effects(std::make_unique<EffectSystem>()), world(std::make_unique<World>()), arena(parent, 1 << 20) {}

Result<void> copyModelInstance(ModelInstance& out, const ModelInstance& live, core::Allocator& arena) {
    return copyInstanceAt(out, live, arena, 0);
}

ModelNode* mapNodeReference(const ModelInstance& live, ModelInstance& copy, const ModelNode* node) {
    return mapInTree(live, copy, node, 0);
}

Result<void> copyObjectForFrame(GameObject& copy, core::Allocator& arena, const GameObject& live) {
    if (live.guns && live.guns_count) {
        copy.guns = duplicateArray(arena, live.guns, live.guns_count);
        if (!copy.guns) return Error::OutOfMemory;
    }
    // Records the frame doesn't draw from stay with the ticks.
    copy.shield_hits = nullptr;
    copy.hat_effect = nullptr;
    if (!live.has_instance) return {};
    OBR_TRY_VOID(copyModelInstance(copy.instance, live.instance, arena));
    const std::size_t components =
        std::min<std::size_t>(static_cast<std::size_t>(std::max<std::int16_t>(live.component_count, 0)), copy.components.size());
    for (std::size_t i = 0; i < components; ++i)
        copy.components[i] = mapNodeReference(live.instance, copy.instance, live.components[i]);
    return {};
}

Result<World*> snapshotWorldForFrame(FrameSnapshot& snapshot, const SimContext& context, SnapshotPhase phase,
                                     const SnapshotSources& sources) {
    snapshot.arena.reset();
    core::Allocator& arena = snapshot.arena;
    if (sources.camera) snapshot.camera = *sources.camera;
    if (context.clock) snapshot.clock = *context.clock;
    snapshot.view_shake = sources.view_shake;
    if (context.effects) {
        *snapshot.effects = *context.effects;
        for (PointBuffer& buffer : snapshot.effects->point_buffers) {
            Slice<Vec3> points{buffer.points, buffer.count};
            if (!duplicate(arena, points)) return Error::OutOfMemory;
            buffer.points = points.items;
        }
    } else {
        *snapshot.effects = EffectSystem{};
    }
    World& frame = *snapshot.world;
    if (!context.world) return &frame;
    const World& live = *context.world;
    frame = live;
    frame.hook_gate = nullptr;
    frame.order_hooks = nullptr;
    frame.release_context = nullptr;
    for (std::size_t slot = 0; slot < object_slot_count; ++slot)
        OBR_TRY_VOID(copyObjectForFrame(frame.objects[slot], arena, live.objects[slot]));
    for (std::size_t slot = 0; slot < missile_slot_count; ++slot)
        if (live.missiles[slot].live & 1)
            OBR_TRY_VOID(copyObjectForFrame(frame.missiles[slot].object, arena, live.missiles[slot].object));
    if (phase.fraction > 0) reblend(frame, snapshot.clock, phase, sources.mod_ship_bases);
    std::array<LightSource, 20> lights{};
    std::size_t count = 0;
    for (const EffectLights& record : snapshot.effects->lit_effects)
        for (const EffectLight& light : record.lights)
            if (light.live) lights[count++] = {light.key, light.stamp, light.flag, light.pose};
    matchLightSlots(snapshot.light_slots, std::span<const LightSource>(lights.data(), count));
    return &frame;
}

}  // namespace engine
