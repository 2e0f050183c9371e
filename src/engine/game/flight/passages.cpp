// The passages of a model contact: a mover through a training hoop, the player's ship through the
// trigger polygons of a big ship's parts.
#include <cmath>

#include "engine/game/collision/box_tree.h"
#include "engine/game/executor/mission_events.h"
#include "engine/game/executor/mission_image.h"
#include "engine/game/executor/mission_vm.h"
#include "engine/game/flight/collisions.h"
#include "engine/game/gameobj/hook_gate.h"
#include "engine/game/gameobj/node_transforms.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "formats/shp.h"

namespace engine {

namespace {

constexpr std::uint16_t hook_inside_object = 154, hook_outside_object = 155, hook_jumped_through_hoop = 159;
constexpr std::uint8_t condition_jumped_through_hoop = 12, condition_inside = 28, condition_outside = 29;
constexpr std::uint32_t type_stalag = 69;

bool isMissionShip(const SimContext& context, std::uint16_t slot) {
    if (!context.mission || !context.mission->mission) return false;
    const mission_image::Section ships = mission_image::section(*context.mission, formats::MissionSection::ships);
    return ships.present() && slot < ships.count;
}

void raise(const SimContext& context, std::uint16_t ship, std::uint8_t condition) {
    if (context.mission && context.mission->events)
        raiseEventOnShip(*context.mission->events, ship, MissionEventArgs{nullptr, 0, condition});
}

template <typename Arguments>
void dispatchEvent(const SimContext& context, std::uint16_t hook, Arguments arguments) {
    HookGate* gate = context.world->hook_gate;
    if (!hookEnabled(gate, hook)) return;
    HookCall call{gate, hook, &arguments, nullptr, nullptr, &context};
    dispatchHook(call);
}

Vec3 vertexAt(const formats::ModelLod& mesh, std::int32_t index) {
    const formats::ShpVec3 p = mesh.vertices[static_cast<std::size_t>(index)].position();
    return vec3(p.x, p.y, p.z);
}

}  // namespace

void testHoop(const SimContext& context, std::uint16_t hoop, std::uint16_t mover) {
    if (!context.world || hoop >= object_slot_count || mover >= object_slot_count) return;
    const GameObject& m = context.world->objects[hoop];
    const GameObject& o = context.world->objects[mover];
    const Vec3 q0 = rotateByColumns(m.previous.axes, o.previous.position - m.previous.position);
    if (q0.z > 0) return;
    const Vec3 q1 = rotateByColumns(m.current.axes, o.current.position - m.current.position);
    if (q1.z <= 0) return;
    const float t = -q0.z / (q1.z - q0.z);
    const Vec3 x = q0 + (q1 - q0) * t;
    const float r = (m.bounds_max.y - m.bounds_min.y) * 0.5f;
    if (!(x.x * x.x + x.y * x.y < r * r)) return;
    if (!isMissionShip(context, hoop)) return;
    struct {
        std::uint16_t hoop, mover;
    } arguments{hoop, mover};
    dispatchEvent(context, hook_jumped_through_hoop, arguments);
    raise(context, hoop, condition_jumped_through_hoop);
}

void testTriggerPolygons(const SimContext& context, std::uint16_t model, std::uint16_t player) {
    if (!context.world || model >= object_slot_count || player >= object_slot_count) return;
    World& world = *context.world;
    GameObject& m = world.objects[model];
    const GameObject& p = world.objects[player];
    if (!m.has_instance || !m.instance.model) return;
    const formats::ShpModel& shp = *m.instance.model;
    for (std::uint64_t j = 0; j < m.instance.nodes.count; ++j) {
        if (m.instance.nodes.items[j].destroyed == 1 || j >= shp.parts.size()) continue;
        const formats::ModelPart& part = shp.parts[j];
        if (part.trigger_polygons.empty() || part.lods.empty() || part.lods[0].vertices.empty()) continue;
        const auto before = nodeWorldFrame(m.instance, Pose{m.previous.position, m.previous.axes}, m.instance, j, false);
        const auto now = nodeWorldFrame(m.instance, Pose{m.current.position, m.current.axes}, m.instance, j, true);
        if (!before || !now) continue;
        const Vec3 a = frameToLocal(*before, p.previous.position);
        const Vec3 b = frameToLocal(*now, p.current.position);
        const formats::ModelLod& mesh = part.lods[0];
        const auto vertex_count = static_cast<std::int64_t>(mesh.vertices.size());
        for (const formats::ShpTriggerPolygon& polygon : part.trigger_polygons) {
            const bool quad = !polygon.isTriangle();
            bool bad = false;
            for (int k = 0; k < (quad ? 4 : 3); ++k) bad = bad || polygon.index(k) < 0 || polygon.index(k) >= vertex_count;
            if (bad) continue;
            const Vec3 pa = vertexAt(mesh, polygon.index(0)), pb = vertexAt(mesh, polygon.index(1)),
                       pc = vertexAt(mesh, polygon.index(2));
            Vec3 n = cross(pb - pa, pc - pa);
            const float length = std::sqrt(dot(n, n));
            if (length > 0) n = n * (1.0f / length);
            const float sa = dot(n, a) - dot(n, pa), sb = dot(n, b) - dot(n, pa);
            if (!((sa >= 0 && sb < 0) || (sa < 0 && sb >= 0))) continue;
            bool crossed = segmentCrossesTriangle(a, b, pa, pb, pc).has_value();
            if (!crossed && quad) crossed = segmentCrossesTriangle(a, b, vertexAt(mesh, polygon.index(3)), pa, pc).has_value();
            if (!crossed) continue;
            if (baseTypeOf(context, m.ship_type) == type_stalag) world.player_inside_stalag = sa < 0 ? 1 : 0;
            if (!isMissionShip(context, player)) continue;
            dispatchEvent(context, sa < 0 ? hook_inside_object : hook_outside_object, player);
            raise(context, player, sa < 0 ? condition_inside : condition_outside);
        }
    }
}

}  // namespace engine
