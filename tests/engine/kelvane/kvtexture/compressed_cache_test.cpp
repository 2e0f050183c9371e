#include <gtest/gtest.h>
#include <sys/stat.h>
#include <xxhash.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/kelvane/kvtexture/compressed_cache.h"
#include "engine/kelvane/kvtexture/compression_jobs.h"
#include "formats/files.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using engine::TextureFormat;
using engine::TextureImage;
using engine::TextureLevel;

constexpr std::uint8_t all_formats = 0x7F;

TextureLevel level(std::uint32_t w, std::uint32_t h, TextureFormat f, std::uint8_t fill) {
    TextureLevel l;
    l.width = w;
    l.height = h;
    l.format = f;
    l.pixels.assign(engine::textureLevelSize(w, h, f), fill);
    for (std::size_t i = 0; i < l.pixels.size(); ++i) l.pixels[i] = static_cast<std::uint8_t>(fill + i);
    return l;
}

TextureImage sampleTexture() {
    TextureImage t;
    t.levels = {level(8, 8, TextureFormat::bc7, 1), level(4, 4, TextureFormat::bc7, 2), level(2, 2, TextureFormat::bc7, 3)};
    t.normal_maps = {level(8, 8, TextureFormat::bc5, 4)};
    t.emissive_maps = {level(8, 8, TextureFormat::rgba8, 5)};
    return t;  // no material map
}

void expectSameLists(const engine::TextureLevels& a, const engine::TextureLevels& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].width, b[i].width);
        EXPECT_EQ(a[i].height, b[i].height);
        EXPECT_EQ(a[i].format, b[i].format);
        EXPECT_EQ(a[i].pixels, b[i].pixels);
    }
}

class CompressedCache : public ::testing::Test {
protected:
    void SetUp() override {
        auto folder = formats::Folder::open(root_);
        ASSERT_TRUE(folder);
        folder_ = std::move(*folder);
        context_.folder = &folder_;
        context_.enabled = true;
        context_.compressed_formats = all_formats;
    }

    std::string filePath(std::string_view name) const { return root_ + "/" + engine::textureCachePath(name); }
    void writeFile(std::string_view name, const std::string& bytes) const {
        dir_.write(engine::textureCachePath(name), bytes);
    }
    std::optional<TextureImage> read(std::string_view name, std::uint64_t hash) const {
        auto r = engine::readCachedTexture(context_, name, hash);
        EXPECT_TRUE(r);
        return r ? std::move(*r) : std::nullopt;
    }

    test_support::TempFolder dir_;
    const std::string root_ = dir_.path().string();
    formats::Folder folder_;
    engine::CompressionContext context_;
};

TEST_F(CompressedCache, KeptTextureReadsBackLevelByLevel) {
    const TextureImage t = sampleTexture();
    engine::keepCompressedTexture(context_, "ship01", 42, t);
    auto back = read("ship01", 42);
    ASSERT_TRUE(back);
    expectSameLists(back->levels, t.levels);
    expectSameLists(back->normal_maps, t.normal_maps);
    EXPECT_TRUE(back->material_maps.empty());
    expectSameLists(back->emissive_maps, t.emissive_maps);
    // Nothing but the file is left in the folder.
    std::size_t entries = 0;
    for (auto& e : fs::directory_iterator(root_ + "/cache/textures")) entries += e.is_regular_file();
    EXPECT_EQ(entries, 1u);
}

TEST_F(CompressedCache, OtherSourcesGiveNothingUntilKeptAgain) {
    TextureImage t = sampleTexture();
    engine::keepCompressedTexture(context_, "ship01", 1, t);
    EXPECT_FALSE(read("ship01", 2));
    t.levels.pop_back();
    engine::keepCompressedTexture(context_, "ship01", 2, t);
    auto back = read("ship01", 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->levels.size(), 2u);
    EXPECT_FALSE(read("ship01", 1));
}

TEST_F(CompressedCache, DamagedForeignAndTruncatedFilesAreRefused) {
    const std::string good = engine::textureCacheFileBytes(7, sampleTexture());
    auto withPayload = [&](std::string bytes) {  // a file whose header agrees with its payload
        const std::uint64_t hash = XXH3_64bits(bytes.data() + 32, bytes.size() - 32);
        const std::uint64_t length = bytes.size() - 32;
        for (int i = 0; i < 8; ++i) bytes[16 + i] = static_cast<char>(hash >> (8 * i));
        for (int i = 0; i < 8; ++i) bytes[24 + i] = static_cast<char>(length >> (8 * i));
        return bytes;
    };
    std::string flipped = good;
    flipped[100] ^= 1;
    std::string foreign = good;
    foreign.replace(0, 4, "OBSH");
    std::string version3 = good;
    version3[4] = 3;
    std::string zero_width = good;
    zero_width[36] = zero_width[37] = 0;  // first level's width
    std::string wide = good;
    wide[36] = 0x01, wide[37] = 0x40, wide[38] = 0;  // 16385
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"header only, cut", good.substr(0, 31)},
        {"cut short", good.substr(0, good.size() - 1)},
        {"one payload byte changed", flipped},
        {"extra byte covered by length and hash", withPayload(good + std::string(1, '\0'))},
        {"foreign magic", foreign},
        {"another version", version3},
        {"level of width 0", withPayload(zero_width)},
        {"level wider than 16384", withPayload(wide)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile("tex", c.bytes);
        EXPECT_FALSE(read("tex", 7));
        // The next keep replaces it whole.
        engine::keepCompressedTexture(context_, "tex", 7, sampleTexture());
        EXPECT_TRUE(read("tex", 7));
    }
}

