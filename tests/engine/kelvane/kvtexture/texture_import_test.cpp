#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include <zstd.h>

#include "engine/kelvane/kvtexture/picture_files.h"
#include "engine/kelvane/kvtexture/texture_container.h"
#include "engine/kelvane/kvtexture/texture_maps.h"
#include "support/log_capture.h"
#include "texture_fixtures.h"

namespace engine {
namespace {

using test::Ktx2Spec;
using test_support::LogCapture;

// Mods' files by name, recording every name asked for.
struct FakeMods {
    std::map<std::string, core::Bytes> files;
    std::vector<std::string> asked;
    ModFileReader reader() {
        return [this](std::string_view name) -> Result<std::optional<core::Bytes>> {
            asked.emplace_back(name);
            auto it = files.find(std::string(name));
            if (it == files.end()) return std::optional<core::Bytes>();
            return std::optional<core::Bytes>(it->second);
        };
    }
};

core::Bytes rgbaDds(std::uint32_t w, std::uint32_t h, std::uint32_t levels, std::uint8_t fill = 0x40) {
    return test::makeDds({.width = w, .height = h, .fourcc = "", .mip_count = levels, .mip_flag = levels > 1,
                          .data_bytes = test::chainBytes(TextureFormat::rgba8, w, h, levels), .fill = fill});
}
core::Bytes blockDds(std::string_view code, std::uint32_t w, std::uint32_t h, std::uint32_t levels,
                     TextureFormat f, std::uint32_t dxgi = 0) {
    return test::makeDds({.width = w, .height = h, .fourcc = code, .dxgi = dxgi, .mip_count = levels,
                          .mip_flag = levels > 1, .data_bytes = test::chainBytes(f, w, h, levels)});
}

core::Bytes zstdKtx2(const Ktx2Spec& spec, const std::vector<core::Bytes>& levels, std::vector<std::uint64_t> sizes = {}) {
    std::vector<core::Bytes> packed;
    for (const core::Bytes& l : levels) {
        core::Bytes out(ZSTD_compressBound(l.size()));
        out.resize(ZSTD_compress(out.data(), out.size(), l.data(), l.size(), 3));
        packed.push_back(std::move(out));
        if (sizes.size() < packed.size()) sizes.push_back(l.size());
    }
    Ktx2Spec s = spec;
    s.supercompression = 2;
    return test::makeKtx2(s, packed, sizes);
}

Result<FoundTextureMaps> find(FakeMods& mods, std::string_view name, std::uint32_t limit = 8192,
                              std::optional<Tint> tint = std::nullopt, const CompressionService& c = {}) {
    return findTextureMaps(mods.reader(), name, limit, c, tint);
}

TextureImport importOf(FakeMods& mods, std::string_view name, const CompressionService& c = {},
                       std::optional<Tint> tint = std::nullopt) {
    auto found = find(mods, name, 8192, tint, c);
    EXPECT_TRUE(found && found->import);
    return std::move(*found->import);
}

// --- Finding picture files

TEST(PictureFiles, Ktx2ComesFirstAndThePngIsNeverRead) {
    FakeMods mods;
    mods.files["hull.ktx2"] = test::makeKtx2({}, test::ktx2Levels(TextureFormat::rgba8, 4, 4, 1));
    mods.files["hull.png"] = core::Bytes{1, 2, 3};
    mods.files["hull.dds"] = rgbaDds(4, 4, 1);
    auto f = findPictureFile(mods.reader(), "hull", "");
    ASSERT_TRUE(f && *f);
    EXPECT_EQ((*f)->name, "hull.ktx2");
    EXPECT_EQ((*f)->kind, PictureFileKind::ktx2);
    EXPECT_EQ(mods.asked, (std::vector<std::string>{"hull.ktx2"}));
    mods.files.erase("hull.ktx2");
    auto d = findPictureFile(mods.reader(), "hull", "");
    ASSERT_TRUE(d && *d);
    EXPECT_EQ((*d)->kind, PictureFileKind::dds);
}

TEST(PictureFiles, ASuffixWithNoFileIsNotFoundWithoutAMessage) {
    FakeMods mods;
    LogCapture log;
    auto f = findPictureFile(mods.reader(), "hull", "_normal");
    ASSERT_TRUE(f);
    EXPECT_FALSE(*f);
    EXPECT_EQ(mods.asked, (std::vector<std::string>{"hull_normal.ktx2", "hull_normal.dds", "hull_normal.png"}));
    EXPECT_EQ(log.text(), "");
}

TEST(PictureFiles, ReaderErrorsEndTheSearch) {
    ModFileReader failing = [](std::string_view) -> Result<std::optional<core::Bytes>> { return Error::ReadFailed; };
    EXPECT_EQ(findPictureFile(failing, "hull", "").error(), Error::ReadFailed);
}

TEST(PictureFiles, ZstandardKtx2IsExpandedAndCutToTheSizeLimit) {
    const auto levels = test::ktx2Levels(TextureFormat::rgba8, 256, 256, 7);
    FakeMods mods;
    mods.files["sky.ktx2"] = zstdKtx2({.width = 256, .height = 256, .levels = 7}, levels);
    auto f = findPictureFile(mods.reader(), "sky", "");
    ASSERT_TRUE(f && *f);
    EXPECT_EQ(*core::readU32le((*f)->contents, 44), 0u);
    auto c = readTextureContainer(false, (*f)->contents);
    ASSERT_TRUE(c) << errorName(c.error());
    EXPECT_EQ(c->levels[6].size(), 64u);  // 4 by 4
    EXPECT_EQ(c->levels[6][0], 7);
    auto kept = loadTextureLevels(**f, MipKind::color, 64);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 5u);  // 64 down to 4
    EXPECT_EQ((*kept)[0].width, 64u);
    EXPECT_EQ((*kept)[0].pixels, levels[2]);
    EXPECT_EQ((*kept)[4].width, 4u);
}

TEST(PictureFiles, ASingleLevelBlockFileKeepsItsLevelAboveTheLimit) {
    PictureFile f{"big.ktx2", test::makeKtx2({.vk_format = 145, .width = 64, .height = 64},
                                             test::ktx2Levels(TextureFormat::bc7, 64, 64, 1)), PictureFileKind::ktx2};
    auto kept = loadTextureLevels(f, MipKind::color, 16);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 1u);
    EXPECT_EQ((*kept)[0].width, 64u);
    EXPECT_EQ((*kept)[0].format, TextureFormat::bc7);
}

