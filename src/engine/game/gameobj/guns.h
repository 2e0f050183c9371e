// A ship's guns and missile racks: holding its trigger (the charging gun charges while it is
// held) and fitting its racks from its model's hardpoints, each rack's model hung on its
// hardpoint. Racks whose missile type no table holds are dropped, never an error.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "core/result.h"
#include "engine/game/gameobj/world.h"

namespace engine {

struct ShipTables;

// A gun's class: a game gun's type − 1, a mods' gun its base class's low four bits; none for
// type 0 and for a mods' gun the table doesn't hold.
std::optional<std::uint32_t> gunClass(std::uint32_t gun_type, std::span<const std::uint8_t> mod_gun_bases);
inline constexpr std::uint32_t charging_gun_class = 10;

struct TriggerRequest {
    GunMount* guns = nullptr;
    std::uint16_t gun_count = 0;
    const std::uint32_t* gun_pairs = nullptr;
    float* signal_level = nullptr;  // given for the player's ship
    std::int32_t tick = 0;
};

// Holds the selected guns' trigger until tick + hold and charges a selected charging gun.
void pullGunTrigger(GameObject& object, const TriggerRequest& request, std::int32_t hold, const ShipTables& tables);

// The mission's turret target for one ship: every aimed turret standing on the ship's component
// `component` aims at the object in `target` (0xFFFF: none), whatever component it was after.
// Nothing for a component the ship doesn't have.
void turretSetTargetOnShip(GameObject& ship, std::uint32_t component, std::uint16_t target);

// Either 20 missile types, one a rack, or a loadout variant 0 to 3.
struct ArmRequest {
    std::array<std::int16_t, 20> missile_types{};
    bool use_types = false;
    std::uint8_t variant = 0;
};

// Fits the object's racks from its instance's hardpoints and refills its fuel, energy, rounds
// and countermeasures. Errors: OutOfMemory, or the error of building a rack's model.
Result<void> armShip(core::Allocator& allocator, GameObject& object, const ArmRequest& request, const ShipTables& tables,
                     const InstanceBuildOptions* options);

}  // namespace engine
