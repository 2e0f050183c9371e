#include <gtest/gtest.h>

#include "core/bytes.h"
#include "png_reader.h"
#include "tool_test_support.h"

using namespace tool_test;

namespace {

// A shape block: 24-byte header with the bounds, then rows of codes.
core::Bytes shape(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::vector<std::vector<std::uint8_t>> rows) {
    core::ByteWriter w;
    w.fill(0, 8);
    w.i32(x0);
    w.i32(y0);
    w.i32(x1);
    w.i32(y1);
    for (auto& r : rows) {
        w.bytes(r);
        w.u8(0);
    }
    return w.take();
}

core::Bytes palette(std::uint8_t fill) { return core::Bytes(768, fill); }

core::Bytes spriteSet(const std::vector<core::Bytes>& blocks) {
    core::ByteWriter w;
    w.text("1.40");
    w.u32(static_cast<std::uint32_t>(blocks.size()));
    std::uint32_t offset = 8 + static_cast<std::uint32_t>(blocks.size()) * 8;
    for (auto& b : blocks) {
        w.u32(offset);
        w.u32(0);
        offset += static_cast<std::uint32_t>(b.size());
    }
    for (auto& b : blocks) w.bytes(b);
    return w.take();
}

// 3 by 2: row 0 = two pixels of 5 then one of 6; row 1 = one clear, then index 7.
core::Bytes smallShape() { return shape(-3, -10, -1, -9, {{4, 5, 3, 6}, {1, 1, 3, 7}}); }

}  // namespace

TEST(SprCommands, InfoAndList) {
    TempFolder dir;
    writeFile(dir / "a.spr", spriteSet({palette(63), smallShape(), core::Bytes(256, 200), core::Bytes(5, 1)}));
    auto info = runTool({"spr", "info", dir / "a.spr"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "blocks:       4\n"
                        "  shapes:     1 (6 pixels)\n"
                        "  palettes:   1\n"
                        "  remaps:     1\n"
                        "  placeholder:1\n");
    auto ls = runTool({"spr", "ls", dir / "a.spr"});
    EXPECT_EQ(ls.out, "index    offset  kind       detail\n"
                      "    0  00000028  palette    256 colours\n"
                      "    1  00000328  shape      3x2 at (-3,-10)\n"
                      "    2  0000034a  remap      256 entries\n"
                      "    3  0000044a  placeholder\n");

    writeFile(dir / "noPal.spr", spriteSet({smallShape()}));
    EXPECT_EQ(runTool({"spr", "info", dir / "noPal.spr"}).out,
              "blocks:       1\n  shapes:     1 (6 pixels)\n  palettes:   0\n  remaps:     0\n  placeholder:0\n\n"
              "No palette travels with this set, so its shapes are drawn with whatever palette the\n"
              "game had loaded. Extracted images fall back to greyscale.\n");

    writeFile(dir / "empty.spr", spriteSet({}));
    EXPECT_EQ(runTool({"spr", "info", dir / "empty.spr"}).out,
              "blocks:       0\n  shapes:     0 (0 pixels)\n  palettes:   0\n  remaps:     0\n  placeholder:0\n");
    EXPECT_EQ(runTool({"spr", "ls", dir / "empty.spr"}).out, "index    offset  kind       detail\n");
}

TEST(SprCommands, RefusedSets) {
    TempFolder dir;
    writeFile(dir / "a.spr", std::string_view("1.41\0\0\0\0", 8));
    EXPECT_EQ(runTool({"spr", "info", dir / "a.spr"}).err, "error: NotASprite\n");
    writeFile(dir / "b.spr", std::string_view("1.40\x02\0\0\0", 8));
    EXPECT_EQ(runTool({"spr", "extract", dir / "b.spr", dir / "out"}).err, "error: Truncated\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
}

TEST(SprCommands, ExtractColoursShapesByTheNearestPaletteBefore) {
    TempFolder dir;
    std::filesystem::create_directories(dir.path() / "in");
    writeFile(dir.path() / "in" / "vrgfx.spr",
              spriteSet({palette(1), smallShape(), palette(2), smallShape(), core::Bytes(10, 0)}));
    auto r = runTool({"spr", "extract", dir / "in/vrgfx.spr", dir / "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote 2 images to " + (dir / "out") + "\n");
    EXPECT_EQ(listTree(dir.path() / "out"), (std::vector<std::string>{"vrgfx_001.png", "vrgfx_003.png"}));
    auto first = decodePng(readFile(dir.path() / "out" / "vrgfx_001.png"));
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->width, 3u);
    EXPECT_EQ(first->height, 2u);
    EXPECT_EQ(first->pixels, (std::vector<std::uint8_t>{5, 5, 6, 0, 7, 0}));
    EXPECT_EQ(first->palette[0], 4);  // 6-bit 1 widened
    EXPECT_EQ(first->alpha, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(decodePng(readFile(dir.path() / "out" / "vrgfx_003.png"))->palette[0], 8);
}

TEST(SprCommands, ExtractFallsBackToGreyscale) {
    TempFolder dir;
    // A run past the right edge is cut; the next code still counts from the uncut position.
    auto wide = shape(0, 0, 1, 0, {{6, 9, 3, 4}});
    writeFile(dir / "vrgfx.spr.bak", spriteSet({wide, palette(3)}));
    auto r = runTool({"spr", "extract", dir / "vrgfx.spr.bak", dir / "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "wrote 1 image to " + (dir / "out") + "\ngreyscale: 1 image without a palette in the file\n");
    auto png = decodePng(readFile(dir.path() / "out" / "vrgfx.spr_000.png"));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->pixels, (std::vector<std::uint8_t>{9, 9}));
    EXPECT_EQ(png->palette[200 * 3], 200);

    writeFile(dir / ".spr", spriteSet({wide}));
    EXPECT_EQ(runTool({"spr", "extract", dir / ".spr", dir / "dot"}).status, 0);
    EXPECT_EQ(listTree(dir.path() / "dot"), (std::vector<std::string>{".spr_000.png"}));

    writeFile(dir / "empty.spr", spriteSet({}));
    EXPECT_EQ(runTool({"spr", "extract", dir / "empty.spr", dir / "e"}).out, "wrote 0 images to " + (dir / "e") + "\n");
}

TEST(SprCommands, PaletteOnlyWhenEveryByteIsSixBits) {
    TempFolder dir;
    auto notPalette = palette(5);
    notPalette[100] = 64;
    writeFile(dir / "a.spr", spriteSet({notPalette}));
    EXPECT_EQ(runTool({"spr", "ls", dir / "a.spr"}).out, "index    offset  kind       detail\n    0  00000010  placeholder\n");
}
