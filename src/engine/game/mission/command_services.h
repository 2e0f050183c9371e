// The mission commands' services as a mission's start gives them to its machine: ships made
// from the mission's records with the start's own model source and set-ups, objects taken out
// through the order stack.
#pragma once
#include "engine/game/executor/mission_vm.h"
#include "engine/game/mission/mission_ships.h"

namespace engine {

// The services, with `extras` (kept alive by the caller for as long as the machine runs) for the
// ships the commands make.
MissionCommandServices missionCommandServices(const MissionShipExtras* extras);

}  // namespace engine
