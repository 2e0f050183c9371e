#include "engine/game/gameobj/objects.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/game/gameobj/components.h"
#include "engine/game/gameobj/guns.h"
#include "engine/game/gameobj/hook_gate.h"
#include "engine/game/gameobj/node_animation.h"

namespace engine {

using formats::AttachmentKind;

std::uint32_t typeByBase(const ShipTables& tables, std::uint32_t ship_type) {
    if (ship_type >= 256 && ship_type - 256 < tables.mod_ship_types.size()) return tables.mod_ship_types[ship_type - 256].base;
    return ship_type;
}

namespace {

bool knownShipType(const ShipTables& tables, std::uint32_t ship_type) {
    return ship_type < 256 || (ship_type - 256 < tables.mod_ship_types.size() && ship_type < ship_type_count);
}

void setFrames(GameObject& object, Vec3 position) {
    for (ObjectFrame* frame : {&object.current, &object.previous}) {
        frame->position = position;
        frame->axes = Mat3{};
    }
    object.drawn.position = position;
    object.drawn.axes = Mat3{};
}

void writeCreationValues(GameObject& object, std::uint32_t ship_type, std::uint16_t slot, Vec3 position, RandomState& random) {
    object.ship_type = ship_type;
    object.slot = slot;
    object.flags = 0;
    object.invulnerability = 0;
    object.side = 2;
    const auto r = static_cast<std::uint32_t>(nextRandom(random) & 0x7FFF);
    object.random_seed = r;
    object.random_percent = static_cast<std::int32_t>(drawShipRandom(object) % 100);
    object.last_attacker = -1;
    object.wing = no_wing;  // a slot used again doesn't keep its last ship's wing
    object.shield_mode = -1;
    object.shield_condition = object.engine_condition = object.gun_condition = 1.0f;
    setFrames(object, position);
    object.live = 1;
}

// A variant type takes its base's stats, keeping its pair count and its two own values.
void copyBaseStats(ShipTables& tables, std::uint32_t variant, std::uint32_t base) {
    ShipTypeStats& stats = tables.stats[variant];
    const ShipTypeStats kept = stats;
    stats = tables.stats[base];
    stats.gun_pair_count = kept.gun_pair_count;
    stats.own_value = kept.own_value;
    stats.own_word = kept.own_word;
    tables.flight[variant] = tables.flight[base];
}

void startStartupAnimations(ModelInstance& instance) {
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k) {
        ModelNode& node = instance.nodes[k];
        if (!node.startup_animation.found || node.startup_animation.index >= node.animations.size()) continue;
        node.current_animation = node.startup_animation.index;
        node.anim_clock = 0;
        if (node.animations[node.current_animation].clip.mode() == 0 || node.animated) continue;
        for (std::uint64_t n = k;;) {
            instance.nodes[n].animated = 1;
            if (!instance.nodes[n].has_parent || instance.nodes[n].parent >= instance.nodes.count) break;
            n = instance.nodes[n].parent;
        }
    }
}

void modelFlags(GameObject& object, const formats::ShpModel& model) {
    for (const formats::ModelPart& part : model.parts) {
        const std::uint32_t kind = part.record.partClass();
        if (kind == 5) ++object.special_part_count;
        if (kind == 6) object.flags |= 1u << 14;
        for (const formats::ShpAttachment& a : part.attachments) {
            if (a.kind() == static_cast<std::uint32_t>(AttachmentKind::eject_point)) object.flags |= 1u << 25;
            if (a.kind() == static_cast<std::uint32_t>(AttachmentKind::engine_glow) && a.frame(2, 2) * a.glowLength() > 0)
                object.flags |= 1u << 7;
        }
    }
}

void takeInstance(GameObject& object, ModelInstance&& instance) {
    object.instance = instance;
    object.has_instance = 1;
    object.mass = instance.mass;
    object.centre_shift = instance.centre_shift;
    object.bounds_min = instance.bounds_min;
    object.bounds_max = instance.bounds_max;
    object.radius = instance.radius;
    object.inverse_inertia = instance.inverse_inertia;
}

bool isAsteroid(std::uint32_t t) {
    return (t >= 121 && t <= 127) || (t >= 133 && t <= 139) || (t >= 240 && t <= 243);
}

void perTypeSetUp(World& world, GameObject& object, std::uint32_t type, std::uint16_t slot) {
    if (type == 17 || type == 60 || type == 159) object.flags |= 1u << 14;
    if (type == 68 && (object.has_instance & 1))
        if (auto found = findModelNode(object.instance, "Dark Low Body")) object.mass += nodeMass(*found->instance, found->node);
    if (isAsteroid(type)) {
        object.invulnerability = 2;
        object.flags |= 1u << 22;
    }
    if (type == 99 || type == 205) {
        world.titan_slot = slot;
        world.has_titan = 1;
    }
}

// The loadout armShip fits at creation: a wing slot's own record, the built-in player
// loadout, or a tier.
ArmRequest creationLoadout(const World& world, std::uint16_t slot, std::uint32_t base_type, std::uint32_t tier) {
    ArmRequest request;
    const bool kamov = world.mission_number == 25;
    if ((world.mode_word & 0x1FF) == 0 && (!kamov || world.second_part == 1) && slot < 8 && slot < world.player_ship_count &&
        (world.wing_loadouts[slot].bytes.back() & 1)) {
        for (std::size_t r = 0; r < 20; ++r) {
            std::int16_t type;
            std::memcpy(&type, world.wing_loadouts[slot].bytes.data() + 2 * r, 2);
            request.missile_types[r] = type;
        }
        request.use_types = true;
        return request;
    }
    std::uint32_t v = tier == 5 ? 4 : tier < 5 ? tier : 0;
    if (v == 0 && base_type < 12) v = world.campaign_tier;
    if (slot == world.player_slot && ((world.mode_word & 0xFF) == 1 || (world.mission_number >= 30 && world.mission_number <= 35))) {
        static constexpr std::array<std::int16_t, 3> player_cycle{5, 3, 1};
        for (std::size_t r = 0; r < 20; ++r) request.missile_types[r] = player_cycle[r % 3];
        request.use_types = true;
        return request;
    }
    request.variant = static_cast<std::uint8_t>(v % 4);
    return request;
}

Result<void> buildGuns(World& world, GameObject& object, const ShipTables& tables, std::uint32_t type) {
    GunList list;
    if (auto built = buildGunList(*world.allocator, list, object.instance, tables.mod_gun_bases); !built) {
        releaseGunList(*world.allocator, list);
        return built.error();
    }
    if (list.count != list.capacity) {
        GunMount* cut = core::allocateArray<GunMount>(*world.allocator, list.count);
        if (list.count && !cut) {
            releaseGunList(*world.allocator, list);
            return Error::OutOfMemory;
        }
        std::copy(list.items, list.items + list.count, cut);
        core::releaseArray(*world.allocator, list.items, list.capacity);
        list.items = cut;
        list.capacity = list.count;
    }
    object.guns = list.items;
    object.guns_count = list.count;
    if (type >= 256 && type - 256 < tables.mod_ship_types.size() && tables.mod_ship_types[type - 256].has_gun_override)
        for (std::uint64_t g = 0; g < list.count; ++g)
            if (object.guns[g].mode <= 2) object.guns[g].gun_type = tables.mod_ship_types[type - 256].gun_override;
    object.gun_count = static_cast<std::uint16_t>(std::min<std::uint64_t>(list.count, 0xFFFF));
    return {};
}

void setUpGunPairs(World& world, GameObject& object, ShipTypeStats& stats, std::uint32_t type) {
    auto& table = world.gun_pair_tables[type];
    if ((object.has_instance & 1) && stats.pairs_fixed == 0)
        stats.gun_pair_count = buildGunPairs({object.guns, object.gun_count}, table);
    object.gun_pairs = table.data();
    for (std::uint16_t e = 0; e < stats.gun_pair_count && e < table.size(); ++e) {
        const std::uint32_t entry = table[e];
        if (!(entry & 0x8000u) && (entry & 0x7FFFu) < object.gun_count) object.guns[entry & 0x7FFFu].pair_side = 0;
        if (static_cast<std::int32_t>(entry) >= 0 && (entry >> 16) < object.gun_count) object.guns[entry >> 16].pair_side = 1;
    }
    object.trigger_word = stats.gun_pair_count == 1 ? 0x20 : 0x30;
}

Result<void> createKnownObject(World& world, ShipTables& tables, const TypeModelSource& models, GameObject& object,
                               std::uint16_t slot, std::uint32_t ship_type, std::uint32_t tier, Vec3 position) {
    const std::uint32_t base = baseShipType(ship_type).value_or(ship_type);
    if (base != ship_type) copyBaseStats(tables, ship_type, base);
    ShipTypeStats& stats = tables.stats[ship_type];
    object.type_stats = &stats;
    object.flight_stats = &tables.flight[ship_type];
    object.type_value = tables.values[ship_type];
    object.side = stats.side;
    const std::uint32_t by_base = typeByBase(tables, ship_type);

    World::TypeModel& entry = world.type_models[ship_type];
    if (entry.use_count == 0 && !entry.model && models.load) entry.model = models.load(models.context, ship_type);
    ++entry.use_count;
    object.model = entry.model;
    const bool has_model = object.model && object.model->model && object.model->render_data;
    if (has_model) {
        const formats::ShpModel& model = *object.model->model;
        OBR_TRY(ModelInstance instance, buildModelInstance(*world.allocator, model, *object.model->render_data, models.options, 0));
        startStartupAnimations(instance);
        modelFlags(object, model);
        poseModelAtRest(instance);
        recentreModelInstance(instance, model);
        takeInstance(object, std::move(instance));
        setFrames(object, position);
        if (stats.ship_class == 6) object.mass /= 10;
        if (stats.ship_class == 7) object.radius = 2000.0f;
        if (!(model.header.flags() & 1)) {
            if (slot >= world.player_ship_count) object.flags |= 1u << 26;
        } else {
            object.flags |= (1u << 1) | (1u << 22);
        }
        perTypeSetUp(world, object, by_base, slot);
    }
    object.cockpit_value = 0;
    object.pilot = stats.side == 1 ? 66 : 0;
    for (std::size_t q = 0; q < 4; ++q) {
        object.shields.values[q] = static_cast<float>(stats.shield_rating * 6 - 1);
        object.armour.values[q] = static_cast<float>(stats.armour_rating * 6 - 1);
    }
    object.engine_condition = object.shield_condition = object.gun_condition = 1.0f;
    if (!(object.flags & 2u) && stats.ship_class != 6) {
        object.shield_hits = core::allocateArray<ShieldHitRecord>(*world.allocator, 1);
        if (!object.shield_hits) return Error::OutOfMemory;
        object.shield_hits->reach = object.radius * 1.1f;
        object.shield_hits->not_friendly = stats.side != 0 ? 1 : 0;
    }
    object.rate_factors = {1.0f, 1.0f, 1.0f};
    object.speed_scale = 1.0f;
    object.gun_charge_rate = object.engine_charge_rate = object.shield_charge_rate = 1.0f;
    object.gun_count = 0;
    object.component_count = 0;
    const bool capital_before = object.flags & 2u;
    if (capital_before && (object.has_instance & 1)) collectComponents(object.instance, object);
    if (object.has_instance & 1) OBR_TRY_VOID(buildGuns(world, object, tables, ship_type));
    setUpGunPairs(world, object, stats, ship_type);
    OBR_TRY_VOID(armShip(*world.allocator, object, creationLoadout(world, slot, by_base, tier), tables, &models.options));
    if (stats.type_flags & 1) object.flags |= 1u << 9;
    if (world.collect_capitals == 1 && capital_before && (object.has_instance & 1) && anyNodeIntact(object) &&
        world.intact_capital_count < world.intact_capitals.size())
        world.intact_capitals[world.intact_capital_count++] = slot;
    object.ship_type = base;
    return {};
}

}  // namespace

