// Starting a mission in the run: the start mission's image started behind the loading screen
// with the run's context and records, the context taking the mission's slots, the command line's
// parts found first, and the mission ended with the run.
#include "startup/mission_launch.h"

#include <gtest/gtest.h>

#include "core/allocator.h"
#include "engine/game/gameobj/free_world.h"
#include "engine/game/gameobj/world.h"
#include "engine/kelvane/kvcore/random_state.h"
#include "engine/run/game_run.h"
#include "startup/data_phases.h"
#include "startup/flight_frame.h"
#include "startup/hand_over_phases.h"
#include "startup/options.h"
#include "startup/sandbox_mission.h"
#include "support/log_capture.h"

namespace {

struct Launch {
    startup::Options options;
    startup::GameData data;
    startup::HandOver hand_over;
    startup::FlightRun flight;
    engine::RunContext run;
    engine::RandomState random{engine::run_random_start};
    engine::World* world = engine::allocateWorld(core::heapAllocator());
    startup::MissionLaunch launch;
    startup::MissionLaunchInputs in{&options, &data, &hand_over, nullptr, &flight};

    explicit Launch(core::ByteSpan image = startup::sandboxMission()) {
        data.start_mission.assign(image.begin(), image.end());
        hand_over.sim.world = world;
        hand_over.sim.clock = &run.clock;
        hand_over.sim.random = &random;
        options.mission = 0;
    }
    ~Launch() {
        startup::endRunMission(run, in, launch);
        engine::freeGameWorld(world);
    }
};

TEST(MissionLaunch, TheStartMissionFliesWithTheRunsContextPointedAtIt) {
    Launch l;
    ASSERT_TRUE(startup::enterMainLoop(l.run, l.in, l.launch));
    ASSERT_NE(l.launch.mission, nullptr);
    EXPECT_TRUE(l.run.in_mission);
    EXPECT_FALSE(l.run.front_end);
    EXPECT_EQ(l.hand_over.sim.mission, &l.launch.mission->vm);
    EXPECT_EQ(l.hand_over.sim.mission_machine, &l.launch.mission->vm);
    EXPECT_EQ(l.hand_over.sim.game_variables, l.launch.mission->vm.game_variables.data());
    EXPECT_EQ(l.launch.mission->file_name, "mission0.dte");
    EXPECT_TRUE(l.flight.frame.launch_wait);
    // The start ran on a copy: the run's image stays for the next start.
    EXPECT_EQ(l.data.start_mission.size(), startup::sandboxMission().size());

    // Flying it again ends the first start's mission.
    ASSERT_TRUE(startup::runLoadingSplash(l.run, l.in, l.launch, 0));
    ASSERT_NE(l.launch.mission, nullptr);
    startup::endRunMission(l.run, l.in, l.launch);
    EXPECT_EQ(l.launch.mission, nullptr);
    EXPECT_EQ(l.hand_over.sim.mission, nullptr);
    EXPECT_FALSE(l.run.in_mission);
}

TEST(MissionLaunch, WithoutAMissionTheFrontEndIsShown) {
    Launch l;
    l.options.mission.reset();
    ASSERT_TRUE(startup::enterMainLoop(l.run, l.in, l.launch));
    EXPECT_TRUE(l.run.front_end);
    EXPECT_EQ(l.launch.mission, nullptr);
}

TEST(MissionLaunch, ABadImageOrAPartTheMissionLacksEndsTheRunUnstarted) {
    {
        const core::Bytes short_image(100, 0);
        Launch l(short_image);
        const Result<void> entered = startup::enterMainLoop(l.run, l.in, l.launch);
        ASSERT_FALSE(entered);
        EXPECT_EQ(entered.error(), Error::NotAMission);
        EXPECT_EQ(l.launch.mission, nullptr);
        EXPECT_FALSE(l.run.in_mission);
    }
    {
        Launch l;
        l.options.parts[0] = "no such part";
        l.options.part_count = 1;
        test_support::LogCapture log;
        const Result<void> entered = startup::enterMainLoop(l.run, l.in, l.launch);
        ASSERT_FALSE(entered);
        EXPECT_EQ(entered.error(), Error::UnknownPart);
        EXPECT_EQ(l.launch.mission, nullptr);
    }
}

}  // namespace
