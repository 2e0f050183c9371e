// PNG pictures in the texture import.
#include <gtest/gtest.h>

#include <cstring>

#include <zlib.h>

#include "engine/kelvane/kvtexture/picture_files.h"
#include "formats/png.h"
#include "texture_fixtures.h"

namespace engine {
namespace {

void chunk(core::Bytes& out, std::string_view type, const core::Bytes& data) {
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    put32(static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    put32(static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(out.size() - start))));
}

// A 16-bit RGBA PNG of one colour (big-endian channels in the file).
core::Bytes png16(std::uint32_t w, std::uint32_t h, std::array<std::uint16_t, 4> c) {
    core::Bytes raw;
    for (std::uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);
        for (std::uint32_t x = 0; x < w; ++x) {
            for (std::uint16_t v : c) raw.insert(raw.end(), {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)});
        }
    }
    uLongf size = compressBound(raw.size());
    core::Bytes packed(size);
    compress(packed.data(), &size, raw.data(), raw.size());
    packed.resize(size);
    core::Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    core::Bytes ihdr(13, 0);
    test::putU32(ihdr, 0, 0);
    for (int i = 0; i < 4; ++i) ihdr[i] = static_cast<std::uint8_t>(w >> (24 - 8 * i)), ihdr[4 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
    ihdr[8] = 16;
    ihdr[9] = 6;
    chunk(out, "IHDR", ihdr);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

TEST(PngPictures, EightBitPicturesBecomeAChain) {
    auto png = formats::encodePng(4, 2, test::flatPixels(4, 2, 10, 20, 30));
    ASSERT_TRUE(png);
    PictureFile f{"hull.png", *png, PictureFileKind::png};
    auto levels = loadTextureLevels(f, MipKind::color, 8192);
    ASSERT_TRUE(levels);
    ASSERT_EQ(levels->size(), 3u);
    EXPECT_EQ((*levels)[0].format, TextureFormat::rgba8);
    EXPECT_EQ((*levels)[2].pixels, (core::Bytes{10, 20, 30, 255}));
}

TEST(PngPictures, SixteenBitsAreKeptForNormalMapsOnly) {
    PictureFile f{"hull_normal.png", png16(2, 2, {1000, 2000, 65535, 40000}), PictureFileKind::png};
    auto normal = loadTextureLevels(f, MipKind::normal, 8192);
    ASSERT_TRUE(normal);
    ASSERT_EQ(normal->size(), 2u);
    EXPECT_EQ((*normal)[0].format, TextureFormat::rgba16);
    std::uint16_t px[4];
    std::memcpy(px, (*normal)[0].pixels.data(), 8);
    EXPECT_EQ(px[0], 1000);
    EXPECT_EQ(px[3], 65535);  // a normal chain starts with full alpha
    auto colour = loadTextureLevels(f, MipKind::color, 8192);
    ASSERT_TRUE(colour);
    EXPECT_EQ((*colour)[0].format, TextureFormat::rgba8);
}

TEST(PngPictures, HeaderRefusals) {
    core::Bytes good = png16(1, 1, {0, 0, 0, 0});
    core::Bytes wide = good;
    wide[16] = 0, wide[17] = 0, wide[18] = 0x40, wide[19] = 0x01;  // 16385
    core::Bytes depth = good;
    depth[24] = 4;
    struct Case { std::string_view what; core::Bytes file; Error expected; };
    const Case cases[] = {
        {"short", core::Bytes(7, 0x89), Error::NotAPng},
        {"first chunk cut", core::Bytes(good.begin(), good.begin() + 32), Error::Corrupt},
        {"too wide", wide, Error::BadSize},
        {"4-bit RGBA", depth, Error::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(readTexturePngHeader(c.file).error(), c.expected);
    }
    auto h = readTexturePngHeader(good);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->bit_depth, 16);
}

TEST(PngPictures, AHugeSixteenBitPictureIsRefusedBeforeDecoding) {
    core::Bytes huge = png16(1, 1, {0, 0, 0, 0});
    huge[16] = 0, huge[17] = 0, huge[18] = 0x40, huge[19] = 0;  // 16384 x 16384: 2 GiB at 16 bits
    huge[20] = 0, huge[21] = 0, huge[22] = 0x40, huge[23] = 0;
    EXPECT_EQ(decodeTexturePng(huge, true).error(), Error::BadSize);
    PictureFile f{"hull_normal.png", huge, PictureFileKind::png};
    auto levels = loadTextureLevels(f, MipKind::normal, 8192);
    ASSERT_TRUE(levels);
    EXPECT_TRUE(levels->empty());
}

TEST(PngPictures, ASixteenBitNormalMapsAlphaGoesIntoTheMaterialMapThenItBecomesTwoChannels) {
    TextureImport im;
    im.files[0] = PictureFile{"hull.png", *formats::encodePng(2, 2, test::flatPixels(2, 2, 1, 2, 3)), PictureFileKind::png};
    im.files[1] = PictureFile{"hull_normal.png", png16(2, 2, {1000, 2000, 65535, 40000}), PictureFileKind::png};
    im.files[5] = PictureFile{"hull_metallic.png", *formats::encodePng(2, 2, test::flatPixels(2, 2, 9, 9, 9)), PictureFileKind::png};
    prepareTextureMaps(im);
    ASSERT_TRUE(im.texture);
    auto t = admitTexture(im);
    ASSERT_TRUE(t && *t);
    const TextureLevel& n = (*t)->normal_maps[0];
    EXPECT_EQ(n.format, TextureFormat::rg16);
    EXPECT_EQ(n.pixels[0] | (n.pixels[1] << 8), 1000);
    EXPECT_EQ(n.pixels[2] | (n.pixels[3] << 8), 2000);
    EXPECT_EQ((*t)->material_maps[0].pixels[3], (65535 + 128) / 257);
    EXPECT_EQ((*t)->material_maps[0].pixels[2], 9);
}

}  // namespace
}  // namespace engine
