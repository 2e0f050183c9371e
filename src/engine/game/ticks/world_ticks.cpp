#include "engine/game/ticks/world_ticks.h"

#include <algorithm>
#include <cmath>

#include "engine/controls/actions.h"
#include "engine/controls/controls_config.h"
#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/camera/camera_view.h"
#include "engine/game/executor/mission_vm.h"
#include "engine/game/gameobj/hook_gate.h"
#include "engine/game/gameobj/node_animation.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/ticks/world_update.h"
#include "engine/run/frame_input.h"
#include "engine/run/game_clock.h"

namespace engine {

namespace {

constexpr std::size_t shift = 256, ctrl = 257, alt = 258;  // the modifiers' latch entries
constexpr std::uint8_t shift_keys[2] = {42, 54};
constexpr std::uint8_t ctrl_keys[2] = {29, 157};
constexpr std::uint8_t alt_keys[2] = {56, 184};

bool held(const InputState& input, const std::uint8_t (&keys)[2]) {
    return input.keys[keys[0]] != 0 || input.keys[keys[1]] != 0;
}

bool modifierHeld(const InputState& input, std::uint16_t modifier) {
    switch (modifier) {
    case 1: return held(input, shift_keys);
    case 2: return held(input, ctrl_keys);
    case 3: return held(input, alt_keys);
    default: return false;
    }
}

// The ticks' mission machine is held when its debugger stopped it.
bool heldByDebugger(const MissionVm* mission) { return mission && mission->stop_state == 1; }

Vec3 normalisedOrTiny(Vec3 v) {
    const float l2 = dot(v, v);
    if (l2 == 0.0f) return vec3(0, 0, std::ldexp(1.0f, -120));
    return v * (1.0f / std::sqrt(l2));
}

void setColumn(Mat3& m, int c, Vec3 v) {
    m.m[0][c] = v.x;
    m.m[1][c] = v.y;
    m.m[2][c] = v.z;
}

// The slots an object pass visits: below the count, then 399 once (unless the count is 400).
template <typename F>
void forEachObjectSlot(const World& world, F&& visit) {
    forEachWorldSlot(world.object_count, visit);
}

// Ties to even, then out-of-range values to the 32-bit signed minimum.
std::int32_t nearestFrame(double x) {
    const double r = std::nearbyint(x);
    if (!(r >= -2147483648.0 && r <= 2147483647.0)) return INT32_MIN;
    return static_cast<std::int32_t>(r);
}

struct AnimationEntry {
    ModelInstance* instance = nullptr;
    std::uint64_t node = 0;
    bool whole = false;
};
constexpr std::size_t animation_stack_limit = 500;

struct AnimationStack {
    std::array<AnimationEntry, animation_stack_limit> entries{};
    std::size_t count = 0;
    void push(AnimationEntry e) {
        if (count < entries.size()) entries[count++] = e;  // what doesn't fit is dropped
    }
};

// Each instance hung at `node`: the sub-models and the live carried models.
template <typename F>
void forEachAttachedInstance(ModelInstance& instance, std::uint64_t node, F&& visit) {
    for (std::uint64_t i = 0; i < instance.sub_models.count; ++i) {
        SubModel& sub = instance.sub_models[i];
        if (sub.instance && sub.part_index == node) visit(*sub.instance);
    }
    for (std::uint64_t i = 0; i < instance.carried.count; ++i) {
        CarriedInstance& carried = instance.carried[i];
        if (carried.live && carried.instance && carried.part_index == node) visit(*carried.instance);
    }
}

bool carriesAnimated(ModelInstance& instance, std::uint64_t node) {
    bool found = false;
    forEachAttachedInstance(instance, node, [&](ModelInstance& sub) { found = found || hasAnimatedNodes(sub); });
    return found;
}

std::uint32_t keyEventGunKind(const SimContext& context, std::uint32_t gun) {
    if (gun >= 1 && gun <= 15) return gun;
    if (gun >= 16 && context.ship_tables && gun - 16 < context.ship_tables->mod_gun_bases.size()) return gun;
    return 1;
}

void fireKeyEvents(const SimContext& context, const WorldPasses& passes, std::uint16_t slot, ModelInstance& instance,
                   std::uint64_t node_index, std::int32_t from, std::int32_t to) {
    const ModelNode& node = instance.nodes[node_index];
    if (node.current_animation >= node.animations.size()) return;
    for (const formats::ShpClipEvent& event : node.animations[node.current_animation].events) {
        const std::int32_t frame = event.i32(0), kind = event.i32(4);
        if (frame < from || frame >= to) continue;
        if (kind == 2) {
            if (passes.update_node_emitters)
                passes.update_node_emitters(context, slot, instance, static_cast<std::uint16_t>(node_index));
        } else if (kind == 0) {
            for (std::size_t a = 0; a < node.attachments.size(); ++a) {
                const formats::ShpAttachment& attachment = node.attachments[a];
                if (attachment.kind() != static_cast<std::uint32_t>(formats::AttachmentKind::gun_muzzle)) continue;
                if (!passes.fire_guns) continue;
                const NodeAttachmentRef at{&instance, static_cast<std::uint16_t>(node_index), static_cast<std::uint16_t>(a)};
                passes.fire_guns(context, slot, at, keyEventGunKind(context, attachment.gunType()), 1);
            }
        }
    }
}

void advanceNode(const SimContext& context, const WorldPasses& passes, std::uint16_t slot, ModelInstance& instance,
                 std::uint64_t k) {
    ModelNode& node = instance.nodes[k];
    const double old = node.anim_clock;
    double frame = old + node.play_speed;
    node.anim_clock = frame;
    const std::int32_t n = static_cast<std::int32_t>(node.animations[node.current_animation].clip.length());
    if (n <= 0) return;
    switch (node.play_mode) {
    case 1:
        if (frame >= n) {
            frame = n;
            node.play_speed = 0;
        }
        if (!(frame > 0)) {
            frame = 0;
            node.play_speed = 0;
        }
        node.anim_clock = frame;
        fireKeyEvents(context, passes, slot, instance, k, nearestFrame(old), nearestFrame(frame));
        animateModelNode(instance, k, static_cast<float>(frame));
        break;
    case 2: {
        bool wrapped = false;
        while (frame > n) {
            frame -= n;
            wrapped = true;
        }
        node.anim_clock = frame;
        if (wrapped) {
            fireKeyEvents(context, passes, slot, instance, k, nearestFrame(old), n);
            fireKeyEvents(context, passes, slot, instance, k, 0, nearestFrame(frame));
        } else {
            fireKeyEvents(context, passes, slot, instance, k, nearestFrame(old), nearestFrame(frame));
        }
        animateModelNode(instance, k, static_cast<float>(frame));
        break;
    }
    case 3: {
        while (frame > 2.0 * n) frame -= 2.0 * n;
        node.anim_clock = frame;
        const double drawn = frame > n ? 2.0 * n - frame : frame;
        animateModelNode(instance, k, static_cast<float>(drawn));
        break;
    }
    default: break;
    }
}

bool animates(ModelInstance& instance, std::uint64_t k) {
    return instance.nodes[k].animated || carriesAnimated(instance, k);
}

}  // namespace

bool hasAnimatedNodes(const ModelInstance& instance) {
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k) {
        const ModelNode& node = instance.nodes[k];
        if (node.destroyed) continue;
        if (node.animated) return true;
    }
    for (std::uint64_t i = 0; i < instance.sub_models.count; ++i)
        if (instance.sub_models[i].instance && hasAnimatedNodes(*instance.sub_models[i].instance)) return true;
    for (std::uint64_t i = 0; i < instance.carried.count; ++i)
        if (instance.carried[i].live && instance.carried[i].instance && hasAnimatedNodes(*instance.carried[i].instance))
            return true;
    return false;
}

