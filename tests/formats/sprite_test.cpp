#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "fixtures.h"
#include "formats/sprite.h"
#include "support/log_capture.h"

using namespace formats;
using core::Bytes;
using fixtures::bytesOf;

namespace {

Error openError(Bytes b) {
    auto set = openSpriteSet(std::move(b));
    return set ? Error::InvalidArgument : set.error();
}

const Bytes two_by_two = fixtures::shapeBlock(0, 0, 1, 1, bytesOf({0x04, 0x05, 0x00, 0x01, 0x01, 0x03, 0x07, 0x00}));

}  // namespace

TEST(SpriteSet, HeaderChecks) {
    Bytes thirty_one = bytesOf("1.40");
    thirty_one.resize(31, 0);
    thirty_one[4] = 3;
    EXPECT_EQ(openError(bytesOf("1.40abc")), Error::NotASprite);
    EXPECT_EQ(openError(bytesOf({0x31, 0x2E, 0x34, 0x31, 0, 0, 0, 0})), Error::NotASprite);
    EXPECT_EQ(openError(thirty_one), Error::Truncated);
    auto empty = openSpriteSet(bytesOf({'1', '.', '4', '0', 0, 0, 0, 0}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->block_count, 0u);
    auto pictures = initShapePictures(*empty, std::nullopt, std::nullopt);
    ASSERT_TRUE(pictures);
    EXPECT_TRUE(pictures->pictures.empty());
}

TEST(SpriteSet, ClassifiesBlocks) {
    Bytes palette(768, 63);
    Bytes not_palette = palette;
    not_palette[100] = 64;
    Bytes remap(256, 200);
    // A 256-byte block that decodes as a shape is a shape.
    Bytes rows_256 = bytesOf({0x02, 0x01});
    rows_256.resize(256 - 24 - 1, 0);
    rows_256.push_back(0);
    Bytes shape_256 = fixtures::shapeBlock(0, 0, 0, 0, rows_256);
    ASSERT_EQ(shape_256.size(), 256u);
    auto set = openSpriteSet(fixtures::buildSprite({palette, not_palette, remap, shape_256, two_by_two, bytesOf("xyz")}));
    ASSERT_TRUE(set);
    const SpriteBlockKind expected[] = {SpriteBlockKind::palette, SpriteBlockKind::other, SpriteBlockKind::remap,
                                        SpriteBlockKind::shape,   SpriteBlockKind::shape, SpriteBlockKind::other};
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(spriteShape(*set, i).kind, expected[i]) << i;
    EXPECT_EQ(spriteShape(*set, 4).rows.size(), 8u);
}

TEST(SpriteSet, BlockExtents) {
    Bytes file = fixtures::buildSprite({bytesOf("aaaa"), bytesOf("bbbb"), bytesOf("cccc")});
    // Block 0's successor lies before it: block 0 runs to the end of the file.
    fixtures::putLe32(file, 8 + 8, 4);
    auto set = openSpriteSet(file);
    ASSERT_TRUE(set);
    EXPECT_EQ(spriteBlockBytes(*set, 0).size(), 12u);
    // A successor beyond the end of the file: to the end too; an offset beyond it: empty.
    Bytes far = fixtures::buildSprite({bytesOf("aaaa"), bytesOf("bbbb")});
    fixtures::putLe32(far, 8 + 8, 1000);
    set = openSpriteSet(far);
    EXPECT_EQ(spriteBlockBytes(*set, 0).size(), 8u);
    EXPECT_TRUE(spriteBlockBytes(*set, 1).empty());
}

TEST(SpriteSet, DecodesShapeRows) {
    auto set = openSpriteSet(fixtures::buildSprite({two_by_two}));
    ASSERT_TRUE(set);
    const auto pixels = decodeShapePixels(spriteShape(*set, 0));
    EXPECT_EQ(pixels, (std::vector<std::int16_t>{5, 5, -1, 7}));
}

TEST(SpriteSet, WarnsOnceForEachShapeWhoseRowsRunOut) {
    Bytes no_end = fixtures::shapeBlock(0, 0, 1, 1, bytesOf({0x04, 0x05, 0x00, 0x01, 0x01, 0x03, 0x07}));
    Bytes too_wide = fixtures::shapeBlock(0, 0, 8192, 0, bytesOf({0x00}));
    Bytes overrun = fixtures::shapeBlock(0, 0, 0, 0, Bytes{});
    for (int i = 0; i < 33; ++i) overrun.insert(overrun.end(), {0x01, 0xFF});  // 8415 pixels past a width of 1
    overrun.push_back(0);
    auto set = openSpriteSet(fixtures::buildSprite({two_by_two, no_end, too_wide, overrun}));
    ASSERT_TRUE(set);
    EXPECT_EQ(spriteShape(*set, 2).kind, SpriteBlockKind::other);
    test_support::LogCapture log;
    checkSpriteShapes(*set, "HUDHARD.SPR");
    EXPECT_EQ(log.text(),
              "warning(hud): HUDHARD.SPR: shape 1 is cut short: its rows run past the end of its block, so it draws nothing\n"
              "warning(hud): HUDHARD.SPR: shape 3 is cut short: its rows run past the end of its block, so it draws nothing\n");
}

namespace {

// A set whose blocks alternate between a shape that ends before the next block and a block whose
// successor lies before it, so that it runs to the end of the file: a tall shape header over rows
// of zero-length skips that never end.
Bytes overlappingSet(std::uint32_t blocks, std::size_t skips) {
    Bytes file = fixtures::buildSprite({two_by_two});
    const auto small = static_cast<std::uint32_t>(8 + 8 * 1);
    const Bytes big_block = fixtures::shapeBlock(0, -4096, 3, 4095, Bytes{});
    Bytes out(8 + 8 * std::size_t{blocks}, 0);
    std::memcpy(out.data(), "1.40", 4);
    fixtures::putLe32(out, 4, blocks);
    const auto small_at = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), file.begin() + small, file.end());
    const auto big_at = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), big_block.begin(), big_block.end());
    for (std::size_t i = 0; i < skips; ++i) out.insert(out.end(), {0x01, 0x00});
    for (std::uint32_t i = 0; i < blocks; ++i) fixtures::putLe32(out, 8 + 8 * std::size_t{i}, i % 2 == 0 ? big_at : small_at);
    return out;
}

}  // namespace

