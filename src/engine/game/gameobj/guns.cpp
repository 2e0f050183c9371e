#include "engine/game/gameobj/guns.h"

#include <algorithm>

#include "engine/game/gameobj/node_animation.h"
#include "engine/game/gameobj/objects.h"

namespace engine {

std::optional<std::uint32_t> gunClass(std::uint32_t gun_type, std::span<const std::uint8_t> mod_gun_bases) {
    if (gun_type >= 1 && gun_type <= 15) return gun_type - 1;
    if (gun_type >= 16 && gun_type - 16 < mod_gun_bases.size()) return mod_gun_bases[gun_type - 16] & 0xFu;
    return std::nullopt;
}

namespace {

bool canFire(const GunMount& gun) { return gun.mode <= 2; }

bool isChargingGun(const GunMount& gun, const ShipTables& tables) {
    return gunClass(gun.gun_type, tables.mod_gun_bases) == charging_gun_class;
}

// The pair entry's first and second guns, when they exist below `count`.
std::optional<std::uint16_t> firstOfPair(std::uint32_t entry, std::uint16_t count) {
    if (entry & 0x8000u) return std::nullopt;
    const std::uint16_t gun = entry & 0x7FFFu;
    return gun < count ? std::optional(gun) : std::nullopt;
}
std::optional<std::uint16_t> secondOfPair(std::uint32_t entry, std::uint16_t count) {
    if (static_cast<std::int32_t>(entry) < 0) return std::nullopt;
    const std::uint16_t gun = static_cast<std::uint16_t>(entry >> 16);
    return gun < count ? std::optional(gun) : std::nullopt;
}

}  // namespace

void pullGunTrigger(GameObject& object, const TriggerRequest& request, std::int32_t hold, const ShipTables& tables) {
    if ((object.flags & 0x8000u) || object.gun_count == 0 || !request.guns) return;
    const bool all_guns = object.trigger_word & 0x10;
    const std::uint32_t entry = request.gun_pairs ? request.gun_pairs[object.trigger_word & 7] : 0xFFFFFFFFu;
    const std::uint32_t type = typeByBase(tables, object.ship_type);
    if ((type == 11 || type == 255) && !all_guns) {
        const auto first = firstOfPair(entry, request.gun_count);
        if (first && canFire(request.guns[*first]) && isChargingGun(request.guns[*first], tables)) {
            object.gun_charge_hold += object.gun_charge_rate * 0.0025f;
            if (object.gun_charge_hold > 1.0f) {
                object.gun_charge_hold = 1.0f;
                if (request.signal_level) *request.signal_level = 0.6f;
            } else if (object.gun_charge_hold > 0.5f && request.signal_level) {
                *request.signal_level = 0.3f;
            }
        }
    }
    const std::int32_t until = request.tick + hold;
    if (all_guns) {
        for (std::uint16_t g = 0; g < request.gun_count; ++g) {
            GunMount& gun = request.guns[g];
            if ((gun.mode == 0 || gun.mode == 2) && !isChargingGun(gun, tables)) gun.hold_until = until;
        }
        return;
    }
    for (const auto gun_index : {firstOfPair(entry, request.gun_count), secondOfPair(entry, request.gun_count)}) {
        if (!gun_index) continue;
        GunMount& gun = request.guns[*gun_index];
        if (canFire(gun) && !isChargingGun(gun, tables)) gun.hold_until = until;
    }
}

namespace {

using formats::AttachmentKind;

void releaseCarried(CarriedInstance& carried, core::Allocator& allocator) {
    if (carried.live && carried.instance) {
        releaseModelInstance(*carried.instance, allocator);
        core::releaseArray(allocator, carried.instance, 1);
    }
    carried = CarriedInstance{};
}

// Calls `visit(node, attachment index, attachment)` for every hardpoint of the intact nodes, in
// order, until it returns false.
template <typename Visit>
void walkHardpoints(ModelInstance& instance, Visit visit) {
    for (std::uint64_t k = 0; k < instance.nodes.count; ++k) {
        const ModelNode& node = instance.nodes[k];
        if (node.destroyed) continue;
        for (std::size_t a = 0; a < node.attachments.size(); ++a)
            if (node.attachments[a].kind() == static_cast<std::uint32_t>(AttachmentKind::missile))
                if (!visit(k, a, node.attachments[a])) return;
    }
}

std::uint32_t missileBase(std::int16_t type, const ShipTables& tables) {
    if (type >= 11 && static_cast<std::size_t>(type - 11) < tables.mod_missiles.size())
        return static_cast<std::uint32_t>(tables.mod_missiles[static_cast<std::size_t>(type - 11)].base);
    return static_cast<std::uint32_t>(type);
}

// Builds the rack's model at rest and re-centred; none when the loader has no model for it.
Result<ModelInstance*> buildRackModel(core::Allocator& allocator, std::string_view file, const InstanceBuildOptions& options) {
    if (!options.build_sub_models || file.empty() || !options.loader) return nullptr;
    const std::optional<LoadedModel> loaded = options.loader->loadSubModel(file);
    if (!loaded || !loaded->model || !loaded->render_data) return nullptr;
    auto built = buildModelInstance(allocator, *loaded->model, *loaded->render_data, options, 0);
    if (!built) return built.error();
    ModelInstance* instance = core::allocateArray<ModelInstance>(allocator, 1);
    if (!instance) {
        releaseModelInstance(*built, allocator);
        return Error::OutOfMemory;
    }
    *instance = *built;
    poseModelAtRest(*instance);
    recentreModelInstance(*instance, *loaded->model);
    return instance;
}

void refill(GameObject& object, const ShipTables& tables) {
    object.countermeasures = 29;
    std::int32_t fuel = object.type_stats->afterburner_fuel * 100;
    for (std::uint16_t r = 0; r < object.rack_count && r < object.racks.size(); ++r)
        if (object.racks[r].missile_type >= 0 && missileBase(object.racks[r].missile_type, tables) == 10) fuel += 5000;
    object.afterburner_fuel = fuel;
    object.gun_energy = object.type_stats->gun_energy;
    object.rounds = object.type_stats->ammunition;
}

}  // namespace

Result<void> armShip(core::Allocator& allocator, GameObject& object, const ArmRequest& request, const ShipTables& tables,
                     const InstanceBuildOptions* given_options) {
    if (!object.type_stats) return {};
    if (!(object.has_instance & 1)) {
        refill(object, tables);
        return {};
    }
    ModelInstance& instance = object.instance;
    if (request.use_types) {
        for (std::size_t r = 0; r < object.racks.size(); ++r) object.racks[r].missile_type = request.missile_types[r];
    } else {
        object.rack_count = 0;
        std::optional<std::int16_t> all_missiles;
        if (object.ship_type >= 256 && object.ship_type - 256 < tables.mod_ship_types.size())
            all_missiles = tables.mod_ship_types[object.ship_type - 256].missile;
        std::size_t taken = 0;
        walkHardpoints(instance, [&](std::uint64_t, std::size_t, const formats::ShpAttachment& a) {
            MissileRack rack;
            rack.missile_type = all_missiles ? *all_missiles
                                             : static_cast<std::int16_t>(a.variantMissile(request.variant % 4));
            object.racks[taken++] = rack;
            return taken < object.racks.size();
        });
    }
    const InstanceBuildOptions options = given_options ? *given_options : InstanceBuildOptions{};
    if (instance.carried.count == 0) {
        instance.carried.items = core::allocateArray<CarriedInstance>(allocator, carried_capacity);
        if (!instance.carried.items) return Error::OutOfMemory;
        instance.carried.count = carried_capacity;
    } else {
        for (CarriedInstance& carried : instance.carried) releaseCarried(carried, allocator);
    }
    const std::size_t known_types = 11 + tables.mod_missiles.size();
    object.rack_count = 0;
    std::optional<Error> failure;
    walkHardpoints(instance, [&](std::uint64_t node, std::size_t attachment_index, const formats::ShpAttachment& a) {
        while (object.rack_count < object.racks.size()) {
            MissileRack& rack = object.racks[object.rack_count];
            if (rack.missile_type < 0 || static_cast<std::size_t>(rack.missile_type) >= known_types) {
                // This hardpoint stays bare; the racks behind move up one place.
                for (std::size_t r = object.rack_count; r + 1 < object.racks.size(); ++r) object.racks[r] = object.racks[r + 1];
                object.racks.back() = MissileRack{};
                return true;
            }
            const MissileModelInfo info = missileTypeInfo(static_cast<std::uint16_t>(rack.missile_type), tables.mod_missiles);
            rack.missile_count = info.valid ? info.count : 1;
            CarriedInstance& carried = instance.carried[object.rack_count];
            auto model = buildRackModel(allocator, info.valid ? info.model_file : std::string_view(), options);
            if (!model) {
                failure = model.error();
                return false;
            }
            carried = CarriedInstance{};
            if (*model) {
                carried.instance = *model;
                carried.live = 1;
                carried.position = vec3(a.position().x, a.position().y, a.position().z);
                for (int r = 0; r < 3; ++r)
                    for (int c = 0; c < 3; ++c) carried.frame.m[r][c] = a.frame(r, c);
                carried.part_index = node;
                carried.attachment_index = attachment_index;
            }
            ++object.rack_count;
            return true;
        }
        return false;
    });
    if (failure) return *failure;
    refill(object, tables);
    return {};
}

void turretSetTargetOnShip(GameObject& ship, std::uint32_t component, std::uint16_t target) {
    if (component >= static_cast<std::uint32_t>(std::max<std::int16_t>(ship.component_count, 0)) ||
        component >= ship.components.size())
        return;
    const ModelNode* node = ship.components[component];
    if (!node) return;
    for (std::uint16_t g = 0; g < ship.gun_count; ++g) {
        GunMount& gun = ship.guns[g];
        if (gun.mode != 1 || !gun.turret_instance || gun.turret_node >= gun.turret_instance->nodes.count) continue;
        if (&gun.turret_instance->nodes[gun.turret_node] != node) continue;
        gun.target_slot = target;
        gun.target_component = 0xFFFF;
    }
}

}  // namespace engine
