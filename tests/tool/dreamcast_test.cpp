#include <gtest/gtest.h>

#include "core/bytes.h"
#include "png_reader.h"
#include "tool_test_support.h"

using namespace tool_test;

namespace {

core::Bytes table(std::vector<std::uint32_t> offsets, std::string_view strings) {
    core::ByteWriter w;
    w.u32(0);
    for (auto o : offsets) w.u32(o);
    w.text(strings);
    return w.take();
}

struct DcTex {
    std::string name;
    std::uint16_t flags = 0, width = 1, height = 1;
    core::Bytes data;
    bool default_channels = true;
};

// Channels of ARGB 1555: red (0x7C00, 10, 3), green (0x03E0, 5, 3), blue (0x001F, 0, 3), alpha (0x8000, 15, 7).
core::Bytes consoleCache(const std::vector<DcTex>& textures, std::uint32_t count_override = 0xFFFFFFFF) {
    core::ByteWriter w;
    w.u32(102);
    w.u32(count_override != 0xFFFFFFFF ? count_override : static_cast<std::uint32_t>(textures.size()));
    w.u32(0);
    std::uint32_t offset = static_cast<std::uint32_t>(12 + textures.size() * 92);
    for (const DcTex& t : textures) {
        w.fixedString(t.name, 32);
        w.u32(0);
        w.u16(t.flags);
        w.u16(0);
        w.u16(t.width);
        w.u16(t.height);
        const std::uint32_t ch[4][3] = {{0x7C00, 10, 3}, {0x03E0, 5, 3}, {0x001F, 0, 3}, {0x8000, 15, 7}};
        for (auto& c : ch) {
            w.u32(t.default_channels ? c[0] : 0);
            w.u16(static_cast<std::uint16_t>(c[1]));
            w.u16(static_cast<std::uint16_t>(c[2]));
        }
        w.u32(0);
        w.u32(offset);
        w.fill(0, 8);
        offset += static_cast<std::uint32_t>(t.data.size());
    }
    for (const DcTex& t : textures) w.bytes(t.data);
    return w.take();
}

core::Bytes u16s(std::vector<std::uint16_t> v) {
    core::ByteWriter w;
    for (auto x : v) w.u16(x);
    return w.take();
}

}  // namespace

TEST(DreamcastText, ListsStringsByNumber) {
    TempFolder dir;
    writeFile(dir / "g.dat", table({16, 20, 16}, std::string_view("two\0one\nnext\0", 13)));
    auto r = runTool({"dreamcast", "text", dir / "g.dat"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "    0  two\n    1  one\nnext\n    2  two\n");

    writeFile(dir / "nine.dat", table({8}, "x"));
    EXPECT_EQ(runTool({"dreamcast", "text", dir / "nine.dat"}).out, "    0  \n");

    struct Case {
        const char* what;
        core::Bytes bytes;
    };
    const std::vector<Case> refused = {
        {"7 bytes", core::Bytes(7, 0)},
        {"first offset 6", table({6}, "abcd")},
        {"first offset 10", table({10, 0}, "abcd")},
        {"first offset past the end", table({64}, "abcd")},
        {"offset at the end", table({12, 14}, "ab")},
        {"offset inside the table", table({12, 4}, "ab")},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "bad.dat", c.bytes);
        auto bad = runTool({"dreamcast", "text", dir / "bad.dat"});
        EXPECT_EQ(bad.out, "");
        EXPECT_EQ(bad.err, "error: NotATable\n");
    }
}

TEST(DreamcastText, WideIndexesPushTheText) {
    TempFolder dir;
    std::vector<std::uint32_t> offsets(123457, 4 + 123457 * 4);
    writeFile(dir / "big.dat", table(offsets, std::string_view("s\0", 2)));
    auto r = runTool({"dreamcast", "text", dir / "big.dat"});
    EXPECT_NE(r.out.find("\n12345  s\n"), std::string::npos);
    EXPECT_NE(r.out.find("\n123456  s\n"), std::string::npos);
}