TEST(PictureFiles, ASingleLevelRgba8ContainerIsMadeIntoAChain) {
    PictureFile f{"flat.dds", rgbaDds(8, 4, 1, 0x80), PictureFileKind::dds};
    auto levels = loadTextureLevels(f, MipKind::color, 8192);
    ASSERT_TRUE(levels);
    ASSERT_EQ(levels->size(), 4u);
    EXPECT_EQ((*levels)[3].width, 1u);
    EXPECT_EQ((*levels)[3].pixels, (core::Bytes{0x80, 0x80, 0x80, 0x80}));
}

TEST(PictureFiles, ShortKtx2IsReportedTwice) {
    FakeMods mods;
    mods.files["hull.ktx2"] = core::Bytes(60, 0);
    LogCapture log;
    auto f = findPictureFile(mods.reader(), "hull", "");
    ASSERT_TRUE(f && *f);
    EXPECT_EQ((*f)->contents.size(), 60u);
    auto levels = loadTextureLevels(**f, MipKind::color, 8192);
    ASSERT_TRUE(levels);
    EXPECT_TRUE(levels->empty());
    EXPECT_TRUE(log.contains("warning(textures): hull.ktx2 can't be inflated: NotAKtx2"));
    EXPECT_TRUE(log.contains("warning(textures): hull.ktx2 is left out: NotAKtx2"));
}