Result<std::uint16_t> createObject(World& world, ShipTables& tables, const TypeModelSource& models, SlotRequest request,
                                   std::uint32_t ship_type, std::uint32_t tier, Vec3 position, RandomState& random) {
    const std::uint16_t slot = request.explicit_slot ? request.slot : world.object_count;
    if (slot >= object_slot_count) return Error::Overrun;
    GameObject& object = world.objects[slot];
    if (request.explicit_slot) {
        ship_type = wingShipType(world, slot, ship_type);
        if (object.live & 1) return Error::CreatedTwice;
    } else {
        if (object.live == 1) return Error::CreatedTwice;
        ++world.object_count;
    }
    ++world.object_generations[slot];
    writeCreationValues(object, ship_type, slot, position, random);

    if (!knownShipType(tables, ship_type)) {
        object.flags = 0x3C;
        object.radius = 4000.0f;
        object.shields = {};
        object.armour = {};
        object.type_value = 0;
    } else {
        OBR_TRY_VOID(createKnownObject(world, tables, models, object, slot, ship_type, tier, position));
    }
    if (hookEnabled(world.hook_gate, hook::object_added)) {
        std::uint16_t argument = slot;
        HookCall call;
        call.gate = world.hook_gate;
        call.hook = hook::object_added;
        call.arguments = &argument;
        dispatchHook(call);
    }
    return slot;
}

