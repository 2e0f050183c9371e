#include <gtest/gtest.h>

#include "btga_fixture.h"
#include "hxb_fixture.h"
#include "png_reader.h"
#include "tool/btga.h"
#include "tool_test_support.h"

using namespace tool_test;
using core::Bytes;

TEST(ChunkFile, Splitting) {
    EXPECT_EQ(tool::splitChunkFile(Bytes(11, 0)).error(), Error::Truncated);
    EXPECT_TRUE(tool::splitChunkFile(Bytes(12, 0))->chunks.empty());
    auto empty_chunk = tool::splitChunkFile(chunkFile({{}}));
    ASSERT_TRUE(empty_chunk);
    ASSERT_EQ(empty_chunk->chunks.size(), 1u);
    EXPECT_TRUE(empty_chunk->chunks[0].empty());
    Bytes t1 = chunkFile({{}});
    t1[16] = 1;
    t1.push_back(0);
    EXPECT_EQ(tool::splitChunkFile(t1).error(), Error::BadSection);
    // The pieces are spans of the file, so the file outlives them.
    const Bytes two_file = chunkFile({{Bytes{1, 2}, Bytes{3}}, {Bytes{4}}});
    auto two = tool::splitChunkFile(two_file);
    ASSERT_TRUE(two);
    ASSERT_EQ(two->chunks.size(), 2u);
    EXPECT_EQ(Bytes(two->chunks[0][1].begin(), two->chunks[0][1].end()), Bytes{3});
    EXPECT_EQ(Bytes(two->chunks[1][0].begin(), two->chunks[1][0].end()), Bytes{4});
    Bytes cut = chunkFile({{Bytes{1, 2}}});
    cut.pop_back();
    EXPECT_EQ(tool::splitChunkFile(cut).error(), Error::BadSection);
    Bytes stray = Bytes(12, 0);
    stray.insert(stray.end(), {1, 0, 0, 0});
    EXPECT_EQ(tool::splitChunkFile(stray).error(), Error::BadSection);
    Bytes over = chunkFile({{Bytes{1, 2}, Bytes{3}}});
    over[20] = 3;  // the first piece claims all three bytes, the second one more
    EXPECT_EQ(tool::splitChunkFile(over).error(), Error::BadSection);
}

TEST(BtgaTexture, Swizzle) {
    EXPECT_EQ(tool::btgaPixelIndex(4, 2, 2, 0), 4u);
    EXPECT_EQ(tool::btgaPixelIndex(4, 2, 1, 1), 3u);
    EXPECT_EQ(tool::btgaPixelIndex(4, 2, 3, 1), 7u);
    EXPECT_EQ(tool::btgaPixelIndex(2, 4, 0, 2), 4u);
    EXPECT_EQ(tool::btgaPixelIndex(4, 4, 3, 3), 15u);
    EXPECT_EQ(tool::btgaPixelIndex(1, 1, 0, 0), 0u);
}

TEST(BtgaTexture, Colours) {
    auto rgba = [](const Bytes& file) { return *tool::btgaRgba(*tool::readBtgaTexture(file)); };
    EXPECT_EQ(rgba(btga(1, 1, 6, {0x10, 0x20, 0x30, 0x40})), (Bytes{0x30, 0x20, 0x10, 0x40}));
    EXPECT_EQ(rgba(btga(1, 1, 7, {0x10, 0x20, 0x30, 0x40})), (Bytes{0x30, 0x20, 0x10, 0xFF}));
    // Palette alpha counts only when some entry has it.
    Bytes palette(16 * 4, 0);
    palette[4] = 1, palette[5] = 2, palette[6] = 3;
    EXPECT_EQ(rgba(btga(1, 1, 11, {1}, palette)), (Bytes{3, 2, 1, 255}));
    palette[8 + 3] = 1;
    EXPECT_EQ(rgba(btga(1, 1, 11, {1}, palette)), (Bytes{3, 2, 1, 0}));
    EXPECT_EQ(rgba(btga(1, 1, 11, {200}, palette)), (Bytes{255, 0, 255, 255}));
    EXPECT_EQ(rgba(btga(1, 1, 11, {0}, Bytes{})), (Bytes{255, 0, 255, 255}));
    // A 2 x 1 picture: its pixels in their stored order.
    EXPECT_EQ(rgba(btga(2, 1, 6, {1, 1, 1, 1, 2, 2, 2, 2})), (Bytes{1, 1, 1, 1, 2, 2, 2, 2}));
}

TEST(BtgaTexture, RefusedTextures) {
    struct Case {
        const char* what;
        Bytes file;
        Error expected;
    };
    const Case cases[] = {
        {"no chunk", Bytes(12, 0), Error::NotATexture},
        {"two chunks", chunkFile({{btgaHeader(1, 1, 6), Bytes(4)}, {}}), Error::NotATexture},
        {"short header", chunkFile({{Bytes(127), Bytes(4)}}), Error::NotATexture},
        {"format 12", btga(1, 1, 12, Bytes(4)), Error::UnsupportedFormat},
        {"format 8", btga(1, 1, 8, Bytes(4)), Error::UnsupportedFormat},
        {"indexed without palette", btga(1, 1, 11, Bytes(1)), Error::NotATexture},
        {"width 3", btga(3, 1, 6, Bytes(12)), Error::NotATexture},
        {"height 0", btga(1, 0, 6, Bytes(4)), Error::NotATexture},
        {"pixels one byte short", btga(2, 2, 6, Bytes(15)), Error::Truncated},
        {"huge", btga(1u << 31, 1u << 31, 6, Bytes(4)), Error::Truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tool::readBtgaTexture(c.file).error(), c.expected);
    }
}

TEST(DkfCommands, Textures) {
    TempFolder dir;
    writeFile(dir / "a.hxb", buildHxb({{"tex/hull.btga", btga(2, 2, 6, Bytes(16, 9))},
                                       {"tex/UPPER.BTGA", btga(1, 1, 6, Bytes(4))},
                                       {"tex/hull.btga", btga(1, 1, 6, Bytes(4))},
                                       {"tex/broken.btga", btga(1, 1, 12, Bytes(4))},
                                       {"tex/Hull.btga", btga(1, 1, 7, Bytes(4, 1))}}));
    auto r = runTool({"dkf", "textures", dir / "a.hxb", dir / "out"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "tex/broken.btga: UnsupportedFormat\n"
                     "saved 2 textures to " + (dir / "out") + "\n"
                     "1 file shared a name with an earlier one and got a ~N suffix\n");
    EXPECT_EQ(listTree(dir.path() / "out"), (std::vector<std::string>{"tex/", "tex/Hull~2.png", "tex/hull.png"}));
    auto png = decodePng(readFile(dir.path() / "out" / "tex" / "hull.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 2u);
    EXPECT_EQ(png->pixels, Bytes(16, 9));

    // Textures of which none reads fail with the reader's error; an archive without any doesn't.
    writeFile(dir / "broken.hxb", buildHxb({{"tex/broken.btga", btga(1, 1, 12, Bytes(4))}, {"a.txt", Bytes(1, 1)}}));
    r = runTool({"dkf", "textures", dir / "broken.hxb", dir / "none"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "tex/broken.btga: UnsupportedFormat\nsaved 0 textures to " + (dir / "none") + "\n");
    EXPECT_EQ(r.err, "error: UnsupportedFormat\n");
    writeFile(dir / "plain.hxb", buildHxb({{"a.txt", Bytes(1, 1)}}));
    EXPECT_EQ(runTool({"dkf", "textures", dir / "plain.hxb", dir / "none"}).status, 0);
}