TEST(PictureFiles, ZstandardLevelOfTheWrongSizeCantBeInflated) {
    FakeMods mods;
    mods.files["hull.ktx2"] = zstdKtx2({.width = 16, .height = 16}, test::ktx2Levels(TextureFormat::rgba8, 16, 16, 1), {1000});
    LogCapture log;
    auto f = findPictureFile(mods.reader(), "hull", "");
    ASSERT_TRUE(f && *f);
    ASSERT_TRUE(loadTextureLevels(**f, MipKind::color, 8192));
    EXPECT_TRUE(log.contains("hull.ktx2 can't be inflated: Corrupt"));
    EXPECT_TRUE(log.contains("hull.ktx2 is left out: Unsupported"));
}

TEST(PictureFiles, DamagedZstandardDataCantBeInflated) {
    auto file = zstdKtx2({.width = 16, .height = 16}, test::ktx2Levels(TextureFormat::rgba8, 16, 16, 1));
    file.back() ^= 0xFF;
    file.push_back(0);  // also trailing bytes that are no frame
    PictureFile f{"hull.ktx2", file, PictureFileKind::ktx2};
    LogCapture log;
    ASSERT_TRUE(inflateKtx2(f));
    EXPECT_TRUE(log.contains("hull.ktx2 can't be inflated: Corrupt"));
    EXPECT_EQ(f.contents, file);
}

// --- Finding the maps and the source hash

TEST(TextureMaps, AMapWithoutItsPictureIsNothingAndNoMapIsLookedFor) {
    FakeMods mods;
    mods.files["hull_normal.png"] = core::Bytes{1};
    auto found = find(mods, "hull");
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->import);
    EXPECT_FALSE(found->cached);
    EXPECT_EQ(mods.asked.size(), 3u);
}

TEST(TextureMaps, EveryMapIsLookedForAndTakesItsPlace) {
    FakeMods mods;
    mods.files["hull.dds"] = rgbaDds(4, 4, 3);
    mods.files["hull_orm.dds"] = rgbaDds(4, 4, 3);
    mods.files["hull_occlusion.dds"] = rgbaDds(4, 4, 1);
    mods.files["hull_emissive.ktx2"] = test::makeKtx2({}, test::ktx2Levels(TextureFormat::rgba8, 4, 4, 1));
    TextureImport im = importOf(mods, "hull");
    EXPECT_EQ(mods.asked.size(), 16u);  // each name until its first file
    EXPECT_TRUE(im.file(TextureMapKind::orm));
    EXPECT_TRUE(im.file(TextureMapKind::occlusion));
    EXPECT_EQ(im.file(TextureMapKind::emissive)->name, "hull_emissive.ktx2");
    EXPECT_FALSE(im.file(TextureMapKind::normal));
    EXPECT_EQ(im.key, "hull");
}

TEST(TextureMaps, TintLimitContainerAndFilesChangeTheSourceHash) {
    FakeMods mods;
    mods.files["hull.dds"] = rgbaDds(4, 4, 1);
    const TextureImport plain = importOf(mods, "hull");
    auto red = find(mods, "hull", 8192, Tint::red);
    ASSERT_TRUE(red && red->import);
    EXPECT_EQ(red->import->key, "rhull");
    EXPECT_NE(red->import->source_hash, plain.source_hash);
    auto smaller = find(mods, "hull", 4096);
    ASSERT_TRUE(smaller && smaller->import);
    EXPECT_EQ(smaller->import->key, "hull");
    EXPECT_NE(smaller->import->source_hash, plain.source_hash);
    mods.files["hull_emissive.dds"] = rgbaDds(4, 4, 1);
    EXPECT_NE(importOf(mods, "hull").source_hash, plain.source_hash);
    // The same bytes as another container.
    TextureImport as_dds = plain;
    TextureImport as_ktx2 = plain;
    as_ktx2.files[0]->kind = PictureFileKind::ktx2;
    EXPECT_NE(textureSourceHash(as_dds), textureSourceHash(as_ktx2));
    EXPECT_EQ(textureSourceHash(as_dds), plain.source_hash);
}