std::uint32_t wingShipType(const World& world, std::uint16_t slot, std::uint32_t ship_type) {
    if (slot >= 8 || slot >= world.player_ship_count) return ship_type;
    // Without a campaign table: the kamov wing flies mission 25, twins from mission 14 on.
    const bool kamov_wing = world.mission_number == 25;
    const bool wing_twins = world.mission_number >= 14;
    if (kamov_wing && world.second_part != 1) return 45;
    const LoadoutShip& loadout = world.loadout_ships[slot];
    if (!loadout.set) return ship_type;
    const auto type = static_cast<std::uint32_t>(loadout.ship_type);
    return wing_twins && type < 12 ? type + 244 : type;
}

namespace {

bool collectFrom(ModelInstance& instance, GameObject& object) {
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k) {
        ModelNode& node = instance.nodes[k];
        if (!(node.part_flags & 2u)) continue;
        if (object.component_count >= 60) return false;
        object.components[static_cast<std::size_t>(object.component_count++)] = &node;
        node.other_state[0] = 1;
        if (node.part_flags & (1u << 12)) node.other_state[1] = 1;
    }
    for (SubModel& sub : instance.sub_models)
        if (sub.instance && !collectFrom(*sub.instance, object)) return false;
    return true;
}

bool isTurretNode(const ModelNode& node) {
    const std::int32_t kind = node.part_values[0];
    const std::int32_t turret = node.part_values[1];
    return (kind == 3 || kind == 9 || kind == 10 || kind == 18) && turret >= 1 && turret <= 3;
}

