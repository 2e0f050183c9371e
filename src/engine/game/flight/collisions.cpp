#include "engine/game/flight/collisions.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>

#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/orders.h"
#include "engine/game/collision/box_tree.h"
#include "engine/game/executor/mission_vm.h"
#include "engine/game/flight/hits.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"

namespace engine {

namespace {

constexpr std::int16_t class_fighter = 1, class_torpedo = 5, class_debris = 6, class_mine = 7;
constexpr std::uint32_t type_ripper = 31, type_satellite = 113, type_hoop = 131, type_limpet_pod = 188;
constexpr std::uint32_t flag_model_collision = 0x2, flag_immovable = 0x400000;

std::int16_t classOf(const GameObject& o) { return o.type_stats ? o.type_stats->ship_class : 0; }

// The stack keeps its top entry first.
bool hasTopOrder(const GameObject& o, Order order) { return o.order_count > 0 && entryOrder(o.orders[0]) == order; }

bool takesImpulses(const SimContext& context, const GameObject& o) {
    if ((o.flags & flag_immovable) || !(o.mass > 0)) return false;
    return !(baseTypeOf(context, o.ship_type) == type_ripper && hasTopOrder(o, 12));
}

void setMute(const SimContext& context, std::uint8_t value) {
    if (context.mission) context.mission->mute_shot_at = value;
}

Vec3 worldPoint(const ObjectFrame& frame, Vec3 local) { return frame.position + rotateByRows(frame.axes, local); }
Vec3 localPoint(const ObjectFrame& frame, Vec3 world) { return rotateByColumns(frame.axes, world - frame.position); }

// What one call keeps: objects a rule destroyed (their pairs are passed over for the rest of the
// call) and the pairs whose passages were already tested this step.
struct CallState {
    std::bitset<object_slot_count> destroyed;
    std::array<std::uint32_t, 256> passage_pairs{};
    std::size_t passage_count = 0;
    bool changed = false;

