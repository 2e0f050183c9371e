#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>

#include "formats/png.h"
#include "png_fixture.h"

using core::Bytes;
using namespace png_fixture;

namespace {

std::uint8_t to8(std::uint32_t v, int depth) {
    const std::uint32_t m = depth == 16 ? 65535 : (1u << depth) - 1;
    return static_cast<std::uint8_t>((v * 255 + m / 2) / m);
}

}  // namespace

TEST(PngRead, EveryColourTypeBitDepthAndFilterInterlacedOrNot) {
    Bytes palette;
    for (int i = 0; i < 256; ++i) palette.insert(palette.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7});
    for (const auto& [colour, depths] : colour_depths) {
        for (int depth : depths) {
            for (int variant = 0; variant < 10; ++variant) {
                const int interlace = variant % 2, filter = variant / 2;
                SCOPED_TRACE(::testing::Message() << "colour " << colour << " depth " << depth << " interlace " << interlace
                                                  << " filter " << filter);
                const Samples s = randomSamples(13, 11, depth, colour, static_cast<std::uint32_t>(colour * 100 + depth));
                std::vector<Chunk> chunks = {{"IHDR", ihdr(13, 11, depth, colour, interlace)}};
                if (colour == 3) chunks.push_back({"PLTE", palette});
                chunks.push_back({"IDAT", imageData(s, interlace == 1, filter)});
                chunks.push_back({"IEND", {}});
                auto pic = formats::decodePng(pngOf(chunks));
                ASSERT_TRUE(pic.ok()) << errorName(pic.error());
                ASSERT_EQ(pic->pixels.size(), 13u * 11 * 4);
                for (std::size_t i = 0; i < 13u * 11; ++i) {
                    const std::uint8_t* p = &pic->pixels[i * 4];
                    const std::uint32_t* v = &s.values[i * channels(colour)];
                    Bytes want;
                    switch (colour) {
                    case 0: want = {to8(v[0], depth), to8(v[0], depth), to8(v[0], depth), 255}; break;
                    case 2: want = {to8(v[0], depth), to8(v[1], depth), to8(v[2], depth), 255}; break;
                    case 3: want = {static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(255 - v[0]), 7, 255}; break;
                    case 4: want = {to8(v[0], depth), to8(v[0], depth), to8(v[0], depth), to8(v[1], depth)}; break;
                    default: want = {to8(v[0], depth), to8(v[1], depth), to8(v[2], depth), to8(v[3], depth)};
                    }
                    ASSERT_EQ(Bytes(p, p + 4), want) << "pixel " << i;
                }
            }
        }
    }
}

TEST(PngRead, TransparencyKeysAndPalettes) {
    // Grey key: samples equal to the key are clear.
    Samples grey{2, 1, 8, 0, {5, 6}};
    auto g = formats::decodePng(pngOf({{"IHDR", ihdr(2, 1, 8, 0)}, {"tRNS", {0, 5}}, {"IDAT", imageData(grey, false, 0)}, {"IEND", {}}}));
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(g->pixels, (Bytes{5, 5, 5, 0, 6, 6, 6, 255}));
    // RGB key, 16 bits: compared with the raw samples.
    Samples rgb{2, 1, 16, 2, {1, 2, 3, 65535, 0, 32768}};
    auto c = formats::decodePng(pngOf({{"IHDR", ihdr(2, 1, 16, 2)}, {"tRNS", {0, 1, 0, 2, 0, 3}}, {"IDAT", imageData(rgb, false, 0)}, {"IEND", {}}}));
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c->pixels, (Bytes{0, 0, 0, 0, 255, 0, 128, 255}));
    // tRNS before PLTE; an index past the palette reads opaque black.
    Samples idx{3, 1, 8, 3, {0, 1, 9}};
    auto p = formats::decodePng(pngOf({{"IHDR", ihdr(3, 1, 8, 3)}, {"tRNS", {0}}, {"PLTE", {10, 20, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6}}, {"IDAT", imageData(idx, false, 0)}, {"IEND", {}}}));
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->pixels, (Bytes{10, 20, 30, 0, 40, 50, 60, 255, 0, 0, 0, 255}));
    // 16 bits a channel keeps the samples.
    auto wide = formats::decodePng16(pngOf({{"IHDR", ihdr(2, 1, 16, 2)}, {"IDAT", imageData(rgb, false, 0)}, {"IEND", {}}}));
    ASSERT_TRUE(wide.ok());
    std::uint16_t first[4];
    std::memcpy(first, wide->pixels.data(), 8);
    EXPECT_EQ(first[0], 1);
    EXPECT_EQ(first[2], 3);
    EXPECT_EQ(first[3], 65535);
}

