#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/controls/controller_choice.h"
#include "engine/controls/controls_run.h"
#include "platform/sdl.h"
#include "force_effect_fixture.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"
#include "support/virtual_controllers.h"

namespace {

std::string namedKey(int) { return "Key"; }

TEST(ControlsRun, StartingReadsTheGameFolderAndPicksTheController) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    test_support::TempFolder game;
    game.write("DEFAULT.TXT", "[KeyConfig]\nEJECT=ALT F2\n");
    game.write("forces/Shake.frc", frc_fixture::effectFile({frc_fixture::pause(1, 10)}));
    const engine::GameFolderReader read = engine::gameFolderReader(nullptr, game.path());
    // The subsystem is held across the runs, so that the virtual stick outlives each run's stop.
    ASSERT_TRUE(platform::initSubSystem(platform::subsystem_gamepad));
    ASSERT_NE(test_support::attachVirtualController({"Virtual Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 2, 4, 0, 1, 2, nullptr}), 0u);
    for (const bool screenshot : {false, true}) {
        SCOPED_TRACE(screenshot);
        engine::ControlsRun run;
        test_support::LogCapture log;
        engine::startControls(run, {game.path(), &read, "[KeyConfig]\nHatEnable=0\n", screenshot, namedKey});
        ASSERT_TRUE(run.gamepad_started);
        EXPECT_EQ(run.key_names[57].view(), "Key");
        EXPECT_EQ(run.controls.bindings[63].key, 60);
        EXPECT_EQ(run.controls.bindings[63].modifier, 3);
        EXPECT_FALSE(run.controls.hat_enable);
        EXPECT_TRUE(run.effects[12].loaded);
        EXPECT_FALSE(run.effects[0].loaded);
        EXPECT_TRUE(log.contains("forces\\lc.frc is missing"));
        EXPECT_EQ(static_cast<bool>(run.controller), !screenshot);
        EXPECT_EQ(run.controls.controller.controller_present, !screenshot);
        engine::stopControls(run);
        EXPECT_FALSE(run.controller);
        EXPECT_FALSE(run.controls.controller.controller_present);
    }
    test_support::detachVirtualControllers();
    platform::quitSubSystem(platform::subsystem_gamepad);
}

}  // namespace
