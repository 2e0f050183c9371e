#include <gtest/gtest.h>

#include <string>

#include "engine/controls/controls_config.h"
#include "support/log_capture.h"

namespace {

using engine::ActionBinding;
using engine::ControlsConfig;

std::size_t actionIndex(std::string_view name) {
    for (std::size_t i = 0; i < engine::action_count; ++i)
        if (engine::default_bindings[i].name == name) return i;
    ADD_FAILURE() << name;
    return 0;
}

const ActionBinding& bindingOf(const ControlsConfig& config, std::string_view name) {
    return config.bindings[actionIndex(name)];
}

struct Expected {
    std::uint16_t key;
    std::uint16_t modifier;
    int button;  // -1 none
};

void expectBinding(const ActionBinding& b, Expected e) {
    EXPECT_EQ(b.key, e.key);
    EXPECT_EQ(b.modifier, e.modifier);
    EXPECT_EQ(b.has_button, e.button >= 0);
    if (e.button >= 0) {
        EXPECT_EQ(b.button, e.button);
    }
}

TEST(ControlsConfig, AnEmptySettingsTextGivesTheDefaults) {
    ControlsConfig config;
    config.dead_zone = 4200;
    engine::readControlsConfig(config, "");
    EXPECT_EQ(config.dead_zone, 1000);
    EXPECT_TRUE(config.force_feedback);
    EXPECT_TRUE(config.joystick_invert);
    EXPECT_TRUE(config.hat_enable);
    EXPECT_FALSE(config.twist_enable);
    EXPECT_EQ(config.controller_choice, 0);
    expectBinding(bindingOf(config, "FIRE LASERS"), {57, 0, 0});
    expectBinding(bindingOf(config, "PREVIOUS ENEMY TARGET"), {18, 1, -1});
    expectBinding(bindingOf(config, "KEY CONFIG"), {59, 0, -1});
    EXPECT_EQ(bindingOf(config, "JOYSTICK ROLL").caption_id, 1348);

    ControlsConfig pad;
    pad.gamepad_mode = true;
    engine::readControlsConfig(pad, "");
    expectBinding(bindingOf(pad, "FIRE LASERS"), {57, 0, 27});
    expectBinding(bindingOf(pad, "NEXT FRIENDLY TARGET"), {16, 0, -1});
    expectBinding(bindingOf(pad, "ACCELERATE"), {13, 0, 28});
}

TEST(ControlsConfig, KeyBindingValues) {
    struct Case { const char* value; Expected want; };
    const Case cases[] = {
        {"SHIFT 18", {18, 1, -1}},  {"ALT 30", {30, 3, -1}},     {"CONTROL+30", {30, 2, -1}},
        {"CONTROL30", {0, 2, -1}},  {"SHIFT", {0, 1, -1}},       {"A", {0, 0, -1}},
        {"  \t42", {42, 0, -1}},    {"-1", {0xFFFF, 0, -1}},     {"65537", {1, 0, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ControlsConfig config;
        engine::readControlsConfig(config, std::string("[KeyConfig]\nMISSILE CAMERA=") + c.value + "\n");
        expectBinding(bindingOf(config, "MISSILE CAMERA"), c.want);
    }
}

TEST(ControlsConfig, TheDefaultsFileNamesKeys) {
    const std::string defaults =
        "[KeyConfig]\nNOSE UP=SHIFT CURSOR UP\nEJECT=ALT F1\nSMART TARGET=NOKEY\nCOMMS WINDOW=JOY BUTTON 6\n"
        "[JoyConfig]\nMISSILE WINDOW=JOY BUTTON 9\nJUMP DRIVE=JOY BUTTON  12\nECM=JOY BUTTON \n";
    ControlsConfig config;
    config.defaults_text = defaults;
    engine::readControlsConfig(config, "");
    expectBinding(bindingOf(config, "NOSE UP"), {200, 1, -1});
    expectBinding(bindingOf(config, "EJECT"), {59, 3, -1});
    expectBinding(bindingOf(config, "SMART TARGET"), {18, 0, -1});  // an unknown name keeps the key, drops the modifier
    expectBinding(bindingOf(config, "COMMS WINDOW"), {46, 0, 6});
    expectBinding(bindingOf(config, "MISSILE WINDOW"), {50, 0, 9});
    // default.txt's [JoyConfig] wants a digit right after "JOY BUTTON ".
    expectBinding(bindingOf(config, "JUMP DRIVE"), {36, 0, -1});
    // In joystick mode the file's buttons replace the table's.
    expectBinding(bindingOf(config, "FIRE LASERS"), {57, 0, -1});

    ControlsConfig pad;
    pad.gamepad_mode = true;
    pad.defaults_text = defaults;
    engine::readControlsConfig(pad, "");
    expectBinding(bindingOf(pad, "NOSE UP"), {200, 1, -1});
    expectBinding(bindingOf(pad, "COMMS WINDOW"), {46, 0, -1});
    expectBinding(bindingOf(pad, "FIRE LASERS"), {57, 0, 27});
}

TEST(ControlsConfig, SettingsOverTheDefaultsInEachMode) {
    struct Case { const char* what; bool gamepad; const char* action; const char* settings; Expected want; };
    const Case cases[] = {
        {"key alone", false, "MISSILE CAMERA", "[KeyConfig]\nMISSILE CAMERA=30\n", {30, 0, -1}},
        {"key and button", false, "MISSILE CAMERA", "[KeyConfig]\nMISSILE CAMERA=30\n[JoyConfig]\nMISSILE CAMERA=JOY BUTTON 7\n", {30, 0, 7}},
        {"empty button value", false, "FIRE LASERS", "[KeyConfig]\nFIRE LASERS=57\n[JoyConfig]\nFIRE LASERS=\n", {57, 0, -1}},
        {"no key, so the default button stands", false, "FIRE LASERS", "[JoyConfig]\nFIRE LASERS=\n", {57, 0, 0}},
        {"a new key keeps the default button", false, "NEXT FRIENDLY TARGET", "[KeyConfig]\nNEXT FRIENDLY TARGET=30\n", {30, 0, 5}},
        {"a button in KeyConfig keeps the key", false, "NEXT FRIENDLY TARGET", "[KeyConfig]\nNEXT FRIENDLY TARGET=JOY BUTTON 2\n", {16, 0, 2}},
        {"button 256", false, "FIRE LASERS", "[JoyConfig]\nFIRE LASERS=JOY BUTTON 256\n", {57, 0, -1}},
        {"button -1", false, "FIRE LASERS", "[JoyConfig]\nFIRE LASERS=JOY BUTTON -1\n", {57, 0, -1}},
        {"two blanks", false, "FIRE LASERS", "[JoyConfig]\nFIRE LASERS=JOY BUTTON  12\n", {57, 0, 12}},
        {"no digit", false, "FIRE LASERS", "[JoyConfig]\nFIRE LASERS=JOY BUTTON x\n", {57, 0, 0}},
        {"gamepad ignores a KeyConfig button", true, "FIRE LASERS", "[KeyConfig]\nFIRE LASERS=JOY BUTTON 3\n", {57, 0, 27}},
        {"gamepad empty value", true, "FIRE LASERS", "[GamepadConfig]\nFIRE LASERS=\n", {57, 0, -1}},
        {"gamepad not a button", true, "FIRE LASERS", "[GamepadConfig]\nFIRE LASERS=5\n", {57, 0, -1}},
        {"gamepad button", true, "EJECT", "[GamepadConfig]\nEJECT=JOY BUTTON 31\n[JoyConfig]\nEJECT=JOY BUTTON 4\n", {88, 0, 31}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ControlsConfig config;
        config.gamepad_mode = c.gamepad;
        engine::readControlsConfig(config, c.settings);
        expectBinding(bindingOf(config, c.action), c.want);
    }
}

TEST(ControlsConfig, SwitchesControllerAndDeadZone) {
    struct Case { const char* value; std::uint16_t dead_zone; };
    for (const Case c : {Case{"250", 10000}, Case{"7", 700}, Case{"", 0}, Case{"x5", 0}}) {
        SCOPED_TRACE(c.value);
        ControlsConfig config;
        engine::readControlsConfig(config, std::string("[JoyConfig]\nDeadZone=") + c.value + "\n");
        EXPECT_EQ(config.dead_zone, c.dead_zone);
    }
    ControlsConfig config;
    engine::readControlsConfig(config, "[KeyConfig]\nForceFeedback=0\nTwistEnable=12\nHatEnable=off\nController=2\n");
    EXPECT_FALSE(config.force_feedback);
    EXPECT_TRUE(config.twist_enable);
    EXPECT_FALSE(config.hat_enable);
    EXPECT_TRUE(config.joystick_invert);
    EXPECT_EQ(config.controller_choice, 2);
}

TEST(ControlsConfig, OnlyTheFirst127BytesOfAValueCount) {
    ControlsConfig config;
    engine::readControlsConfig(config, "[KeyConfig]\nEJECT=" + std::string(125, '0') + "123\n");
    EXPECT_EQ(bindingOf(config, "EJECT").key, 12);
}

engine::RegisteredAction registered(const void* owner, std::string name, std::uint16_t key, std::uint16_t modifier,
                                    int button) {
    engine::RegisteredAction a;
    a.owner = owner;
    a.qualified_name = std::move(name);
    a.default_binding.key = key;
    a.default_binding.modifier = modifier;
    a.default_binding.has_button = button >= 0;
    a.default_binding.button = static_cast<std::uint8_t>(button < 0 ? 0 : button);
    a.gamepad_default_button = 6;
    a.has_gamepad_default_button = true;
    a.state = 9;
    return a;
}

TEST(ControlsConfig, WritingThenReadingGivesTheSameConfiguration) {
    for (const bool gamepad : {false, true}) {
        SCOPED_TRACE(gamepad);
        const int owner = 0;
        auto registry = std::make_unique<engine::ActionRegistry>();
        registry->slots[0] = registered(&owner, "mod.zoom", 44, 2, 11);
        registry->count = 1;
        ControlsConfig config;
        config.gamepad_mode = gamepad;
        config.actions = registry.get();
        engine::readControlsConfig(config, "[KeyConfig]\nEJECT=SHIFT 300\nHatEnable=0\n[JoyConfig]\nDeadZone=37\n"
                                           "[GamepadConfig]\nEJECT=JOY BUTTON 13\n[JoyConfig]\nEJECT=JOY BUTTON 14\n");
        core::IniFile ini;
        ASSERT_TRUE(engine::keepControlsConfig(config, ini));
        const ControlsConfig written = config;
        const engine::ActionRegistry kept = *registry;

        config = ControlsConfig{};
        config.gamepad_mode = gamepad;
        config.actions = registry.get();
        engine::readControlsConfig(config, ini.text);
        for (std::size_t i = 0; i < engine::action_count; ++i) {
            SCOPED_TRACE(engine::default_bindings[i].name);
            expectBinding(config.bindings[i], {written.bindings[i].key, written.bindings[i].modifier,
                                               written.bindings[i].has_button ? written.bindings[i].button : -1});
        }
        EXPECT_EQ(config.dead_zone, 3700);
        EXPECT_FALSE(config.hat_enable);
        const ActionBinding& zoom = registry->slots[0].current;
        expectBinding(zoom, {kept.slots[0].current.key, kept.slots[0].current.modifier,
                             kept.slots[0].current.has_button ? kept.slots[0].current.button : -1});
        // Actions without a button are written with the empty value.
        EXPECT_EQ(core::iniValue(ini.text, gamepad ? "GamepadConfig" : "JoyConfig", "COCKPIT CAMERA"), "");
    }
}

TEST(ControlsConfig, ARegisteredActionLosesAClashingDefaultButKeepsItsOwnEntry) {
    const int owner = 0;
    auto registry = std::make_unique<engine::ActionRegistry>();
    registry->slots[0] = registered(&owner, "mod.fire", 57, 0, 0);   // space and button 0: FIRE LASERS'
    registry->slots[2] = registered(&owner, "mod.kept", 57, 0, 0);
    registry->slots[3] = registered(&owner, "mod.wide", 87, 0, -1);
    registry->count = 4;
    ControlsConfig config;
    config.actions = registry.get();
    engine::readControlsConfig(config, "[ObrynthActionKeys]\nmod.kept=57\nmod.wide=300\n"
                                       "[ObrynthActionJoystick]\nmod.kept=JOY BUTTON 0\n");
    expectBinding(registry->slots[0].current, {0, 0, -1});
    expectBinding(registry->slots[2].current, {57, 0, 0});
    expectBinding(registry->slots[3].current, {0, 0, -1});
    EXPECT_EQ(registry->slots[0].state, 0);

    // A modifier stays when only the key clashes.
    registry->slots[0] = registered(&owner, "mod.prev", 18, 1, -1);
    engine::readControlsConfig(config, "");
    expectBinding(registry->slots[0].current, {0, 1, -1});

    // In gamepad mode the gamepad default button stands in for the joystick one; the first slot
    // takes it, and the later slots, whose defaults are the same, lose it.
    config.gamepad_mode = true;
    engine::readControlsConfig(config, "");
    expectBinding(registry->slots[0].current, {0, 1, 6});
    expectBinding(registry->slots[3].current, {87, 0, -1});
}

TEST(ControlsConfig, AnActionNameTheSettingsCantHoldIsLeftOutWithAWarning) {
    const int owner = 0;
    auto registry = std::make_unique<engine::ActionRegistry>();
    registry->slots[0] = registered(&owner, "mod.a", 60, 0, -1);
    registry->slots[1] = registered(&owner, "mod.[bad]", 61, 0, 3);
    registry->slots[2] = registered(&owner, std::string("mod.\nline", 9), 62, 0, 4);
    registry->slots[3] = registered(&owner, "mod.b", 67, 0, -1);
    registry->count = 4;
    ControlsConfig config;
    config.actions = registry.get();
    engine::readControlsConfig(config, "");
    core::IniFile ini;
    test_support::LogCapture log;
    ASSERT_TRUE(engine::keepControlsConfig(config, ini));
    EXPECT_TRUE(log.hasLine("warning(settings): the action 'mod.[bad]' isn't kept in orvessa.ini: its name can't be a key there"));
    EXPECT_TRUE(log.hasLine("warning(settings): the action 'mod.?line' isn't kept in orvessa.ini: its name can't be a key there"));
    EXPECT_EQ(ini.text.find("bad"), std::string::npos);
    EXPECT_EQ(ini.text.find("line"), std::string::npos);
    EXPECT_EQ(core::iniValue(ini.text, "ObrynthActionKeys", "mod.a"), "60");
    EXPECT_EQ(core::iniValue(ini.text, "ObrynthActionKeys", "mod.b"), "67");
    EXPECT_EQ(core::iniValue(ini.text, "KeyConfig", "EJECT"), "88");
}

TEST(ControlsConfig, ResetWritesTheDefaults) {
    ControlsConfig config;
    engine::readControlsConfig(config, "[KeyConfig]\nEJECT=12\nTwistEnable=1\n");
    core::IniFile ini;
    ASSERT_TRUE(engine::resetControlsConfig(config, ini));
    EXPECT_EQ(core::iniValue(ini.text, "KeyConfig", "EJECT"), "88");
    EXPECT_EQ(core::iniValue(ini.text, "KeyConfig", "TwistEnable"), "0");
    EXPECT_EQ(core::iniValue(ini.text, "JoyConfig", "FIRE LASERS"), "JOY BUTTON 0");
}

TEST(ControlsConfig, ValueTextForms) {
    EXPECT_EQ(engine::formatKeyBinding(18, 1), "SHIFT 18");
    EXPECT_EQ(engine::formatKeyBinding(0, 0), "0");
    EXPECT_EQ(engine::formatKeyBinding(0xFFFF, 7), "-1");
    EXPECT_EQ(engine::formatButtonBinding(12, true), "JOY BUTTON 12");
    EXPECT_EQ(engine::formatButtonBinding(12, false), "");
    EXPECT_EQ(engine::parseButtonNumber(" -7"), -7);
    EXPECT_EQ(engine::parseButtonNumber("99999999999"), 2147483647);
    core::IniFile ini;
    ASSERT_TRUE(engine::setIniInteger(ini, "S", "k", -42));
    EXPECT_EQ(core::iniValue(ini.text, "S", "k"), "-42");
}

}  // namespace
