#include "startup/joysticks_command.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sdl.h"
#include "startup/engine_main.h"
#include "support/temp_folder.h"
#include "support/virtual_controllers.h"

namespace {

namespace fs = std::filesystem;

const std::string usage =
    "usage: obrynth joysticks [<game-directory>] [--watch]\n"
    "  <game-directory>  the folder Orvessa is installed in, for the settings in its\n"
    "                    orvessa.ini; found as obrynth finds it by default\n"
    "  --watch           show live input from the controller the game uses, until Ctrl+C\n"
    "  -h, --help        show this page\n";

std::string readStream(std::FILE* f) {
    std::fflush(f);
    std::rewind(f);
    std::string text;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

struct Outcome {
    Result<std::uint8_t> status = std::uint8_t{0};
    std::string out;
    std::string err;
};

// The command over SDL's virtual controllers under the dummy drivers; the game folder is made
// in a temporary current directory.
class JoysticksCommand : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(platform::initSubSystem(platform::subsystem_gamepad));
        if (SDL_NumJoysticks() != 0) GTEST_SKIP() << "a controller of the machine's own is attached";
    }
    void TearDown() override {
        test_support::detachVirtualControllers();
        platform::quitSubSystem(platform::subsystem_gamepad);
    }
    static void attach(const char* name, SDL_JoystickType type, int axes, int buttons, int hats, Uint16 vendor,
                       Uint16 product) {
        ASSERT_NE(test_support::attachVirtualController({name, type, axes, buttons, hats, vendor, product, nullptr}), 0u)
            << SDL_GetError();
    }
    static void attachPadAndStick() {
        attach("Virtual Pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0, 0x1234, 0x5678);
        attach("Virtual Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 5, 12, 1, 0x044F, 0xB10A);
    }
    Outcome run(std::vector<std::string_view> args, const startup::JoysticksWatch& watch = {}) {
        startup::EngineIo io;
        io.out = std::tmpfile();
        io.err = std::tmpfile();
        io.current_directory = folder_.path().string();
        Outcome outcome;
        outcome.status = startup::runJoysticks(io, args, watch);
        outcome.out = readStream(io.out);
        outcome.err = readStream(io.err);
        std::fclose(io.out);
        std::fclose(io.err);
        return outcome;
    }
    std::string settingsLine(std::string_view game) const {
        return "Settings from " + (fs::canonical(folder_.path()) / game / "orvessa.ini").string() + ".\n";
    }
    test_support::TempFolder folder_;
};

TEST_F(JoysticksCommand, ArgumentsGiveTheUsageOrTheListing) {
    struct Case { std::vector<std::string_view> args; int status; bool usage_out; bool usage_err; };
    const Case cases[] = {
        {{"-h"}, 0, true, false},
        {{"--watch", "-h"}, 0, true, false},
        {{"--bogus", "--help"}, 0, true, false},
        {{"--bogus"}, 2, false, true},
        {{"-x", "game"}, 2, false, true},
        {{"one", "two"}, 2, false, true},
        {{"one", "--watch", "two"}, 2, false, true},
        {{}, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.empty() ? "none" : std::string(c.args.front()));
        const Outcome o = run(c.args);
        ASSERT_TRUE(o.status);
        EXPECT_EQ(*o.status, c.status);
        EXPECT_EQ(o.out.find(usage) != std::string::npos, c.usage_out);
        EXPECT_EQ(o.err, c.usage_err ? usage : "");
    }
    const Outcome none = run({});
    EXPECT_EQ(none.out,
              "No orvessa.ini in the current folder, so its settings aren't used.\n"
              "Name the folder the game is installed in: obrynth joysticks <game folder> [--watch]\n\n"
              "No joystick or gamepad is attached.\n");
}

TEST_F(JoysticksCommand, AGamepadAndAStickWithTheThrottleSwitchedOff) {
    folder_.write("game/orvessa.ini", "[JoyConfig]\nThrottleAxis=-1\n");
    attachPadAndStick();
    const Outcome o = run({"game"});
    ASSERT_TRUE(o.status);
    EXPECT_EQ(*o.status, 0);
    EXPECT_EQ(o.err, "");
    EXPECT_EQ(o.out, settingsLine("game") +
                         "1. Virtual Pad\n"
                         "   gamepad, USB ID 1234:5678\n"
                         "   Left stick: pitch and turn. Right stick: roll and speed. D-pad: look around.\n"
                         "   To choose it: Joystick=Virtual Pad\n"
                         "2. Virtual Stick (used by the game)\n"
                         "   joystick, USB ID 044f:b10a, 5 axes, 12 buttons, 1 hat\n"
                         "   X: axis 0, Y: axis 1, throttle: none (ThrottleAxis), twist: axis 3 (automatic)\n"
                         "   To choose it: Joystick=Virtual Stick\n");
}

TEST_F(JoysticksCommand, WithoutSettingsTheRolesAreAutomatic) {
    folder_.write("game/gamecontrollerdb.txt", "03000000aaaa0000bbbb000000000000,Another Pad,a:b0,platform:Linux,\n");
    attach("Virtual Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 5, 1, 0, 0x044F, 0xB10A);
    const Outcome o = run({"game"});
    ASSERT_TRUE(o.status);
    EXPECT_EQ(o.out,
              "No orvessa.ini in game, so its settings aren't used.\n"
              "Name the folder the game is installed in: obrynth joysticks <game folder> [--watch]\n\n"
              "Read 1 gamepad mapping from gamecontrollerdb.txt.\n"
              "1. Virtual Stick (used by the game)\n"
              "   joystick, USB ID 044f:b10a, 5 axes, 1 button, 0 hats\n"
              "   X: axis 0, Y: axis 1, throttle: axis 2 (automatic), twist: axis 3 (automatic)\n"
              "   To choose it: Joystick=Virtual Stick\n");
}

TEST_F(JoysticksCommand, AWantedNameThatNoControllerHasIsReported) {
    folder_.write("game/Orvessa.INI", "[JoyConfig]\nJoystick=HOTAS\nTwistAxis=4\n");
    attachPadAndStick();
    const Outcome o = run({"game"});
    EXPECT_NE(o.out.find("No controller's name contains \"HOTAS\" (Joystick in orvessa.ini), so the game uses Virtual Stick.\n"),
              std::string::npos);
    EXPECT_NE(o.out.find("twist: axis 4 (TwistAxis)"), std::string::npos);
}

TEST_F(JoysticksCommand, WatchingShowsTheInputUntilTheControllerGoes) {
    attach("Virtual Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 3, 4, 1, 0x044F, 0xB10A);
    struct Steps {
        int views = 0;
    } steps;
    startup::JoysticksWatch watch;
    watch.interval_ms = 1;
    watch.user = &steps;
    watch.after_view = [](void* user) {
        auto& s = *static_cast<Steps*>(user);
        SDL_Joystick* stick = SDL_JoystickFromInstanceID(SDL_JoystickGetDeviceInstanceID(0));
        if (s.views == 0) {
            SDL_JoystickSetVirtualAxis(stick, 0, 32767);
            SDL_JoystickSetVirtualButton(stick, 2, SDL_PRESSED);
            SDL_JoystickSetVirtualHat(stick, 0, SDL_HAT_RIGHT);
        } else if (s.views == 3) {
            SDL_JoystickDetachVirtual(0);
        }
        ++s.views;
    };
    const Outcome o = run({"--watch"}, watch);
    ASSERT_TRUE(o.status);
    EXPECT_EQ(*o.status, 1);
    const std::string listing_end = "   To choose it: Joystick=Virtual Stick\n";
    const std::size_t at = o.out.find(listing_end);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(o.out.substr(at + listing_end.size()),
              "\nShowing input from Virtual Stick as the game sees it. Press Ctrl+C to stop.\n\n"
              "X     0  Y     0  throttle   500  hat   -\n"
              "Buttons down: none\n"
              "Axis  0:    0% (X)\n"
              "Axis  1:    0% (Y)\n"
              "Axis  2:    0% (throttle)\n"
              "X  1000  Y     0  throttle   500  hat  90\n"
              "Buttons down: 2\n"
              "Axis  0:   99% (X)\n"
              "Axis  1:    0% (Y)\n"
              "Axis  2:    0% (throttle)\n"
              "The controller was disconnected.\n");
}

}  // namespace
