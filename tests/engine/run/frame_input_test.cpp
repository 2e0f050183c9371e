#include "engine/run/frame_input.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>

namespace {

using platform::InputEvent;
using platform::InputEventKind;

InputEvent event(InputEventKind kind) {
    InputEvent e;
    e.kind = kind;
    return e;
}
InputEvent wheel(float amount) {
    InputEvent e = event(InputEventKind::wheel);
    e.amount = amount;
    return e;
}
InputEvent text(char32_t c) {
    InputEvent e = event(InputEventKind::text);
    e.code_point = c;
    return e;
}
InputEvent key(std::uint8_t code, bool down) {
    InputEvent e = event(InputEventKind::key);
    e.code = code;
    e.down = down;
    return e;
}

struct Queue {
    std::deque<InputEvent> events;
    engine::InputEventSource source() {
        return [this]() -> std::optional<InputEvent> {
            if (events.empty()) return std::nullopt;
            InputEvent e = events.front();
            events.pop_front();
            return e;
        };
    }
};

std::string typed(const engine::TypedText& t) { return std::string(t.bytes.begin(), t.bytes.begin() + t.length); }

struct Frame {
    engine::InputState input;
    engine::TypedText text;
    bool focused = true;
    engine::FrameEvents events{&input, &text, &focused, false, false};
    Queue queue;
    bool run(std::initializer_list<InputEvent> list, const engine::InputHooks& hooks = {}) {
        queue.events.assign(list.begin(), list.end());
        return engine::takeFrameEvents(events, queue.source(), hooks);
    }
};

TEST(FrameEvents, TheWheelKeepsItsFractionTowardZeroAtTheFrameTop) {
    struct Case {
        float before, after;
    };
    for (const Case c : {Case{2.75f, 0.75f}, Case{-1.5f, -0.5f}, Case{1.2f, 0.2f}, Case{-0.25f, -0.25f}}) {
        SCOPED_TRACE(c.before);
        float w = c.before;
        engine::keepWheelFraction(w);
        EXPECT_FLOAT_EQ(w, c.after);
    }
    Frame f;
    f.run({wheel(0.6f), wheel(0.6f)});
    EXPECT_FLOAT_EQ(f.input.wheel, 1.2f);
    f.run({});
    EXPECT_FLOAT_EQ(f.input.wheel, 0.2f);
}

TEST(FrameEvents, TypedTextIsFilteredOnlyInAFileNameAndStopsAtAHundredBytes) {
    Frame f;
    f.text.file_name = true;
    f.run({text('a'), text(':'), text('"'), text('b'), text(8)});
    EXPECT_EQ(typed(f.text), "ab\b");
    Frame plain;
    plain.run({text('a'), text(':'), text('"'), text(U'\u00e9'), text(U'\u20ac')});
    EXPECT_EQ(typed(plain.text), "a:\"\xe9\x80");
    Frame full;
    for (int i = 0; i < 101; ++i) full.run({text('x')});
    EXPECT_EQ(full.text.length, 100);
}

TEST(FrameEvents, AQuitLeavesBeforeTheEventsAfterIt) {
    Frame f;
    EXPECT_FALSE(f.run({key(0x1E, true), event(InputEventKind::quit), key(0x30, true)}));
    EXPECT_EQ(f.input.keys[0x1E], 1);
    EXPECT_EQ(f.input.keys[0x30], 0);
}

TEST(FrameEvents, KeysButtonsAndMotionReachTheInputStateAndTheScripts) {
    Frame f;
    std::vector<std::pair<int, bool>> sent;
    engine::InputHooks hooks;
    hooks.send_key_to_scripts = [&](std::uint8_t code, bool down) { sent.emplace_back(code, down); };
    InputEvent motion = event(InputEventKind::motion);
    motion.x = 0.25f;
    motion.dx = 3.0f;
    InputEvent right = event(InputEventKind::button);
    right.code = 1;
    right.down = true;
    EXPECT_TRUE(f.run({key(0x1C, true), key(0x1C, false), motion, right}, hooks));
    EXPECT_EQ(sent, (std::vector<std::pair<int, bool>>{{0x1C, true}, {0x1C, false}}));
    EXPECT_FLOAT_EQ(f.input.mouse_x, 0.25f);
    EXPECT_TRUE(f.input.mouse_moved);
    EXPECT_FLOAT_EQ(f.input.mouse_dx, 0.0f);  // not in relative mode
    EXPECT_EQ(f.input.buttons, 2);
}

TEST(FrameEvents, AScreenshotRunTakesOnlyQuitKeymapAndFocusAndStaysActive) {
    Frame f;
    f.events.screenshot_run = true;
    int picks = 0, rebuilt = 0;
    engine::InputHooks hooks;
    hooks.pick_controller = [&] { ++picks; };
    hooks.rebuild_key_names = [&] { ++rebuilt; };
    InputEvent lost = event(InputEventKind::focus);
    lost.focused = false;
    f.run({key(0x1E, true), wheel(2.0f), text('a'), event(InputEventKind::controller), event(InputEventKind::keymap), lost},
          hooks);
    EXPECT_EQ(f.input.keys[0x1E], 0);
    EXPECT_FLOAT_EQ(f.input.wheel, 0.0f);
    EXPECT_EQ(f.text.length, 0);
    EXPECT_EQ(picks, 0);
    EXPECT_EQ(rebuilt, 1);
    EXPECT_TRUE(f.focused);
}

TEST(PlaybackEvents, FocusControllerAndQuitAreReported) {
    engine::InputState input;
    engine::TypedText text;
    bool controller = false;
    Queue q;
    InputEvent gained = event(InputEventKind::focus);
    gained.focused = true;
    input.wheel = -1.5f;
    q.events = {gained, event(InputEventKind::controller), wheel(0.25f)};
    const engine::PlaybackEvents got = engine::pollPlaybackEvents(input, text, controller, q.source(), {});
    EXPECT_EQ(got.focused, 1);
    EXPECT_EQ(got.focus_changed, 1);
    EXPECT_EQ(got.running, 1);
    EXPECT_TRUE(controller);
    EXPECT_FLOAT_EQ(input.wheel, -0.25f);
    q.events = {event(InputEventKind::quit), key(0x1E, true)};
    const engine::PlaybackEvents quit = engine::pollPlaybackEvents(input, text, controller, q.source(), {});
    EXPECT_EQ(quit.running, 0);
    EXPECT_EQ(input.keys[0x1E], 0);
}

TEST(Activity, LosingAndRegainingTheFocusOrAnEditorKeepingItActive) {
    using engine::ActivityChange;
    EXPECT_EQ(engine::activityChange(false, false, true), ActivityChange::lost);
    EXPECT_EQ(engine::activityChange(true, false, false), ActivityChange::regained);
    EXPECT_EQ(engine::activityChange(false, true, true), ActivityChange::none);
    EXPECT_EQ(engine::activityChange(false, false, false), ActivityChange::none);
}

TEST(DrawingSize, AShareOfTheWindowRoundsAndAPixelSizeIsTakenAsIs) {
    struct Case {
        int w, h;
        std::optional<engine::DrawingSize> pixels;
        std::uint32_t percent;
        engine::DrawingSize size;
    };
    const Case cases[] = {
        {1281, 721, std::nullopt, 50, {641, 361}},
        {1920, 1080, std::nullopt, 100, {1920, 1080}},
        {0, -4, std::nullopt, 100, {1, 1}},
        {1, 1, std::nullopt, 1, {1, 1}},
        {800, 600, engine::DrawingSize{320, 200}, 50, {320, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.w);
        EXPECT_EQ(engine::drawingSize(c.w, c.h, c.pixels, c.percent), c.size);
    }
}

}  // namespace
