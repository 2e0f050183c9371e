#include <gtest/gtest.h>

#include <SDL.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/input_events.h"
#include "platform/sdl.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "sdl_test_setup.h"

namespace {

std::vector<char32_t> codepoints(std::string_view text) {
    std::vector<char32_t> out;
    while (const auto code = platform::nextTextCodepoint(text)) out.push_back(*code);
    EXPECT_TRUE(text.empty());
    return out;
}

TEST(TextCodepoints, ValidUtf8DecodesAndMalformedBytesAreDropped) {
    struct Case { const char* what; std::string text; std::vector<char32_t> expected; };
    const std::vector<Case> cases = {
        {"ascii", "Ab1", {U'A', U'b', U'1'}},
        {"two, three and four bytes", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x9A\x80", {0xE9, 0x20AC, 0x1F680}},
        {"stray continuation byte", "\x80" "a", {U'a'}},
        {"lead byte 11111xxx", "\xF8" "a", {U'a'}},
        {"overlong two-byte form", "\xC0\xAF" "b", {U'b'}},
        {"overlong three-byte form", "\xE0\x9F\xBF" "c", {U'c'}},
        {"overlong four-byte form", "\xF0\x8F\xBF\xBF" "d", {U'd'}},
        {"surrogate", "\xED\xA0\x80" "e", {U'e'}},
        {"above U+10FFFF", "\xF4\x90\x80\x80" "f", {U'f'}},
        {"lead byte F5", "\xF5\x80\x80\x80" "g", {U'g'}},
        {"invalid sequence dropped whole", "\xE2" "ab", {}},
        {"bad continuation drops the sequence with its later bytes", "\xE2\x41\x42" "z", {U'z'}},
        {"sequence cut by the end drops the rest", "x\xF0\x9F\x9A", {U'x'}},
        {"highest code point", "\xF4\x8F\xBF\xBF", {0x10FFFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(codepoints(c.text), c.expected);
    }
}

using platform::InputEvent;
using platform::InputEventKind;

// A window on SDL's dummy video driver; events are pushed into SDL's queue as a system would.
class WindowEvents : public ::testing::Test {
protected:
    void SetUp() override {
        platform_test::useDummyDrivers();
        ASSERT_TRUE(platform::initSubSystem(platform::subsystem_video | platform::subsystem_gamepad));
        auto made = platform::createWindow("Obrynth", 1280, 720,
                                           platform::window_resizable |
                                               platform::window_high_pixel_density);
        ASSERT_TRUE(made) << made.failure().message();
        window = std::move(*made);
        while (platform::pollInputEvent(window)) {
        }
    }
    void TearDown() override {
        window = platform::Window();
        platform::quitSubSystem(platform::subsystem_video | platform::subsystem_gamepad);
    }

    void push(SDL_Event event) {
        if (event.type == SDL_WINDOWEVENT) {
            event.window.windowID = SDL_GetWindowID(window.sdlWindow());
        }
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    static SDL_Event key(Uint32 type, int scancode, Uint16 mod = 0, Uint8 repeat = 0) {
        SDL_Event e{};
        e.type = type;
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
        e.key.keysym.mod = mod;
        return e;
    }
    static SDL_Event ofType(Uint32 type) {
        SDL_Event e{};
        e.type = type;
        return e;
    }
    static SDL_Event windowEvent(Uint8 what) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = what;
        return e;
    }
    static SDL_Event mouseButton(Uint32 type, Uint8 button) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        return e;
    }
    static SDL_Event text(const char* typed) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        SDL_strlcpy(e.text.text, typed, sizeof e.text.text);
        return e;
    }
    std::vector<InputEvent> drain() {
        std::vector<InputEvent> events;
        while (const auto e = platform::pollInputEvent(window)) events.push_back(*e);
        return events;
    }

    platform::Window window;
};

TEST_F(WindowEvents, EachSdlEventBecomesItsInputEventOrNothing) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 640;
    motion.motion.y = 180;
    motion.motion.xrel = -3;
    motion.motion.yrel = 7;
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    wheel.wheel.preciseY = 0.6f;

    struct Case {
        const char* what;
        SDL_Event event;
        bool reported;
        InputEvent expected;
    };
    const auto ev = [](InputEventKind kind) {
        InputEvent e;
        e.kind = kind;
        return e;
    };
    const auto keyEvent = [&](std::uint8_t code, bool down) {
        InputEvent e = ev(InputEventKind::key);
        e.code = code;
        e.down = down;
        return e;
    };
    const auto focusEvent = [&](bool focused) {
        InputEvent e = ev(InputEventKind::focus);
        e.focused = focused;
        return e;
    };
    const auto buttonEvent = [&](std::uint8_t button, bool down) {
        InputEvent e = ev(InputEventKind::button);
        e.code = button;
        e.down = down;
        return e;
    };
    InputEvent moved = ev(InputEventKind::motion);
    moved.x = 0.5f;
    moved.y = 0.25f;
    moved.dx = -3.0f;
    moved.dy = 7.0f;
    InputEvent wheeled = ev(InputEventKind::wheel);
    wheeled.amount = 0.6f;

    const std::vector<Case> cases = {
        {"quit", ofType(SDL_QUIT), true, ev(InputEventKind::quit)},
        {"keymap changed", ofType(SDL_KEYMAPCHANGED), true, ev(InputEventKind::keymap)},
        {"joystick added", ofType(SDL_JOYDEVICEADDED), true, ev(InputEventKind::controller)},
        {"joystick removed", ofType(SDL_JOYDEVICEREMOVED), true, ev(InputEventKind::controller)},
        {"focus gained", windowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), true, focusEvent(true)},
        {"focus lost", windowEvent(SDL_WINDOWEVENT_FOCUS_LOST), true, focusEvent(false)},
        {"other window event", windowEvent(SDL_WINDOWEVENT_MOVED), false, {}},
        {"A pressed", key(SDL_KEYDOWN, SDL_SCANCODE_A), true, keyEvent(0x1E, true)},
        {"A repeated", key(SDL_KEYDOWN, SDL_SCANCODE_A, 0, 1), true, keyEvent(0x1E, true)},
        {"A released", key(SDL_KEYUP, SDL_SCANCODE_A), true, keyEvent(0x1E, false)},
        {"Right Alt", key(SDL_KEYDOWN, SDL_SCANCODE_RALT), true, keyEvent(0xB8, true)},
        {"Return with Shift", key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LSHIFT), true,
         keyEvent(0x1C, true)},
        {"Backspace with text input off", key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE), true,
         keyEvent(0x0E, true)},
        {"unmapped key", key(SDL_KEYDOWN, SDL_SCANCODE_F13), false, {}},
        {"mouse motion", motion, true, moved},
        {"left button down", mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT), true,
         buttonEvent(0, true)},
        {"right button up", mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT), true,
         buttonEvent(1, false)},
        {"middle button", mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE), false, {}},
        {"wheel", wheel, true, wheeled},
        {"text while text input is off", text("a"), false, {}},
        {"an event the game doesn't read", ofType(SDL_CLIPBOARDUPDATE), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        push(c.event);
        const auto got = platform::pollInputEvent(window);
        ASSERT_EQ(got.has_value(), c.reported);
        if (!got) continue;
        EXPECT_EQ(got->kind, c.expected.kind);
        EXPECT_EQ(got->code, c.expected.code);
        EXPECT_EQ(got->down, c.expected.down);
        EXPECT_EQ(got->focused, c.expected.focused);
        EXPECT_FLOAT_EQ(got->x, c.expected.x);
        EXPECT_FLOAT_EQ(got->y, c.expected.y);
        EXPECT_FLOAT_EQ(got->dx, c.expected.dx);
        EXPECT_FLOAT_EQ(got->dy, c.expected.dy);
        EXPECT_FLOAT_EQ(got->amount, c.expected.amount);
        EXPECT_FALSE(platform::pollInputEvent(window).has_value());
    }
}

