#include "engine/game/ticks/world_update.h"

#include <algorithm>
#include <cmath>

#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/orders.h"
#include "engine/game/camera/camera_view.h"
#include "engine/game/executor/mission_events.h"
#include "engine/game/executor/mission_image.h"
#include "engine/game/executor/mission_tick.h"
#include "engine/game/executor/mission_vm.h"
#include "engine/game/gameobj/components.h"
#include "engine/game/gameobj/hook_gate.h"
#include "engine/game/gameobj/missiles.h"
#include "engine/game/gameobj/object_poses.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/radio_lines.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/ticks/target_cycling.h"
#include "engine/game/ticks/turrets.h"
#include "engine/run/game_clock.h"

namespace engine {

namespace {

constexpr View view_chase = 4, view_pull_back = 8, view_watch = 26, view_watch_marker = 27, view_pickup = 28,
               view_pod_shot = 29, view_spectator = 30, view_launch_bay = 32, view_launch_aside = 34;

std::int32_t gameTick(const SimContext& context) {
    return context.clock ? static_cast<std::int32_t>(context.clock->world_ticks) : 0;
}
std::int32_t updateTick(const SimContext& context) {
    return context.clock ? static_cast<std::int32_t>(context.clock->update_tick) : 0;
}
std::int32_t ticksThisUpdate(const SimContext& context) {
    return context.clock ? static_cast<std::int32_t>(context.clock->ticks_since_update) : 0;
}
std::uint32_t wallTick(const SimContext& context) { return context.clock ? context.clock->due_ticks : 0; }

bool knownType(const SimContext& context, std::uint32_t type) {
    if (type < 256) return true;
    return context.ship_tables && type - 256 < context.ship_tables->mod_ship_types.size();
}

void returnToCockpit(const SimContext& context) {
    CameraState& camera = *context.camera;
    const World& world = *context.world;
    const CameraObject old = camera.view_object;
    const View left = camera.view;
    camera.view = view_cockpit;
    camera.view_object = {world.player_slot, 1};
    camera.view_locked = 0;
    camera.target_mark = 0;
    camera.view_time = gameTick(context);
    if (left == view_director) {
        // The ships the director held out of the picture come back.
        for (std::size_t s = 0; s < object_slot_count; ++s)
            if (camera.active_held.test(s)) context.world->objects[s].flags &= ~0x200000u;
        camera.active_held.reset();
    }
    CameraRequest& request = camera.requests[camera.request_count % camera.requests.size()];
    request = {};
    request.kind = 0;
    request.previous_object = old;
    request.new_object = camera.view_object;
    request.previous_view = left;
    request.new_view = view_cockpit;
    request.mode = static_cast<std::uint8_t>(camera.view_mode & 3);
    camera.request_count += 1;
}

bool objectGone(const World& world, std::uint16_t slot) {
    return slot >= object_slot_count || (world.objects[slot].flags & 0x40);
}

// While the debugger holds the script the ships still report where they are.
void writeHeldShipPositions(MissionVm& vm, const World& world) {
    const mission_image::Section ships = mission_image::section(vm, formats::MissionSection::ships);
    if (!ships.fits(mission_image::size(vm), 76)) return;
    writeShipPositionsToMission(world, std::span<std::uint8_t>(mission_image::data(vm) + ships.offset, 76u * ships.count),
                                ships.count);
}

// Poses: the drawing pose of every object follows its frames by the step's fraction; launching
// ships ride their carriers.
void updatePoses(const SimContext& context, const TickStep& step) {
    World& world = *context.world;
    const std::int32_t tick = gameTick(context);
    forEachWorldSlot(world.object_count, [&](std::uint16_t s) {
        GameObject& object = world.objects[s];
        if (object.flags & 0x200420) return;
        object.missile_closing = 0;
        const DrawOffset offset{object.draw_offset_sum, object.draw_offset_valid};
        object.draw_offset = object.draw_offset_sum;
        object.draw_offset_sum = {};
        placeLaunchingShip(world, s);
        syncObjectPoseInScene(object, step.phase, offset, tick);
    });
    if (step.flag & 1) return;
    forEachWorldSlot(world.object_count, [&](std::uint16_t s) {
        if (placeLaunchingShip(world, s)) syncObjectPoseInScene(world.objects[s], step.phase, DrawOffset{}, tick);
    });
}

struct NeighbourCandidate {
    Vec3 position;
    Vec3 velocity;
    float radius = 0;
    std::int32_t linked = -1;  // the first of its linked slots
    std::uint16_t slot = 0;
    bool components = false;
};
struct NeighbourCandidates {
    std::array<NeighbourCandidate, object_slot_count> entries;
    std::uint16_t count = 0;
};

// Every object a neighbour list may hold: not left out of the world (0x200420) and not a planet.
void buildNeighbourCandidates(const World& world, NeighbourCandidates& out) {
    out.count = 0;
    forEachWorldSlot(world.object_count, [&](std::uint16_t o) {
        const GameObject& other = world.objects[o];
        if (other.flags & 0x200420) return;
        if (other.type_stats && other.type_stats->ship_class == 8) return;
        out.entries[out.count++] = {other.current.position, other.velocity, other.radius, other.linked_slots[0], o,
                                    (other.flags & 0x2) != 0};
    });
}

}  // namespace

bool viewTimerRanOut(const SimContext& context) {
    if (!context.camera || !context.world) return false;
    CameraState& camera = *context.camera;
    const std::int32_t elapsed = gameTick(context) - camera.view_time;
    switch (camera.view) {
    case view_pull_back:
    case view_watch_marker: return elapsed > 600;
    case view_watch: return !camera.target_mark && elapsed > 600;
    case view_pickup: return elapsed > 1200;
    case view_pod_shot: {
        const World& world = *context.world;
        if (!objectGone(world, world.player_slot)) {
            camera.view_time = gameTick(context);
            return false;
        }
        return elapsed > 500;
    }
    default: return false;
    }
}

void updateCameraViews(const SimContext& context) {
    if (!context.camera || !context.world) return;
    CameraState& camera = *context.camera;
    const World& world = *context.world;
    const std::uint16_t watched = camera.view_object.present ? camera.view_object.slot : world.player_slot;
    bool back = false;
    switch (camera.view) {
    case view_chase:
    case view_spectator:
        back = watched >= object_slot_count || !knownType(context, world.objects[watched].ship_type) ||
               (world.objects[watched].flags & 0x40);
        break;
    case view_target:
        // The component target's view belongs to the HUD; without one the view stays.
        break;
    case view_missile:
        if (camera.missile_gone) {
            if (!camera.view_held) {
                camera.view_time = gameTick(context) + 150;
                camera.view_held = 1;
            } else if (gameTick(context) >= camera.view_time) {
                back = true;
            }
        } else {
            back = watched >= object_slot_count || !knownType(context, world.objects[watched].ship_type);
        }
        break;
    case view_launch_bay: {
        const GameObject& player = world.objects[std::min<std::size_t>(world.player_slot, object_slot_count - 1)];
        const bool launching = player.order_count > 0 && player.orders[0].words[0] == 104 &&
                               player.order_state.steps[0] == 6 && player.order_state.steps[1] > 5;
        if (!launching) camera.view_time = gameTick(context);
        break;
    }
    case view_launch_aside: camera.hangar = 0; break;
    default: break;
    }
    if (back) {
        returnToCockpit(context);
        camera.view_held = 0;
        camera.missile_gone = 0;
    }
    camera.previous_view = camera.view;
}

void runMissionEvents(const SimContext& context, InputState* input, MissionVm& vm) {
    (void)input;
    if (ticksThisUpdate(context) == 0) return;
    if (context.camera && (context.camera->ending != 0 || context.camera->hangar == 3)) return;
    // The machine counts its seconds from the world's ticks, as its mission start set its base.
    const std::uint32_t now = context.clock ? context.clock->world_ticks : 0;
    vm.last_tick = now;
    advanceMissionSeconds(vm, now);
    // A jump of the player's is signalled through game variables 0 and 1, which stay set for the
    // prompts that answer it; while either is set the jump counts as now.
    if (vm.game_variables[0] != 0 || vm.game_variables[1] != 0) vm.last_jump = vm.now;
    vm.context = context;
    vm.context_valid = true;
    if (vm.events && vm.events->count > 0 && vm.mission) {
        MissionEventQueue& queue = *vm.events;
        const std::uint64_t count = std::min<std::uint64_t>(queue.count, queue.events.size());
        for (std::uint64_t i = 0; i < count; ++i) fireEventTriggers(vm, queue.events[i]);
        queue.count = 0;
        vm.all_triggers = true;
    }
    runMissionScript(vm, context);
}

void runObjectUpkeep(const SimContext& context, const WorldTickHooks&) {
    World& world = *context.world;
    const std::int32_t tick = updateTick(context);
    const std::int32_t ticks = ticksThisUpdate(context);
    bool attacked = false;
    (void)ticks;
    // What the neighbour lists read of every other object, gathered once when first needed: the
    // objects are large, and each list walks them all.
    NeighbourCandidates candidates;
    bool candidates_built = false;
    forEachWorldSlot(world.object_count, [&](std::uint16_t s) {
        GameObject& object = world.objects[s];
        if (object.flags & 0x200420) return;
        if (object.order_count > 0 && object.orders[0].words[0] == 105 && object.orders[0].words[2] == world.player_slot &&
            (object.order_state.fighter & 1))
            attacked = true;
        CloakFade& cloak = object.cloak;
        if (cloak.cloak_active == 1) {
            cloak.last_update_tick = tick;
            const std::int32_t d = tick - cloak.cloak_start_ticks[cloak.cloak_direction & 1];
            if (d >= 250) {
                if (cloak.cloak_direction == 1) {
                    object.flags &= ~0x100u;
                    cloak = {};
                } else {
                    cloak.animating = 0;
                    cloak.cloak_level = 1;
                    cloak.cloak_complement = 0;
                }
            } else {
                const float f = static_cast<float>(d) / 250.0f;
                cloak.cloak_level = cloak.cloak_direction == 1 ? 1 - f : f;
                cloak.cloak_complement = 1 - cloak.cloak_level;
                cloak.animating = 1;
            }
        }
        if (object.model && object.destroyed_component) checkDestroyedComponents(object);
        if (object.flags & 0x100000 || object.order_count <= 0) return;
        const Order order = object.orders[0].words[0];
        const auto definition = findOrderDefinition(context, order);
        if (!definition || !(definition->flags & order_flag::avoidance)) return;
        if (!candidates_built) {
            buildNeighbourCandidates(world, candidates);
            candidates_built = true;
        }
        object.nearby_capitals = {};
        object.collision_course = {};
        const bool own_components = object.flags & 0x2;
        for (std::uint16_t i = 0; i < candidates.count; ++i) {
            const NeighbourCandidate& other = candidates.entries[i];
            const std::int32_t o = other.slot;
            if (o == s || object.linked_slots[0] == o || object.combat_target == o || other.linked == s) continue;
            const Vec3 d = other.position - object.current.position;
            if (other.components) {
                if (object.nearby_capitals.count < 10 && std::sqrt(dot(d, d)) < object.radius + other.radius + 10000.0f)
                    object.nearby_capitals.slots[static_cast<std::size_t>(object.nearby_capitals.count++)] = o;
            } else if (!own_components && object.collision_course.count < 10 &&
                       onCollisionCourse(d, other.velocity - object.velocity, object.radius + other.radius + 2000.0f, 50.0f)) {
                object.collision_course.slots[static_cast<std::size_t>(object.collision_course.count++)] = o;
            }
        }
    });
    (void)attacked;  // the HUD's attacked-by-a-fighter byte takes it once the HUD record is here

    // The player's Player Control target stays valid and near.
    if (world.player_slot < object_slot_count) {
        GameObject& player = world.objects[world.player_slot];
        OrderStackEntry* entry = nullptr;
        for (std::int16_t i = 0; i < std::min<std::int16_t>(player.order_count, 20); ++i)
            if (player.orders[static_cast<std::size_t>(i)].words[0] == 100) {
                entry = &player.orders[static_cast<std::size_t>(i)];
                break;
            }
        if (entry && entry->words[2] < object_slot_count) {
            const auto step = [&](std::uint8_t mode) {
                TargetRef ref{entry->words[2], static_cast<std::int16_t>(entry->words[3])};
                const bool found = cycleTarget(world, ref, 0, mode, context.ship_tables);
                entry->words[2] = found ? ref.slot : 0xFFFF;
                entry->words[3] = static_cast<std::uint16_t>(ref.component);
            };
            const auto component = static_cast<std::int16_t>(entry->words[3]);
            const GameObject& target = world.objects[entry->words[2]];
            if (component >= 0) {
                if (component >= target.component_count || !target.components[static_cast<std::size_t>(component)])
                    cycleTargetComponent(world, 0);
            } else if (target.flags & 0x40) {
                if (context.camera) context.camera->match_speed = 0;
                step(1);
            }
            if (entry->words[2] < object_slot_count) {
                const GameObject& now = world.objects[entry->words[2]];
                const Vec3 d = now.drawn.position - player.drawn.position;
                if (std::sqrt(dot(d, d)) > target_range) step(now.side == 1 ? 1 : 254);
            }
        }
    }

    // The camera's home ship moves on to the first type-13 ship when it is gone.
    if (context.camera && context.camera->home_ship_known && context.camera->home_ship < object_slot_count &&
        (world.objects[context.camera->home_ship].flags & 0x40)) {
        for (std::uint16_t s = 0; s < object_slot_count; ++s) {
            const std::uint32_t type = context.ship_tables ? typeByBase(*context.ship_tables, world.objects[s].ship_type)
                                                           : world.objects[s].ship_type;
            if (type == 13) {
                context.camera->home_ship = s;
                break;
            }
        }
    }
}

void runOrdersAndTurrets(const SimContext& context, InputState* input, const WorldTickHooks& hooks) {
    World& world = *context.world;
    forEachWorldSlot(world.object_count, [&](std::uint16_t s) {
        if (world.objects[s].flags & 0x400) return;
        objectOrders(context, input, s);
        const GameObject& object = world.objects[s];
        if (object.flags & 0x8040) return;
        if (object.order_count > 0 && object.orders[0].words[0] == 109) return;
        runTurrets(context, s, hooks);
    });
}

void rumbleViewShake(const SimContext& context, const WorldTickHooks& hooks) {
    if (!context.force_feedback || !hooks.force_gate || !context.view_shake || !(*context.view_shake > rumble_shake)) return;
    // The effects' starts are counted on the clock the frames mix them by, which runs on while paused.
    const std::uint32_t now = context.clock ? context.clock->ticks : 0;
    startForceEffect(*context.force_feedback, *hooks.force_gate, rumble_effect, now);
}

std::uint8_t updateWorld(const SimContext& context, InputState* input, const TickStep& step, MissionVm* mission,
                         const WorldTickHooks& hooks) {
    const WorldPasses& passes = hooks.passes;
    World* world = context.world;
    const ScriptsListener* listener = world && world->hook_gate ? hooks.listener : nullptr;
    if (listener && listener->keep_mission_info) listener->keep_mission_info(listener->context, context, input);

    const bool timer_out = viewTimerRanOut(context);
    if (mission) {
        if (timer_out || mission->ended) {
            mission->ended = true;
            return 1;
        }
        if (mission->stop_state == 1) {
            // Held by the debugger: the script's clock stands still, ships still report.
            const std::uint32_t now = context.clock ? context.clock->world_ticks : 0;
            mission->start_tick += now - mission->last_tick;
            mission->last_tick = now;
            if (world && mission->mission) writeHeldShipPositions(*mission, *world);
            if (passes.update_tunnels) passes.update_tunnels(context);
            return 2;
        }
    }
    if (!world) return timer_out ? 1 : 0;

    if (context.hull_contact && *context.hull_contact > 0)
        *context.hull_contact = std::max(*context.hull_contact - ticksThisUpdate(context), 0);
    if (passes.update_player_comms) passes.update_player_comms(context, input, step);
    if (passes.radio) passes.radio(context, input, step);
    if (passes.prompts) passes.prompts(context, input, step);
    if (mission) runMissionEvents(context, input, *mission);

    if (static_cast<std::int32_t>(wallTick(context)) - world->damage_clear_tick >= 0) {
        for (std::uint16_t s = 0; s < std::min<std::uint16_t>(world->object_count, object_slot_count); ++s)
            world->objects[s].recent_damage = 0;
        world->damage_clear_tick = static_cast<std::int32_t>(wallTick(context)) + 500;
    }

    runOrdersAndTurrets(context, input, hooks);
    if (listener && listener->run_scripts_tick && ticksThisUpdate(context) > 0)
        listener->run_scripts_tick(listener->context, static_cast<float>(ticksThisUpdate(context)) / 100.0f);
    if (passes.friendly_fire_and_beacon) passes.friendly_fire_and_beacon(context, input, step);
    updatePoses(context, step);
    if (passes.warp_stretch) passes.warp_stretch(context, input, step);
    if (passes.missiles) passes.missiles(context, input, step);
    if (passes.shots) passes.shots(context, input, step);
    if (passes.effects) passes.effects(context, input, step);
    runObjectUpkeep(context, hooks);
    if (passes.late_effects) passes.late_effects(context, input, step);
    rumbleViewShake(context, hooks);
    updateCameraViews(context);
    if (passes.cockpit_lights) passes.cockpit_lights(context, input, step);
    const bool over = timer_out || (context.camera && context.camera->mission_over != 0);
    return over ? 1 : 0;
}

}  // namespace engine
