// Creating objects: a new GameObject of a ship type put into a World slot with everything it
// needs before its first tick (place, stats, model instance, components, guns and gun pairs,
// missile racks, the special types' set-up, the object_added event), and the routines around a
// ship type's model and loadout. The ship tables are shared: a variant type's stats copied from
// its base and a type's rebuilt gun pair table stay for later objects.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/result.h"
#include "engine/game/gameobj/world.h"

namespace engine {

// The fields of a ship type's stats that the objects read, in record order.
struct ShipTypeStats {
    std::int32_t shield_rating = 0;
    std::int32_t armour_rating = 0;
    std::int32_t shield_recharge_time = 0;
    float gun_energy = 0;
    std::int32_t gun_recharge_time = 0;
    std::uint16_t gun_pair_count = 0;
    std::int16_t pairs_fixed = 0;
    std::uint32_t own_value = 0;  // a variant keeps its own
    std::int32_t type_flags = 0;  // bit 0 targetable
    std::uint16_t own_word = 0;   // a variant keeps its own
    std::int16_t ship_class = 0;  // 6 debris, 7 mine
    std::int16_t side = 0;        // 0 friendly, 1 hostile, 2 neutral
    std::int32_t afterburner_fuel = 0;
    std::int32_t ammunition = 0;
    std::optional<std::uint32_t> landing;  // a Landing: how the type takes ships aboard
};

// A ship type's flight figures: its stats record's max_speed, then the record's further fields in
// record order (inertia to rounds); the last value is spare.
struct FlightStats {
    float top_speed = 0;
    std::array<float, 15> values{};
};

// A mods' ship type as the objects see it: the game type whose rules it follows, its gun
// override, the one missile it names for all its hardpoints, and its cockpit.
struct ModShipRules {
    std::uint32_t base = 0;
    std::uint8_t gun_override = 0;
    std::uint8_t has_gun_override = 0;
    std::optional<std::int16_t> missile;
    // The cockpit: its own model (empty: none), its two options, its own flags, and whether a
    // flag it doesn't give is taken from its base type's entry.
    std::string cockpit_model;
    std::array<bool, 2> cockpit_options{};
    std::array<std::optional<std::uint8_t>, 2> cockpit_flags;
    bool takes_base_cockpit_flags = false;
};

// What the SimContext's ship_tables slot refers to: the per-type tables over all 988 types, and
// the mods' tables they are read with.
struct ShipTables {
    std::array<FlightStats, ship_type_count> flight{};
    std::array<ShipTypeStats, ship_type_count> stats{};
    std::array<std::uint64_t, ship_type_count> values{};
    std::span<const ModShipRules> mod_ship_types;
    std::span<const std::uint8_t> mod_gun_bases;  // per mods' gun: its base class byte
    std::span<const ModMissileModels> mod_missiles;
};

// The ship type's loaded model, or null; the model library loads it on first use.
using LoadTypeModelFunction = const LoadedModel* (*)(void* context, std::uint32_t ship_type);
struct TypeModelSource {
    void* context = nullptr;
    LoadTypeModelFunction load = nullptr;
    InstanceBuildOptions options;  // what the library keeps with its models
};

struct SlotRequest {
    std::uint16_t slot = 0;
    bool explicit_slot = false;
};

// The shield hit record an object owns: the ring of hits, the shield's reach and whether its
// side is not friendly.
struct ShieldHit {
    Vec3 position;  // the hit point
    std::int32_t tick = 0;
    Pose drawn;     // the object's drawing pose when hit
    Vec3 previous_position;
};
struct alignas(16) ShieldHitRecord {
    std::array<ShieldHit, 16> ring{};
    float reach = 0;
    std::array<std::uint8_t, 16> zero{};
    std::uint8_t not_friendly = 0;
    std::int32_t write_counter = 0;  // the entry written is the counter mod 16
    std::int32_t last_hit_tick = 0;
    std::uint8_t hit = 0;
};

// A ship type with a mods' type standing for its Base; any other number stands for itself.
std::uint32_t typeByBase(const ShipTables& tables, std::uint32_t ship_type);

// Puts a new object into the World. Errors: Overrun and CreatedTwice change nothing; a later
// failure (OutOfMemory, a model instance's or the racks' error) leaves the slot live.
Result<std::uint16_t> createObject(World& world, ShipTables& tables, const TypeModelSource& models,
                                   SlotRequest request, std::uint32_t ship_type, std::uint32_t tier, Vec3 position,
                                   RandomState& random);

// The ship type a players' wing slot flies when `ship_type` is asked for.
std::uint32_t wingShipType(const World& world, std::uint16_t slot, std::uint32_t ship_type);

// Appends the instance's destructible nodes (and its sub-models'); false when a 61st would not fit.
bool collectComponents(ModelInstance& instance, GameObject& object);

// Appends the guns of an instance, sub-models at their attachments included, to `guns`.
struct GunList {
    GunMount* items = nullptr;
    std::uint64_t count = 0;
    std::uint64_t capacity = 0;
};
Result<void> buildGunList(core::Allocator& allocator, GunList& guns, ModelInstance& instance,
                          std::span<const std::uint8_t> mod_gun_bases);
void releaseGunList(core::Allocator& allocator, GunList& guns);

// Rebuilds a type's gun pair table from the guns' muzzle positions; gives the entries written.
std::uint16_t buildGunPairs(std::span<const GunMount> guns, std::array<std::uint32_t, 20>& table);

// The HUD's missile summary of a ship's racks.
struct MissileSummaryEntry {
    std::int16_t count = -1;
    std::int16_t wheel = 0;
    std::uint16_t icon = 0;
    std::uint16_t label = 0;
    std::int16_t missile_type = -1;
};
struct MissileSummary {
    std::int32_t total = 0;
    std::array<MissileSummaryEntry, 10> entries{};
    std::int16_t half = 0;
};
// A mods' missile as the summary reads it: its base and its own label number.
struct ModMissileLabel {
    std::int16_t base = -1;
    std::optional<std::int32_t> label;
};
std::int32_t summariseMissileRacks(MissileSummary& summary, const GameObject& object,
                                   std::span<const ModMissileLabel> mod_missiles = {});

// A ship type's cockpit model entry.
struct CockpitEntry {
    std::string_view model;
    std::uint32_t options = 0;
    std::uint16_t value = 0;
    std::uint8_t first_flag = 0;
    std::uint8_t second_flag = 0;
};
// A mods' type (from 256) takes its base type's entry with its own cockpit model and flags in
// it; one whose base has none gives an entry only with a cockpit model of its own.
std::optional<CockpitEntry> shipTypeModelInfo(std::uint32_t ship_type, std::span<const ModShipRules> mod_ship_types = {});

// The mass hung at a node: its part's mass times its factor and what is carried there.
float nodeMass(const ModelInstance& instance, std::uint64_t node);

// The ship's own 15-bit random number (0 to 32767); advances its generator.
std::uint32_t drawShipRandom(GameObject& ship);

}  // namespace engine
