#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/kelvane/presenter/screenshots.h"
#include "formats/png.h"
#include "support/bounded_wait.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

engine::CapturedFrame twoPixels() {
    engine::CapturedFrame f;
    f.width = 2;
    f.height = 1;
    f.pixels = {255, 0, 0, 255, 0, 0, 255, 255};
    return f;
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Screenshots, NamesCarryAtLeastFourDigits) {
    EXPECT_EQ(engine::screenshotFileName(0), "screenshot0000.png");
    EXPECT_EQ(engine::screenshotFileName(42), "screenshot0042.png");
    EXPECT_EQ(engine::screenshotFileName(12345), "screenshot12345.png");
    EXPECT_EQ(engine::screenshotFileName(4294967295u), "screenshot4294967295.png");
}

TEST(Screenshots, AWriterRenamesItsPngOverTheReservedNameOrLeavesNoFile) {
    test_support::TempFolder temp;
    struct Case {
        const char* what;
        engine::CapturedFrame frame;
        bool cancelled;
        std::vector<std::string> left;
    };
    engine::CapturedFrame empty;  // a side of 0 can't be encoded
    const Case cases[] = {
        {"written", twoPixels(), false, {"screenshot0007.png"}},
        {"cancelled", twoPixels(), true, {}},
        {"failed", empty, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(temp.path() / "s");
        fs::create_directory(temp.path() / "s");
        std::ofstream(temp.path() / "s" / "screenshot0007.png").close();  // the reserved name
        engine::ScreenshotRequest request{temp.path() / "s", 7, c.frame};
        std::atomic<bool> cancelled{c.cancelled};
        test_support::LogCapture log;
        engine::writeScreenshot(request, cancelled);
        EXPECT_EQ(filesIn(temp.path() / "s"), c.left);
        if (!c.left.empty()) {
            EXPECT_TRUE(log.contains("saved screenshots/screenshot0007.png"));
            EXPECT_GT(fs::file_size(temp.path() / "s" / "screenshot0007.png"), 0u);
        } else {
            EXPECT_TRUE(log.contains("screenshot0007.png can't be written: "));
        }
    }
}

TEST(Screenshots, SaveMakesTheFoldersAndReplacesTheFile) {
    test_support::TempFolder temp;
    const std::string path = (temp.path() / "shots" / "a.png").string();
    ASSERT_TRUE(engine::saveScreenshotFile(path, twoPixels()).ok());
    engine::CapturedFrame other = twoPixels();
    other.pixels[0] = 7;
    ASSERT_TRUE(engine::saveScreenshotFile(path, other).ok());
    EXPECT_EQ(filesIn(temp.path() / "shots"), std::vector<std::string>{"a.png"});
    std::ifstream in(path, std::ios::binary);
    core::Bytes bytes((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(bytes, *formats::encodePng(2, 1, other.pixels));
}

TEST(Screenshots, TheWritersEndBeforeTheRunLetsGo) {
    engine::ScreenshotWriters writers;
    std::atomic<int> ran{0};
    for (int i = 0; i < 3; ++i) writers.start([&](const std::atomic<bool>&) { ++ran; });
    writers.end();
    EXPECT_EQ(ran.load(), 3);
    EXPECT_TRUE(writers.idle());
}

}  // namespace
