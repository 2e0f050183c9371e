// Missiles in flight: each missile's small state machine (boost, drop, flight, proximity fuses,
// seeking, spent), its homing on a target with lead, decoys and loss of target, the filling of a
// free missile slot at a launch with its trail cue and missile_added event, a missile turret's
// launch behind its gate, and the missiles pass that runs the machines and tests their hits.
#pragma once
#include <cstdint>
#include <optional>

#include "engine/game/gameobj/model_instance.h"
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct SimContext;
struct HookCall;
struct World;

inline constexpr std::int32_t missile_state_boost = 0, missile_state_drop = 1, missile_state_seeking = 8,
                              missile_state_spent = 11;

// 5 (screamer) for the Vovivoru and a mods' type based on it, else 1 (missile).
std::int32_t damageKindOfMissileType(const SimContext& context, std::int16_t missile_type);
// A missile type's base: the game's types stand for themselves, a mods' type its base; none for
// a type no table holds or a mods' type without a base.
std::optional<std::int16_t> missileBaseType(const SimContext& context, std::int16_t missile_type);

void updateMissile(const SimContext& context, std::uint8_t slot);
void setMissileState(const SimContext& context, std::uint8_t slot, std::int32_t state);
void steerMissile(const SimContext& context, std::uint8_t slot);

// Fills the first free missile slot for a launch from `launcher` at the launch pose (current and
// previous frames); the instance is the slot's (released when no slot is free). None for an
// invalid type or a full table.
std::optional<std::uint8_t> createMissile(const SimContext& context, std::uint16_t launcher, std::int16_t missile_type,
                                          ModelInstance instance, const Pose& current, const Pose& previous);
void pushMissileTrailCue(const SimContext& context, std::uint8_t slot);
void raiseMissileAdded(const SimContext& context, std::uint8_t slot);

// A missile turret's launch of a Vovivoru at a target (slot 0xFFFF none, component -1 whole).
struct TurretLaunchRecord {
    std::uint16_t launcher = 0;
    ModelInstance* turret = nullptr;
    std::uint64_t node = 0;
    std::uint16_t target_slot = 0xFFFF;
    std::int16_t target_component = -1;
};
bool launchTurretMissile(const SimContext& context, const TurretLaunchRecord& launch);
void continueLaunchTurretMissile(HookCall& call);

// Builds a missile's model instance from its file through the installed loader; an unbuilt
// (empty) instance when there is none or the model can't be found or built.
ModelInstance buildMissileModel(const SimContext& context, std::string_view file);
// The loader and options missile models are built with; set once by the run.
void setMissileModelSource(SubModelLoader* loader, const InstanceBuildOptions* options);
// The options set with them (null when none).
const InstanceBuildOptions* missileModelOptions();

// The missiles pass of one tick, `phase` the tick's place in the simulation step.
void updateMissiles(const SimContext& context, float phase);

}  // namespace engine
