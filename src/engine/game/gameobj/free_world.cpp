#include "engine/game/gameobj/free_world.h"

#include "engine/game/gameobj/hook_gate.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/gameobj/world_services.h"
#include "engine/run/sound_queue.h"

namespace engine {

void releaseObject(GameObject& object, ReleaseContext* context, core::Allocator& allocator) {
    releaseObjectOwned(object, context, allocator);
    core::releaseArray(allocator, object.shield_hits, 1);
    object.shield_hits = nullptr;
}

World* allocateWorld(core::Allocator& allocator) {
    World* world = core::allocateArray<World>(allocator, 1);
    if (world) world->allocator = &allocator;
    return world;
}

void freeGameWorld(World* world) {
    if (!world) return;
    core::Allocator& allocator = *world->allocator;
    for (std::size_t m = 0; m < missile_slot_count; ++m) {
        MissileSlot& missile = world->missiles[m];
        if (missile.live & 1) {
            releaseObject(missile.object, nullptr, allocator);
            ++world->missile_generations[m];
        }
        missile = MissileSlot{};
    }
    world->first_missile = 0;
    for (GameObject& object : world->objects) releaseObject(object, world->release_context, allocator);
    core::releaseArray(allocator, world, 1);
}

std::int32_t missileFamily(std::int16_t missile_type, const SimContext& context) {
    if (missile_type >= 11 && context.world) {
        const auto& bases = context.world->mod_missile_bases;
        const auto index = static_cast<std::size_t>(missile_type - 11);
        if (index < bases.size()) return bases[index];
    }
    return missile_type;
}

namespace {

// Takes the missile out of the chain of live missiles.
void unlink(World& world, std::uint8_t slot) {
    const std::uint16_t next = world.missiles[slot].next;
    if ((world.first_missile & 0x100) && (world.first_missile & 0xFF) == slot) {
        world.first_missile = next;
        return;
    }
    std::uint16_t link = world.first_missile;
    for (std::size_t steps = 0; (link & 0x100) && steps < missile_slot_count; ++steps) {
        MissileSlot& before = world.missiles[link & 0xFF];
        if ((before.next & 0x100) && (before.next & 0xFF) == slot) {
            before.next = next;
            return;
        }
        link = before.next;
    }
}

}  // namespace

void endMissileFlight(const SimContext& context, std::uint8_t slot) {
    if (slot >= missile_slot_count || !context.world) return;
    World& world = *context.world;
    MissileSlot& missile = world.missiles[slot];
    if (missile.in_flight != 1 || missile.ending) return;
    missile.ending = 1;
    if (hookEnabled(world.hook_gate, hook::missile_removed)) {
        std::uint8_t argument = slot;
        HookCall call{world.hook_gate, hook::missile_removed, &argument, nullptr, nullptr, &context};
        dispatchHook(call);
    }
    const WorldServices& services = worldServices();
    if (services.missile_end_effects) services.missile_end_effects(context, missile);
    pushSoundCommand(context.sounds, MissileEndedCommand{world.missile_generations[slot], slot});
    if (missile.trail >= 0) pushDrawingCue(context.cues, TrailLeftCue{static_cast<std::uint32_t>(missile.trail)});
    const std::int32_t family = missileFamily(missile.missile_type, context);
    if ((family == 2 || family == 7) && services.start_shockwave)
        services.start_shockwave(context, missile.object.current.position, missile.launcher_slot, missile.missile_type);
    unlink(world, slot);
    releaseObject(missile.object, world.release_context, *world.allocator);
    missile = MissileSlot{};
    ++world.missile_generations[slot];
}

}  // namespace engine