TEST(PngRead, SplitImageDataAndSkippedChunks) {
    const Samples s = randomSamples(9, 7, 8, 6, 3);
    const Bytes data = imageData(s, false, 4);
    const Bytes one = pngOf({{"IHDR", ihdr(9, 7, 8, 6)}, {"IDAT", data}, {"IEND", {}}});
    const Bytes a(data.begin(), data.begin() + 10), b(data.begin() + 10, data.end());
    Bytes two = pngOf({{"IHDR", ihdr(9, 7, 8, 6)}, {"IDAT", a}, {"tEXt", {'h', 'i'}}, {"IDAT", b}, {"IEND", {}}});
    two.insert(two.end(), {1, 2, 3});  // after IEND: ignored
    EXPECT_EQ(formats::decodePng(one)->pixels, formats::decodePng(two)->pixels);
}

// The image data is one zlib stream however the file cuts it into IDAT chunks.
TEST(PngRead, ImageDataCutIntoChunksAnywhere) {
    const Samples s = randomSamples(9, 7, 8, 6, 3);
    const Bytes data = imageData(s, false, 4);
    const std::size_t n = data.size();
    auto part = [&](std::size_t from, std::size_t to) { return Bytes(data.begin() + from, data.begin() + to); };
    auto fileOf = [](const std::vector<Bytes>& parts) {
        std::vector<Chunk> chunks = {{"IHDR", ihdr(9, 7, 8, 6)}};
        for (const Bytes& p : parts) chunks.push_back({"IDAT", p});
        chunks.push_back({"IEND", {}});
        return pngOf(chunks);
    };
    const Bytes expected = formats::decodePng(fileOf({data}))->pixels;
    std::vector<Bytes> bytewise;
    for (std::size_t i = 0; i < n; ++i) bytewise.push_back(part(i, i + 1));
    Bytes with_tail = data;
    with_tail.insert(with_tail.end(), {1, 2, 3});
    struct Case {
        const char* what;
        std::vector<Bytes> parts;
    };
    const Case read[] = {
        {"a cut inside the zlib header", {part(0, 1), part(1, n)}},
        {"every byte its own chunk", bytewise},
        {"empty chunks first, between and last", {{}, part(0, 2), {}, {}, part(2, n), {}}},
        {"the Adler-32 in a chunk of its own", {part(0, n - 4), part(n - 4, n)}},
        {"bytes after the stream's end in its last chunk", {with_tail}},
        {"a chunk after the stream's end", {data, {9, 9, 9}}},
    };
    for (const Case& c : read) {
        SCOPED_TRACE(c.what);
        auto pic = formats::decodePng(fileOf(c.parts));
        ASSERT_TRUE(pic.ok()) << errorName(pic.error());
        EXPECT_EQ(pic->pixels, expected);
    }

    Bytes raw(7 * (1 + 9 * 4), 0);
    raw.push_back(0);  // a byte more than the rows
    const Bytes long_stream = zlibOf(raw);
    const std::size_t ln = long_stream.size();
    const Case refused[] = {
        {"a stream that ends early over two chunks", {part(0, 5), part(5, n - 10)}},
        {"a stream without its last byte, then an empty chunk", {part(0, n - 1), {}}},
        {"the zlib header alone", {part(0, 2)}},
        {"empty chunks only", {{}, {}}},
        {"a stream with a byte more than the rows, cut before its end",
         {Bytes(long_stream.begin(), long_stream.begin() + 3), Bytes(long_stream.begin() + 3, long_stream.begin() + ln - 2),
          Bytes(long_stream.begin() + ln - 2, long_stream.end())}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        auto pic = formats::decodePng(fileOf(c.parts));
        ASSERT_FALSE(pic.ok());
        EXPECT_EQ(pic.error(), Error::Corrupt);
    }
}

// Paeth's ties (a against b against c) are frequent where samples take few values; every pixel
// width reads as the filter defines, also on one-pixel passes of an interlaced picture.
TEST(PngRead, PaethTiesInEveryPixelWidth) {
    const std::pair<int, int> kinds[] = {{0, 8}, {4, 8}, {2, 8}, {6, 8}, {0, 16}, {4, 16}, {2, 16}, {6, 16}, {0, 4}};
    for (const auto& [colour, depth] : kinds) {
        for (int interlace : {0, 1}) {
            SCOPED_TRACE(::testing::Message() << "colour " << colour << " depth " << depth << " interlace " << interlace);
            Samples s = randomSamples(17, 9, depth, colour, static_cast<std::uint32_t>(colour * 10 + depth));
            for (auto& v : s.values) v = v % 3 == 0 ? 0 : v % 3 == 1 ? 1 : (depth == 16 ? 65535 : (1u << depth) - 1);
            auto pic = formats::decodePng(
                pngOf({{"IHDR", ihdr(17, 9, depth, colour, interlace)}, {"IDAT", imageData(s, interlace == 1, 4)}, {"IEND", {}}}));
            ASSERT_TRUE(pic.ok()) << errorName(pic.error());
            for (std::size_t i = 0; i < 17u * 9; ++i) {
                const std::uint32_t* v = &s.values[i * channels(colour)];
                const std::uint8_t* p = &pic->pixels[i * 4];
                const int ch = channels(colour);
                const std::uint8_t first = to8(v[0], depth), last = to8(v[ch - 1], depth);
                const Bytes want = colour == 0   ? Bytes{first, first, first, 255}
                                   : colour == 4 ? Bytes{first, first, first, last}
                                   : colour == 2 ? Bytes{first, to8(v[1], depth), last, 255}
                                                 : Bytes{first, to8(v[1], depth), to8(v[2], depth), last};
                ASSERT_EQ(Bytes(p, p + 4), want) << "pixel " << i;
            }
        }
    }
}

TEST(PngRead, Refusals) {
    const Samples s = randomSamples(4, 4, 8, 6, 1);
    const Bytes good = pngOf({{"IHDR", ihdr(4, 4, 8, 6)}, {"tEXt", {'a'}}, {"IDAT", imageData(s, false, 0)}, {"IEND", {}}});
    ASSERT_TRUE(formats::decodePng(good).ok());
    Bytes text_crc = good;
    text_crc[8 + 25 + 8] ^= 1;  // the tEXt chunk's data byte
    Bytes no_end = good;
    no_end.resize(no_end.size() - 12);
    struct Case {
        const char* what;
        Bytes file;
        Error expected;
    };
    const Case cases[] = {
        {"seven bytes", Bytes(good.begin(), good.begin() + 7), Error::NotAPng},
        {"signature only", Bytes(good.begin(), good.begin() + 8), Error::Corrupt},
        {"bad CRC in an ancillary chunk", text_crc, Error::Corrupt},
        {"no IEND", no_end, Error::Corrupt},
        {"chunk before IHDR", pngOf({{"tEXt", {}}, {"IHDR", ihdr(1, 1, 8, 0)}, {"IEND", {}}}), Error::Corrupt},
        {"too wide", pngOf({{"IHDR", ihdr(16385, 1, 8, 0)}, {"IEND", {}}}), Error::BadSize},
        {"zero high", pngOf({{"IHDR", ihdr(1, 0, 8, 0)}, {"IEND", {}}}), Error::BadSize},
        {"16-bit palette", pngOf({{"IHDR", ihdr(1, 1, 16, 3)}, {"IEND", {}}}), Error::Unsupported},
        {"interlace 2", pngOf({{"IHDR", ihdr(1, 1, 8, 0, 2)}, {"IEND", {}}}), Error::Unsupported},
        {"unknown critical chunk", pngOf({{"IHDR", ihdr(1, 1, 8, 0)}, {"ABCD", {}}, {"IEND", {}}}), Error::Unsupported},
        {"tRNS with alpha", pngOf({{"IHDR", ihdr(1, 1, 8, 6)}, {"tRNS", {0, 0}}, {"IEND", {}}}), Error::Corrupt},
        {"no image data", pngOf({{"IHDR", ihdr(1, 1, 8, 0)}, {"IEND", {}}}), Error::Corrupt},
        {"one byte short", pngOf({{"IHDR", ihdr(1, 1, 8, 0)}, {"IDAT", zlibOf({0})}, {"IEND", {}}}), Error::Corrupt},
        {"one byte long", pngOf({{"IHDR", ihdr(1, 1, 8, 0)}, {"IDAT", zlibOf({0, 1, 2})}, {"IEND", {}}}), Error::Corrupt},
        {"filter type 5", pngOf({{"IHDR", ihdr(1, 1, 8, 0)}, {"IDAT", zlibOf({5, 1})}, {"IEND", {}}}), Error::Corrupt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = formats::decodePng(c.file);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.expected);
    }
    EXPECT_EQ(formats::decodePng(pngOf({{"IHDR", ihdr(2048, 2049, 8, 0)}, {"IEND", {}}}), 16777216).error(), Error::BadSize);
}

TEST(PngWrite, RoundTripAndChunkLayout) {
    std::mt19937 rng(4);
    Bytes rgba(37 * 19 * 4);
    for (auto& b : rgba) b = static_cast<std::uint8_t>(rng());
    auto png = formats::encodePng(37, 19, rgba);
    ASSERT_TRUE(png.ok());
    auto back = formats::decodePng(*png);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(back->pixels, rgba);

    auto tiny = *formats::encodePng(1, 1, Bytes{1, 2, 3, 4});
    // Signature, IHDR (25 bytes), one IDAT, IEND (12 bytes).
    EXPECT_EQ(std::string(tiny.begin() + 12, tiny.begin() + 16), "IHDR");
    EXPECT_EQ(std::string(tiny.begin() + 37, tiny.begin() + 41), "IDAT");
    EXPECT_EQ(std::string(tiny.end() - 8, tiny.end() - 4), "IEND");
    EXPECT_EQ(tiny[33 + 8], 0x78);
    EXPECT_EQ(tiny[33 + 9], 0x9C);
    Bytes raw(5);
    uLongf n = 5;
    ASSERT_EQ(uncompress(raw.data(), &n, &tiny[41], tiny.size() - 41 - 16), Z_OK);
    EXPECT_EQ(raw, (Bytes{1, 1, 2, 3, 4}));

    EXPECT_EQ(formats::encodePng(0, 5, {}).error(), Error::DimensionsInvalid);
    EXPECT_EQ(formats::encodePng(2, 2, Bytes(15)).error(), Error::PixelCountMismatch);
}

TEST(PngWrite, IndexedPicturesAndTheirTransparency) {
    formats::IndexedPicture pic;
    for (int i = 0; i < 768; ++i) pic.palette[i] = static_cast<std::uint8_t>(i * 7);
    pic.width = 3;
    pic.height = 2;
    const Bytes indices = {0, 1, 2, 255, 254, 0};
    auto trns = [&](std::optional<std::uint8_t> s) {
        pic.see_through = s;
        const Bytes png = *formats::encodeIndexedPng(pic, indices);
        for (std::size_t at = 8; at + 8 <= png.size();) {
            const std::uint32_t len = std::uint32_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
            if (std::string(png.begin() + at + 4, png.begin() + at + 8) == "tRNS") return Bytes(png.begin() + at + 8, png.begin() + at + 8 + len);
            at += 12 + len;
        }
        return Bytes{};
    };
    EXPECT_EQ(trns(std::nullopt), Bytes{});
    EXPECT_EQ(trns(0), Bytes{0});
    Bytes all(255, 255);
    all.push_back(0);
    EXPECT_EQ(trns(255), all);
    pic.see_through = 1;
    auto back = formats::decodePng(*formats::encodeIndexedPng(pic, indices));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(Bytes(back->pixels.begin() + 4, back->pixels.begin() + 8), (Bytes{21, 28, 35, 0}));
    EXPECT_EQ(Bytes(back->pixels.begin() + 12, back->pixels.begin() + 16),
              (Bytes{static_cast<std::uint8_t>(765 * 7), static_cast<std::uint8_t>(766 * 7), static_cast<std::uint8_t>(767 * 7), 255}));
    EXPECT_EQ(formats::encodeIndexedPng(pic, Bytes(5)).error(), Error::PixelCountMismatch);
}

TEST(PngLoad, FoundMissingAndLeftOut) {
    struct Files {
        std::map<std::string, Bytes> bytes;
        static Result<std::optional<Bytes>> read(void* self, std::string_view name) {
            auto& files = static_cast<Files*>(self)->bytes;
            if (name == "broken.dat") return Error::ReadFailed;
            auto it = files.find(std::string(name));
            if (it == files.end()) return std::optional<Bytes>{};
            return std::optional<Bytes>{it->second};
        }
    } files;
    files.bytes["a.png"] = *formats::encodePng(1, 1, Bytes{1, 2, 3, 4});
    files.bytes["b.png"] = Bytes{1, 2, 3};
    const formats::PngFileReader reader{&files, &Files::read};
    auto a = formats::loadPngPicture(reader, "a.png");
    ASSERT_TRUE(a.ok());
    EXPECT_TRUE(a->found);
    EXPECT_EQ(a->picture.pixels, (Bytes{1, 2, 3, 4}));
    EXPECT_FALSE(formats::loadPngPicture(reader, "none.png")->found);
    EXPECT_FALSE(formats::loadPngPicture(reader, "b.png")->found);  // NotAPng: a warning, no error
    EXPECT_EQ(formats::loadPngPicture(reader, "broken.dat").error(), Error::ReadFailed);
}