bool isMuzzle(const formats::ShpAttachment& a) { return a.kind() == static_cast<std::uint32_t>(AttachmentKind::gun_muzzle); }

std::uint8_t muzzleGunType(const formats::ShpAttachment& a, std::span<const std::uint8_t> mod_gun_bases) {
    const std::uint32_t number = a.gunType();
    if (number >= 1 && number <= 15) return static_cast<std::uint8_t>(number);
    if (number >= 16 && number - 16 < mod_gun_bases.size() && number <= 0xFF) return static_cast<std::uint8_t>(number);
    return 1;
}

bool appendGun(core::Allocator& allocator, GunList& guns, const GunMount& gun) {
    if (guns.count == guns.capacity) {
        const std::uint64_t capacity = guns.capacity + guns.capacity / 2 + 1;
        GunMount* grown = core::allocateArray<GunMount>(allocator, capacity);
        if (!grown) return false;
        std::copy(guns.items, guns.items + guns.count, grown);
        core::releaseArray(allocator, guns.items, guns.capacity);
        guns.items = grown;
        guns.capacity = capacity;
    }
    guns.items[guns.count++] = gun;
    return true;
}

// One turret's entry, from its group of nodes; false only when memory ran out.
bool appendTurret(core::Allocator& allocator, GunList& guns, ModelInstance& instance, std::uint64_t turret) {
    const std::int32_t component = instance.nodes[turret].component_id;
    std::array<std::optional<std::uint64_t>, 5> roles;
    std::optional<std::uint64_t> muzzle_node;
    const formats::ShpAttachment* muzzle = nullptr;
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k) {
        const ModelNode& node = instance.nodes[k];
        if (node.massless || node.component_id != component) continue;
        const std::int32_t role = node.part_values[2];
        if (role >= 0 && role <= 4) roles[static_cast<std::size_t>(role)] = k;
        for (const formats::ShpAttachment& a : node.attachments)
            if (isMuzzle(a)) muzzle = &a, muzzle_node = k;
    }
    if (!roles[0]) return true;
    ModelNode& root = instance.nodes[*roles[0]];
    GunMount gun;
    gun.turret_instance = &instance;
    gun.turret_node = *roles[0];
    switch (root.part_values[1]) {
    case 3:
        if (!roles[1]) return true;
        gun.mode = 3;
        gun.instance = &instance;
        gun.launcher_node = *roles[0];
        gun.node = *roles[1];
        break;
    case 2:
        if (!muzzle) return true;
        gun.mode = 2;
        gun.instance = &instance;
        gun.node = *muzzle_node;
        gun.muzzle = muzzle;
        for (std::size_t r = 0; r < 3; ++r) {
            gun.role_nodes[r] = roles[r + 1].value_or(0);
            gun.role_present[r] = roles[r + 1] ? 1 : 0;
        }
        break;
    case 1: {
        if (!muzzle) return true;
        float dot = 0;
        for (int r = 0; r < 3; ++r) dot += muzzle->frame(r, 2) * root.base_frame.m[r][2];
        gun.mirrored = dot > 0 ? 1 : 0;
        if (gun.mirrored)
            for (const auto& role : roles)
                if (role) instance.nodes[*role].aim_mirrored = 1;
        gun.mode = 1;
        gun.instance = &instance;
        gun.node = *muzzle_node;
        gun.muzzle = muzzle;
        gun.pitch_node = roles[1].value_or(*roles[0]);
        for (std::size_t r = 0; r < 3; ++r) {
            gun.role_nodes[r] = roles[r + 2].value_or(0);
            gun.role_present[r] = roles[r + 2] ? 1 : 0;
        }
        break;
    }
    default:
        return true;
    }
    root.carries_guns = 1;
    return appendGun(allocator, guns, gun);
}