// --- A fake compression service

struct FakeCompression {
    static inline int kept = 0;
    static inline int compressed = 0;
    static inline std::optional<TextureImage> cached;
    CompressionContext context;
    CompressionJobs jobs;
    CompressionService service;
    explicit FakeCompression(std::uint8_t formats) {
        kept = 0;
        compressed = 0;
        cached.reset();
        jobs.compress_texture_on_threads = [](const CompressionContext&, const TextureLevel& l,
                                              CompressionKind kind) -> Result<TextureLevel> {
            ++compressed;
            const TextureFormat f = kind == CompressionKind::two_channel ? TextureFormat::bc5 : TextureFormat::bc7;
            return TextureLevel{std::vector<std::uint8_t>(textureLevelSize(l.width, l.height, f), 0xC7), l.width, l.height, f};
        };
        jobs.read_cached_texture = [](const CompressionContext&, std::string_view,
                                      std::uint64_t) -> Result<std::optional<TextureImage>> { return cached; };
        jobs.keep_compressed_texture = [](const CompressionContext&, std::string_view, std::uint64_t,
                                          const TextureImage&) { ++kept; };
        service = {&context, &jobs, formats, true};
    }
};
constexpr std::uint8_t bits(std::initializer_list<TextureFormat> fs) {
    std::uint8_t b = 0;
    for (TextureFormat f : fs) b |= static_cast<std::uint8_t>(1u << static_cast<unsigned>(f));
    return b;
}

TEST(TextureMaps, ACachedTextureIsGivenAsItIs) {
    FakeMods mods;
    mods.files["hull.dds"] = rgbaDds(4, 4, 1);
    FakeCompression c(bits({TextureFormat::bc5, TextureFormat::bc7}));
    FakeCompression::cached = TextureImage{};
    FakeCompression::cached->levels.push_back({{1, 2, 3, 4}, 1, 1, TextureFormat::rgba8});
    auto found = find(mods, "hull", 8192, std::nullopt, c.service);
    ASSERT_TRUE(found && found->cached);
    EXPECT_FALSE(found->import);
    EXPECT_EQ(found->cached->levels[0].pixels, (core::Bytes{1, 2, 3, 4}));
}

// --- Preparation

TEST(TexturePreparation, MapsOfAnotherSizeOrWithFewerLevelsAreLeftOut) {
    FakeMods mods;
    mods.files["hull.dds"] = rgbaDds(16, 16, 5);
    mods.files["hull_normal.dds"] = rgbaDds(16, 16, 1);
    mods.files["hull_emissive.dds"] = rgbaDds(8, 8, 4);
    TextureImport im = importOf(mods, "hull");
    LogCapture log;
    prepareTextureMaps(im);
    ASSERT_TRUE(im.texture);
    EXPECT_EQ(im.texture->levels.size(), 5u);
    EXPECT_TRUE(im.texture->emissive_maps.empty());
    // The one-level DDS normal map goes the picture road, so it arrives with its full chain.
    EXPECT_EQ(im.texture->normal_maps.size(), 5u);
    EXPECT_TRUE(log.contains("the emissive map of hull.dds is left out: it is 8x8 and its picture 16x16"));
}

