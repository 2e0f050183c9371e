#include "engine/game/effects/decoys.h"

#include "engine/game/effects/effects.h"
#include "engine/game/gameobj/sim_context.h"

namespace engine {

std::optional<std::size_t> addDecoy(DecoyRecord& table, ModelInstance&& instance, Vec3 velocity, std::int32_t end_tick,
                                    std::uint16_t launcher) {
    for (std::size_t i = 0; i < table.decoys.size(); ++i) {
        Decoy& decoy = table.decoys[i];
        if (decoy.live) continue;
        decoy = {};
        decoy.instance = instance;
        instance = {};
        decoy.velocity = velocity;
        decoy.end_tick = end_tick;
        decoy.launcher = launcher;
        decoy.live = 1;
        return i;
    }
    return std::nullopt;
}

void endDecoy(DecoyRecord& table, const SimContext& context, std::size_t index) {
    if (index >= table.decoys.size()) return;
    Decoy& decoy = table.decoys[index];
    if (context.world)
        for (MissileSlot& missile : context.world->missiles)
            if ((missile.live & 1) && missile.chases_decoy && missile.decoy == index) missile.chases_decoy = 0;
    if (context.effects && context.random) {
        EffectTemplate flash;
        flash.size = 60;
        flash.duration = 40;
        flash.light = 1;
        spawnEffect(*context.effects, decoy.instance.origin, flash, worldTick(context), *context.random);
    }
    releaseModelInstance(decoy.instance, *table.allocator);
    decoy = {};
}

void updateDecoys(const SimContext& context, ParticlePool* particles) {
    if (!context.decoys) return;
    DecoyRecord& table = *context.decoys;
    const std::int32_t tick = worldTick(context);
    const float ticks = float(std::max(0, tick - table.last_tick));
    table.last_tick = tick;
    for (std::size_t i = 0; i < table.decoys.size(); ++i) {
        Decoy& decoy = table.decoys[i];
        if (!decoy.live) continue;
        if (decoy.end_tick < tick) {
            endDecoy(table, context, i);
            continue;
        }
        decoy.instance.origin = decoy.instance.origin + decoy.velocity * ticks;
        decoy.instance.axes = rotateAboutAxis(decoy.instance.axes, 1, (ticks + 1) * 0.01f);
        if (particles && context.effects && context.effects->enabled)
            for (TimedEmitter& emitter : decoy.emitters) updateTimedEmitter(*particles, emitter, decoy.instance.origin, context);
    }
}

}  // namespace engine
