#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/gamepad.h"
#include "platform/sdl.h"
#include "sdl_test_setup.h"
#include "support/temp_folder.h"
#include "support/virtual_controllers.h"

namespace {

using platform::GamepadAxis;
using platform::GamepadButton;
using platform::JoystickId;
using platform::JoystickType;

using test_support::RumbleLog;

// SDL's virtual joysticks stand in for attached controllers: a gamepad SDL knows and a flight
// stick it has no mapping for.
class Controllers : public ::testing::Test {
protected:
    void SetUp() override {
        platform_test::useDummyDrivers();
        ASSERT_TRUE(platform::initSubSystem(platform::subsystem_gamepad));
        SDL_VirtualJoystickDesc pad{};
        pad.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        pad.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        pad.naxes = 6;
        pad.nbuttons = 15;
        pad.nhats = 1;
        pad.vendor_id = 0x1234;
        pad.product_id = 0x5678;
        pad.name = "Virtual Pad";
        pad.userdata = &rumble_log;
        pad.Rumble = &RumbleLog::record;
        ASSERT_GE(SDL_JoystickAttachVirtualEx(&pad), 0) << SDL_GetError();
        SDL_VirtualJoystickDesc stick{};
        stick.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        stick.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        stick.naxes = 5;
        stick.nbuttons = 12;
        stick.nhats = 1;
        stick.vendor_id = 0x044F;
        stick.product_id = 0xB10A;
        stick.name = "Virtual Stick";
        ASSERT_GE(SDL_JoystickAttachVirtualEx(&stick), 0) << SDL_GetError();
        // A machine may have controllers of its own attached; the virtual ones are found by name.
        auto ids = platform::getJoysticks();
        ASSERT_TRUE(ids);
        for (const JoystickId id : *ids) {
            const auto name = platform::getJoystickNameForId(id);
            if (name == "Virtual Pad") pad_id = id;
            if (name == "Virtual Stick") stick_id = id;
        }
        ASSERT_NE(pad_id, 0u);
        ASSERT_NE(stick_id, 0u);
    }
    void TearDown() override {
        test_support::detachVirtualControllers();
        platform::quitSubSystem(platform::subsystem_gamepad);
    }
    static int deviceIndex(JoystickId id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (static_cast<JoystickId>(SDL_JoystickGetDeviceInstanceID(i)) + 1 == id) return i;
        }
        return -1;
    }
    static SDL_Joystick* sdlJoystick(JoystickId id) {
        return SDL_JoystickFromInstanceID(static_cast<SDL_JoystickID>(id - 1));
    }
    static std::string guidOf(JoystickId id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (static_cast<JoystickId>(SDL_JoystickGetDeviceInstanceID(i)) + 1 == id) {
                char text[33];
                SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(i), text, sizeof text);
                return text;
            }
        }
        return {};
    }

    RumbleLog rumble_log;
    JoystickId pad_id = 0;
    JoystickId stick_id = 0;
};

TEST_F(Controllers, AttachedControllersAreListedWithWhatSdlKnowsOfThem) {
    EXPECT_NE(pad_id, stick_id);
    EXPECT_EQ(platform::getJoystickNameForId(pad_id), "Virtual Pad");
    EXPECT_EQ(platform::getJoystickNameForId(stick_id), "Virtual Stick");
    EXPECT_EQ(platform::getJoystickTypeForId(pad_id), JoystickType::gamepad);
    EXPECT_EQ(platform::getJoystickTypeForId(stick_id), JoystickType::flight_stick);
    EXPECT_EQ(platform::getJoystickVendorForId(stick_id), 0x044F);
    EXPECT_EQ(platform::getJoystickProductForId(stick_id), 0xB10A);
    EXPECT_TRUE(platform::isGamepad(pad_id));
    EXPECT_FALSE(platform::isGamepad(stick_id));

    const JoystickId gone = stick_id + 100;
    EXPECT_FALSE(platform::getJoystickNameForId(gone).has_value());
    EXPECT_EQ(platform::getJoystickTypeForId(gone), JoystickType::unknown);
    EXPECT_EQ(platform::getJoystickVendorForId(gone), 0);
    EXPECT_FALSE(platform::isGamepad(0));
    auto refused = platform::openJoystick(gone);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.failure().function, "SDL_OpenJoystick");
    EXPECT_EQ(platform::openGamepad(gone).failure().function, "SDL_OpenGamepad");
}

