#include "engine/game/effects/warp_projection.h"

#include <algorithm>

#include "engine/game/effects/effects.h"
#include "engine/game/effects/emitters.h"
#include "engine/game/effects/tunnel_colors.h"
#include "engine/game/gameobj/components.h"
#include "engine/game/gameobj/sim_context.h"

namespace engine {

void orderStartWarpProjectionFromBoridin(const SimContext& context, std::uint16_t slot) {
    if (!context.world || !context.warp || slot >= context.world->objects.size()) return;
    WarpProjector* projector = context.warp->projector;
    GameObject& ship = context.world->objects[slot];
    if (!projector || !ship.has_instance) return;
    const auto found = findModelNode(ship.instance, projector_node_name);
    if (!found) return;
    const std::int32_t now = worldTick(context);
    const ModelNode& node = found->instance->nodes[found->node];
    const Pose frame{node.world_position, node.world_axes};
    const std::int32_t since = now - static_cast<std::int32_t>(ship.order_work[projection_start_word]);
    const float growth = std::clamp(float(since) / float(projection_growth_ticks), 0.0f, 1.0f);

    // The stars sit at the node part's points (the node itself without them) and their
    // emitters run with them, into the context's particle set; the tube opens ahead of the node.
    const formats::PointList* points = nullptr;
    if (found->instance->model && found->node < found->instance->model->parts.size()) {
        const auto& lists = found->instance->model->parts[found->node].point_lists;
        if (!lists.empty()) points = &lists.front();
    }
    for (std::size_t j = 0; j < projector->stars.size(); ++j) {
        Vec3 local;
        if (points && j < points->points.size()) {
            const formats::ShpVec3 p = points->points[j].position();
            local = vec3(p.x, p.y, p.z);
        }
        EffectMesh& star = projector->stars[j];
        star.placement = {frameToWorld(frame, local), frame.axes};
        star.scale = growth;
        TimedEmitter& emitter = projector->emitters[j];
        emitter.first = emitter.second;
        emitter.second = star.placement;
        if (context.particles) updateTimedEmitter(*context.particles, emitter, star.placement.position, context);
    }
    projector->tube.effect.placement = frame;
    projector->tube.effect.scale = growth;
    projector->stars_shown = 0x3F;
    projector->tube_shown = 1;
    tunnelColors(projector->tube, TunnelKind::advanced_gate);
    ship.order_work[projection_last_pass_word] = static_cast<std::uint32_t>(now);
}

}  // namespace engine