bool appendGuns(core::Allocator& allocator, GunList& guns, ModelInstance& instance, std::span<const std::uint8_t> bases) {
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k) {
        const ModelNode& node = instance.nodes[k];
        if (isTurretNode(node)) {
            if (!appendTurret(allocator, guns, instance, k)) return false;
            continue;
        }
        bool in_turret = false;
        for (std::uint64_t j = 0; j < instance.nodes.count && !in_turret; ++j)
            in_turret = instance.nodes[j].component_id == node.component_id && isTurretNode(instance.nodes[j]);
        if (in_turret) continue;
        for (std::size_t a = 0; a < node.attachments.size(); ++a) {
            const formats::ShpAttachment& attachment = node.attachments[a];
            if (!isMuzzle(attachment)) continue;
            GunMount gun;
            gun.instance = &instance;
            gun.node = k;
            gun.muzzle = &attachment;
            gun.gun_type = muzzleGunType(attachment, bases);
            if (!appendGun(allocator, guns, gun)) return false;
            for (SubModel& sub : instance.sub_models)
                if (sub.instance && sub.part_index == k && sub.attachment_index == a)
                    if (!appendGuns(allocator, guns, *sub.instance, bases)) return false;
        }
    }
    return true;
}

}  // namespace

bool collectComponents(ModelInstance& instance, GameObject& object) { return collectFrom(instance, object); }

Result<void> buildGunList(core::Allocator& allocator, GunList& guns, ModelInstance& instance,
                          std::span<const std::uint8_t> mod_gun_bases) {
    if (!appendGuns(allocator, guns, instance, mod_gun_bases)) return Error::OutOfMemory;
    return {};
}

void releaseGunList(core::Allocator& allocator, GunList& guns) {
    core::releaseArray(allocator, guns.items, guns.capacity);
    guns = GunList{};
}