TEST(SpriteSet, ClassifyingAllBlocksAgreesWithEachBlockAlone) {
    // Rows shared by blocks that overlap: four rows of one run each, then bytes that are no code.
    Bytes shared = fixtures::shapeBlock(0, 0, 1, 3, bytesOf({0x04, 0x05, 0x00, 0x02, 0x06, 0x00, 0x00, 0x03, 0x01, 0x02}));
    shared.insert(shared.end(), {0x00, 0x07});
    const Bytes no_end = fixtures::shapeBlock(0, 0, 1, 1, bytesOf({0x04, 0x05, 0x00, 0x01, 0x01, 0x03, 0x07}));
    Bytes overrun = fixtures::shapeBlock(0, 0, 0, 0, Bytes{});
    for (int i = 0; i < 33; ++i) overrun.insert(overrun.end(), {0x01, 0xFF});
    overrun.push_back(0);
    struct Case {
        std::string_view what;
        Bytes file;
    };
    std::vector<Case> cases;
    cases.push_back({"plain blocks", fixtures::buildSprite({Bytes(768, 63), two_by_two, Bytes(256, 9), no_end, overrun,
                                                            Bytes{}, bytesOf("xyz"), two_by_two})});
    {
        // Each block's successor lies before it: every block runs to the end of the file, over the same rows.
        Bytes file = fixtures::buildSprite({shared, two_by_two, no_end, shared});
        const std::uint32_t base = 8 + 8 * 4;
        const std::uint32_t offsets[] = {base + 40, base + 30, base + 20, base + 10, base + 3, base};
        Bytes out(8 + 8 * 6, 0);
        std::memcpy(out.data(), "1.40", 4);
        fixtures::putLe32(out, 4, 6);
        out.insert(out.end(), file.begin() + base, file.end());
        for (std::uint32_t i = 0; i < 6; ++i) fixtures::putLe32(out, 8 + 8 * i, offsets[i] + 16);
        cases.push_back({"descending offsets", out});
    }
    {
        // The same extents again and again, and blocks whose successor lies beyond the file.
        Bytes file = fixtures::buildSprite({shared, two_by_two, shared, two_by_two, overrun, no_end});
        fixtures::putLe32(file, 8 + 8 * 2, 8 + 8 * 6);
        fixtures::putLe32(file, 8 + 8 * 3, 8 + 8 * 6 + static_cast<std::uint32_t>(shared.size()));
        fixtures::putLe32(file, 8 + 8 * 5, 100000);
        cases.push_back({"repeated extents", file});
    }
    cases.push_back({"alternating big and small", overlappingSet(40, 300)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto set = openSpriteSet(c.file);
        ASSERT_TRUE(set);
        const std::vector<SpriteBlockKind> kinds = classifySpriteBlocks(*set);
        ASSERT_EQ(kinds.size(), set->block_count);
        for (std::uint32_t i = 0; i < set->block_count; ++i) EXPECT_EQ(kinds[i], spriteShape(*set, i).kind) << i;
    }
}

TEST(SpriteSet, ManyBlocksRunningToTheEndOfALargeFileAreEachClassified) {
    // 20,000 blocks over 1.16 MB: half of them run to the end of the file over rows that never end.
    auto set = openSpriteSet(overlappingSet(20000, 580000));
    ASSERT_TRUE(set);
    const std::vector<SpriteBlockKind> kinds = classifySpriteBlocks(*set);
    ASSERT_EQ(kinds.size(), 20000u);
    for (std::uint32_t i = 0; i < 20000; ++i)
        ASSERT_EQ(kinds[i], i % 2 == 0 ? SpriteBlockKind::other : SpriteBlockKind::shape) << i;
    for (std::uint32_t i : {0u, 1u, 19998u, 19999u}) EXPECT_EQ(spriteShape(*set, i).kind, kinds[i]) << i;
    test_support::LogCapture capture;
    checkSpriteShapes(*set, "HUDHARD.SPR");
    const std::string log = capture.text();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 10000);
    EXPECT_EQ(log.substr(0, log.find('\n')),
              "warning(hud): HUDHARD.SPR: shape 0 is cut short: its rows run past the end of its block, so it draws nothing");
}

