#include <gtest/gtest.h>

#include <string_view>

#include "platform/sdl.h"
#include "platform/window.h"
#include "sdl_test_setup.h"

namespace {

class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform_test::useDummyDrivers();
        ASSERT_TRUE(platform::initSubSystem(platform::subsystem_video));
    }
    void TearDown() override { platform::quitSubSystem(platform::subsystem_video); }
};

TEST_F(WindowTest, AWindowOpensAtItsSizeWindowedOrFullScreen) {
    auto windowed = platform::createWindow("Obrynth", 1280, 720,
                                           platform::window_resizable | platform::window_high_pixel_density);
    ASSERT_TRUE(windowed) << windowed.failure().message();
    const std::uint64_t flags = platform::getWindowFlags(*windowed);
    EXPECT_EQ(flags & platform::window_fullscreen, 0u);
    EXPECT_NE(flags & platform::window_resizable, 0u);
    EXPECT_EQ(platform::getWindowSize(*windowed).width, 1280);
    EXPECT_EQ(platform::getWindowSize(*windowed).height, 720);
    EXPECT_GE(platform::getWindowSizeInPixels(*windowed).width, 1280);

    auto full = platform::createWindow("Obrynth", 1280, 720, platform::window_fullscreen);
    ASSERT_TRUE(full) << full.failure().message();
    EXPECT_NE(platform::getWindowFlags(*full) & platform::window_fullscreen, 0u);
    ASSERT_TRUE(platform::setWindowFullscreen(*full, false));
    EXPECT_EQ(platform::getWindowFlags(*full) & platform::window_fullscreen, 0u);
}

TEST_F(WindowTest, TheWindowsDisplayHasACurrentMode) {
    auto window = platform::createWindow("Obrynth", 640, 480, 0);
    ASSERT_TRUE(window);
    auto display = platform::getDisplayForWindow(*window);
    ASSERT_TRUE(display) << display.failure().message();
    EXPECT_NE(*display, 0u);
    auto mode = platform::getCurrentDisplayMode(*display);
    ASSERT_TRUE(mode) << mode.failure().message();
    EXPECT_GT(mode->width, 0);
    EXPECT_GE(mode->refresh_rate, 0.0f);
    auto none = platform::getCurrentDisplayMode(0);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.failure().function, "SDL_GetCurrentDisplayMode");
    EXPECT_FALSE(platform::getCurrentDisplayMode(*display + 40));
}

TEST_F(WindowTest, PointerTextInputAndVulkanAnswerOrNameWhatFailed) {
    auto window = platform::createWindow("Obrynth", 640, 480, 0);
    ASSERT_TRUE(window);
    EXPECT_TRUE(platform::hideCursor());
    EXPECT_TRUE(platform::showCursor());
    EXPECT_FALSE(window->textInputActive());
    ASSERT_TRUE(platform::startTextInput(*window));
    EXPECT_TRUE(window->textInputActive());
    ASSERT_TRUE(platform::stopTextInput(*window));
    EXPECT_FALSE(window->textInputActive());
    // The dummy driver has neither relative motion nor Vulkan; each failure names its call.
    auto relative = platform::setWindowRelativeMouseMode(*window, true);
    if (!relative) {
        EXPECT_EQ(relative.failure().function, "SDL_SetWindowRelativeMouseMode");
    }
    EXPECT_TRUE(platform::setWindowRelativeMouseMode(*window, false));
    auto extensions = platform::getVulkanInstanceExtensions(*window);
    ASSERT_FALSE(extensions);
    EXPECT_EQ(extensions.failure().function, "SDL_Vulkan_GetInstanceExtensions");
    EXPECT_EQ(platform::getVulkanDrawableSize(platform::Window()).width, 0);
}

TEST(OpenUrl, OnlyWebAddressesAreHandedToTheBrowser) {
    struct Case { std::string_view url; bool opened; };
    for (const Case c : {Case{"https://example.org/releases/1.0.2", true},
                         Case{"HTTP://example.org", true},
                         Case{"https://", false},
                         Case{"file:///etc/passwd", false},
                         Case{"--help", false},
                         Case{"javascript:alert(1)", false},
                         Case{"https://example.org/a b", false},
                         Case{"https://example.org/\n--x", false},
                         Case{"", false}}) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(platform::isWebAddress(c.url), c.opened);
        if (!c.opened) {
            auto refused = platform::openUrl(c.url);
            ASSERT_FALSE(refused);
            EXPECT_EQ(refused.failure().function, "SDL_OpenURL");
        }
    }
}

}  // namespace