bool animateObjectNodes(const SimContext& context, const WorldPasses& passes, std::uint16_t slot) {
    GameObject& object = context.world->objects[slot];
    ModelInstance& root = object.instance;
    AnimationStack stack;
    bool animating = false;
    for (std::uint64_t k = 0; k < root.nodes.count; ++k) {
        if (root.nodes[k].destroyed || !animates(root, k)) continue;
        animating = true;
        stack.push({&root, k, false});
    }
    while (stack.count > 0) {
        const AnimationEntry entry = stack.entries[--stack.count];
        ModelInstance& instance = *entry.instance;
        if (entry.whole) {
            for (std::uint64_t k = 0; k < instance.nodes.count; ++k)
                if (!instance.nodes[k].destroyed && animates(instance, k)) stack.push({&instance, k, false});
            continue;
        }
        ModelNode& node = instance.nodes[entry.node];
        node.moved_for_draw = 0;
        node.blend_by_angles = 0;
        if (node.moved) {
            node.previous_transform = node.transform;
            node.previous_angles = node.angles;
            node.previous_offset = node.offset;
            node.moved = 0;
            node.moved_for_draw = 1;
            node.previous_valid = 1;
        }
        if (node.play_mode != 0 && node.play_speed != 0 && node.current_animation < node.animations.size())
            advanceNode(context, passes, slot, instance, entry.node);
        if (node.play_mode == 0 || node.play_speed == 0) node.animated = 0;
        // A node keeps animating while it carries an animated instance, even once its own track
        // has stopped.
        forEachAttachedInstance(instance, entry.node, [&](ModelInstance& sub) {
            if (!hasAnimatedNodes(sub)) return;
            stack.push({&sub, 0, true});
            node.animated = 1;
        });
    }
    return animating;
}