TEST_F(Controllers, AnOpenJoystickReadsItsAxesButtonsAndHats) {
    auto opened = platform::openJoystick(stick_id);
    ASSERT_TRUE(opened) << opened.failure().message();
    platform::Joystick& stick = *opened;
    EXPECT_EQ(stick.id(), stick_id);
    EXPECT_EQ(stick.name(), "Virtual Stick");
    EXPECT_EQ(stick.numAxes(), 5);
    EXPECT_EQ(stick.numButtons(), 12);
    EXPECT_EQ(stick.numHats(), 1);
    SDL_Joystick* source = sdlJoystick(stick_id);
    ASSERT_NE(source, nullptr);
    SDL_JoystickSetVirtualAxis(source, 2, -12345);
    SDL_JoystickSetVirtualButton(source, 3, SDL_PRESSED);
    SDL_JoystickSetVirtualHat(source, 0, SDL_HAT_UP | SDL_HAT_RIGHT);
    platform::updateJoysticks();
    EXPECT_EQ(stick.axis(2), -12345);
    EXPECT_EQ(stick.axis(0), 0);
    EXPECT_TRUE(stick.button(3));
    EXPECT_FALSE(stick.button(4));
    EXPECT_EQ(stick.hat(0), platform::hat_up | platform::hat_right);
    EXPECT_TRUE(stick.connected());
    EXPECT_FALSE(stick.hasRumble());
    auto no_motors = stick.rumble(1000, 1000, 100);
    ASSERT_FALSE(no_motors);
    EXPECT_EQ(no_motors.failure().function, "SDL_RumbleJoystick");

    SDL_JoystickDetachVirtual(deviceIndex(stick_id));
    platform::updateJoysticks();
    EXPECT_FALSE(stick.connected());
}

TEST_F(Controllers, AGamepadReadsThroughItsMappingAndRumblesItsJoystick) {
    auto opened = platform::openGamepad(pad_id);
    ASSERT_TRUE(opened) << opened.failure().message();
    platform::Gamepad& pad = *opened;
    EXPECT_EQ(pad.joystick().name(), "Virtual Pad");
    EXPECT_EQ(pad.joystick().id(), pad_id);
    SDL_Joystick* source = sdlJoystick(pad_id);
    SDL_JoystickSetVirtualButton(source, 0, SDL_PRESSED);   // b0: south
    SDL_JoystickSetVirtualButton(source, 14, SDL_PRESSED);  // b14: D-pad right
    SDL_JoystickSetVirtualAxis(source, 4, 32767);           // a4: left trigger
    SDL_JoystickSetVirtualAxis(source, 2, -32768);          // a2: right stick x
    platform::updateJoysticks();
    EXPECT_TRUE(pad.connected());
    EXPECT_TRUE(pad.button(GamepadButton::south));
    EXPECT_FALSE(pad.button(GamepadButton::east));
    EXPECT_TRUE(pad.button(GamepadButton::dpad_right));
    EXPECT_FALSE(pad.button(GamepadButton::misc6));
    EXPECT_EQ(pad.axis(GamepadAxis::left_trigger), 32767);
    EXPECT_EQ(pad.axis(GamepadAxis::right_x), -32768);

    EXPECT_TRUE(pad.joystick().hasRumble());
    ASSERT_TRUE(pad.joystick().rumble(1000, 65535, 100));
    EXPECT_EQ(rumble_log.calls, 1);
    EXPECT_EQ(rumble_log.low, 1000);
    EXPECT_EQ(rumble_log.high, 65535);
}

TEST_F(Controllers, AMappingFileMakesAJoystickAGamepadFromThisPlatformsLinesOnly) {
    const std::string stick_guid = guidOf(stick_id);
    ASSERT_EQ(stick_guid.size(), 32u);
    const std::string platform(platform::gamepadMappingPlatform());
    const test_support::TempFolder dir;
    const std::filesystem::path path = dir.path() / "gamecontrollerdb.txt";
    {
        std::ofstream file(path, std::ios::binary);
        file << "# Game controller mappings\n\n"
             << stick_guid << ",Mapped Stick,a:b7,b:b0,platform:OtherSystem,\n"
             << stick_guid << ",Mapped Stick,a:b3,b:b0,leftx:a0,platform:" << platform << ",\r\n"
             << stick_guid << ",Mapped Stick,a:b3,b:b1,leftx:a0,platform:" << platform << ",\n"
             << "03000000aaaa0000bbbb000000000000,Another Pad,a:b0,platform:" << platform << "\n"
             << "030000001111000022220000000000ff,No platform,a:b0,\n"
             << "not a mapping platform:" << platform << ",\n";
    }
    auto added = platform::addGamepadMappingsFromFile(path.string());
    ASSERT_TRUE(added) << added.failure().message();
    // The stick's mapping once (the second line replaces it) and the other pad's.
    EXPECT_EQ(*added, 2);
    ASSERT_TRUE(platform::isGamepad(stick_id));
    auto opened = platform::openGamepad(stick_id);
    ASSERT_TRUE(opened) << opened.failure().message();
    SDL_JoystickSetVirtualButton(sdlJoystick(stick_id), 3, SDL_PRESSED);
    platform::updateJoysticks();
    EXPECT_TRUE(opened->button(GamepadButton::south));
    EXPECT_FALSE(opened->button(GamepadButton::east));
}

