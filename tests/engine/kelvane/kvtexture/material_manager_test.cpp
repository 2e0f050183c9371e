#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "engine/kelvane/kvtexture/material_manager.h"
#include "texture_fixtures.h"
#include "../../../formats/fixtures.h"

namespace engine {
namespace {

using test::putU32;

using CacheBuilder = fixtures::TextureCacheBuilder;

MaterialManager makeManager(CacheBuilder& b) {
    MaterialManager m;
    for (int i = 0; i < 256; ++i) {
        m.palette[i * 3] = static_cast<std::uint8_t>(i);
        m.palette[i * 3 + 1] = static_cast<std::uint8_t>(255 - i);
        m.palette[i * 3 + 2] = static_cast<std::uint8_t>(i / 2);
    }
    EXPECT_TRUE(setTextureCache(m, b.finish()));
    return m;
}

core::Bytes indices(std::size_t n, std::uint8_t v) { return core::Bytes(n, v); }

TEST(GameTextures, AllThreePixelFormatsDecode) {
    CacheBuilder b;
    b.add("idx", 0, 2, 1, 1, {7, 200});
    b.add("alpha", 1, 1, 1, 1, {9, 33});
    // RGB565: pure red 31, mid green 32, blue 1.
    const std::uint16_t v = (31u << 11) | (32u << 5) | 1u;
    b.add("wide", 2, 1, 1, 1, {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    MaterialManager m = makeManager(b);
    auto idx = loadMaterialImage(m, "idx", std::nullopt);
    ASSERT_TRUE(idx && *idx);
    EXPECT_EQ((*idx)->levels[0].pixels, (core::Bytes{7, 248, 3, 255, 200, 55, 100, 255}));
    auto alpha = loadMaterialImage(m, "alpha", std::nullopt);
    ASSERT_TRUE(alpha && *alpha);
    EXPECT_EQ((*alpha)->levels[0].pixels, (core::Bytes{9, 246, 4, 33}));
    auto wide = loadMaterialImage(m, "wide", std::nullopt);
    ASSERT_TRUE(wide && *wide);
    EXPECT_EQ((*wide)->levels[0].pixels, (core::Bytes{255, (32 * 255 + 31) / 63, (255 + 15) / 31, 255}));
    EXPECT_EQ((*wide)->levels[0].format, TextureFormat::rgba8);
}

TEST(GameTextures, LevelsFollowEachOther) {
    CacheBuilder b;
    core::Bytes px(4 * 4 + 2 * 2 + 1, 1);
    std::fill(px.begin() + 16, px.begin() + 20, 2);
    px[20] = 3;
    b.add("chain", 0, 4, 4, 3, px);
    MaterialManager m = makeManager(b);
    auto t = loadMaterialImage(m, "chain", std::nullopt);
    ASSERT_TRUE(t && *t);
    ASSERT_EQ((*t)->levels.size(), 3u);
    EXPECT_EQ((*t)->levels[1].width, 2u);
    EXPECT_EQ((*t)->levels[1].pixels[0], 2);
    EXPECT_EQ((*t)->levels[2].pixels[0], 3);
}

TEST(GameTextures, KeysIgnoreFoldersAndCapitals) {
    EXPECT_EQ(materialKey("a/b\\c:Body.TGA", std::nullopt), "body.tga");
    EXPECT_EQ(materialKey("body.tga", std::nullopt), "body.tga");
    EXPECT_EQ(materialKey("models/", std::nullopt), "");
    EXPECT_EQ(materialKey("X\\Hull", Tint::red), "rhull");
    CacheBuilder b;
    b.add("body.tga", 0, 1, 1, 1, {1});
    MaterialManager m = makeManager(b);
    auto a = loadMaterialImage(m, "ships\\x:Body.TGA", std::nullopt);
    auto c = loadMaterialImage(m, "body.tga", std::nullopt);
    ASSERT_TRUE(a && c && *a);
    EXPECT_EQ(*a, *c);
    auto empty = loadMaterialImage(m, "ships/", std::nullopt);
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, nullptr);
}

TEST(GameTextures, RedRequestFallsBackToTheUntintedEntryAndIsKept) {
    CacheBuilder b;
    b.add("hull", 0, 2, 2, 1, indices(4, 40));
    MaterialManager m = makeManager(b);
    auto red = loadMaterialImage(m, "hull", Tint::red);
    ASSERT_TRUE(red && *red);
    EXPECT_EQ((*red)->levels[0].pixels[1], 0);  // recoloured red
    EXPECT_EQ((*red)->levels[0].pixels[0], 255);
    auto again = loadMaterialImage(m, "HULL", Tint::red);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *red);
    EXPECT_TRUE(m.textures.count("rhull"));
    auto plain = loadMaterialImage(m, "hull", std::nullopt);
    ASSERT_TRUE(plain && *plain);
    EXPECT_NE(*plain, *red);
}

TEST(GameTextures, ATintedEntryOfItsOwnIsTakenAsItIs) {
    CacheBuilder b;
    b.add("ghull", 0, 1, 1, 1, {5});
    b.add("hull", 0, 1, 1, 1, {6});
    MaterialManager m = makeManager(b);
    auto g = loadMaterialImage(m, "hull", Tint::green);
    ASSERT_TRUE(g && *g);
    EXPECT_EQ((*g)->levels[0].pixels, (core::Bytes{5, 250, 2, 255}));
}

TEST(GameTextures, AHiddenEntryHidesItsNameFromLaterEntries) {
    CacheBuilder b;
    b.add("secret", 0, 1, 1, 1, {1}, 8);
    b.add("secret", 0, 1, 1, 1, {2});
    MaterialManager m = makeManager(b);
    auto t = loadMaterialImage(m, "secret", std::nullopt);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, nullptr);
}

TEST(GameTextures, NamesFoundNowhereStayMissingAndAreLoadedOnce) {
    CacheBuilder b;
    b.add("one", 0, 1, 1, 1, {1});
    MaterialManager m = makeManager(b);
    m.keep_loaded = true;
    int reads = 0;
    m.read_mod_file = [&](std::string_view) -> Result<std::optional<core::Bytes>> {
        ++reads;
        return std::optional<core::Bytes>();
    };
    auto none = loadMaterialImage(m, "two", std::nullopt);
    ASSERT_TRUE(none);
    EXPECT_EQ(*none, nullptr);
    const int first_reads = reads;
    EXPECT_EQ(first_reads, 3);  // .ktx2, .dds, .png of the picture; no maps looked for
    ASSERT_TRUE(loadMaterialImage(m, "two", std::nullopt));
    EXPECT_EQ(reads, first_reads);
    ASSERT_TRUE(loadMaterialImage(m, "one", std::nullopt));
    ASSERT_TRUE(loadMaterialImage(m, "one", std::nullopt));
    EXPECT_EQ(m.loaded.size(), 1u);
}

TEST(GameTextures, LargestSizeDropsLevelsOrAveragesBlocks) {
    CacheBuilder b;
    core::Bytes square(256 * 256 + 128 * 128 + 64 * 64 + 32 * 32 + 16 * 16 + 8 * 8 + 4 * 4 + 2 * 2 + 1, 9);
    b.add("square", 0, 256, 256, 9, square);
    core::Bytes wide(256 * 128);
    for (std::size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<std::uint8_t>(i % 2 ? 10 : 21);
    b.add("wide", 0, 256, 128, 1, wide);
    core::Bytes odd(384 * 384 + 192 * 192 + 96 * 96, 4);
    b.add("odd", 0, 384, 384, 3, odd);
    MaterialManager m = makeManager(b);
    m.largest_size = 128;
    auto sq = loadMaterialImage(m, "square", std::nullopt);
    ASSERT_TRUE(sq && *sq);
    EXPECT_EQ((*sq)->levels.size(), 8u);
    EXPECT_EQ((*sq)->levels[0].width, 128u);
    auto w = loadMaterialImage(m, "wide", std::nullopt);
    ASSERT_TRUE(w && *w);
    ASSERT_EQ((*w)->levels.size(), 1u);
    EXPECT_EQ((*w)->levels[0].width, 128u);
    EXPECT_EQ((*w)->levels[0].height, 128u);
    // The mean of palette entries 21 and 10, truncated per channel.
    EXPECT_EQ((*w)->levels[0].pixels[0], (21 + 10) / 2);
    EXPECT_EQ((*w)->levels[0].pixels[1], (234 + 245) / 2);
    auto o = loadMaterialImage(m, "odd", std::nullopt);
    ASSERT_TRUE(o && *o);
    EXPECT_EQ((*o)->levels.size(), 2u);
    EXPECT_EQ((*o)->levels[0].width, 192u);
}

TEST(GameTextures, SidesAboveTheCapAreLeftOutBeforeDecoding) {
    CacheBuilder b;
    b.add("long", 0, 16385, 1, 1, indices(16385, 3));
    MaterialManager m = makeManager(b);
    auto t = loadMaterialImage(m, "long", std::nullopt);
    ASSERT_TRUE(t);
    EXPECT_EQ(*t, nullptr);
}

TEST(GameTextures, AModsPictureWinsOverTheCache) {
    CacheBuilder b;
    b.add("hull", 0, 4, 4, 1, indices(16, 1));
    MaterialManager m = makeManager(b);
    m.largest_size = 2;
    std::vector<std::string> asked;
    const core::Bytes dds = test::makeDds({.width = 4, .height = 4, .fourcc = "", .mip_count = 3, .mip_flag = true,
                                           .data_bytes = test::chainBytes(TextureFormat::rgba8, 4, 4, 3), .fill = 0x33});
    m.read_mod_file = [&](std::string_view name) -> Result<std::optional<core::Bytes>> {
        asked.emplace_back(name);
        if (name == "hull.dds") return std::optional<core::Bytes>(dds);
        return std::optional<core::Bytes>();
    };
    auto t = loadMaterialImage(m, "Ships\\HULL", std::nullopt);
    ASSERT_TRUE(t && *t);
    EXPECT_EQ(asked.front(), "hull.ktx2");  // the base name, lower-cased
    // The largest size is the import's limit: the stored chain is kept from its 2 by 2 level.
    EXPECT_EQ((*t)->levels[0].width, 2u);
    EXPECT_EQ((*t)->levels[0].pixels[0], 0x33);
}

TEST(GameTextures, AnImportErrorIsGivenAndTheNameStaysMissing) {
    CacheBuilder b;
    b.add("hull", 0, 1, 1, 1, {1});
    MaterialManager m = makeManager(b);
    m.read_mod_file = [](std::string_view) -> Result<std::optional<core::Bytes>> { return Error::OutOfMemory; };
    EXPECT_EQ(loadMaterialImage(m, "hull", std::nullopt).error(), Error::OutOfMemory);
    auto again = loadMaterialImage(m, "hull", std::nullopt);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, nullptr);
    m.look_in_mods = false;
    auto other = loadMaterialImage(m, "HULL.", std::nullopt);
    ASSERT_TRUE(other);
    EXPECT_EQ(*other, nullptr);
}

TEST(GameTextures, RefusedCacheFiles) {
    struct Case { std::string_view what; core::Bytes file; Error expected; };
    CacheBuilder good;
    good.add("a", 0, 1, 1, 1, {1});
    core::Bytes base = good.finish();
    core::Bytes short_file(240011, 0);
    core::Bytes wrong = base;
    putU32(wrong, 0, 101);
    core::Bytes many = base;
    putU32(many, 4, 1001);
    core::Bytes format = base;
    putU32(format, 12 + 4, 0xFE);
    core::Bytes no_nul = base;
    for (std::size_t i = 12 + 72; i < 12 + 104; ++i) no_nul.at(i) = 'x';
    core::Bytes outside = base;
    putU32(outside, 12 + 224, static_cast<std::uint32_t>(base.size()));
    const Case cases[] = {
        {"short", short_file, Error::Truncated},
        {"version", wrong, Error::NotACache},
        {"count", many, Error::TooManyEntries},
        {"format", format, Error::UnsupportedFormat},
        {"name", no_nul, Error::BadEntry},
        {"pixels outside", outside, Error::BadEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MaterialManager m;
        auto r = setTextureCache(m, c.file);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.expected);
    }
}

}  // namespace
}  // namespace engine