std::uint8_t refreshHeldActions(InputState& input, ControlsConfig* controls) {
    for (std::size_t k = 0; k < 256; ++k) {
        if (input.keys[k] != 0) continue;
        input.tick_latches[k] = 0;
        input.frame_latches[k] = 0;
    }
    const std::pair<std::size_t, const std::uint8_t(*)[2]> modifiers[3] = {
        {shift, &shift_keys}, {ctrl, &ctrl_keys}, {alt, &alt_keys}};
    for (const auto& [entry, keys] : modifiers) {
        if (held(input, *keys)) continue;
        input.tick_latches[entry] = 0;
        input.frame_latches[entry] = 0;
    }
    if (controls) releaseButtonFlags(*controls);
    return input.buttons;
}

bool takeKeyPress(InputState& input, std::uint8_t key, std::uint16_t modifier, bool press) {
    if (input.keys[key] == 0) return false;
    const bool any_modifier = held(input, shift_keys) || held(input, ctrl_keys) || held(input, alt_keys);
    if (press) {
        if (input.tick_latches[key] != 0 || input.frame_latches[key] != 0) return false;
        if (modifier == 0) {
            if (any_modifier) return false;
        } else if (modifier <= 3) {
            if (!modifierHeld(input, modifier)) return false;
            input.tick_latches[shift + modifier - 1] = 1;
        } else {
            return false;
        }
        input.tick_latches[key] = 1;
        return true;
    }
    if (modifier == 0) {
        for (std::size_t m = shift; m <= alt; ++m)
            if (input.tick_latches[m] != 0 || input.frame_latches[m] != 0) return false;
    } else if (modifier <= 3) {
        if (!modifierHeld(input, modifier)) return false;
        input.tick_latches[shift + modifier - 1] = 0;
    } else {
        return false;
    }
    input.tick_latches[key] = 0;
    return true;
}

void handOverInput(InputState& tick, InputState& frame) {
    tick.keys = frame.keys;
    std::copy_n(frame.frame_latches.begin(), 256, tick.frame_latches.begin());
    for (std::size_t m = shift; m <= alt; ++m) tick.frame_latches[m] = frame.frame_latches[m] & 1;
    tick.mouse_dx += frame.mouse_dx;
    tick.mouse_dy += frame.mouse_dy;
    frame.mouse_dx = 0;
    frame.mouse_dy = 0;
    tick.mouse_x = frame.mouse_x;
    tick.mouse_y = frame.mouse_y;
    tick.buttons = frame.buttons & 3;
}

void orthonormaliseAxes(Mat3& axes) {
    const Vec3 z = normalisedOrTiny(axes.column(2));
    const Vec3 y = normalisedOrTiny(cross(z, axes.column(0)));
    const Vec3 x = cross(y, z);
    setColumn(axes, 0, x);
    setColumn(axes, 1, y);
    setColumn(axes, 2, z);
}

