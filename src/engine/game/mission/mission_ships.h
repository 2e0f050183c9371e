// Mission ships: one ship record of the mission file made into the object of the same slot, with
// its type (the player's wing flies twins or the kamov), its place and turn, the set-ups of the
// special types (planets, the two gates, wrecks, the Dark Reign), its first order, its launch from
// a carrier and its pilot. Used by a mission's start for the ships there from the beginning and by
// the script for those it brings in later. What a ship can't have is left out; only a ship that
// can't be made at all is logged.
#pragma once
#include <cstdint>
#include <span>

#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/sim_context.h"

namespace formats {
struct BoundMission;
}

namespace engine {

struct TargetSelection;
struct WarpEffects;

// Makes a gate's tunnel at `centre` (kind 1 the proto gate's, 2 the advanced gate's). The warp
// tunnels are not built yet: whoever brings them in fills this.
using CreateTunnelFunction = Result<void> (*)(WarpEffects& warp, const SimContext& context, std::uint16_t slot,
                                              std::int32_t kind, Vec3 centre);

// What a ship's making takes beyond the context.
struct MissionShipExtras {
    // The ship types' models with the options instances are built with; none: the context's
    // loader with the default options.
    const TypeModelSource* models = nullptr;
    // The player's view and target, whose ring records the player's first (empty) target.
    TargetSelection* selection = nullptr;
    CreateTunnelFunction create_tunnel = nullptr;
    // The ship types shown as planets; empty: the game's own planets.
    std::span<const std::uint32_t> planet_types;
};

// The game's planet types: 95 to 105 and 201 to 211.
std::span<const std::uint32_t> gamePlanetTypes();

// The axes of a ship turned by whole degrees: Ry(yaw) · Rx(pitch) · Rz(roll).
Mat3 missionShipAxes(std::int16_t yaw, std::int16_t pitch, std::int16_t roll);

// Makes ship record `index` of the mission into the object in slot `index`. Nothing happens when
// the context may not load, the mission has no ships or not that many. A ship that can't be made
// is warned of ("mission ship <index> is not made: <error>") and left out.
void createMissionShips(const SimContext& context, const formats::BoundMission& mission, std::uint16_t index,
                        const MissionShipExtras& extras = {});

// An object whose type (a mods' type by its base) is a planet's: lit by the sun alone, always
// drawn, colliding with nothing; its root parts' meshes are centred on their own origin.
void setUpPlanetObject(World& world, const ShipTables* tables, std::uint16_t slot,
                       std::span<const std::uint32_t> planet_types = gamePlanetTypes());

// The proto gate and the advanced gate: their tunnel at the gate's centre (when the tunnels are
// there) and their turning rings; the proto gate's power core arcs.
void setUpProtogate(const SimContext& context, std::uint16_t slot, CreateTunnelFunction create_tunnel = nullptr);

// The Dark Reign's hat. The hat's record, its band and the run's effect pictures it is drawn
// with are not built yet, so for now this finds the hat's two nodes and makes nothing.
void setUpDarkReignHat(const SimContext& context, std::uint16_t slot);

}  // namespace engine