TEST(TexturePreparation, FewerLevelsLeaveTheMapOutAndMoreAreCut) {
    FakeMods mods;
    mods.files["hull.dds"] = blockDds("DXT1", 16, 16, 3, TextureFormat::bc1);
    mods.files["hull_normal.dds"] = blockDds("ATI2", 16, 16, 5, TextureFormat::bc5);
    mods.files["hull_emissive.dds"] = blockDds("DXT1", 16, 16, 2, TextureFormat::bc1);
    TextureImport im = importOf(mods, "hull");
    LogCapture log;
    prepareTextureMaps(im);
    ASSERT_TRUE(im.texture);
    EXPECT_EQ(im.texture->normal_maps.size(), 3u);
    EXPECT_TRUE(im.texture->emissive_maps.empty());
    EXPECT_TRUE(log.contains("the emissive map of hull.dds is left out: it has 2 mipmap levels and its picture 3"));
    EXPECT_FALSE(log.contains("normal map"));
}

TEST(TexturePreparation, PackedMaterialMapTakesItsPartsAndDefaults) {
    FakeMods mods;
    mods.files["hull.dds"] = rgbaDds(4, 4, 3);
    mods.files["hull_metallic.dds"] = rgbaDds(4, 4, 1, 77);
    TextureImport im = importOf(mods, "hull");
    prepareTextureMaps(im);
    ASSERT_TRUE(im.texture);
    ASSERT_EQ(im.texture->material_maps.size(), 3u);
    EXPECT_EQ(im.texture->material_maps[0].pixels, test::flatPixels(4, 4, 255, 255, 77, 255));
}

TEST(TexturePreparation, APartOfAnotherSizeOrCompressedIsLeftOut) {
    FakeMods mods;
    mods.files["hull.dds"] = rgbaDds(4, 4, 3);
    mods.files["hull_occlusion.dds"] = rgbaDds(4, 4, 1, 10);
    mods.files["hull_roughness.dds"] = rgbaDds(2, 2, 1, 20);
    mods.files["hull_metallic.dds"] = blockDds("DXT1", 4, 4, 1, TextureFormat::bc1);
    TextureImport im = importOf(mods, "hull");
    LogCapture log;
    prepareTextureMaps(im);
    ASSERT_TRUE(im.texture);
    ASSERT_FALSE(im.texture->material_maps.empty());
    EXPECT_EQ(im.texture->material_maps[0].pixels, test::flatPixels(4, 4, 10, 255, 0, 255));
    EXPECT_TRUE(log.contains("hull_roughness.dds is left out: it is 2x2 and its picture 4x4"));
    EXPECT_TRUE(log.contains("hull_metallic.dds is left out: a map packed from parts takes them uncompressed"));
}

TEST(TexturePreparation, WithoutThePicturesSizeTheFirstPartSetsIt) {
    FakeMods mods;
    mods.files["hull.png"] = core::Bytes{1, 2, 3};  // unreadable header
    mods.files["hull_occlusion.dds"] = rgbaDds(8, 8, 1);
    mods.files["hull_roughness.dds"] = rgbaDds(4, 4, 1);
    TextureImport im = importOf(mods, "hull");
    LogCapture log;
    prepareTextureMaps(im);
    EXPECT_FALSE(im.texture);  // the picture gives no levels
    EXPECT_FALSE(im.error);
    EXPECT_TRUE(log.contains("hull_roughness.dds is left out: it is 4x4 and its picture 8x8"));
}

TEST(TexturePreparation, AnUnreadableOrmFileWinsOverTheParts) {
    FakeMods mods;
    mods.files["hull.dds"] = rgbaDds(4, 4, 3);
    mods.files["hull_orm.dds"] = core::Bytes(10, 0);
    mods.files["hull_occlusion.dds"] = rgbaDds(2, 2, 1);
    TextureImport im = importOf(mods, "hull");
    LogCapture log;
    prepareTextureMaps(im);
    ASSERT_TRUE(im.texture);
    EXPECT_TRUE(im.texture->material_maps.empty());
    EXPECT_TRUE(log.contains("hull_orm.dds is left out: NotADds"));
    EXPECT_FALSE(log.contains("hull_occlusion"));
}

// --- Admission

