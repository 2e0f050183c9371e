#include <gtest/gtest.h>

#include "engine/kelvane/kvtexture/texture_container.h"
#include "texture_fixtures.h"

namespace engine {
namespace {

using test::DdsSpec;
using test::Ktx2Spec;

TEST(DdsContainer, FourByFourDxt1WithoutMipCountIsOneLevelOfEightBytes) {
    core::Bytes file = test::makeDds({.data_bytes = 8});
    auto c = readTextureContainer(true, file);
    ASSERT_TRUE(c) << errorName(c.error());
    EXPECT_EQ(c->format, TextureFormat::bc1);
    EXPECT_EQ(c->level_count, 1u);
    EXPECT_EQ(c->levels[0].data(), file.data() + 128);
    EXPECT_EQ(c->levels[0].size(), 8u);
}

TEST(DdsContainer, Bc7Dx10ChainIsCutLevelAfterLevelAndOneByteShortIsCorrupt) {
    const std::uint64_t total = test::chainBytes(TextureFormat::bc7, 256, 128, 9);
    DdsSpec spec{.width = 256, .height = 128, .fourcc = "DX10", .dxgi = 98, .mip_count = 9, .mip_flag = true,
                 .data_bytes = total};
    core::Bytes file = test::makeDds(spec);
    auto c = readTextureContainer(true, file);
    ASSERT_TRUE(c) << errorName(c.error());
    const std::uint64_t blocks[9] = {2048, 512, 128, 32, 8, 2, 1, 1, 1};
    std::size_t at = 148;
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(c->levels[i].size(), blocks[i] * 16) << i;
        EXPECT_EQ(c->levels[i].data(), file.data() + at) << i;
        at += blocks[i] * 16;
    }
    file.pop_back();
    EXPECT_EQ(readTextureContainer(true, file).error(), Error::Corrupt);
}

TEST(DdsContainer, FormatsOfCodesDxgiAndMasks) {
    struct Case { std::string_view what; DdsSpec spec; TextureFormat format; };
    const Case cases[] = {
        {"DXT5", {.fourcc = "DXT5", .data_bytes = 16}, TextureFormat::bc3},
        {"ATI2", {.fourcc = "ATI2", .data_bytes = 16}, TextureFormat::bc5},
        {"BC5U", {.fourcc = "BC5U", .data_bytes = 16}, TextureFormat::bc5},
        {"DX10 rgba8 srgb", {.fourcc = "DX10", .dxgi = 29, .data_bytes = 64}, TextureFormat::rgba8},
        {"DX10 bc1", {.fourcc = "DX10", .dxgi = 72, .data_bytes = 8}, TextureFormat::bc1},
        {"DX10 bc3", {.fourcc = "DX10", .dxgi = 77, .data_bytes = 16}, TextureFormat::bc3},
        {"DX10 bc5", {.fourcc = "DX10", .dxgi = 83, .data_bytes = 16}, TextureFormat::bc5},
        {"masks", {.fourcc = "", .data_bytes = 64}, TextureFormat::rgba8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = readTextureContainer(true, test::makeDds(c.spec));
        ASSERT_TRUE(r) << errorName(r.error());
        EXPECT_EQ(r->format, c.format);
    }
}

TEST(DdsContainer, RefusedFiles) {
    struct Case { std::string_view what; core::Bytes file; Error expected; };
    core::Bytes bad_magic = test::makeDds({.data_bytes = 8});
    bad_magic[3] = 'X';
    core::Bytes bad_header = test::makeDds({.data_bytes = 8});
    test::putU32(bad_header, 4, 120);
    const Case cases[] = {
        {"short", core::Bytes(127, 0), Error::NotADds},
        {"magic", bad_magic, Error::NotADds},
        {"header size", bad_header, Error::Corrupt},
        {"zero width", test::makeDds({.width = 0, .data_bytes = 8}), Error::Corrupt},
        {"too wide", test::makeDds({.width = 16385, .data_bytes = 8}), Error::Unsupported},
        {"mip count 18", test::makeDds({.mip_count = 18, .mip_flag = true, .data_bytes = 1000}), Error::Corrupt},
        {"cube map", test::makeDds({.caps2 = 0x200, .data_bytes = 8}), Error::Unsupported},
        {"volume", test::makeDds({.caps2 = 0x200000, .data_bytes = 8}), Error::Unsupported},
        {"array of two", test::makeDds({.fourcc = "DX10", .array_size = 2, .data_bytes = 16}), Error::Unsupported},
        {"3d resource", test::makeDds({.fourcc = "DX10", .dimension = 4, .data_bytes = 16}), Error::Unsupported},
        {"dxgi b8g8r8a8", test::makeDds({.fourcc = "DX10", .dxgi = 87, .data_bytes = 64}), Error::Unsupported},
        {"dx10 header cut", test::makeDds({.fourcc = "DX10"}), Error::Corrupt},
        {"other code", test::makeDds({.fourcc = "DXT3", .data_bytes = 16}), Error::Unsupported},
        {"24 bits", test::makeDds({.fourcc = "", .bits = 24, .data_bytes = 64}), Error::Unsupported},
        {"red and blue swapped",
         test::makeDds({.fourcc = "", .rmask = 0xFF0000, .bmask = 0xFF, .data_bytes = 64}), Error::Unsupported},
        {"data short", test::makeDds({.data_bytes = 7}), Error::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = readTextureContainer(true, c.file);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.expected);
    }
}

TEST(DdsContainer, MipCountZeroWithFlagIsOneLevel) {
    auto r = readTextureContainer(true, test::makeDds({.mip_count = 0, .mip_flag = true, .data_bytes = 8}));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->level_count, 1u);
}

TEST(Ktx2Container, LevelsPointIntoTheFile) {
    auto levels = test::ktx2Levels(TextureFormat::rgba8, 8, 4, 4);
    core::Bytes file = test::makeKtx2({.width = 8, .height = 4, .levels = 4}, levels);
    auto r = readTextureContainer(false, file);
    ASSERT_TRUE(r) << errorName(r.error());
    EXPECT_EQ(r->level_count, 4u);
    EXPECT_EQ(r->width, 8u);
    EXPECT_EQ(r->height, 4u);
    EXPECT_EQ(r->levels[3].size(), 4u);
    EXPECT_EQ(r->levels[3][0], 4);
}

TEST(Ktx2Container, SrgbAndUnormBc7GiveTheSameLevels) {
    auto levels = test::ktx2Levels(TextureFormat::bc7, 16, 16, 5);
    core::Bytes unorm = test::makeKtx2({.vk_format = 145, .width = 16, .height = 16, .levels = 5}, levels);
    core::Bytes srgb = test::makeKtx2({.vk_format = 146, .width = 16, .height = 16, .levels = 5}, levels);
    auto a = readTextureContainer(false, unorm);
    auto b = readTextureContainer(false, srgb);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->format, TextureFormat::bc7);
    EXPECT_EQ(b->format, TextureFormat::bc7);
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(std::equal(a->levels[i].begin(), a->levels[i].end(), b->levels[i].begin(), b->levels[i].end()));
    }
}

