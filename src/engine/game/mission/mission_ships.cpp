#include "engine/game/mission/mission_ships.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "core/log.h"
#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_targets.h"
#include "engine/game/effects/emitters.h"
#include "engine/game/gameobj/components.h"
#include "engine/game/gameobj/node_animation.h"
#include "engine/game/gameobj/node_transforms.h"
#include "engine/run/sound_queue.h"
#include "formats/mission_bind.h"

namespace engine {
namespace {

using formats::MissionSection;

constexpr Order order_do_nothing = 0;
constexpr Order order_player_control = 100;
constexpr Order order_multiplayer_control = 101;
constexpr Order order_launch = 104;
constexpr std::uint32_t marker_type = 1000;

constexpr std::array<std::uint32_t, 22> game_planet_types{95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105,
                                                          201, 202, 203, 204, 205, 206, 207, 208, 209, 210, 211};

bool isMark(std::uint32_t type) { return type == 995 || type == 996 || type == 997 || type == 999; }

// The ship record's fields read here.
struct ShipRecordView {
    std::uint8_t group = 255;
    std::uint8_t pilot = 255;
    std::uint16_t type = 0;
    Vec3 position;
    std::uint16_t launch_from = 0;
    std::uint8_t launch_gate = 255;
    std::int16_t yaw = 0;
    std::int16_t pitch = 0;
    std::uint8_t tier = 255;
    std::int16_t roll = 0;
};

ShipRecordView readShip(core::ByteSpan r) {
    ShipRecordView s;
    s.group = formats::fieldU8(r, 20);
    s.pilot = formats::fieldU8(r, 21);
    s.type = formats::fieldU16(r, 24);
    s.position = vec3(formats::fieldF32(r, 28), formats::fieldF32(r, 32), formats::fieldF32(r, 36));
    s.launch_from = formats::fieldU16(r, 40);
    s.launch_gate = formats::fieldU8(r, 43);
    s.yaw = formats::fieldI16(r, 46);
    s.pitch = formats::fieldI16(r, 58);
    s.tier = formats::fieldU8(r, 61);
    s.roll = formats::fieldI16(r, 74);
    return s;
}

// Without a campaign table the built-in rules hold: twins from mission 14 on, the kamov wing in
// mission 25.
std::uint32_t missionShipType(const World& world, const formats::MissionFile& file, const ShipRecordView& ship) {
    const bool wing_twins = world.mission_number >= 14;
    const bool kamov_wing = world.mission_number == 25;
    if (!wing_twins || ship.group == 255) return ship.type;
    const Result<formats::SectionRecords> groups =
        formats::sectionRecords(file, static_cast<std::size_t>(MissionSection::flight_groups), formats::record_size::flight_group);
    if (!groups || ship.group >= groups->count || formats::fieldU8(groups->record(ship.group), 8) != 0) return ship.type;
    if (kamov_wing && world.second_part != 1) return 45;
    return ship.type < 12 ? ship.type + 244u : ship.type;
}

void setAxes(GameObject& object, const Mat3& axes) {
    object.current.axes = axes;
    object.previous.axes = axes;
    object.drawn.axes = axes;
}

// The context's own loader, for a caller that hands no model source.
struct ContextModels {
    formats::ModelLibrary* library = nullptr;
    LoadModelFunction load = nullptr;
};
const LoadedModel* loadThroughContext(void* context, std::uint32_t ship_type) {
    const auto* models = static_cast<const ContextModels*>(context);
    return models->load ? models->load(models->library, ship_type) : nullptr;
}

void launchFromCarrier(const SimContext& context, const formats::SectionRecords& ships, std::uint16_t slot,
                       const ShipRecordView& ship) {
    if (ship.launch_gate == 255) return;
    for (std::size_t c = 0; c < ships.count; ++c) {
        if (formats::fieldU16(ships.record(c), 24) != ship.launch_from) continue;
        pushOrderAt(context, slot, order_launch, static_cast<std::uint16_t>(c), ship.launch_gate);
        objectOrders(context, nullptr, slot);
        return;
    }
}

}  // namespace

std::span<const std::uint32_t> gamePlanetTypes() { return game_planet_types; }

Mat3 missionShipAxes(std::int16_t yaw, std::int16_t pitch, std::int16_t roll) {
    constexpr float degree = 0.017453292f;
    const float y = static_cast<float>(yaw) * degree, p = static_cast<float>(pitch) * degree,
                r = static_cast<float>(roll) * degree;
    Mat3 ry, rx, rz;
    ry.m[0][0] = std::cos(y), ry.m[0][2] = std::sin(y), ry.m[2][0] = -std::sin(y), ry.m[2][2] = std::cos(y);
    rx.m[1][1] = std::cos(p), rx.m[1][2] = -std::sin(p), rx.m[2][1] = std::sin(p), rx.m[2][2] = std::cos(p);
    rz.m[0][0] = std::cos(r), rz.m[0][1] = -std::sin(r), rz.m[1][0] = std::sin(r), rz.m[1][1] = std::cos(r);
    return composeRotations(composeRotations(ry, rx), rz);
}

void createMissionShips(const SimContext& context, const formats::BoundMission& mission, std::uint16_t index,
                        const MissionShipExtras& extras) {
    if (context.can_load != 1 || !context.world || !context.ship_tables || !context.random) return;
    const formats::MissionFile file = mission.view();
    if (file.directory_count < 4 || file.entry(static_cast<std::size_t>(MissionSection::ships)).absent()) return;
    const Result<formats::SectionRecords> ships =
        formats::sectionRecords(file, static_cast<std::size_t>(MissionSection::ships), formats::record_size::ship);
    if (!ships || index >= ships->count) return;
    World& world = *context.world;
    const ShipRecordView ship = readShip(ships->record(index));

    const bool mark = isMark(ship.type);
    const std::uint32_t type = mark ? marker_type : missionShipType(world, file, ship);
    const std::uint32_t tier = mark ? 0 : ship.tier;

    ContextModels own{context.model_library, context.load_model};
    TypeModelSource fallback;
    fallback.context = &own;
    fallback.load = &loadThroughContext;
    const TypeModelSource& models = extras.models ? *extras.models : fallback;
    const Result<std::uint16_t> made =
        createObject(world, *context.ship_tables, models, SlotRequest{index, true}, type, tier, ship.position, *context.random);
    if (!made) {
        core::logMessage(core::LogLevel::warning, "mission",
                         "mission ship " + std::to_string(index) + " is not made: " + std::string(errorName(made.error())));
        return;
    }
    const std::uint16_t slot = *made;
    GameObject& object = world.objects[slot];
    const Mat3 axes = missionShipAxes(ship.yaw, ship.pitch, ship.roll);
    if (mark) {
        setAxes(object, axes);
        return;
    }

    if (context.cues) {
        const bool has_node = (object.has_instance & 1) && object.instance.nodes.count > 0;
        pushDrawingCue(context.cues, PlanetMadeCue{world.object_generations[slot],
                                                   has_node ? object.instance.nodes[0].far_distance : 0.0f, slot});
    }
    setUpPlanetObject(world, context.ship_tables,
                      slot, extras.planet_types.empty() ? gamePlanetTypes() : extras.planet_types);
    setUpProtogate(context, slot, extras.create_tunnel);
    startWreckEmitters(context, slot);
    setUpDarkReignHat(context, slot);

    const Order first = slot == world.player_slot           ? order_player_control
                        : slot < world.player_ship_count ? order_multiplayer_control
                                                           : order_do_nothing;
    pushOrderOrWarn(context, slot, first, Target{target_object, 0xFFFF, -1});
    if (slot == world.player_slot && extras.selection) changeTargetQueued(*extras.selection, 0, slot, Target{target_object, 0xFFFF, -1});
    setAxes(object, axes);
    launchFromCarrier(context, *ships, slot, ship);
    if (ship.pilot != 255) object.pilot = ship.pilot;
}

// ---- planets

namespace {

void centreMesh(Mesh& mesh) {
    if (mesh.positions.count == 0) return;
    Vec3 sum;
    for (const Vec3& p : mesh.positions) sum = sum + p;
    const Vec3 mean = sum * (1.0f / static_cast<float>(mesh.positions.count));
    for (Vec3& p : mesh.positions) p = p - mean;
    computeFaceNormals(mesh);
    if (mesh.normals.count == mesh.positions.count) {
        for (Vec3& n : mesh.normals) n = Vec3{};
        for (std::uint64_t k = 0; k < mesh.polygons.count && k < mesh.face_planes.count; ++k) {
            const Polygon& polygon = mesh.polygons[k];
            for (std::uint64_t v = 0; v < polygon.vertex_count; ++v) {
                const std::uint64_t at = std::uint64_t{polygon.first_index} + v;
                if (at >= mesh.indices.count || mesh.indices[at] >= mesh.normals.count) continue;
                Vec3& n = mesh.normals[mesh.indices[at]];
                n = n + mesh.face_planes[k].normal;
            }
        }
        for (Vec3& n : mesh.normals) {
            const float length = std::sqrt(dot(n, n));
            n = length > 0 ? n * (1.0f / length) : vec3(0, 0, 7.523164e-37f);
        }
    }
    Vec3 low = mesh.positions[0], high = mesh.positions[0];
    float radius = 0;
    for (const Vec3& p : mesh.positions) {
        low = vec3(std::min(low.x, p.x), std::min(low.y, p.y), std::min(low.z, p.z));
        high = vec3(std::max(high.x, p.x), std::max(high.y, p.y), std::max(high.z, p.z));
        radius = std::max(radius, std::sqrt(dot(p, p)));
    }
    mesh.bounds_min = low;
    mesh.bounds_max = high;
    mesh.radius = radius;
}

}  // namespace

void setUpPlanetObject(World& world, const ShipTables* tables, std::uint16_t slot, std::span<const std::uint32_t> planet_types) {
    if (slot >= object_slot_count) return;
    GameObject& object = world.objects[slot];
    const std::uint32_t type = object.ship_type;
    const std::uint32_t base = tables ? typeByBase(*tables, type) : type;
    const bool planet = std::find(planet_types.begin(), planet_types.end(), type) != planet_types.end() ||
                        (base != type && std::find(planet_types.begin(), planet_types.end(), base) != planet_types.end());
    if (!planet) return;
    object.flags |= 0x16;
    ModelInstance& instance = object.instance;
    if (!(object.has_instance & 1) || !instance.render_data || instance.nodes.count == 0) return;
    // The model's meshes are the type's own, shared by its objects: centring them again is a no-op.
    auto& render = const_cast<ModelRenderData&>(*instance.render_data);
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k) {
        ModelNode& node = instance.nodes[k];
        if (node.has_parent) continue;
        node.draw_flags = 0x101100;
        node.draw_mode = 127;
        node.pose_position = Vec3{};
        if (k >= render.parts.size()) continue;
        for (Mesh& mesh : render.parts[k].meshes) {
            centreMesh(mesh);
            if (mesh.positions.count > 0) node.far_distance = mesh.radius;
        }
    }
}

