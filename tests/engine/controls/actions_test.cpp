#include <gtest/gtest.h>

#include "engine/controls/actions.h"

namespace {

using engine::ControlsConfig;

class Actions : public ::testing::Test {
protected:
    void SetUp() override { engine::readControlsConfig(controls, ""); }
    const engine::ActionBinding& action(std::size_t index) const { return controls.bindings[index]; }
    bool check(std::size_t index) { return engine::checkAction(controls, controls.bindings[index]); }
    // The ticks' refresh, as far as the actions need it.
    void release(std::uint8_t key) {
        controls.keys_down[key] = 0;
        controls.keys_taken[key] = false;
        controls.keys_blocked[key] = false;
    }
    ControlsConfig controls;
};

TEST_F(Actions, AHeldKeyFiresOnce) {
    controls.keys_down[57] = 1;
    EXPECT_TRUE(check(engine::action_fire_lasers));
    EXPECT_FALSE(check(engine::action_fire_lasers));
    release(57);
    EXPECT_FALSE(check(engine::action_fire_lasers));
    controls.keys_down[57] = 1;
    EXPECT_TRUE(check(engine::action_fire_lasers));
}

TEST_F(Actions, ModifiersChooseBetweenActionsOfOneKey) {
    struct Case { const char* what; std::uint8_t modifier_key; bool next, previous, smart; };
    const Case cases[] = {
        {"E alone", 0, true, false, false},
        {"left shift", 42, false, true, false},
        {"right shift", 54, false, true, false},
        {"left control", 29, false, false, true},
        {"right control", 157, false, false, true},
        {"alt", 56, false, false, false},
        {"right alt", 184, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        controls = ControlsConfig{};
        engine::readControlsConfig(controls, "");
        controls.keys_down[18] = 1;
        if (c.modifier_key != 0) controls.keys_down[c.modifier_key] = 1;
        // Each is asked with the key still untaken.
        EXPECT_EQ(check(engine::action_next_enemy_target), c.next);
        controls.keys_taken[18] = false;
        EXPECT_EQ(check(engine::action_previous_enemy_target), c.previous);
        controls.keys_taken[18] = false;
        EXPECT_EQ(check(engine::action_smart_target), c.smart);
    }
    controls.keys_down[42] = 1;
    EXPECT_TRUE(check(engine::action_previous_enemy_target));
    EXPECT_TRUE(controls.shift_taken);
}

TEST_F(Actions, ButtonsAreIndependentOfKeys) {
    controls.controller.joystick_state.buttons[0] = 0x80;
    EXPECT_TRUE(check(engine::action_fire_lasers));
    EXPECT_FALSE(check(engine::action_fire_lasers));
    controls.keys_down[57] = 1;  // the space key is its own press
    EXPECT_TRUE(check(engine::action_fire_lasers));
    controls.controller.buttons_blocked[1] = true;
    controls.controller.joystick_state.buttons[1] = 0x80;
    EXPECT_FALSE(check(44));  // LAUNCH MISSILE's button is claimed elsewhere
    controls.controller.joystick_state.buttons = {};
    engine::releaseButtonFlags(controls);
    EXPECT_FALSE(controls.controller.buttons_taken[0]);
    EXPECT_FALSE(controls.controller.buttons_blocked[1]);
}

TEST_F(Actions, ReservedDigitsStayUntaken) {
    controls.keys_down[4] = 1;  // 3: RIGHT VIEW CAMERA
    controls.digits_reserved = true;
    EXPECT_FALSE(check(2));
    EXPECT_FALSE(controls.keys_taken[4]);
    controls.digits_reserved = false;
    EXPECT_TRUE(check(2));
}

TEST_F(Actions, OddBindings) {
    engine::ActionBinding wide = action(0);
    wide.key = 300;  // reads the state of code 255
    controls.keys_down[255] = 1;
    EXPECT_TRUE(engine::checkAction(controls, wide));
    engine::ActionBinding odd = action(0);
    odd.key = 30;
    odd.modifier = 4;
    controls.keys_down[30] = 1;
    EXPECT_FALSE(engine::checkAction(controls, odd));
    engine::ActionBinding far_button = action(0);
    far_button.has_button = true;
    far_button.button = 40;
    EXPECT_FALSE(engine::checkAction(controls, far_button));  // key 2 is up, and no button 40 exists
}

}  // namespace