TEST(Ktx2Container, LayerCountZeroIsTakenAndZeroLevelsIsOne) {
    auto r = readTextureContainer(false, test::makeKtx2({.layers = 0, .levels = 0},
                                                        test::ktx2Levels(TextureFormat::rgba8, 4, 4, 1)));
    ASSERT_TRUE(r) << errorName(r.error());
    EXPECT_EQ(r->level_count, 1u);
}

TEST(Ktx2Container, RefusedFiles) {
    auto one = test::ktx2Levels(TextureFormat::rgba8, 4, 4, 1);
    auto two = test::ktx2Levels(TextureFormat::rgba8, 4, 4, 2);
    two[1].pop_back();
    core::Bytes bad_id = test::makeKtx2({}, one);
    bad_id[5] ^= 1;
    core::Bytes outside = test::makeKtx2({}, one);
    test::putU64(outside, 80, outside.size() - 63);
    struct Case { std::string_view what; core::Bytes file; Error expected; };
    const Case cases[] = {
        {"short", core::Bytes(79, 0), Error::NotAKtx2},
        {"identifier", bad_id, Error::NotAKtx2},
        {"supercompressed", test::makeKtx2({.supercompression = 2}, one), Error::Unsupported},
        {"zero height", test::makeKtx2({.height = 0}, one), Error::Corrupt},
        {"too high", test::makeKtx2({.height = 16385}, one), Error::Unsupported},
        {"depth", test::makeKtx2({.depth = 2}, one), Error::Unsupported},
        {"layers", test::makeKtx2({.layers = 2}, one), Error::Unsupported},
        {"cube", test::makeKtx2({.faces = 6}, one), Error::Unsupported},
        {"b8g8r8a8", test::makeKtx2({.vk_format = 44}, one), Error::Unsupported},
        {"18 levels", test::makeKtx2({.levels = 18}, one), Error::Corrupt},
        {"index cut", test::makeKtx2({.levels = 3}, one), Error::Corrupt},
        {"level 1 short", test::makeKtx2({.levels = 2}, two), Error::Corrupt},
        {"level outside", outside, Error::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = readTextureContainer(false, c.file);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.expected);
    }
}

}  // namespace
}  // namespace engine