TEST(TextureAdmission, ARedTintOfACompressedPictureIsRefused) {
    FakeMods mods;
    mods.files["hull.dds"] = blockDds("DXT1", 4, 4, 1, TextureFormat::bc1);
    FakeCompression c(bits({TextureFormat::bc1, TextureFormat::bc5, TextureFormat::bc7}));
    TextureImport im = importOf(mods, "hull", c.service, Tint::red);
    prepareTextureMaps(im);
    LogCapture log;
    auto t = admitTexture(im);
    ASSERT_TRUE(t);
    EXPECT_FALSE(*t);
    EXPECT_TRUE(log.contains("info(textures): no red copy of hull.dds is made: it is compressed already"));
}

TEST(TextureAdmission, ATintedPictureLosesItsEmissiveMap) {
    FakeMods mods;
    mods.files["hull.dds"] = rgbaDds(4, 4, 3, 100);
    mods.files["hull_emissive.dds"] = rgbaDds(4, 4, 3);
    mods.files["hull_normal.dds"] = rgbaDds(4, 4, 3);
    TextureImport im = importOf(mods, "hull", {}, Tint::red);
    prepareTextureMaps(im);
    auto t = admitTexture(im);
    ASSERT_TRUE(t && *t);
    EXPECT_TRUE((*t)->emissive_maps.empty());
    EXPECT_FALSE((*t)->normal_maps.empty());
    EXPECT_EQ((*t)->levels[0].pixels[0], 255);
    EXPECT_EQ((*t)->levels[0].pixels[1], 0);
}

TEST(TextureAdmission, BlockFormatsTheDeviceCantTakeAreRefused) {
    FakeMods mods;
    mods.files["hull.ktx2"] = test::makeKtx2({.vk_format = 145}, test::ktx2Levels(TextureFormat::bc7, 4, 4, 1));
    TextureImport im = importOf(mods, "hull");
    prepareTextureMaps(im);
    LogCapture log;
    auto t = admitTexture(im);
    ASSERT_TRUE(t);
    EXPECT_FALSE(*t);
    EXPECT_TRUE(log.contains("warning(textures): hull.ktx2 is left out: it is compressed in bc7, which the device doesn't take"));
}