void rechargeShields(const SimContext& context, std::uint16_t slot) {
    World& world = *context.world;
    GameObject& object = world.objects[slot];
    if (!object.type_stats) return;
    auto& q = object.shields.values;  // left, right, fore, aft
    if (object.invulnerability == 5) {
        q = {};
        return;
    }
    if (object.shield_mode == 8) return;
    const float seconds = static_cast<float>(object.type_stats->shield_recharge_time);
    const float max = static_cast<float>(object.type_stats->shield_rating * 6 - 1);
    const float gain = max * object.shield_charge_rate * object.shield_condition / (seconds * 25.0f);
    q[0] = std::min(max, q[0] + gain);
    q[1] = std::min(max, q[1] + gain);
    const bool player = slot == world.player_slot;
    const CameraState* camera = context.camera;
    const float fore_absorber = player && camera ? camera->shield_absorbers[0] : 0.0f;
    const float aft_absorber = player && camera ? camera->shield_absorbers[1] : 0.0f;
    float cap = max;
    if (player && camera && aft_absorber + q[3] > max) cap = 2 * max - (aft_absorber + q[3]);
    q[2] = std::min(cap, q[2] + gain);
    cap = max;
    if (player && camera && q[2] + fore_absorber > max) cap = 2 * max - (q[2] + fore_absorber);
    q[3] = std::min(cap, q[3] + gain);
}

void rechargeGunEnergy(GameObject& object) {
    if (!object.type_stats) return;
    const float capacity = object.type_stats->gun_energy;
    const float seconds = static_cast<float>(object.type_stats->gun_recharge_time);
    if (object.gun_charge_hold == 0)
        object.gun_energy += object.gun_condition * object.gun_charge_rate * capacity / (25.0f * seconds);
    object.gun_energy = std::min(object.gun_energy, capacity);
}

void moveMissiles(const SimContext& context) {
    World& world = *context.world;
    forEachLiveMissile(world, [&](std::uint8_t, MissileSlot& missile) {
        GameObject& m = missile.object;
        if (missile.missile_type < 0 || static_cast<std::size_t>(missile.missile_type) >= world.missile_flight.size())
            return;
        const MissileTypeRecord& type = world.missile_flight[static_cast<std::size_t>(missile.missile_type)];
        m.previous.position = m.current.position;
        m.previous.axes = m.current.axes;
        missile.turn_rate_x = type.turn_ease_x * missile.turn_rate_x +
                              (1 - type.turn_ease_x) * missile.turn_command_x * type.turn_max_x;
        missile.turn_rate_y = type.turn_ease_y * missile.turn_rate_y +
                              (1 - type.turn_ease_y) * missile.turn_command_y * type.turn_max_y;
        const float a = missile.turn_rate_x, b = missile.turn_rate_y;
        const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        Mat3 turn;
        turn.m[0][0] = cb;       turn.m[0][1] = 0;  turn.m[0][2] = sb;
        turn.m[1][0] = sa * sb;  turn.m[1][1] = ca; turn.m[1][2] = -sa * cb;
        turn.m[2][0] = -ca * sb; turn.m[2][1] = sa; turn.m[2][2] = ca * cb;
        missile.turn_matrix = turn;
        Mat3 axes;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                float sum = 0;
                for (int i = 0; i < 3; ++i) sum += m.previous.axes.m[r][i] * turn.m[i][c];
                axes.m[r][c] = sum;
            }
        m.current.axes = axes;
        if (missile.state != 0 && missile.state != 1 && missile.state != 11) m.velocity = m.velocity * type.drag;
        m.velocity = m.velocity + axes.column(2) * ((1 - type.drag) * missile.throttle * type.speed);
        m.current.position = m.current.position + m.velocity;
        m.pose_flags |= 0x6;
    });
}

void moveShots(World& world) {
    for (ShotRecord& shot : world.shots)
        if (shot.live == 1) shot.current = shot.current + shot.velocity;
}

