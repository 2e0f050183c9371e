#include "engine/game/effects/break_up.h"

#include <algorithm>

#include "engine/game/effects/effects.h"
#include "engine/game/gameobj/radio_lines.h"
#include "engine/game/gameobj/sim_context.h"

namespace engine {

std::optional<std::uint8_t> capitalBreakUpKind(std::uint32_t ship_type, std::span<const BreakUpKind> kinds) {
    const std::uint32_t base = baseShipType(ship_type).value_or(ship_type);
    const auto found = std::find_if(kinds.begin(), kinds.end(), [&](const BreakUpKind& k) { return k.ship_type == base; });
    if (found == kinds.end()) return std::nullopt;
    return found->variant;
}

std::uint32_t breakUpCapitalShip(const SimContext& context, std::uint16_t slot, std::uint8_t variant, FoundNode from) {
    if (!context.world || slot >= context.world->objects.size() || !from.instance || from.node >= from.instance->nodes.count)
        return 0;
    GameObject& object = context.world->objects[slot];
    const ModelNode& node = from.instance->nodes[from.node];
    const Vec3 centre = node.world_position;
    const Mat3 axes = node.world_axes;
    const float reach = std::max(object.radius, 1.0f);
    const std::int32_t tick = worldTick(context);
    std::uint32_t thrown = 0;
    if (context.effects && context.random) {
        EffectSystem& effects = *context.effects;
        RandomState& random = *context.random;
        auto spread = [&](float scale) {
            return vec3((randomUnit(random) * 2 - 1) * scale, (randomUnit(random) * 2 - 1) * scale,
                        (randomUnit(random) * 2 - 1) * scale);
        };
        for (std::uint32_t i = 0; i < breakUpPieces(variant); ++i) {
            const DebrisPiece piece{centre + spread(reach * 0.3f), axes, object.velocity + spread(reach * 0.002f),
                                    spread(0.01f)};
            if (!throwDriftingPiece(effects, piece, break_up_piece_life, tick)) break;
            ++thrown;
        }
        for (std::uint32_t i = 0; i < break_up_chunks; ++i)
            if (!throwDebrisChunk(effects, centre, object.velocity + spread(reach * 0.01f), reach * 0.05f,
                                  break_up_chunk_life, tick))
                break;
        for (std::uint32_t i = 0; i < 6; ++i) {
            EffectTemplate fire;
            fire.size = reach * (0.2f + 0.3f * randomUnit(random));
            fire.duration = 90;
            fire.delay = static_cast<std::int32_t>(i) * 10;
            fire.light = i == 0;
            fire.velocity = object.velocity * 0.25f;
            spawnEffect(effects, centre + spread(reach * 0.4f), fire, tick, random);
        }
        startHugeExplosion(effects, centre, huge_explosion_duration, tick);
    }
    destroyModelNode(object, *from.instance, from.node);
    raiseDestroyed(context, slot, {});
    return thrown;
}

}  // namespace engine
