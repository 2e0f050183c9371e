#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/keyboard.h"
#include "platform/sdl.h"
#include "sdl_test_setup.h"

namespace {

struct KeyRun {
    int first_scancode;
    std::vector<int> codes;  // game key codes of consecutive scancodes
};

// The keys the game reads, written out by scancode from the USB usage order.
const std::vector<KeyRun> mapped_keys = {
    {4, {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
         0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C}},  // A-Z
    {30, {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B}},                    // 1-0
    {40, {0x1C, 0x01, 0x0E, 0x0F, 0x39, 0x0C, 0x0D, 0x1A, 0x1B, 0x2B, 0x2B, 0x27, 0x28,
          0x29, 0x33, 0x34, 0x35, 0x3A}},  // Return ... Caps Lock
    {58, {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x57, 0x58}},  // F1-F12
    {70, {0xB7, 0x46, 0xC5, 0xD2, 0xC7, 0xC9, 0xD3, 0xCF, 0xD1, 0xCD, 0xCB, 0xD0, 0xC8}},
    {83, {0x45, 0xB5, 0x37, 0x4A, 0x4E, 0x9C, 0x4F, 0x50, 0x51, 0x4B, 0x4C, 0x4D, 0x47,
          0x48, 0x49, 0x52, 0x53, 0x56, 0xDD}},  // keypad, non-US backslash, Application
    {224, {0x1D, 0x2A, 0x38, 0xDB, 0x9D, 0x36, 0xB8, 0xDC}},  // modifiers and GUI keys
};

TEST(KeyTables, EveryScancodeMapsToItsGameKeyAndNoOtherDoes) {
    std::vector<int> expected(platform::scancode_count, 0);
    int keys = 0;
    for (const KeyRun& run : mapped_keys) {
        for (std::size_t i = 0; i < run.codes.size(); ++i) {
            expected[static_cast<std::size_t>(run.first_scancode) + i] = run.codes[i];
            ++keys;
        }
    }
    EXPECT_EQ(keys, 106);
    for (int scancode = -1; scancode <= platform::scancode_count; ++scancode) {
        SCOPED_TRACE(scancode);
        const auto code = platform::gameKeyForScancode(scancode);
        const bool in_range = scancode >= 0 && scancode < platform::scancode_count;
        const int want = in_range ? expected[static_cast<std::size_t>(scancode)] : 0;
        if (want == 0) {
            EXPECT_FALSE(code.has_value());
        } else {
            ASSERT_TRUE(code.has_value());
            EXPECT_EQ(*code, want);
        }
    }
}

TEST(KeyTables, GameKeysLeadBackToTheirOwnKey) {
    int keys = 0;
    for (int code = -1; code <= platform::game_key_count; ++code) {
        const auto scancode = platform::scancodeForGameKey(code);
        if (!scancode) continue;
        ++keys;
        SCOPED_TRACE(code);
        const auto back = platform::gameKeyForScancode(*scancode);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(*back, code);
    }
    // The backslash and the non-US hash key share one code, which names the backslash.
    EXPECT_EQ(keys, 105);
    EXPECT_EQ(platform::scancodeForGameKey(0x2B), 49);
    EXPECT_FALSE(platform::scancodeForGameKey(0).has_value());
    EXPECT_FALSE(platform::scancodeForGameKey(84).has_value());
    EXPECT_FALSE(platform::scancodeForGameKey(255).has_value());
}

class KeyNames : public ::testing::Test {
protected:
    void SetUp() override {
        platform_test::useDummyDrivers();
        ASSERT_TRUE(platform::initSubSystem(platform::subsystem_video));
    }
    void TearDown() override { platform::quitSubSystem(platform::subsystem_video); }
};

TEST_F(KeyNames, TheLayoutNamesTheGameKeys) {
    struct Case { int game_key; const char* name; };
    for (const Case c : {Case{57, "Space"}, Case{30, "A"}, Case{1, "Escape"}, Case{28, "Return"},
                         Case{2, "1"}, Case{59, "F1"}, Case{200, "Up"}}) {
        SCOPED_TRACE(c.name);
        const auto scancode = platform::scancodeForGameKey(c.game_key);
        ASSERT_TRUE(scancode.has_value());
        EXPECT_EQ(platform::keyNameForScancode(*scancode), c.name);
    }
    EXPECT_EQ(platform::keyNameForScancode(0), "");
    EXPECT_EQ(platform::keyNameForScancode(600), "");
}

}  // namespace
