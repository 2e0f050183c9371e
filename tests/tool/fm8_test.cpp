#include <gtest/gtest.h>

#include <filesystem>

#include "core/bytes.h"
#include "formats/png.h"
#include "tool_test_support.h"

using namespace tool_test;
using core::Bytes;

namespace {

Bytes framePng(std::uint32_t w, std::uint32_t h, std::uint8_t shade, bool clear_corner) {
    Bytes rgba;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const bool clear = clear_corner && x < 4 && y < 4;
            rgba.insert(rgba.end(), {static_cast<std::uint8_t>(x * 10 + shade), static_cast<std::uint8_t>(y * 10), 50,
                                     static_cast<std::uint8_t>(clear ? 0 : 255)});
        }
    return *formats::encodePng(w, h, rgba);
}

}  // namespace

TEST(Fm8Commands, EncodeInfoAndExtract) {
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "frames");
    writeFile(dir.path() / "frames" / "b.PNG", framePng(12, 8, 3, true));
    writeFile(dir.path() / "frames" / "a.png", framePng(12, 8, 0, true));
    writeFile(dir.path() / "frames" / "notes.txt", std::string_view("not a frame"));
    auto enc = runTool({"fm8", "encode", dir / "frames", dir / "face.fm8"});
    ASSERT_EQ(enc.status, 0) << enc.err;
    const auto size = std::filesystem::file_size(dir.path() / "face.fm8");
    EXPECT_EQ(enc.out, "wrote 2 frames of 12 by 8 to " + (dir / "face.fm8") + ", " + std::to_string(size) + " bytes\n");

    auto info = runTool({"fm8", "info", dir / "face.fm8"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out.substr(0, 19), "   #  chunk  bytes\n");
    EXPECT_NE(info.out.find("   0  fYEK   "), std::string::npos);
    EXPECT_NE(info.out.find("   2  fDNE       8\n"), std::string::npos);
    EXPECT_NE(info.out.find("\n\n2 frames of 12 x 8, 1 of them key frames, 0.13 s at 15 a second, see-through entry "),
              std::string::npos)
        << info.out;

    auto ex = runTool({"fm8", "extract", dir / "face.fm8", dir / "out"});
    ASSERT_EQ(ex.status, 0) << ex.err;
    EXPECT_EQ(ex.out, "wrote 2 frames to " + (dir / "out") + "\n");
    auto first = formats::decodePng(readFile(dir.path() / "out" / "face_000.png"));
    auto original = formats::decodePng(framePng(12, 8, 0, true));
    ASSERT_TRUE(first.ok());
    // Few colours: the film keeps them exactly; clear pixels come back as the see-through colour.
    Bytes expected = original->pixels;
    for (std::size_t i = 0; i < expected.size(); i += 4)
        if (expected[i + 3] == 0) expected[i] = 255, expected[i + 1] = 0, expected[i + 2] = 216;
    EXPECT_EQ(first->pixels, expected);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "out" / "face_001.png"));
}

TEST(Fm8Commands, AStreamWithoutAPictureIsRefused) {
    TempFolder dir;
    writeFile(dir / "empty.fm8", Bytes{});
    // A delta frame with no key frame before it, then a chunk whose size is 7.
    Bytes film = {'f', 'L', 'E', 'D', 20, 0, 0, 0};
    film.resize(20, 0);
    film.insert(film.end(), {'f', 'D', 'N', 'E', 7, 0, 0, 0});
    writeFile(dir / "bad.fm8", film);
    struct Case {
        std::string file, listing, error;
    };
    const Case cases[] = {
        {"empty", "   #  chunk  bytes\n\n0 frames of 0 x 0, 0 of them key frames, 0.00 s at 15 a second\n", "NotAFilm"},
        {"bad",
         "   #  chunk  bytes\n   0  fLED      20\n\n0 frames of 0 x 0, 0 of them key frames, 0.00 s at 15 a second, "
         "1 chunk couldn't be decoded\n",
         "BadChunk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto info = runTool({"fm8", "info", dir / (c.file + ".fm8")});
        EXPECT_EQ(info.status, 1);
        EXPECT_EQ(info.out, c.listing);
        EXPECT_EQ(info.err, "error: " + c.error + "\n");
        auto ex = runTool({"fm8", "extract", dir / (c.file + ".fm8"), dir / "out"});
        EXPECT_EQ(ex.status, 1);
        EXPECT_EQ(ex.out, "");
        EXPECT_EQ(ex.err, "error: " + c.error + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
    }
}

TEST(Fm8Commands, EncodeErrors) {
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "none");
    auto none = runTool({"fm8", "encode", dir / "none", dir / "f.fm8"});
    EXPECT_EQ(none.out, (dir / "none") + " has no PNG files\n");
    EXPECT_EQ(none.err, "error: NoFrames\n");

    std::filesystem::create_directories(dir.path() / "sizes");
    writeFile(dir.path() / "sizes" / "1.png", framePng(12, 8, 0, false));
    writeFile(dir.path() / "sizes" / "2.png", framePng(12, 4, 0, false));
    auto sizes = runTool({"fm8", "encode", dir / "sizes", dir / "f.fm8"});
    EXPECT_EQ(sizes.out, "2.png is 12 by 4, where the first frame is 12 by 8\n");
    EXPECT_EQ(sizes.err, "error: BadFrames\n");

    std::filesystem::create_directories(dir.path() / "odd");
    writeFile(dir.path() / "odd" / "1.png", framePng(10, 8, 0, false));
    auto odd = runTool({"fm8", "encode", dir / "odd", dir / "f.fm8"});
    EXPECT_EQ(odd.out, "the frames are 10 by 8, which isn't a whole number of 4 by 4 blocks\n");
    EXPECT_EQ(odd.err, "error: BadFrames\n");

    std::filesystem::create_directories(dir.path() / "broken");
    writeFile(dir.path() / "broken" / "1.png", std::string_view("not a png"));
    EXPECT_EQ(runTool({"fm8", "encode", dir / "broken", dir / "f.fm8"}).err, "error: NotAPng\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "f.fm8"));
    EXPECT_EQ(runTool({"fm8", "info", dir / "missing.fm8"}).err, "error: FileNotFound\n");
}
