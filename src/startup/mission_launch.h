// Starting a mission in the run: the command line's --part and --watch found in the mission file,
// the mission started behind the loading screen with the run's records, and the start again when
// a mission flies anew. The run's simulation context takes the running mission's slots.
#pragma once
#include <cstdint>

#include "core/result.h"
#include "engine/game/mission/launch_options.h"
#include "engine/game/mission/start_mission.h"

namespace engine {
struct RunContext;
}

namespace startup {

struct Options;
struct GameData;
struct HandOver;
struct SimulationRecords;
struct FlightRun;

struct MissionLaunchInputs {
    const Options* options = nullptr;
    GameData* data = nullptr;
    HandOver* hand_over = nullptr;
    SimulationRecords* records = nullptr;
    FlightRun* flight = nullptr;
};

// What the run keeps of the mission in flight.
struct MissionLaunch {
    MissionLaunch();
    ~MissionLaunch();
    MissionLaunch(const MissionLaunch&) = delete;
    MissionLaunch& operator=(const MissionLaunch&) = delete;

    engine::StartedMission* mission = nullptr;
    std::uint16_t number = 0;
    std::uint32_t starts = 0;  // missions started this run
    engine::MissionTiming timing;
    engine::CockpitRecord cockpit;
    core::Allocator* cockpit_allocator = nullptr;  // the World's, which built the cockpit's instance
    engine::CockpitHudState cockpit_hud;
    engine::LaunchPlan plan;
};

// Starts the mission `number` from the image the run holds for it: the previous mission ends,
// the start runs on a copy of the image, the sound commands it queued play, and the loading time
// doesn't count on the clock. On success the run is in flight with the new mission.
Result<void> runLoadingSplash(engine::RunContext& run, const MissionLaunchInputs& in, MissionLaunch& launch,
                              std::uint16_t number);

// Ends the running mission, if any: its machine and image are freed and the run's context
// forgets it.
void endRunMission(engine::RunContext& run, const MissionLaunchInputs& in, MissionLaunch& launch);

// The loop's entry: --part and --watch are resolved against the start mission's file, and a
// --mission mission starts at once; without --mission the front end is shown.
Result<void> enterMainLoop(engine::RunContext& run, const MissionLaunchInputs& in, MissionLaunch& launch);

// Fills the run's enter_loop hook, the flight's start, and the release of the last mission.
void installMissionLaunch(engine::RunContext& run, const MissionLaunchInputs& in, MissionLaunch& launch);

}  // namespace startup
