#include "engine/game/gameobj/world.h"

#include <bit>
#include <cmath>

namespace engine {

ObjectHandle objectHandle(const World& world, std::uint16_t slot) {
    return {slot < object_slot_count ? world.object_generations[slot] : 0, slot};
}

GameObject* resolveObject(World& world, ObjectHandle handle) {
    if (handle.slot >= object_slot_count || world.object_generations[handle.slot] != handle.generation) return nullptr;
    return &world.objects[handle.slot];
}

MissileHandle missileHandle(const World& world, std::uint16_t slot) {
    return {slot < missile_slot_count ? world.missile_generations[slot] : 0, slot};
}

MissileSlot* resolveMissile(World& world, MissileHandle handle) {
    if (handle.slot >= missile_slot_count || world.missile_generations[handle.slot] != handle.generation)
        return nullptr;
    return &world.missiles[handle.slot];
}

std::optional<std::size_t> shipTypeRow(std::uint32_t ship_type) {
    if (ship_type >= ship_type_count) return std::nullopt;
    return ship_type;
}

void releaseObjectOwned(GameObject& object, ReleaseContext*, core::Allocator& allocator) {
    if (object.has_instance & 1) releaseModelInstance(object.instance, allocator);
    object.has_instance = 0;
    core::releaseArray(allocator, object.guns, object.guns_count);
    object.guns = nullptr;
    object.guns_count = 0;
    object.gun_count = 0;
    object.flags &= ~0x100u;  // cloaked
    object.cloak.cloak_level = 0;
    object.cloak.cloak_complement = 0;
}

namespace {

// The gun pairs of an empty slot: no pairs.
constexpr std::array<std::uint32_t, 20> no_gun_pairs = [] {
    std::array<std::uint32_t, 20> table{};
    for (auto& word : table) word = 0xFFFFFFFFu;
    return table;
}();

void emptySlot(GameObject& object, std::uint16_t draw_random) {
    object = GameObject{};
    // Every field zero, frames included, but for the empty state's own values.
    object.instance.axes = zeroMat3();
    object.previous.axes = zeroMat3();
    object.current.axes = zeroMat3();
    object.order_state.relative.axes = zeroMat3();
    object.ship_type = empty_ship_type;
    object.flags = object_flag_empty;
    object.pose_flags = pose_flag_empty;
    object.radius_scale = 1.0f;
    object.step_rotation = Mat3{};
    object.shield_mode = -1;
    object.pilot = -1;
    object.after_invulnerability = 0xFFFF;
    object.drawn = Pose{};
    object.gun_pairs = no_gun_pairs.data();
    object.draw_random = draw_random;
}

}  // namespace

void resetObjectSlots(World& world, RandomState& random, ReleaseObjectFunction release_object) {
    for (std::size_t slot = 0; slot < object_slot_count; ++slot) {
        GameObject& object = world.objects[slot];
        release_object(object, world.release_context, *world.allocator);
        const auto r = static_cast<std::uint32_t>(nextRandom(random) & 0x7FFF);
        const float number = static_cast<float>(r) * (1.0f / 32767.0f) * 100.0f;
        emptySlot(object, static_cast<std::uint16_t>(std::trunc(number)));
    }
    for (std::uint32_t& generation : world.object_generations) ++generation;
    world.type_models = {};
    world.object_count = 0;
    world.camera_marker = {};
    world.titan_slot = 0;
    world.has_titan = 0;
    world.player_inside_stalag = 0;
    world.collect_capitals = 0;
}

void releaseBeams(BeamBlocks& beams) {
    for (std::size_t i = 0; i < beams.blocks.size(); ++i) {
        if (!beams.blocks[i]) continue;
        beams.allocator->release(beams.blocks[i], beams.sizes[i], alignof(std::max_align_t));
        beams.blocks[i] = nullptr;
    }
}

// ---- objective lines

namespace {

struct ObjectiveRow {
    std::array<std::uint16_t, 10> ids{};
    std::size_t count = 0;
};

constexpr std::size_t objective_row_count = 36;

constexpr ObjectiveRow row(std::initializer_list<std::uint16_t> ids) {
    ObjectiveRow r;
    for (std::uint16_t id : ids) r.ids[r.count++] = id;
    return r;
}

// Missions 1 to 35, then mission 25's second part; the present lines fill each row from its first.
constexpr std::array<ObjectiveRow, objective_row_count> objective_rows{
    row({297, 300}),
    row({403, 404, 450, 451, 452, 885, 886}),
    row({467, 468, 469, 470, 471, 472}),
    row({405, 406, 453, 454, 455}),
    row({465, 466, 770, 771, 772}),
    row({407, 408, 409}),
    row({478, 479, 480, 481, 482, 483, 484, 638}),
    row({416, 417, 418, 419, 456}),
    row({395, 396, 397, 398, 399, 400, 401, 402, 806, 807}),
    row({410, 411, 412, 413, 414, 415, 1384}),
    row({625, 626, 627, 628, 629, 630, 631}),
    row({457}),
    row({596, 597, 598, 599, 600, 601, 602, 603, 604}),
    row({458, 459, 460, 461, 462, 463, 464, 639}),
    row({390, 391, 392, 393, 889, 890}),
    row({302, 303, 304, 305, 306, 640}),
    row({605, 606, 607, 608, 609, 610, 641}),
    row({611, 612, 613, 614, 615, 642, 887, 888}),
    row({616, 617, 618, 619, 620, 621}),
    row({633, 634, 635, 636, 637, 1018, 1019, 1020, 1021, 1245}),
    row({891, 892, 893, 894, 895, 896, 897}),
    row({}),
    row({1246, 1247, 1248, 1249, 1250, 1251, 1252, 1253}),
    row({900, 901, 902, 903, 904, 905}),
    row({1022, 1023, 1024, 1025}),
    row({952, 953, 954, 955, 956, 957, 958, 959}),
    row({906, 907, 908, 909, 910, 911}),
    row({1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017}),
    row({968, 969, 970, 971, 972, 973, 974, 975, 977}),
    row({912, 913, 914, 915}),
    row({916, 917, 918, 919, 920, 921, 922}),
    row({1030, 1031}),
    row({1033, 1032, 1034, 1035}),
    row({1036, 1037, 1038, 1039, 1040, 1041, 1042}),
    row({1028, 1029}),
    row({1026, 1027, 1043}),
};

}  // namespace

std::span<const std::uint16_t> objectiveLineIds(std::size_t index) {
    if (index >= objective_row_count) return {};
    const ObjectiveRow& r = objective_rows[index];
    return {r.ids.data(), r.count};
}

ObjectiveLines missionObjectiveLines(std::uint16_t mission, std::uint8_t variant, const ObjectiveTexts* override_texts) {
    ObjectiveLines out;
    std::optional<std::size_t> index;
    if (mission == 25 && variant)
        index = 35;
    else if (mission >= 1 && mission <= 35)
        index = mission - 1u;
    out.row = index.value_or(0);
    out.row_present = index ? 1 : 0;
    out.override_texts = override_texts;
    if (!override_texts && !index) return out;
    out.kind = 2;
    for (std::size_t k = 1; k <= 9; ++k) {
        const bool present = override_texts ? override_texts->lines[k].has_value() : k < objective_rows[*index].count;
        out.present[k - 1] = present ? 1 : 0;
    }
    return out;
}

// ---- nodes that break off

namespace {

void destroyNode(GameObject& object, ModelInstance& instance, std::uint64_t k);

void destroyAllNodes(GameObject& object, ModelInstance& instance) {
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k) destroyNode(object, instance, k);
}

void destroyNode(GameObject& object, ModelInstance& instance, std::uint64_t k) {
    ModelNode& node = instance.nodes[k];
    if (node.destroyed) return;
    node.destroyed = 1;
    node.massless = 1;
    for (std::uint64_t child = 0; child < instance.nodes.count; ++child) {
        const ModelNode& c = instance.nodes[child];
        if (c.has_parent && c.parent == k) destroyNode(object, instance, child);
    }
    if (node.carries_guns) {
        for (std::uint64_t g = 0; g < object.guns_count; ++g) {
            GunMount& gun = object.guns[g];
            const bool turret = (gun.mode == 1 || gun.mode == 2) && gun.turret_instance == &instance && gun.turret_node == k;
            const bool launcher = gun.mode == 3 && gun.instance == &instance && gun.launcher_node == k;
            if (turret || launcher) gun.mode = 4;
        }
    }
    for (ModelNode*& component : object.components)
        if (component == &node) component = nullptr;
    for (SubModel& sub : instance.sub_models)
        if (sub.instance && sub.part_index == k) destroyAllNodes(object, *sub.instance);
    for (CarriedInstance& carried : instance.carried)
        if (carried.live && carried.instance && carried.part_index == k) destroyAllNodes(object, *carried.instance);
}

}  // namespace

void destroyModelNode(GameObject& object, ModelInstance& instance, std::uint64_t node) {
    if (node < instance.nodes.count) destroyNode(object, instance, node);
}

void disableLightsOnShip(GameObject& object, std::uint32_t operand) {
    if (operand != 0)
        object.flags |= 0x2000u;
    else
        object.flags &= ~0x2000u;
    if (object.has_instance & 1) setInstanceLightsFlag(object.instance, operand == 0);
}

}  // namespace engine