void runSimulationStep(GameClock& clock, InputState& input, const SimContext& context, const WorldTickHooks& hooks) {
    const WorldPasses& passes = hooks.passes;
    refreshHeldActions(input, hooks.controls);
    clock.step_phase = 0;
    World& world = *context.world;
    clock.orthonormal_cursor += 1;
    if (clock.orthonormal_cursor >= world.object_count) clock.orthonormal_cursor = 0;

    forEachObjectSlot(world, [&](std::uint16_t s) {
        GameObject& object = world.objects[s];
        if (object.flags & 0x420) return;
        if (s == clock.orthonormal_cursor) orthonormaliseAxes(object.current.axes);
        const SimContext copy = context;
        const bool moved = object.pose_flags & 1;
        object.pose_flags &= ~0xAu;
        if (moved) {
            object.previous = object.current;
            object.pose_flags = (object.pose_flags & ~0xFu) | 0x6;
        }
        bool animating = false;
        if ((object.has_instance & 1) && object.instance.nodes.count > 0) animating = animateObjectNodes(copy, passes, s);
        if (animating) object.pose_flags |= 0x800;
        else object.pose_flags &= ~0x800u;
        if (!object.type_stats || (object.flags & 0x2)) return;
        rechargeShields(copy, s);
        rechargeGunEnergy(object);
        if (passes.fire_due_guns) passes.fire_due_guns(copy, &input, s);
    });

    if (world.player_slot < object_slot_count) {
        const GameObject& player = world.objects[world.player_slot];
        if (player.order_count > 0 && player.orders[0].words[0] == 100) objectOrders(context, &input, world.player_slot);
    }

    world.broad_phase_count = 0;
    const ShipTables* tables = context.ship_tables;
    forEachObjectSlot(world, [&](std::uint16_t s) {
        GameObject& object = world.objects[s];
        if (object.flags & 0x420) return;
        if (object.ship_type >= 256 && !(tables && object.ship_type - 256 < tables->mod_ship_types.size())) return;
        if ((object.flags & 0x10) == 0) followCurves(context, s);
        if (object.flags & 0x4) return;
        const float radius = object.radius * object.radius_scale;
        const std::uint16_t n = world.broad_phase_count++;
        world.broad_phase[n] = {radius, radius + object.current.position.x, s};
        world.broad_phase_order[n] = n;
    });
    if (passes.collide_objects) passes.collide_objects(context, &input);
    moveMissiles(context);
    moveShots(world);
    if (world.hook_gate && hooks.listener && hooks.listener->run_scripts_step)
        hooks.listener->run_scripts_step(hooks.listener->context);
}

std::uint8_t runWorldTicks(GameClock& clock, InputState& input, InputState* frame_input, const SimContext& context_in,
                           std::uint8_t flag, MissionVm* mission, const WorldTickHooks& hooks) {
    const SimContext context = context_in;
    std::uint8_t result = 0;
    bool update_ran = false;
    const auto update = [&] {
        const TickStep step{static_cast<float>(clock.step_phase) * 0.25f, 0, static_cast<std::uint8_t>(flag & 1)};
        return static_cast<std::uint8_t>(updateWorld(context, &input, step, mission, hooks) & 3);
    };
    while (clock.ticks_run != clock.due_ticks) {
        if (!clock.paused) {
            if (context.view_shake && *context.view_shake > 0)
                *context.view_shake = std::max(std::min(*context.view_shake, 2.0f) - 0.02f, 0.0f);
            if (frame_input) handOverInput(input, *frame_input);
        }
        clock.ticks_run += 1;
        if (clock.paused) {
            clock.paused_ticks += 1;
            continue;
        }
        clock.world_ticks += 1;
        if (clock.world_ticks % 100 == 0 && context.game_variables) context.game_variables[33] -= 1;
        const std::uint32_t old_phase = clock.step_phase;
        clock.step_phase += 1;
        if (old_phase >= 3) {
            if (context.world) runSimulationStep(clock, input, context, hooks);
            else clock.step_phase = 0;
        }
        if (clock.paused) continue;
        clock.ticks_since_update = clock.world_ticks - clock.update_tick;
        clock.update_tick = clock.world_ticks;
        const std::uint8_t r = update();
        if (r == 1) return 1;
        result = r;
        update_ran = true;
    }
    if (mission && !update_ran && heldByDebugger(mission)) return update();
    return result;
}

}  // namespace engine