namespace {

Vec3 muzzlePosition(const GunMount& gun) {
    if (!gun.instance || gun.node >= gun.instance->nodes.count || !gun.muzzle) return {};
    const ModelNode& node = gun.instance->nodes[gun.node];
    const formats::ShpVec3 p = gun.muzzle->position();
    Vec3 out = node.world_position;
    const float local[3] = {p.x, p.y, p.z};
    float* o[3] = {&out.x, &out.y, &out.z};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) *o[r] += node.world_axes.m[r][c] * local[c];
    return out;
}

}  // namespace

std::uint16_t buildGunPairs(std::span<const GunMount> guns, std::array<std::uint32_t, 20>& table) {
    struct Candidate {
        std::uint32_t gun = 0;
        std::uint8_t type = 0;
        Vec3 position;
        bool active = true;
    };
    std::vector<Candidate> candidates;
    for (std::size_t g = 0; g < guns.size() && candidates.size() < 40; ++g)
        if (guns[g].mode == 0 || guns[g].mode == 2)
            candidates.push_back({static_cast<std::uint32_t>(g), guns[g].gun_type, muzzlePosition(guns[g])});
    table.fill(0xFFFFFFFFu);
    std::uint16_t written = 0;
    constexpr float none = std::numeric_limits<float>::max();
    while (written < table.size()) {
        std::optional<std::size_t> taken;
        std::optional<std::size_t> taken_partner;
        float taken_distance = none;
        for (std::size_t a = 0; a < candidates.size(); ++a) {
            if (!candidates[a].active) continue;
            const Vec3 mirror = vec3(-candidates[a].position.x, candidates[a].position.y, candidates[a].position.z);
            float best = none;
            std::optional<std::size_t> partner;
            for (std::size_t b = 0; b < candidates.size(); ++b) {
                if (b == a || !candidates[b].active || candidates[b].type != candidates[a].type) continue;
                const float dx = mirror.x - candidates[b].position.x, dy = mirror.y - candidates[b].position.y,
                            dz = mirror.z - candidates[b].position.z;
                const float d = dx * dx + dy * dy + dz * dz;
                if (!partner || d < best) best = d, partner = b;
            }
            if (!taken || best < taken_distance) taken = a, taken_partner = partner, taken_distance = best;
        }
        if (!taken) break;
        Candidate& a = candidates[*taken];
        a.active = false;
        if (!taken_partner) {
            table[written++] = 0xFFFF0000u | a.gun;
            continue;
        }
        Candidate& b = candidates[*taken_partner];
        b.active = false;
        const Candidate& first = a.position.x >= b.position.x ? b : a;
        const Candidate& second = &first == &a ? b : a;
        table[written++] = second.gun << 16 | first.gun;
    }
    return written;
}

std::int32_t summariseMissileRacks(MissileSummary& summary, const GameObject& object, std::span<const ModMissileLabel> mods) {
    static constexpr std::array<std::uint16_t, 9> icons{86, 76, 36, 66, 26, 106, 96, 56, 46};
    static constexpr std::array<std::uint16_t, 9> labels{292, 291, 289, 286, 295, 294, 293, 288, 290};
    summary.entries.fill(MissileSummaryEntry{});
    std::size_t used = 0;
    for (std::uint16_t r = 0; r < object.rack_count && r < object.racks.size(); ++r) {
        const std::int16_t t = object.racks[r].missile_type;
        const ModMissileLabel* mod = t >= 11 && static_cast<std::size_t>(t - 11) < mods.size() ? &mods[static_cast<std::size_t>(t - 11)] : nullptr;
        if (t == 10 || (mod && mod->base == 10)) continue;
        const auto c = static_cast<std::int16_t>(object.racks[r].missile_count);
        auto same = std::find_if(summary.entries.begin(), summary.entries.begin() + static_cast<std::ptrdiff_t>(used),
                                 [&](const MissileSummaryEntry& e) { return e.missile_type == t; });
        if (same != summary.entries.begin() + static_cast<std::ptrdiff_t>(used)) {
            same->count = static_cast<std::int16_t>(same->count + c);
            continue;
        }
        if (used == summary.entries.size()) continue;
        MissileSummaryEntry& e = summary.entries[used];
        e.count = c;
        e.wheel = static_cast<std::int16_t>(used);
        e.missile_type = t;
        std::int32_t b = t < 0 ? 0 : t;
        if (t >= 11) b = mod && mod->base >= 0 && static_cast<std::size_t>(mod->base) < 11 + mods.size() ? mod->base : 0;
        e.icon = b < 9 ? icons[static_cast<std::size_t>(b)] : 0;
        if (mod && mod->label)
            e.label = static_cast<std::uint16_t>(std::max(*mod->label, 0));
        else
            e.label = b < 9 ? labels[static_cast<std::size_t>(b)] : 0;
        ++used;
    }
    summary.half = static_cast<std::int16_t>(used / 2);
    std::int32_t total = 0;
    for (std::size_t i = 0; i < used; ++i) {
        summary.entries[i].wheel = static_cast<std::int16_t>(((summary.half - static_cast<std::int32_t>(i)) % 10 + 10) % 10);
    }
    for (const MissileSummaryEntry& e : summary.entries)
        if (e.count != -1) total += e.count;
    summary.total = total;
    return total;
}