// ---- the gates

void setUpProtogate(const SimContext& context, std::uint16_t slot, CreateTunnelFunction create_tunnel) {
    if (!context.world || slot >= object_slot_count) return;
    GameObject& object = context.world->objects[slot];
    const std::uint32_t type = context.ship_tables ? typeByBase(*context.ship_tables, object.ship_type) : object.ship_type;
    std::uint64_t node = 0;
    std::int32_t kind = 0;
    if (type == 110) {
        node = 6, kind = 2;
    } else if (type == 109) {
        node = 1, kind = 1;
    } else {
        return;
    }
    ModelInstance& instance = object.instance;
    if (!context.warp || !(object.has_instance & 1) || !instance.model) return;
    if (node >= instance.nodes.count || node >= instance.model->parts.size()) return;
    const formats::PointList* points = nullptr;
    for (const formats::PointList& list : instance.model->parts[node].point_lists)
        if (list.kind == 0 && list.points.size() >= 2) {
            points = &list;
            break;
        }
    if (!points) return;
    const formats::ShpVec3 a = points->points[0].position(), b = points->points[1].position();
    const Pose frame = nodeWorldMatrix(instance, node, Pose{object.current.position, object.current.axes}, sub_model_depth_limit);
    const Vec3 centre = frameToWorld(frame, vec3((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f, (a.z + b.z) * 0.5f));

    if (type == 109) emitterOnNamedPart(context, slot, "Protogate Power core", NamedPartOptions{1, 0, 0});
    if (create_tunnel) {
        if (Result<void> made = create_tunnel(*context.warp, context, slot, kind, centre); !made)
            core::logMessage(core::LogLevel::warning, "default",
                             "the gate in slot " + std::to_string(slot) + " opens no tunnel: " + std::string(errorName(made.error())));
    }
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k) {
        if (type == 110) startPartAnimation(instance, k, "Rotate Inner", 0, std::nullopt, 4.0f);
        startPartAnimation(instance, k, "Rotate End", 0, std::nullopt, 1.0f);
    }
}

// ---- the Dark Reign

void setUpDarkReignHat(const SimContext& context, std::uint16_t slot) {
    if (!context.world || slot >= object_slot_count) return;
    GameObject& object = context.world->objects[slot];
    const std::uint32_t type = context.ship_tables ? typeByBase(*context.ship_tables, object.ship_type) : object.ship_type;
    if (type != 68 || !context.effect_pictures || !(object.has_instance & 1)) return;
    if (!findModelNode(object.instance, "Dark Coil") || !findModelNode(object.instance, "Dark Hat")) return;
    // The hat's record, its band's builder below the frame and the release of the record with its
    // object come with the effect pictures that the run hands the context; until then the Dark
    // Reign flies without its hat.
}

}  // namespace engine