TEST_F(Controllers, MappingsThatCantBeReadNameTheOperation) {
    auto missing = platform::addGamepadMappingsFromFile("/nonexistent/gamecontrollerdb.txt");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.failure().function, "SDL_AddGamepadMappingsFromFile");
    EXPECT_NE(missing.failure().reason.find("/nonexistent/gamecontrollerdb.txt"), std::string::npos);
    auto bad = platform::addGamepadMapping("nonsense");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.failure().function, "SDL_AddGamepadMapping");
    auto fresh = platform::addGamepadMapping("03000000abcd0000ef01000000000000,Fresh,a:b0,");
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(*fresh);
    auto again = platform::addGamepadMapping("03000000abcd0000ef01000000000000,Fresh,a:b1,");
    ASSERT_TRUE(again);
    EXPECT_FALSE(*again);
}

}  // namespace

namespace {

// SDL3's joystick types and positional gamepad buttons are passed to SDL2 by number: each must be
// the number SDL2 gives the same type or the button in the same place.
TEST(SdlNumbering, JoystickTypesAndGamepadButtonsAreSdl2s) {
    const std::pair<JoystickType, int> types[] = {
        {JoystickType::unknown, SDL_JOYSTICK_TYPE_UNKNOWN},        {JoystickType::gamepad, SDL_JOYSTICK_TYPE_GAMECONTROLLER},
        {JoystickType::wheel, SDL_JOYSTICK_TYPE_WHEEL},            {JoystickType::arcade_stick, SDL_JOYSTICK_TYPE_ARCADE_STICK},
        {JoystickType::flight_stick, SDL_JOYSTICK_TYPE_FLIGHT_STICK}, {JoystickType::dance_pad, SDL_JOYSTICK_TYPE_DANCE_PAD},
        {JoystickType::guitar, SDL_JOYSTICK_TYPE_GUITAR},          {JoystickType::drum_kit, SDL_JOYSTICK_TYPE_DRUM_KIT},
        {JoystickType::arcade_pad, SDL_JOYSTICK_TYPE_ARCADE_PAD},  {JoystickType::throttle, SDL_JOYSTICK_TYPE_THROTTLE},
    };
    for (const auto& [ours, sdl2] : types) EXPECT_EQ(static_cast<int>(ours), sdl2);
    // SDL2 names the face buttons by the labels of the pad whose places SDL3 names (A south ...),
    // and the Elite paddles in the same order: P1, P3, P2, P4.
    const std::pair<GamepadButton, int> buttons[] = {
        {GamepadButton::south, SDL_CONTROLLER_BUTTON_A},
        {GamepadButton::east, SDL_CONTROLLER_BUTTON_B},
        {GamepadButton::west, SDL_CONTROLLER_BUTTON_X},
        {GamepadButton::north, SDL_CONTROLLER_BUTTON_Y},
        {GamepadButton::back, SDL_CONTROLLER_BUTTON_BACK},
        {GamepadButton::guide, SDL_CONTROLLER_BUTTON_GUIDE},
        {GamepadButton::start, SDL_CONTROLLER_BUTTON_START},
        {GamepadButton::left_stick, SDL_CONTROLLER_BUTTON_LEFTSTICK},
        {GamepadButton::right_stick, SDL_CONTROLLER_BUTTON_RIGHTSTICK},
        {GamepadButton::left_shoulder, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
        {GamepadButton::right_shoulder, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
        {GamepadButton::dpad_up, SDL_CONTROLLER_BUTTON_DPAD_UP},
        {GamepadButton::dpad_down, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {GamepadButton::dpad_left, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
        {GamepadButton::dpad_right, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
        {GamepadButton::misc1, SDL_CONTROLLER_BUTTON_MISC1},
        {GamepadButton::right_paddle1, SDL_CONTROLLER_BUTTON_PADDLE1},
        {GamepadButton::left_paddle1, SDL_CONTROLLER_BUTTON_PADDLE2},
        {GamepadButton::right_paddle2, SDL_CONTROLLER_BUTTON_PADDLE3},
        {GamepadButton::left_paddle2, SDL_CONTROLLER_BUTTON_PADDLE4},
        {GamepadButton::touchpad, SDL_CONTROLLER_BUTTON_TOUCHPAD},
    };
    for (const auto& [ours, sdl2] : buttons) EXPECT_EQ(static_cast<int>(ours), sdl2);
    EXPECT_EQ(SDL_CONTROLLER_BUTTON_MAX, static_cast<int>(GamepadButton::misc2));
}

}  // namespace
