#include <gtest/gtest.h>

#include "core/bytes.h"
#include "png_reader.h"
#include "tool_test_support.h"

using namespace tool_test;

namespace {

// A font of `n` codes; glyphs maps a code to its width (pixels filled with code % 7 + 1).
core::Bytes font(std::uint32_t n, std::uint32_t height, std::vector<std::pair<std::uint32_t, std::uint32_t>> glyphs,
                 std::size_t trailing = 0) {
    core::ByteWriter w;
    w.u32(0x00002e31);  // "1." and two zero bytes
    w.u32(n);
    w.u32(height);
    w.u32(0);
    std::vector<std::uint32_t> offsets(n, 0);
    std::uint32_t at = 16 + 4 * n;
    for (auto [code, width] : glyphs) {
        offsets[code] = at;
        at += 4 + width * height;
    }
    for (auto o : offsets) w.u32(o);
    for (auto [code, width] : glyphs) {
        w.u32(width);
        w.fill(static_cast<std::uint8_t>(code % 7 + 1), width * height);
    }
    w.fill(0, trailing);
    return w.take();
}

}  // namespace

TEST(FntCommands, Info) {
    TempFolder dir;
    writeFile(dir / "a.fnt", font(128, 12, {{0x20, 4}, {0x41, 10}, {0x42, 100}}));
    auto r = runTool({"fnt", "info", dir / "a.fnt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, r.out.find("  00:")),
              "version 1., 128 codes of which 3 have a glyph, 12 rows tall, no palette\n\nwidths, by character code:\n");
    EXPECT_NE(r.out.find("\n  20:  4  -  -  -"), std::string::npos);
    EXPECT_NE(r.out.find("\n  40:  - 10 100  -"), std::string::npos);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3 + 8);

    writeFile(dir / "empty.fnt", font(0, 5, {}));
    EXPECT_EQ(runTool({"fnt", "info", dir / "empty.fnt"}).out,
              "version 1., 0 codes of which 0 have a glyph, 5 rows tall, no palette\n\nwidths, by character code:\n");

    auto big = runTool({"fnt", "info", (writeFile(dir / "big.fnt", font(300, 1, {{5, 1}, {299, 1}})), dir / "big.fnt")});
    EXPECT_NE(big.out.find("300 codes of which 2 have a glyph"), std::string::npos);
    EXPECT_NE(big.out.find("\n  f0:"), std::string::npos);
    EXPECT_EQ(big.out.find("\n  100:"), std::string::npos);
}

TEST(FntCommands, TrailingPalette) {
    TempFolder dir;
    for (auto [extra, expected] : {std::pair{768, "with a trailing palette"}, {767, "no palette"}, {769, "no palette"}}) {
        writeFile(dir / "p.fnt", font(1, 2, {{0, 3}}, static_cast<std::size_t>(extra)));
        EXPECT_NE(runTool({"fnt", "info", dir / "p.fnt"}).out.find(expected), std::string::npos) << extra;
    }
}

TEST(FntCommands, RefusedFonts) {
    TempFolder dir;
    auto bad = font(300, 1, {{5, 1}, {299, 1}});
    bad.resize(bad.size() - 1);  // the last glyph runs past the end
    struct Case {
        const char* what;
        core::Bytes bytes;
        const char* err;
    };
    auto letter = font(0, 1, {});
    letter[0] = 'A';
    auto shortTable = font(4, 1, {});
    shortTable.pop_back();
    auto nonzero = font(0, 1, {});
    nonzero[3] = 1;
    const std::vector<Case> cases = {
        {"15 bytes", core::Bytes(15, 0), "error: Truncated\n"},
        {"a letter for a digit", letter, "error: NotAFont\n"},
        {"a digit, a dot and a non-zero byte", nonzero, "error: NotAFont\n"},
        {"offsets past the end", shortTable, "error: Truncated\n"},
        {"a bad glyph at code 299", bad, "error: BadGlyph\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "bad.fnt", c.bytes);
        auto r = runTool({"fnt", "render", dir / "bad.fnt", dir / "bad.png"});
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.png"));
    }
}

TEST(FntCommands, RenderDrawsAnAtlas) {
    TempFolder dir;
    writeFile(dir / "a.fnt", font(18, 2, {{0, 3}, {17, 1}}));
    auto r = runTool({"fnt", "render", dir / "a.fnt", dir / "a.png"});
    EXPECT_EQ(r.status, 0) << r.err;
    // cells 4 wide and 3 tall, two rows: 65 by 7
    EXPECT_EQ(r.out, "wrote a 65x7 atlas to " + (dir / "a.png") + "\n");
    auto png = decodePng(readFile(dir.path() / "a.png"));
    ASSERT_TRUE(png.has_value());
    EXPECT_EQ(png->colour_type, 3);
    EXPECT_EQ(png->width, 65u);
    EXPECT_EQ(png->height, 7u);
    EXPECT_EQ(png->alpha, (std::vector<std::uint8_t>{0}));
    EXPECT_EQ(png->palette[3], 15);
    EXPECT_EQ(png->palette[16 * 3], 255);
    auto at = [&](int x, int y) { return png->pixels[y * 65 + x]; };
    EXPECT_EQ(at(0, 0), 0);
    EXPECT_EQ(at(1, 1), 1);   // code 0's glyph
    EXPECT_EQ(at(3, 2), 1);
    EXPECT_EQ(at(4, 1), 0);   // the gap
    EXPECT_EQ(at(5, 4), 4);   // code 17: column 1, row 1 (17 % 7 + 1 = 4)
    EXPECT_EQ(at(6, 4), 0);

    writeFile(dir / "empty.fnt", font(0, 5, {}));
    EXPECT_EQ(runTool({"fnt", "render", dir / "empty.fnt", dir / "e.png"}).out, "wrote a 33x1 atlas to " + (dir / "e.png") + "\n");
    auto e = decodePng(readFile(dir.path() / "e.png"));
    ASSERT_TRUE(e.has_value());
    EXPECT_EQ(e->pixels, std::vector<std::uint8_t>(33, 0));
}

TEST(FntCommands, AGlyphOfNoRowsCannotAskForAHugeAtlas) {
    TempFolder dir;
    auto f = font(1, 0, {{0, 0}});
    f[20] = 0xFF, f[21] = 0xFF, f[22] = 0xFF, f[23] = 0x7F;  // width 2^31 - 1, no rows
    writeFile(dir / "wide.fnt", f);
    auto r = runTool({"fnt", "render", dir / "wide.fnt", dir / "w.png"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: OutOfMemory\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "w.png"));
}