namespace {
struct FakeTexture : SlotTexture {
    int* released;
    explicit FakeTexture(int* r) : released(r) {}
    ~FakeTexture() override { ++*released; }
};
}  // namespace

TEST(ShapePictures, SlotsPerBlockAndTheirRelease) {
    auto set = openSpriteSet(fixtures::buildSprite({two_by_two, Bytes(768, 1), two_by_two}));
    ASSERT_TRUE(set);
    Bytes palette(768, 9);
    auto pictures = initShapePictures(*set, core::ByteSpan(palette), ShapeReplacementSource{nullptr, "ship.spr", 278, false});
    ASSERT_TRUE(pictures);
    EXPECT_EQ(pictures->pictures.size(), 3u);
    EXPECT_EQ(pictures->replaced, Bytes(3, 0));
    EXPECT_EQ(pictures->paint_opaque, Bytes(3, 0));
    EXPECT_FALSE(pictures->paint_opaque_all);
    EXPECT_EQ((*pictures->palette)[767], 9);
    EXPECT_EQ(pictures->replacement_source->first_index, 278u);
    int released = 0;
    pictures->pictures[2].texture = std::make_unique<FakeTexture>(&released);
    deinitShapePictures(*pictures);
    EXPECT_EQ(released, 1);
    EXPECT_TRUE(pictures->pictures.empty());
    EXPECT_FALSE(set->file.empty());
}