TEST(TextureAdmission, MapFormatsMustGoWithThePicture) {
    struct Case {
        std::string_view what;
        std::uint8_t formats;
        core::Bytes normal;
        bool kept;
        std::string_view message;
    };
    const std::uint8_t both = bits({TextureFormat::bc5, TextureFormat::bc7});
    const Case cases[] = {
        {"compressing, bc5 normal", both, blockDds("ATI2", 4, 4, 3, TextureFormat::bc5), true, ""},
        {"compressing, bc7 normal", both, blockDds("DX10", 4, 4, 3, TextureFormat::bc7, 98), false,
         "the normal map of hull.dds is left out: it is in bc7, and goes with a picture in bc5"},
        {"not compressing, bc5 normal", 0, blockDds("ATI2", 4, 4, 3, TextureFormat::bc5), false,
         "the normal map of hull.dds is left out: it is in bc5, and goes with a picture in rg16"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        FakeMods mods;
        mods.files["hull.dds"] = rgbaDds(4, 4, 3);
        mods.files["hull_normal.dds"] = k.normal;
        FakeCompression c(k.formats);
        TextureImport im = importOf(mods, "hull", k.formats ? c.service : CompressionService{});
        prepareTextureMaps(im);
        LogCapture log;
        auto t = admitTexture(im);
        ASSERT_TRUE(t && *t);
        EXPECT_EQ((*t)->normal_maps.empty(), !k.kept);
        if (!k.message.empty()) {
            EXPECT_TRUE(log.contains(k.message)) << log.text();
        }
    }
}

TEST(TextureAdmission, WithoutBc5NothingIsCompressedAndTheNormalMapBecomesTwoChannels) {
    FakeMods mods;
    mods.files["hull.dds"] = rgbaDds(4, 4, 3);
    core::Bytes normal = rgbaDds(4, 4, 3, 0x12);
    mods.files["hull_normal.dds"] = normal;
    mods.files["hull_orm.dds"] = rgbaDds(4, 4, 3, 0x99);
    FakeCompression c(bits({TextureFormat::bc7}));
    TextureImport im = importOf(mods, "hull", c.service);
    prepareTextureMaps(im);
    auto t = admitTexture(im);
    ASSERT_TRUE(t && *t);
    EXPECT_EQ(FakeCompression::compressed, 0);
    EXPECT_EQ(FakeCompression::kept, 0);
    const TextureLevel& n = (*t)->normal_maps[0];
    EXPECT_EQ(n.format, TextureFormat::rg16);
    EXPECT_EQ(n.pixels.size(), 4u * 4 * 4);
    EXPECT_EQ(n.pixels[0], 0x12);
    EXPECT_EQ(n.pixels[1], 0x12);  // 0x12 x 257
    // The normal map's stored alpha replaced the material map's 0x99.
    EXPECT_EQ((*t)->material_maps[0].format, TextureFormat::rgba8);
    EXPECT_EQ((*t)->material_maps[0].pixels[3], 0x12);
}

TEST(TextureAdmission, CompressingCompressesEveryUncompressedListAndKeepsTheTexture) {
    FakeMods mods;
    mods.files["hull.dds"] = blockDds("DX10", 4, 4, 3, TextureFormat::bc7, 98);
    mods.files["hull_normal.dds"] = rgbaDds(4, 4, 3);
    FakeCompression c(bits({TextureFormat::bc5, TextureFormat::bc7}));
    TextureImport im = importOf(mods, "hull", c.service);
    prepareTextureMaps(im);
    auto t = admitTexture(im);
    ASSERT_TRUE(t && *t);
    EXPECT_EQ((*t)->levels[0].pixels, core::Bytes(16, 0x5A));  // the picture as it came
    EXPECT_EQ((*t)->normal_maps[0].format, TextureFormat::bc5);
    EXPECT_EQ(FakeCompression::compressed, 3);
    EXPECT_EQ(FakeCompression::kept, 1);
}

TEST(TextureAdmission, TheNormalMapsAlphaGoesIntoTheMaterialMap) {
    TextureImport im;
    im.files[0] = PictureFile{"hull.dds", {}, PictureFileKind::dds};
    TextureImage t;
    t.levels.push_back({test::flatPixels(1, 1, 1, 1, 1), 1, 1, TextureFormat::rgba8});
    const std::uint16_t px[4] = {1000, 2000, 3000, 40000};
    TextureLevel normal{std::vector<std::uint8_t>(8), 1, 1, TextureFormat::rgba16};
    std::memcpy(normal.pixels.data(), px, 8);
    t.normal_maps.push_back(normal);
    t.material_maps.push_back({test::flatPixels(1, 1, 9, 9, 9, 255), 1, 1, TextureFormat::rgba8});
    im.texture = std::move(t);
    auto out = admitTexture(im);
    ASSERT_TRUE(out && *out);
    EXPECT_EQ((*out)->material_maps[0].pixels[3], (40000 + 128) / 257);
    const TextureLevel& n = (*out)->normal_maps[0];
    EXPECT_EQ(n.format, TextureFormat::rg16);
    EXPECT_EQ(n.pixels, (core::Bytes{1000 & 255, 1000 >> 8, 2000 & 255, 2000 >> 8}));
    EXPECT_FALSE(im.texture);
}

TEST(TextureAdmission, ThePreparationsErrorIsGiven) {
    TextureImport im;
    im.error = Error::OutOfMemory;
    EXPECT_EQ(admitTexture(im).error(), Error::OutOfMemory);
    TextureImport empty;
    auto none = admitTexture(empty);
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
}

}  // namespace
}  // namespace engine
