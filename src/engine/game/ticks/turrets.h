// The turrets of one object for one tick: aimed gun turrets track, lead and hold their trigger;
// spinning barrels speed up while their guns fire; missile launchers search, track, launch and
// reload.
#pragma once
#include <cstdint>

namespace engine {

struct SimContext;
struct WorldTickHooks;

// Turns a turret's node by at most this much a tick of the update.
inline constexpr float turret_turn_per_tick = 0.02f;

void runTurrets(const SimContext& context, std::uint16_t slot, const WorldTickHooks& hooks);

}  // namespace engine