TEST_F(WindowEvents, EventsAfterAQuitStayQueuedForTheNextRead) {
    push(key(SDL_KEYDOWN, SDL_SCANCODE_ESCAPE));
    push(ofType(SDL_QUIT));
    push(key(SDL_KEYDOWN, SDL_SCANCODE_SPACE));
    auto first = platform::pollInputEvent(window);
    auto second = platform::pollInputEvent(window);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->code, 0x01);
    EXPECT_EQ(second->kind, InputEventKind::quit);
    const auto rest = drain();
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].code, 0x39);
}

TEST_F(WindowEvents, AltEnterSwitchesFullScreenAndNeverReachesTheGame) {
    const bool full_before = (platform::getWindowFlags(window) & platform::window_fullscreen) != 0;
    push(key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT));
    push(key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_LALT, 1));  // a repeat switches nothing
    push(key(SDL_KEYUP, SDL_SCANCODE_RETURN, KMOD_LALT));
    EXPECT_TRUE(drain().empty());
    const bool full_after = (platform::getWindowFlags(window) & platform::window_fullscreen) != 0;
    EXPECT_NE(full_before, full_after);

    push(key(SDL_KEYDOWN, SDL_SCANCODE_RETURN, KMOD_RALT));
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ((platform::getWindowFlags(window) & platform::window_fullscreen) != 0, full_before);
}

TEST_F(WindowEvents, TypedTextComesOneCodePointAtATimeWhileTextInputIsOn) {
    ASSERT_TRUE(platform::startTextInput(window));
    push(text("h\xC3\xA9\xE2\x82\xAC"));
    push(key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE));
    push(key(SDL_KEYUP, SDL_SCANCODE_BACKSPACE));
    push(text("\xFF" "!"));
    const auto events = drain();
    std::vector<std::pair<InputEventKind, std::uint32_t>> got;
    for (const InputEvent& e : events) {
        got.emplace_back(e.kind, e.kind == InputEventKind::text ? e.code_point : e.code);
    }
    const std::vector<std::pair<InputEventKind, std::uint32_t>> expected = {
        {InputEventKind::text, U'h'},   {InputEventKind::text, 0xE9},
        {InputEventKind::text, 0x20AC}, {InputEventKind::key, 0x0E},
        {InputEventKind::text, 8},      {InputEventKind::key, 0x0E},
        {InputEventKind::text, U'!'},
    };
    EXPECT_EQ(got, expected);
}

TEST_F(WindowEvents, SwitchingTextInputDropsWhatWasNotHandedOut) {
    ASSERT_TRUE(platform::startTextInput(window));
    push(text("abc"));
    push(key(SDL_KEYDOWN, SDL_SCANCODE_BACKSPACE));
    const auto first = platform::pollInputEvent(window);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->code_point, U'a');
    ASSERT_TRUE(platform::stopTextInput(window));
    const auto rest = drain();
    // "b", "c" and the Backspace's text code are gone; the key itself still arrives.
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0].kind, InputEventKind::key);
    EXPECT_FALSE(window.textInputActive());
}

TEST_F(WindowEvents, MouseMotionRecordsItsTime) {
    const std::uint64_t before = platform::getTicksNS();
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    push(motion);
    ASSERT_TRUE(platform::pollInputEvent(window));
    EXPECT_GE(window.lastMotionNs(), before);
    EXPECT_LE(window.lastMotionNs(), platform::getTicksNS());
}

}  // namespace
