#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "engine/controls/controller.h"
#include "engine/controls/controller_choice.h"
#include "engine/controls/controls_config.h"
#include "platform/sdl.h"
#include "support/log_capture.h"
#include "support/virtual_controllers.h"

namespace {

using engine::AxisSetting;
using engine::JoystickEntry;

TEST(JoystickSettings, JoyConfigValues) {
    struct Case { const char* value; AxisSetting::Kind kind; int axis; };
    const Case cases[] = {
        {"3", AxisSetting::Kind::axis, 3},     {" \t7\t ", AxisSetting::Kind::axis, 7},
        {"-1", AxisSetting::Kind::off, 0},     {"256", AxisSetting::Kind::off, 0},
        {"255", AxisSetting::Kind::axis, 255}, {"1_0", AxisSetting::Kind::axis, 10},
        {"+2", AxisSetting::Kind::axis, 2},    {"32767", AxisSetting::Kind::off, 0},
        {"-32768", AxisSetting::Kind::off, 0}, {"32768", AxisSetting::Kind::unset, 0},
        {"-32769", AxisSetting::Kind::unset, 0}, {"abc", AxisSetting::Kind::unset, 0},
        {"_1", AxisSetting::Kind::unset, 0},   {"1_", AxisSetting::Kind::unset, 0},
        {"", AxisSetting::Kind::unset, 0},     {"4 4", AxisSetting::Kind::unset, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto s = engine::readJoystickSettings(std::string("[JoyConfig]\nThrottleAxis=") + c.value + "\nTwistAxis=" + c.value + "\n");
        EXPECT_EQ(s.throttle_axis.kind, c.kind);
        EXPECT_EQ(s.twist_axis.kind, c.kind);
        if (c.kind == AxisSetting::Kind::axis) {
            EXPECT_EQ(s.throttle_axis.axis, c.axis);
        }
    }
    const auto s = engine::readJoystickSettings("[joyconfig]\nJoystick=Wireless PAD\nThrottleInvert=12x\n");
    EXPECT_EQ(s.joystick, "Wireless PAD");
    EXPECT_TRUE(s.throttle_invert);
    EXPECT_FALSE(engine::readJoystickSettings("[JoyConfig]\nThrottleInvert=x1\n").throttle_invert);
    EXPECT_EQ(engine::readJoystickSettings("").throttle_axis.kind, AxisSetting::Kind::unset);

    struct DeadZone { const char* text; std::uint16_t value; };
    for (const DeadZone d : {DeadZone{"[JoyConfig]\nDeadZone=250\n", 10000}, DeadZone{"[JoyConfig]\nDeadZone=5\n", 500},
                             DeadZone{"[JoyConfig]\nDeadZone=\n", 0}, DeadZone{"", 1000}}) {
        SCOPED_TRACE(d.text);
        EXPECT_EQ(engine::readDeadZoneSetting(d.text), d.value);
    }
}

JoystickEntry entry(std::string name, std::int32_t type, bool gamepad) {
    JoystickEntry e;
    e.name = std::move(name);
    e.type = type;
    e.is_gamepad = gamepad;
    return e;
}

TEST(ControllerChoice, TheRuleOverMixesOfControllers) {
    const JoystickEntry stick = entry("Flight Stick", 4, false);
    const JoystickEntry throttle = entry("Throttle Quadrant", 9, false);
    const JoystickEntry pad = entry("Wireless PAD", 1, true);
    const JoystickEntry wheel_pad = entry("Wheel", 2, true);
    struct Case { const char* what; std::vector<JoystickEntry> list; const char* wanted; std::optional<std::size_t> index; bool unmatched; };
    const Case cases[] = {
        {"stick over throttle and gamepad", {throttle, pad, stick}, "", 2, false},
        {"gamepad over throttle", {throttle, pad}, "", 1, false},
        {"a throttle alone", {throttle}, "", 0, false},
        {"the first gamepad", {wheel_pad, pad}, "", 0, false},
        {"a name part, any case", {stick, pad}, "pad", 1, false},
        {"the first name that matches", {pad, wheel_pad}, "E", 0, false},
        {"no name matches", {throttle, pad}, "hotas", 1, true},
        {"nothing attached", {}, "pad", std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::JoystickSettings settings;
        settings.joystick = c.wanted;
        const auto choice = engine::chooseController(c.list, settings);
        EXPECT_EQ(choice.index, c.index);
        EXPECT_EQ(choice.name_unmatched, c.unmatched);
    }
}

TEST(ControllerChoice, AxisRolesByTypeAxesAndSettings) {
    using Roles = std::array<int, 4>;  // x, y, throttle, twist; -1 none
    auto roles = [](std::int32_t type, int n, const char* settings) {
        const auto r = engine::joystickAxisRoles(type, n, engine::readJoystickSettings(settings));
        auto v = [](const std::optional<std::uint8_t>& a) { return a ? int(*a) : -1; };
        return Roles{v(r.x), v(r.y), v(r.throttle), v(r.twist)};
    };
    struct Case { std::int32_t type; int n; const char* settings; Roles want; };
    const Case cases[] = {
        {1, 2, "", {0, 1, -1, -1}},  {1, 4, "", {0, 1, -1, 2}},  {9, 3, "", {-1, -1, 0, -1}},
        {4, 0, "", {-1, -1, -1, -1}}, {4, 1, "", {0, -1, -1, -1}}, {4, 2, "", {0, 1, -1, -1}},
        {4, 3, "", {0, 1, 2, -1}},   {4, 4, "", {0, 1, 3, 2}},   {4, 5, "", {0, 1, 2, 3}},
        {0, 8, "", {0, 1, 2, 5}},
        {4, 4, "[JoyConfig]\nThrottleAxis=-1\n", {0, 1, -1, 2}},
        {4, 4, "[JoyConfig]\nThrottleAxis=7\n", {0, 1, -1, 2}},
        {4, 4, "[JoyConfig]\nThrottleAxis=abc\n", {0, 1, 3, 2}},
        {4, 4, "[JoyConfig]\nThrottleAxis=1\nTwistAxis=3\n", {0, 1, 1, 3}},
        {9, 3, "[JoyConfig]\nTwistAxis=2\n", {-1, -1, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.n << " " << c.settings);
        EXPECT_EQ(roles(c.type, c.n, c.settings), c.want);
    }
}

TEST(ControllerDevice, AxisScalingAndHats) {
    struct Case { std::int16_t raw; std::uint16_t dead_zone; std::int32_t low, high, want; };
    const Case cases[] = {
        {-32768, 1000, -1000, 1000, -1000}, {-32767, 1000, -1000, 1000, -1000},
        {32767, 1000, -1000, 1000, 1000},   {3276, 1000, -1000, 1000, 0},
        {3276, 1000, 0, 1000, 500},         {16384, 0, -1000, 1000, 500},
        {16384, 1000, -1000, 1000, 444},    {-16384, 1000, 0, 1000, 278},
        {32767, 12000, -1000, 1000, 0},     {32767, 10000, 0, 1000, 500},
        {0, 0, -1000, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.raw << " dz " << c.dead_zone);
        EXPECT_EQ(engine::scaleAxis(c.raw, c.dead_zone, c.low, c.high), c.want);
    }
    const std::int32_t angles[16] = {-1, 0, 9000, 4500, 18000, -1, 13500, 9000, 27000, 31500, -1, 0, 22500, 27000, 18000, -1};
    for (std::uint8_t bits = 0; bits < 16; ++bits) EXPECT_EQ(engine::hatAngle(bits), angles[bits]);
    EXPECT_EQ(engine::hatAngle(0x13), 4500);  // only the low four bits count
    EXPECT_EQ(engine::gamepadButtonName(0), "bottom face button");
    EXPECT_EQ(engine::gamepadButtonName(23), "extra button");
    EXPECT_EQ(engine::gamepadButtonName(31), "right stick right");
}

using test_support::RumbleLog;

std::uint64_t fake_now = 0;

// SDL's virtual controllers under the dummy drivers.
class VirtualControllers : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(platform::initSubSystem(platform::subsystem_gamepad));
        test_support::detachVirtualControllers();
    }
    void TearDown() override {
        test_support::detachVirtualControllers();
        platform::quitSubSystem(platform::subsystem_gamepad);
    }
    platform::JoystickId attach(const char* name, SDL_JoystickType type, int axes, int buttons, int hats) {
        const platform::JoystickId id =
            test_support::attachVirtualController({name, type, axes, buttons, hats, 0x044F, 0xB10A, &rumble_log});
        EXPECT_NE(id, 0u) << SDL_GetError();
        return id;
    }
    static SDL_Joystick* source(platform::JoystickId id) { return SDL_JoystickFromInstanceID(static_cast<SDL_JoystickID>(id - 1)); }
    static void detach(platform::JoystickId id) {
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (static_cast<platform::JoystickId>(SDL_JoystickGetDeviceInstanceID(i)) + 1 == id) SDL_JoystickDetachVirtual(i);
        platform::updateJoysticks();
    }
    JoystickEntry listed(platform::JoystickId id) {
        auto list = engine::listJoysticks();
        EXPECT_TRUE(list);
        for (const JoystickEntry& e : *list)
            if (e.id == id) return e;
        ADD_FAILURE() << "not listed";
        return {};
    }
    RumbleLog rumble_log;
};

TEST_F(VirtualControllers, AJoystickIsListedOpenedAttachedAndRead) {
    const auto id = attach("Virtual Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 5, 40, 2);
    const JoystickEntry e = listed(id);
    EXPECT_EQ(e.name, "Virtual Stick");
    EXPECT_EQ(e.type, 4);
    EXPECT_EQ(e.vendor, 0x044F);
    EXPECT_FALSE(e.is_gamepad);

    engine::JoystickSettings settings;
    settings.throttle_invert = true;
    auto device = engine::openController(e, settings);
    ASSERT_TRUE(device);
    SDL_Joystick* src = source(id);
    SDL_JoystickSetVirtualButton(src, 2, SDL_PRESSED);
    SDL_JoystickSetVirtualButton(src, 35, SDL_PRESSED);  // past the 32 the game reads
    SDL_JoystickSetVirtualAxis(src, 0, 32767);
    SDL_JoystickSetVirtualAxis(src, 2, 32767);  // throttle, inverted: -32768
    SDL_JoystickSetVirtualAxis(src, 3, -32768);  // twist
    SDL_JoystickSetVirtualHat(src, 1, SDL_HAT_LEFTDOWN);
    platform::updateJoysticks();

    engine::ControlsConfig controls;
    test_support::LogCapture log;
    ASSERT_TRUE(engine::attachController(controls, device->get(), engine::controller_device_ops, 1000));
    EXPECT_TRUE(log.hasLine("info(input): Virtual Stick is the joystick: 32 buttons, 2 hats; buttons down as it opened: 2"));
    const engine::ControllerPart& part = controls.controller;
    EXPECT_TRUE(part.controller_present);
    EXPECT_EQ(part.axis_present, (std::array<bool, 8>{true, true, true, false, false, true, false, false}));
    EXPECT_EQ(part.joystick_state.axes[0], 1000);
    EXPECT_EQ(part.joystick_state.axes[2], 0);
    EXPECT_EQ(part.joystick_state.axes[5], -1000);
    EXPECT_EQ(part.joystick_state.hats[0], -1);
    EXPECT_EQ(part.joystick_state.hats[1], 22500);
    EXPECT_EQ(part.joystick_state.hats[2], -1);
    EXPECT_EQ(part.joystick_state.buttons[2], 0x80);
    EXPECT_TRUE(part.rumble);  // the virtual stick has motors

    detach(id);
    engine::JoystickState state;
    state.buttons[0] = 1;
    EXPECT_EQ(engine::readControllerState(**device, state).error(), Error::Unplugged);
    EXPECT_EQ(state.buttons[0], 0);
    EXPECT_EQ(state.hats[0], -1);
}

TEST_F(VirtualControllers, AGamepadFoldsItsTriggersAndRightStickIntoButtons) {
    const auto id = attach("Virtual Pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    const JoystickEntry e = listed(id);
    ASSERT_TRUE(e.is_gamepad);
    auto device = engine::openController(e, {});
    ASSERT_TRUE(device);
    SDL_Joystick* src = source(id);
    SDL_JoystickSetVirtualButton(src, 0, SDL_PRESSED);   // south
    SDL_JoystickSetVirtualButton(src, 11, SDL_PRESSED);  // D-pad up
    SDL_JoystickSetVirtualButton(src, 14, SDL_PRESSED);  // D-pad right
    SDL_JoystickSetVirtualAxis(src, 3, -32768);          // right stick fully up
    // SDL reads a virtual trigger's -32768..32767 as 0..32767.
    SDL_JoystickSetVirtualAxis(src, 4, 0);               // left trigger half in
    SDL_JoystickSetVirtualAxis(src, 5, -32768);          // right trigger out
    SDL_JoystickSetVirtualAxis(src, 0, -32768);
    platform::updateJoysticks();

    engine::ControlsConfig controls;
    ASSERT_TRUE(engine::attachController(controls, device->get(), engine::controller_device_ops, 1000));
    const engine::JoystickState& s = controls.controller.joystick_state;
    EXPECT_TRUE(controls.gamepad_mode);
    EXPECT_EQ(controls.controller.buttons, 32);
    EXPECT_EQ(controls.controller.hats, 1);
    EXPECT_TRUE(controls.controller.rumble);
    std::vector<int> down;
    for (int b = 0; b < 32; ++b)
        if (s.buttons[static_cast<std::size_t>(b)] == 0x80) down.push_back(b);
    EXPECT_EQ(down, (std::vector<int>{0, 11, 14, 26, 28}));
    EXPECT_EQ(s.axes[0], -1000);
    EXPECT_EQ(s.axes[5], 0);  // right X stays in the middle
    EXPECT_EQ(s.hats[0], 4500);
}

TEST_F(VirtualControllers, RumbleRequestsAreThrottled) {
    const auto id = attach("Virtual Pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    auto device = engine::openController(listed(id), {});
    ASSERT_TRUE(device);
    engine::ControllerDevice& d = **device;
    d.ticks_ms = [] { return fake_now; };
    fake_now = 1000;
    const engine::ControllerOps& ops = engine::controller_device_ops;
    ops.rumble(&d, 0.0f, 0.0f);  // already still: nothing sent
    EXPECT_EQ(rumble_log.calls, 0);
    ops.rumble(&d, 0.5f, 2.0f);
    EXPECT_EQ(rumble_log.calls, 1);
    EXPECT_EQ(rumble_log.low, 32768);
    EXPECT_EQ(rumble_log.high, 65535);
    fake_now = 1010;
    ops.rumble(&d, 0.5f, 2.0f);
    ops.rumble(&d, 0.25f, 0.0f);
    EXPECT_EQ(rumble_log.calls, 1);
    fake_now = 1040;
    ops.rumble(&d, 0.25f, -1.0f);
    EXPECT_EQ(rumble_log.calls, 2);
    EXPECT_EQ(rumble_log.low, 16384);
    EXPECT_EQ(rumble_log.high, 0);
    fake_now = 1041;
    ops.rumble(&d, 0.0f, 0.0f);  // a stop goes at once, and once
    ops.rumble(&d, 0.0f, 0.0f);
    EXPECT_EQ(rumble_log.calls, 3);
    EXPECT_EQ(rumble_log.low, 0);
    ops.rumble(&d, 0.1f, 0.0f);  // from still, at once
    EXPECT_EQ(rumble_log.calls, 4);
}

TEST_F(VirtualControllers, PickingChoosesOpensAndKeepsTheController) {
    const auto stick = attach("Virtual Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 8, 1);
    attach("Virtual Pad", SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 15, 0);
    engine::ControlsConfig controls;
    std::unique_ptr<engine::ControllerDevice> current;
    test_support::LogCapture log;
    const std::string settings = "[JoyConfig]\nJoystick=hotas\nDeadZone=250\n[KeyConfig]\nEJECT=30\n";
    engine::pickController(controls, current, settings);
    ASSERT_TRUE(current);
    EXPECT_EQ(current->joystick.id(), stick);
    EXPECT_EQ(current->dead_zone, 10000);
    EXPECT_FALSE(controls.gamepad_mode);
    EXPECT_EQ(controls.bindings[63].key, 30);  // the controls were read again
    EXPECT_TRUE(log.hasLine("warning: no attached controller's name contains 'hotas' (Joystick in orvessa.ini), so the game uses Virtual Stick"));

    // The same controller still attached: nothing changes, nothing is read again.
    engine::ControllerDevice* kept = current.get();
    controls.bindings[63].key = 99;
    engine::pickController(controls, current, settings);
    EXPECT_EQ(current.get(), kept);
    EXPECT_EQ(controls.bindings[63].key, 99);

    // Asked for the pad by name: the stick is closed and the pad attached in gamepad mode.
    engine::pickController(controls, current, "[JoyConfig]\nJoystick=PAD\n");
    ASSERT_TRUE(current);
    EXPECT_TRUE(current->is_gamepad);
    EXPECT_TRUE(controls.gamepad_mode);
    EXPECT_EQ(controls.controller.name, "Virtual Pad");
    EXPECT_EQ(current->dead_zone, 1000);
}

TEST_F(VirtualControllers, AControllerThatCantBeAttachedIsClosedAgain) {
    attach("Virtual Stick", SDL_JOYSTICK_TYPE_FLIGHT_STICK, 4, 8, 1);
    engine::ControllerOps failing = engine::controller_device_ops;
    failing.read_state = [](void*, engine::JoystickState&) -> Result<void> { return Error::Unplugged; };
    engine::ControlsConfig controls;
    std::unique_ptr<engine::ControllerDevice> current;
    test_support::LogCapture log;
    engine::pickController(controls, current, "", failing);
    EXPECT_FALSE(current);
    EXPECT_FALSE(controls.controller.controller_present);
    EXPECT_EQ(controls.controller.device, nullptr);
    EXPECT_TRUE(log.hasLine("error(input): can't use Virtual Stick: Unplugged"));
}

TEST_F(VirtualControllers, NoControllerLeavesTheControlsWithoutOne) {
    engine::ControlsConfig controls;
    std::unique_ptr<engine::ControllerDevice> current;
    engine::pickController(controls, current, "[KeyConfig]\nEJECT=31\n");
    EXPECT_FALSE(current);
    EXPECT_FALSE(controls.controller.controller_present);
    EXPECT_EQ(controls.bindings[63].key, 31);
}

}  // namespace