TEST(DreamcastTextures, ListsEveryEntry) {
    TempFolder dir;
    writeFile(dir / "c.dat", consoleCache({DcTex{"sky", 0x3b, 256, 256, {}}, DcTex{"plain", 0x20, 64, 32, {}}}));
    auto r = runTool({"dreamcast", "textures", dir / "c.dat"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "   #  name                              size  kind\n"
                     "   0  sky                                256  VQ, mipmaps, RGB 565, ARGB 4444, ARGB 1555\n"
                     "   1  plain                               64  plain, ARGB 1555\n");
    writeFile(dir / "empty.dat", consoleCache({}));
    EXPECT_EQ(runTool({"dreamcast", "textures", dir / "empty.dat"}).out, "   #  name                              size  kind\n");
    writeFile(dir / "many.dat", consoleCache({}, 1001));
    EXPECT_EQ(runTool({"dreamcast", "textures", dir / "many.dat"}).err, "error: NotACache\n");
    writeFile(dir / "one.dat", consoleCache({}, 1));
    EXPECT_EQ(runTool({"dreamcast", "textures", dir / "one.dat"}).err, "error: Truncated\n");
}

TEST(DreamcastTextures, ExtractDecodesPlainAndVqTextures) {
    TempFolder dir;
    // VQ 8x8: code 1 is white opaque, code 0 transparent black; block (1, 0) uses index byte 2.
    core::Bytes vq(2048, 0);
    for (int k = 0; k < 4; ++k) vq[8 + k * 2] = 0xFF, vq[8 + k * 2 + 1] = 0xFF;
    core::Bytes indices(16, 0);
    indices[2] = 1;
    vq.insert(vq.end(), indices.begin(), indices.end());
    core::Bytes plainMip = u16s({0, 0, 0, 0xFFFF});  // 6 unread bytes, then the 1x1 level
    std::vector<DcTex> textures = {
        DcTex{"sky", 0x02, 8, 8, vq},
        DcTex{"SKY", 0x01, 1, 1, plainMip},
        DcTex{"wide", 0, 64, 32, {}},
        DcTex{"noalpha", 0, 1, 1, u16s({0xFFFF}), false},
        DcTex{"short", 0, 2, 2, u16s({1, 2, 3})},
    };
    writeFile(dir / "c.dat", consoleCache(textures));
    auto r = runTool({"dreamcast", "extract", dir / "c.dat", dir / "out"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "skipping wide: BadSize\nskipping short: Truncated\n"
                     "wrote 3 textures to " + (dir / "out") + "\n"
                     "1 texture shared a name with an earlier one and got a ~N suffix\n");
    EXPECT_EQ(listTree(dir.path() / "out"), (std::vector<std::string>{"SKY~2.png", "noalpha.png", "sky.png"}));
    auto sky = decodePng(readFile(dir.path() / "out" / "sky.png"));
    ASSERT_TRUE(sky.has_value());
    ASSERT_EQ(sky->width, 8u);
    auto px = [&](int x, int y) { return sky->pixels[(y * 8 + x) * 4 + 3]; };
    EXPECT_EQ(px(2, 0), 255);  // block column 1, row 0
    EXPECT_EQ(px(3, 1), 255);
    EXPECT_EQ(px(0, 2), 0);    // block column 0, row 1 takes index byte 1, which is 0
    EXPECT_EQ(px(0, 0), 0);
    EXPECT_EQ(decodePng(readFile(dir.path() / "out" / "SKY~2.png"))->pixels, (std::vector<std::uint8_t>{255, 255, 255, 255}));
    // Without channels: red, green and blue 0, alpha 255.
    EXPECT_EQ(decodePng(readFile(dir.path() / "out" / "noalpha.png"))->pixels, (std::vector<std::uint8_t>{0, 0, 0, 255}));
}

TEST(DreamcastTextures, ExtractEndsOnTexturesItCannotDecode) {
    TempFolder dir;
    writeFile(dir / "c.dat", consoleCache({DcTex{"odd", 0, 48, 48, core::Bytes(48 * 48 * 2, 0)}}));
    auto r = runTool({"dreamcast", "extract", dir / "c.dat", dir / "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "error: BadSize\n");
    EXPECT_EQ(r.out, "");
    writeFile(dir / "vq1.dat", consoleCache({DcTex{"tiny", 0x02, 1, 1, core::Bytes(2048 + 1, 0)}}));
    EXPECT_EQ(runTool({"dreamcast", "extract", dir / "vq1.dat", dir / "out"}).err, "error: BadSize\n");
    writeFile(dir / "empty.dat", consoleCache({}));
    EXPECT_EQ(runTool({"dreamcast", "extract", dir / "empty.dat", dir / "e"}).out, "wrote 0 textures to " + (dir / "e") + "\n");
    writeFile(dir / "name.dat", consoleCache({DcTex{"../up", 0, 1, 1, u16s({1})}}));
    EXPECT_EQ(runTool({"dreamcast", "extract", dir / "name.dat", dir / "n"}).out,
              "skipping ../up: UnsafeName\nwrote 0 textures to " + (dir / "n") + "\n");
}