    bool firstPassage(std::uint16_t model, std::uint16_t mover) {
        const std::uint32_t key = std::uint32_t{model} << 16 | mover;
        for (std::size_t i = 0; i < passage_count; ++i)
            if (passage_pairs[i] == key) return false;
        if (passage_count < passage_pairs.size()) passage_pairs[passage_count++] = key;
        return true;
    }
};

void renew(World& world, std::size_t entry_a, std::size_t entry_b, CallState& state) {
    for (const std::size_t e : {entry_a, entry_b}) {
        BroadPhaseEntry& entry = world.broad_phase[e];
        entry.right_edge = world.objects[entry.slot].current.position.x + entry.radius;
    }
    state.changed = true;
}

void destroyOnce(const SimContext& context, std::uint16_t slot, bool may_spin, CallState& state) {
    state.destroyed.set(slot);
    const SimContext copy = context;
    destroyObject(copy, slot, may_spin, true);
}

void generalContact(const SimContext& context, std::uint16_t f, std::uint16_t s, std::uint8_t pass) {
    World& world = *context.world;
    GameObject& first = world.objects[f];
    GameObject& second = world.objects[s];
    const Vec3 d = first.previous.position - second.previous.position;
    if (dot(d, d) != 0) {
        const Vec3 n = d * (1.0f / std::sqrt(dot(d, d)));
        const Vec3 c = second.previous.position + n * second.radius;
        const ContactImpulse response = collisionResponse(context, f, s, n * -1.0f, localPoint(first.previous, c),
                                                          localPoint(second.previous, c), pass);
        if (response.applied) {
            const float j = std::sqrt(dot(response.impulse, response.impulse));
            float mass = std::isnan(first.mass) ? second.mass : std::isnan(second.mass) ? first.mass : std::min(first.mass, second.mass);
            float damage = 0.1f * j / mass;
            if ((first.flags & flag_immovable) || (second.flags & flag_immovable)) damage *= 0.02f;
            if (baseTypeOf(context, first.ship_type) != type_ripper) {
                float on_first = damage;
                if (s == world.player_slot && first.side == 0 && f >= world.player_ship_count) on_first *= 0.25f;
                collisionDamage(context, f, quadrantOfPoint(first, c), on_first, on_first, s, c, false);
            }
            if (baseTypeOf(context, second.ship_type) != type_ripper) {
                float on_second = damage;
                if (f == world.player_slot && second.side == 0 && s >= world.player_ship_count) on_second *= 0.25f;
                collisionDamage(context, s, quadrantOfPoint(second, c), on_second, on_second, f, c, true);
            }
        }
    }
    followCurves(context, f);
    followCurves(context, s);
    const Vec3 gap = first.current.position - second.current.position;
    const float reach = first.radius + second.radius;
    if (reach * reach > dot(gap, gap)) {
        const float length = std::sqrt(dot(gap, gap));
        const Vec3 u = length > 0 ? gap * (1.0f / length) : vec3(0, 0, std::ldexp(1.0f, -120));
        const Vec3 m = (first.current.position + second.current.position) * 0.5f;
        const Vec3 pf = m + u * (1.1f * first.radius), ps = m - u * (1.1f * second.radius);
        first.current.position = first.previous.position = first.drawn.position = pf;
        second.current.position = second.previous.position = second.drawn.position = ps;
    }
}

void torpedoRules(const SimContext& context, std::uint16_t torpedo, std::uint16_t model, NodeRef hit, CallState& state) {
    World& world = *context.world;
    GameObject& o = world.objects[torpedo];
    GameObject& m = world.objects[model];
    if (!(m.flags & 0x20000000)) {
        bool busy = false;
        for (const Order order : {Order(4), Order(5), Order(19), Order(20), Order(115), Order(116)})
            busy = busy || hasTopOrder(m, order);
        if (!busy) {
            const Order order = dot(o.previous.axes.column(2), m.previous.axes.column(0)) >= 0 ? 116 : 115;
            const SimContext copy = context;
            if (orderPush(copy, model, order, Target{}) == OrderPushed::conflict) warnOrderRefused(world, model, order);
        }
    }
    damageComponent(context, model, hit, 5001, torpedo, static_cast<std::int32_t>(DamageKind::crash));
    if (hit.instance && hit.node < hit.instance->nodes.count && m.has_instance) {
        const ModelNode& h = hit.instance->nodes.items[hit.node];
        if (h.component_id != 0 && h.full_hit_points <= 999) {
            const bool own = hit.instance == &m.instance;
            bool look = true;
            if (own && hit.instance->model && hit.node < hit.instance->model->parts.size()) {
                const std::string_view name = hit.instance->model->parts[hit.node].record.name();
                look = !(h.part_values[0] == 1 || name == "Varaduv Iru");
            }
            if (look)
                for (std::uint64_t k = 0; k < m.instance.nodes.count; ++k) {
                    const ModelNode& node = m.instance.nodes.items[k];
                    if (node.destroyed || node.massless || node.part_values[0] != 1) continue;
                    if (!(own && node.component_id == h.component_id))
                        damageComponent(context, model, NodeRef{&m.instance, k}, 5001, torpedo, 4);
                    break;
                }
        }
    }
    destroyOnce(context, torpedo, false, state);
}

void modelContact(const SimContext& context, std::uint16_t model, std::uint16_t mover, std::size_t entry_a,
                  std::size_t entry_b, std::uint8_t pass, CallState& state) {
    World& world = *context.world;
    GameObject& m = world.objects[model];
    GameObject& o = world.objects[mover];
    if (baseTypeOf(context, m.ship_type) == type_limpet_pod || baseTypeOf(context, o.ship_type) == type_limpet_pod) return;
    if (state.firstPassage(model, mover)) {
        if (baseTypeOf(context, m.ship_type) == type_hoop) testHoop(context, model, mover);
        if (mover == world.player_slot && m.has_instance && m.instance.nodes.count > 0) testTriggerPolygons(context, model, mover);
    }
    for (int attempt = 0; attempt < 9; ++attempt) {
        SphereQuery query;
        query.centre = o.current.position;
        query.radius = o.radius;
        query.best_squared = o.radius * o.radius;
        if (m.has_instance) collideWithBoxTree(m.instance, Pose{m.current.position, m.current.axes}, query);
        if (!m.has_instance || !query.hit) {
            setMute(context, 0);
            if (attempt > 0) renew(world, entry_a, entry_b, state);
            return;
        }
        const Vec3 p = frameToWorld(query.hit_node_pose, query.closest_point);
        const Vec3 normal = rotateByRows(query.hit_node_pose.axes, query.hit_normal) * -1.0f;
        const ContactImpulse response =
            collisionResponse(context, mover, model, normal, vec3(0, 0, 0), localPoint(m.previous, p), pass);
        const bool torpedo = classOf(o) == class_torpedo;
        if (response.applied && torpedo) {
            torpedoRules(context, mover, model, query.hit_node, state);
        } else if (response.applied) {
            const float damage = 0.1f * std::sqrt(dot(response.impulse, response.impulse)) / o.mass;
            collisionDamage(context, mover, quadrantOfPoint(o, p), damage, 2 * damage, model, p, true);
            const NodeRef hit = query.hit_node;
            if (hit.instance && hit.node < hit.instance->nodes.count && hit.instance->nodes.items[hit.node].forcefield)
                recordForcefieldHit(context, model, hit, std::nullopt);
        }
        setMute(context, 0);
        if (torpedo) return;
        followCurves(context, mover);
        followCurves(context, model);
        setMute(context, 1);
    }
    setMute(context, 0);
}

void testPair(const SimContext& context, std::size_t entry_a, std::size_t entry_b, std::uint8_t pass, CallState& state) {
    World& world = *context.world;
    const std::uint16_t a = world.broad_phase[entry_a].slot, b = world.broad_phase[entry_b].slot;
    if (a >= object_slot_count || b >= object_slot_count || a == b) return;
    if (state.destroyed.test(a) || state.destroyed.test(b)) return;
    GameObject& oa = world.objects[a];
    GameObject& ob = world.objects[b];
    for (const std::int32_t link : oa.linked_slots)
        if (link == b) return;
    for (const std::int32_t link : ob.linked_slots)
        if (link == a) return;
    const Vec3 gap = oa.current.position - ob.current.position;
    const float reach = oa.radius + ob.radius;
    if (!(reach * reach > dot(gap, gap))) return;
    if (!oa.type_stats || !ob.type_stats) return;
    std::uint16_t first = a, second = b;
    std::size_t first_entry = entry_a, second_entry = entry_b;
    if (classOf(oa) == class_torpedo || classOf(ob) == class_torpedo) {
        if (oa.ship_type == ob.ship_type) return;
        if (classOf(oa) != class_torpedo) std::swap(first, second), std::swap(first_entry, second_entry);
        if (world.objects[first].flags & 0x40) return;
    }
    GameObject& f = world.objects[first];
    GameObject& s = world.objects[second];
    const bool fm = f.flags & flag_model_collision, sm = s.flags & flag_model_collision;
    if (fm && sm) return;
    if (fm != sm) {
        modelContact(context, fm ? first : second, fm ? second : first, entry_a, entry_b, pass, state);
        return;
    }
    if ((classOf(f) == class_torpedo || classOf(f) == class_debris) && classOf(s) == classOf(f)) return;
    if (baseTypeOf(context, f.ship_type) == type_satellite && baseTypeOf(context, s.ship_type) == type_satellite) return;
    if (classOf(f) == class_mine || classOf(s) == class_mine) {
        const bool f_fighter = classOf(f) == class_fighter, s_fighter = classOf(s) == class_fighter;
        if (!f_fighter && !s_fighter) return;
        const std::uint16_t fighter = f_fighter ? first : second;
        const std::uint16_t mine = f_fighter ? second : first;
        damageObject(context, fighter, Quadrant::fore, 500, 1.0f, fighter, static_cast<std::int32_t>(DamageKind::collision));
        if (classOf(world.objects[mine]) == class_mine) destroyOnce(context, mine, false, state);
        return;
    }
    if (classOf(f) == class_torpedo) {
        damageObject(context, second, Quadrant::fore, 5001, 1.0f, second, static_cast<std::int32_t>(DamageKind::crash));
        destroyOnce(context, first, true, state);
        renew(world, entry_a, entry_b, state);
        return;
    }
    generalContact(context, first, second, pass);
    renew(world, entry_a, entry_b, state);
}

}  // namespace

std::uint32_t baseTypeOf(const SimContext& context, std::uint32_t ship_type) {
    return context.ship_tables ? typeByBase(*context.ship_tables, ship_type) : ship_type;
}

Quadrant quadrantInFrame(const GameObject& object, const Pose& frame, Vec3 point) {
    const Vec3 q = frameToLocal(frame, point);
    const float x = q.x / (object.bounds_max.x - object.bounds_min.x);
    const float z = q.z / (object.bounds_max.z - object.bounds_min.z);
    if (std::fabs(z) >= std::fabs(x)) return z > 0 ? Quadrant::fore : Quadrant::aft;
    return x > 0 ? Quadrant::right : Quadrant::left;
}

Quadrant quadrantOfPoint(const GameObject& object, Vec3 point) {
    return quadrantInFrame(object, Pose{object.previous.position, object.previous.axes}, point);
}

ContactImpulse collisionResponse(const SimContext& context, std::uint16_t a, std::uint16_t b, Vec3 n, Vec3 offset_a,
                                 Vec3 offset_b, std::uint8_t pass) {
    World& world = *context.world;
    GameObject& oa = world.objects[a];
    GameObject& ob = world.objects[b];
    const Vec3 prev_a = worldPoint(oa.previous, offset_a), cur_a = worldPoint(oa.current, offset_a);
    const Vec3 prev_b = worldPoint(ob.previous, offset_b), cur_b = worldPoint(ob.current, offset_b);
    Vec3 c = (cur_a - prev_a) - (cur_b - prev_b);
    if (dot(c, c) == 0 && (ob.flags & flag_model_collision)) {
        const Vec3 moved = prev_a - cur_a;
        c = n * (oa.radius - std::sqrt(dot(moved, moved)));
    }
    if (dot(c, n) < 0 && dot(c, c) > 0) c = c * (-5.0f * float(pass + 1) / std::sqrt(dot(c, c)));
    const bool take_a = takesImpulses(context, oa), take_b = takesImpulses(context, ob);
    const Vec3 ra = prev_a - oa.previous.position, rb = prev_b - ob.previous.position;
    auto term = [&](const GameObject& o, Vec3 r) {
        const Vec3 k = cross(r, n);
        const Vec3 w = rotateByRows(o.previous.axes, rotateByRows(o.inverse_inertia, rotateByColumns(o.previous.axes, k)));
        return dot(cross(w, r), n) + 1.0f / o.mass;
    };
    float denominator = 0;
    if (take_a) denominator += term(oa, ra);
    if (take_b) denominator += term(ob, rb);
    if (!(denominator > 0) || !std::isfinite(denominator)) return {};
    const float j = -2.0f * dot(c, n) / denominator;
    Vec3 impulse = n * j;
    if (impulse.x == 0 && impulse.y == 0 && impulse.z == 0) impulse = n;
    if (!std::isfinite(impulse.x) || !std::isfinite(impulse.y) || !std::isfinite(impulse.z)) return {};
    if (take_a) {
        oa.collision_impulse = oa.collision_impulse + impulse;
        oa.collision_turn = oa.collision_turn + cross(impulse, ra);
        ++oa.collision_count;
    }
    if (take_b) {
        ob.collision_impulse = ob.collision_impulse - impulse;
        ob.collision_turn = ob.collision_turn + cross(impulse * -1.0f, rb);
        ++ob.collision_count;
    }
    return {impulse, true};
}

void collisionDamage(const SimContext& context, std::uint16_t slot, Quadrant quadrant, float damage, float absorb,
                     std::uint16_t attacker, Vec3 point, bool damage_first) {
    if (absorbedByPlayer(context, slot, quadrant, absorb)) return;
    const GameObject& object = context.world->objects[slot];
    const auto kind = static_cast<std::int32_t>(DamageKind::collision);
    if (object.shields.values[static_cast<std::size_t>(quadrant)] < 0) {
        damageObjectArmor(context, slot, quadrant, damage, attacker, kind);
        return;
    }
    if (damage_first) {
        damageObject(context, slot, quadrant, damage, 1.0f, attacker, kind);
        recordShieldHit(context, slot, point);
    } else {
        recordShieldHit(context, slot, point);
        damageObject(context, slot, quadrant, damage, 1.0f, attacker, kind);
    }
}

void collideObjects(const SimContext& context) {
    if (!context.world) return;
    World& world = *context.world;
    const std::size_t count = std::min<std::size_t>(world.broad_phase_count, object_slot_count);
    if (count == 0) return;
    CallState state;
    auto& order = world.broad_phase_order;
    for (std::uint8_t pass = 0; pass < 10; ++pass) {
        std::stable_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), [&](std::uint16_t x, std::uint16_t y) {
            return world.broad_phase[x].right_edge > world.broad_phase[y].right_edge;
        });
        state.changed = false;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t ea = order[i];
            if (ea >= count) continue;
            const float left = world.objects[world.broad_phase[ea].slot].current.position.x - world.broad_phase[ea].radius;
            for (std::size_t j = i + 1; j < count; ++j) {
                const std::size_t eb = order[j];
                if (eb >= count) continue;
                if (left > world.broad_phase[eb].right_edge) break;
                testPair(context, ea, eb, pass, state);
            }
        }
        if (!state.changed) break;
    }
    setMute(context, 0);
}

}  // namespace engine
