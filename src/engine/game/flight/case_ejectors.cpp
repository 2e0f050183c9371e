// Spent cases thrown out at a firing node's case ejectors, into the second small particle set.
#include "engine/game/effects/effects.h"
#include "engine/game/effects/emitters.h"
#include "engine/game/flight/effects_pass.h"
#include "engine/game/flight/hits.h"
#include "engine/game/flight/shots.h"
#include "engine/game/gameobj/node_transforms.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/kelvane/kvcore/random_state.h"
#include "formats/shp.h"

namespace engine {

void updateNodeEmitters(const SimContext& context, std::uint16_t slot, ModelInstance& instance, std::uint64_t node) {
    if (!context.world || slot >= object_slot_count || !context.particles2 || !context.particles2->sets[1]) return;
    if (!effectsOn(context) || node >= instance.nodes.count || instance.nodes.items[node].attachments.empty()) return;
    RandomState* random = context.random2 ? context.random2 : context.random;
    if (!random) return;
    const GameObject& object = context.world->objects[slot];
    const auto frame = nodeWorldFrame(object.instance, Pose{object.current.position, object.current.axes}, instance, node, true);
    if (!frame) return;
    for (const formats::ShpAttachment& a : instance.nodes.items[node].attachments) {
        if (a.kind() != static_cast<std::uint32_t>(formats::AttachmentKind::case_ejector)) continue;
        const std::uint32_t k = static_cast<std::uint32_t>(nextRandom(*random) & 3);
        const std::uint32_t h = static_cast<std::uint32_t>(nextRandom(*random) & 1);
        ParticleEmitter emitter = makeEmitter(frame->position, object.velocity * 0.25f, case_particles, worldTick(context), *random, true);
        const formats::ShpVec3 p = a.position();
        emitter.local = vec3(p.x, p.y, p.z);
        emitter.frame = *frame;
        emitter.texture_cell = k + 4 * h;  // one of eight cells, four across and two down
        emitter.size_factor = float(h + 1) * 0.5f;
        EmitStep step;
        step.tick = worldTick(context);
        step.random = random;
        step.effects = context.effects;
        emitParticles(*context.particles2->sets[1], emitter, *frame, 1.0f, step);
    }
}

}  // namespace engine