std::optional<CockpitEntry> shipTypeModelInfo(std::uint32_t ship_type, std::span<const ModShipRules> mod_ship_types) {
    static constexpr std::array<CockpitEntry, 12> rows{{
        {"preg_frm.shp", 0x10116, 252, 0, 1}, {"nagg_frm.shp", 0x1010E, 250, 1, 0}, {"gre2_frm.shp", 0x10108, 257, 0, 0},
        {"cru3_frm.shp", 0x10107, 255, 1, 0}, {"coyg_frm.shp", 0x10106, 258, 0, 1}, {"mirg_frm.shp", 0x1010B, 251, 0, 0},
        {"temg_frm.shp", 0x1011B, 256, 1, 0}, {"pat2_frm.shp", 0x1010F, 259, 0, 1}, {"wolv_frm.shp", 0x1011E, 254, 0, 0},
        {"rea2_frm.shp", 0x10117, 261, 0, 1}, {"shr2_frm.shp", 0x1011A, 253, 1, 1}, {"phe2_frm.shp", 0x10112, 260, 0, 1},
    }};
    const ModShipRules* mod =
        ship_type >= 256 && ship_type - 256 < mod_ship_types.size() ? &mod_ship_types[ship_type - 256] : nullptr;
    const std::uint32_t e = mod ? mod->base : ship_type;
    const std::uint32_t k = e >= 244 ? e - 244 : e;
    if (k < rows.size()) {
        CockpitEntry entry = rows[k];
        if (!mod) return entry;
        if (!mod->cockpit_model.empty()) entry.model = mod->cockpit_model;
        std::uint8_t* flags[2] = {&entry.first_flag, &entry.second_flag};
        for (std::size_t f = 0; f < 2; ++f)
            *flags[f] = mod->cockpit_flags[f] ? *mod->cockpit_flags[f] : mod->takes_base_cockpit_flags ? *flags[f] : 0;
        return entry;
    }
    if (!mod || mod->cockpit_model.empty()) return std::nullopt;
    CockpitEntry entry;
    entry.model = mod->cockpit_model;
    entry.options = mod->cockpit_options[0] ? 0x10116 : 0;
    entry.value = mod->cockpit_options[1] ? 252 : 0;
    entry.first_flag = mod->cockpit_flags[0].value_or(0);
    entry.second_flag = mod->cockpit_flags[1].value_or(0);
    return entry;
}

float nodeMass(const ModelInstance& instance, std::uint64_t node) {
    float attached = 0;
    for (const SubModel& sub : instance.sub_models)
        if (sub.instance && sub.part_index == node) attached += sub.instance->mass;
    for (const CarriedInstance& carried : instance.carried)
        if (carried.live && carried.instance && carried.part_index == node) attached += carried.instance->mass;
    if (!instance.model || node >= instance.model->parts.size()) return attached;
    const auto& record = instance.model->parts[node].record;
    return attached + record.mass() * record.massFactor();
}

std::uint32_t drawShipRandom(GameObject& ship) {
    ship.random_seed = ship.random_seed * 214013u + 2531011u;
    return (ship.random_seed >> 16) & 0x7FFF;
}

}  // namespace engine
