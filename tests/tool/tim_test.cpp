#include <gtest/gtest.h>

#include "core/bytes.h"
#include "png_reader.h"
#include "tool/tim.h"
#include "tool_test_support.h"

using namespace tool;
using tool_test::runTool;

namespace {

// A TIM file: header, optional CLUT block of `colours` entries (× `palettes` rows), image block.
core::Bytes makeTim(std::uint32_t flags, std::vector<std::uint16_t> clut, std::uint16_t clut_width, std::uint16_t w,
                    std::uint16_t h, const core::Bytes& pixels) {
    core::ByteWriter b;
    b.u32(0x10);
    b.u32(flags);
    if (flags & 8) {
        b.u32(static_cast<std::uint32_t>(12 + clut.size() * 2));
        b.u16(0);
        b.u16(0);
        b.u16(clut_width);
        b.u16(static_cast<std::uint16_t>(clut_width ? clut.size() / clut_width : 0));
        for (auto c : clut) b.u16(c);
    }
    b.u32(static_cast<std::uint32_t>(12 + pixels.size()));
    b.u16(0);
    b.u16(0);
    b.u16(w);
    b.u16(h);
    b.bytes(pixels);
    return b.take();
}

core::Bytes direct15(std::vector<std::uint16_t> px) {
    core::ByteWriter b;
    for (auto p : px) b.u16(p);
    return b.take();
}

}  // namespace

TEST(Tim, RefusedFiles) {
    struct Case {
        const char* what;
        core::Bytes bytes;
        Error expected;
    };
    std::vector<std::uint16_t> clut15(15, 0x7fff), clut255(255, 1);
    const std::vector<Case> cases = {
        {"short", {0x10, 0, 0, 0, 2, 0, 0}, Error::NotATim},
        {"other version", {0x10, 0, 0, 1, 2, 0, 0, 0}, Error::NotATim},
        {"no image block", {0x10, 0, 0, 0, 2, 0, 0, 0}, Error::Truncated},
        {"indexed4 without CLUT", makeTim(0, {}, 0, 1, 1, core::Bytes(2)), Error::ShortPalette},
        {"indexed4 with 15 colours", makeTim(8, clut15, 15, 1, 1, core::Bytes(2)), Error::ShortPalette},
        {"indexed8 with 255 colours", makeTim(9, clut255, 255, 1, 1, core::Bytes(2)), Error::ShortPalette},
        {"mixed mode", makeTim(4, {}, 0, 1, 1, core::Bytes(2)), Error::UnsupportedDepth},
        {"image shorter than its size", makeTim(2, {}, 0, 2, 2, core::Bytes(6)), Error::Truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = readTim(c.bytes);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.expected);
    }
    auto bigClut = makeTim(8, std::vector<std::uint16_t>(16, 1), 16, 1, 1, core::Bytes(2));
    bigClut[8] = 0xff;  // CLUT length past the file
    EXPECT_EQ(readTim(bigClut).error(), Error::Truncated);
}

TEST(Tim, Direct15ColoursAndTransparency) {
    // The picture keeps views into its bytes, so they must outlive it.
    const core::Bytes file = makeTim(2, {}, 0, 4, 1, direct15({0x0000, 0x8000, 0x7fff, 0x001f | (1 << 5)}));
    auto pic = readTim(file);
    ASSERT_TRUE(pic.ok());
    EXPECT_EQ(pic->width, 4u);
    auto rgba = timToRgba(*pic);
    EXPECT_EQ(rgba, (core::Bytes{0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 8, 0, 255}));
}

TEST(Tim, IndexedModesUseTheFirstPalette) {
    // Two palettes of 16: the second must be ignored.
    std::vector<std::uint16_t> clut(32, 0x7fff);
    clut[1] = 0x001f;
    clut[2] = 0x03e0;
    const core::Bytes file = makeTim(8, clut, 16, 1, 1, core::Bytes{0x21, 0x00});  // pixels 1, 2, 0, 0
    auto pic = readTim(file);
    ASSERT_TRUE(pic.ok());
    EXPECT_EQ(pic->colours, 16u);
    EXPECT_EQ(pic->width, 4u);
    auto rgba = timToRgba(*pic);
    EXPECT_EQ(core::Bytes(rgba.begin(), rgba.begin() + 8), (core::Bytes{255, 0, 0, 255, 0, 255, 0, 255}));
}

TEST(Tim, Direct24WidthAndSkippedRowBytes) {
    core::Bytes px3 = {1, 2, 3, 4, 5, 6};  // width 3 units: 6 bytes, 2 pixels
    const core::Bytes file_a = makeTim(3, {}, 0, 3, 1, px3);
    auto a = readTim(file_a);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a->width, 2u);
    core::Bytes px5 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 99, 10, 11, 12, 13, 14, 15, 16, 17, 18, 99};  // 2 rows of 10
    const core::Bytes file_b = makeTim(3, {}, 0, 5, 2, px5);
    auto b = readTim(file_b);
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(b->width, 3u);
    auto rgba = timToRgba(*b);
    ASSERT_EQ(rgba.size(), 24u);
    EXPECT_EQ(rgba[12], 10);  // second row starts after the skipped byte
    EXPECT_EQ(rgba[23], 255);
}

TEST(TimCommands, InfoAndPng) {
    tool_test::TempFolder dir;
    std::vector<std::uint16_t> clut(256, 0);
    clut[5] = 0x7fff;
    tool_test::writeFile(dir / "a.tim", makeTim(9, clut, 256, 1, 2, core::Bytes{5, 0, 0, 5}));
    auto info = runTool({"tim", "info", dir / "a.tim"});
    EXPECT_EQ(info.status, 0);
    EXPECT_EQ(info.out, "2x2 pixels, indexed8, 256 colours in the first palette\n");

    auto png = runTool({"tim", "png", dir / "a.tim", dir / "a.png"});
    EXPECT_EQ(png.status, 0);
    EXPECT_EQ(png.out, "");
    auto decoded = tool_test::decodePng(tool_test::readFile(dir / "a.png"));
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->width, 2u);
    EXPECT_EQ(decoded->colour_type, 6);
    EXPECT_EQ(decoded->pixels, (std::vector<std::uint8_t>{255, 255, 255, 255, 0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255}));

    tool_test::writeFile(dir / "bad.tim", core::Bytes{0x10, 0, 0, 0, 4, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    auto bad = runTool({"tim", "png", dir / "bad.tim", dir / "bad.png"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "error: UnsupportedDepth\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.png"));
    EXPECT_EQ(tool_test::listTree(dir.path()), (std::vector<std::string>{"a.png", "a.tim", "bad.tim"}));
}