TEST_F(CompressedCache, LevelCountsAndPictureList) {
    auto chain = [](std::size_t count) {
        engine::TextureLevels list;
        for (std::size_t i = 0; i < count; ++i) list.push_back(level(1, 1, TextureFormat::rgba8, 9));
        return list;
    };
    TextureImage seventeen;
    seventeen.levels = chain(17);
    engine::keepCompressedTexture(context_, "a", 1, seventeen);
    EXPECT_TRUE(read("a", 1));
    TextureImage eighteen;
    eighteen.levels = chain(18);
    engine::keepCompressedTexture(context_, "b", 1, eighteen);
    EXPECT_FALSE(read("b", 1));
    TextureImage maps_only;
    maps_only.normal_maps = chain(1);
    engine::keepCompressedTexture(context_, "c", 1, maps_only);
    EXPECT_FALSE(read("c", 1));
}

TEST_F(CompressedCache, BlockFormatsMustBeSampledByTheDevice) {
    TextureImage bc7 = sampleTexture();
    engine::keepCompressedTexture(context_, "bc7", 1, bc7);
    context_.compressed_formats = all_formats & ~(1u << static_cast<int>(TextureFormat::bc7));
    EXPECT_FALSE(read("bc7", 1));
    TextureImage plain;
    plain.levels = {level(2, 2, TextureFormat::rgba8, 1)};
    plain.normal_maps = {level(2, 2, TextureFormat::rg16, 1)};
    plain.emissive_maps = {level(2, 2, TextureFormat::rgba16, 1)};
    engine::keepCompressedTexture(context_, "plain", 1, plain);
    context_.compressed_formats = 0;
    EXPECT_TRUE(read("plain", 1));
}

TEST_F(CompressedCache, NamesFoldOnlyAsciiCase) {
    EXPECT_EQ(engine::textureCachePath("Ship"), engine::textureCachePath("SHIP"));
    EXPECT_NE(engine::textureCachePath("\xC3\x89"), engine::textureCachePath("\xC3\xA9"));  // É, é
    EXPECT_EQ(engine::textureCachePath("x").size(), 83u);
    EXPECT_EQ(engine::textureCachePath("").substr(0, 15), "cache/textures/");
    // SHA-256 of "abc".
    EXPECT_EQ(engine::textureCachePath("ABC"),
              "cache/textures/ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad.bin");
    engine::keepCompressedTexture(context_, "Ship", 3, sampleTexture());
    EXPECT_TRUE(read("SHIP", 3));
}

TEST_F(CompressedCache, DisabledContextReadsAndMakesNothing) {
    context_.enabled = false;
    engine::keepCompressedTexture(context_, "ship", 1, sampleTexture());
    EXPECT_FALSE(fs::exists(root_ + "/cache"));
    context_.enabled = true;
    engine::keepCompressedTexture(context_, "ship", 1, sampleTexture());
    context_.enabled = false;
    EXPECT_FALSE(read("ship", 1));
}

TEST_F(CompressedCache, UnwritableCacheIsAWarningAndLeavesNoTemporaryFile) {
    std::ofstream(root_ + "/cache") << "a file where the folder should be";
    const test_support::LogCapture capture;
    engine::keepCompressedTexture(context_, "ship", 1, sampleTexture());
    const std::string log = capture.text();
    EXPECT_NE(log.find("warning(textures): can't keep the compressed texture ship in cache/textures: "), std::string::npos)
        << log;
    EXPECT_FALSE(read("ship", 1));
}

TEST_F(CompressedCache, ReplacingKeepsNoTemporaryFiles) {
    for (int round = 0; round < 3; ++round) engine::keepCompressedTexture(context_, "ship", round, sampleTexture());
    std::size_t entries = 0;
    for (auto& e : fs::directory_iterator(root_ + "/cache/textures")) {
        ++entries;
        EXPECT_EQ(e.path().extension(), ".bin");
    }
    EXPECT_EQ(entries, 1u);
    EXPECT_TRUE(read("ship", 2));
}

TEST_F(CompressedCache, ReadersSeeAWholeFileWhileKeepersReplaceIt) {
    TextureImage small = sampleTexture(), large = sampleTexture();
    large.levels = {level(64, 64, TextureFormat::bc7, 7)};
    engine::keepCompressedTexture(context_, "ship", 1, small);
    std::thread keeper([&] {
        for (int i = 0; i < 40; ++i) engine::keepCompressedTexture(context_, "ship", 1, i % 2 ? small : large);
    });
    for (int i = 0; i < 200; ++i) {
        auto back = read("ship", 1);
        ASSERT_TRUE(back);
        const auto& first = back->levels[0];
        EXPECT_TRUE(first.width == 8 || first.width == 64);
    }
    keeper.join();
}

}  // namespace
