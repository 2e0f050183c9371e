#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "formats/film.h"
#include "formats/refpack_pack.h"
#include "formats/scramble_key.h"

using core::Bytes;

namespace {

void le(Bytes& b, std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

Bytes keyChunk(std::uint16_t w8, std::uint16_t w10, std::uint16_t w12, std::uint16_t w14, const Bytes& palette, const Bytes& pixels) {
    auto f = *formats::makeMatchFinder();
    const Bytes stream = *formats::refpackCompress(f, pixels, formats::refpack_no_slack_limit);
    Bytes c = {'f', 'Y', 'E', 'K'};
    le(c, static_cast<std::uint32_t>(20 + palette.size() + stream.size()), 4);
    le(c, w8, 2), le(c, w10, 2), le(c, w12, 2), le(c, w14, 2), le(c, 0, 4);
    c.insert(c.end(), palette.begin(), palette.end());
    c.insert(c.end(), stream.begin(), stream.end());
    return c;
}

// A delta chunk in the layout's own order: motion vectors, full blocks, four-colour blocks, indices.
Bytes deltaChunk(int bits, const std::vector<std::pair<int, int>>& vectors, const std::vector<Bytes>& full,
                 const std::vector<std::uint32_t>& indices) {
    const std::size_t vb = 4 * ((20 * vectors.size() + 31) / 32), ib = 4 * ((bits * indices.size() + 31) / 32);
    Bytes c = {'f', 'L', 'E', 'D'};
    le(c, static_cast<std::uint32_t>(20 + vb + 16 * full.size() + ib), 4);
    le(c, bits, 2), le(c, static_cast<std::uint32_t>(full.size()), 2), le(c, static_cast<std::uint32_t>(vectors.size()), 2), le(c, 0, 2);
    le(c, 0, 4);
    Bytes v(vb, 0), idx(ib, 0);
    auto put = [](Bytes& b, std::size_t bit, std::uint32_t value, int n) {
        for (int i = 0; i < n; ++i, ++bit)
            if ((value >> i) & 1) b[bit / 8] |= static_cast<std::uint8_t>(1 << (bit % 8));
    };
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        put(v, 20 * i, static_cast<std::uint32_t>(vectors[i].first) & 0x3FF, 10);
        put(v, 20 * i + 10, static_cast<std::uint32_t>(vectors[i].second) & 0x3FF, 10);
    }
    for (std::size_t i = 0; i < indices.size(); ++i) put(idx, bits * i, indices[i], bits);
    c.insert(c.end(), v.begin(), v.end());
    for (const Bytes& b : full) c.insert(c.end(), b.begin(), b.end());
    c.insert(c.end(), idx.begin(), idx.end());
    return c;
}

Bytes ramp(std::size_t n) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return b;
}

// The films's chunks, unscrambled.
std::vector<Bytes> chunksOf(Bytes film) {
    std::vector<Bytes> out;
    for (std::size_t pos = 0; pos + 8 <= film.size();) {
        const std::uint32_t size = film[pos + 4] | film[pos + 5] << 8 | film[pos + 6] << 16 | film[pos + 7] << 24;
        Bytes c(film.begin() + pos, film.begin() + pos + size);
        formats::scrambleFilmChunk(c);
        out.push_back(c);
        pos += size;
    }
    return out;
}

Bytes rgbaFrame(std::uint32_t w, std::uint32_t h, const std::function<std::uint32_t(std::uint32_t, std::uint32_t)>& colour) {
    Bytes f;
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint32_t c = colour(x, y);
            f.insert(f.end(), {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8), static_cast<std::uint8_t>(c),
                               static_cast<std::uint8_t>(c >> 24)});
        }
    return f;
}

}  // namespace

TEST(FilmDecode, KeyFramesInBothFieldOrders) {
    Bytes palette(768, 0);
    palette[15] = 255, palette[16] = 0, palette[17] = 216;  // entry 5: see-through
    palette[12] = 255, palette[13] = 1, palette[14] = 216;  // entry 4: not quite
    formats::FilmDecoder d;
    EXPECT_EQ(*formats::decodeFilmFrame(d, keyChunk(4, 8, 256, 0, palette, ramp(32))), true);
    EXPECT_EQ(d.width, 8u);
    EXPECT_EQ(d.height, 4u);
    EXPECT_EQ(d.current(), ramp(32));
    EXPECT_EQ(d.see_through, std::optional<std::uint8_t>(5));
    // Words 12 and 14 of 0 and 256: width comes first.
    formats::FilmDecoder e;
    EXPECT_EQ(*formats::decodeFilmFrame(e, keyChunk(8, 4, 0, 256, Bytes(768, 0), ramp(32))), true);
    EXPECT_EQ(e.width, 8u);
    EXPECT_FALSE(e.see_through.has_value());
    // A picture one byte short, sides that are no multiples of 4, chunks too short.
    EXPECT_EQ(formats::decodeFilmFrame(e, keyChunk(4, 8, 256, 0, palette, ramp(31))).error(), Error::BadChunk);
    EXPECT_EQ(formats::decodeFilmFrame(e, keyChunk(4, 6, 256, 0, palette, ramp(24))).error(), Error::BadChunk);
    EXPECT_EQ(formats::decodeFilmFrame(e, Bytes{'f', 'Y', 'E', 'K', 19, 0, 0, 0}).error(), Error::BadChunk);
    EXPECT_EQ(formats::decodeFilmFrame(e, keyChunk(8192, 8192, 256, 0, palette, {})).error(), Error::TooLarge);
    EXPECT_EQ(*formats::decodeFilmFrame(e, Bytes{'f', 'D', 'N', 'E', 8, 0, 0, 0}), false);
}

TEST(FilmDecode, DeltaFramesPaintFromThePreviousPicture) {
    formats::FilmDecoder d;
    EXPECT_EQ(formats::decodeFilmFrame(d, deltaChunk(1, {{0, 0}}, {}, {0, 0})).error(), Error::BadChunk);  // no key frame yet
    ASSERT_TRUE(formats::decodeFilmFrame(d, keyChunk(8, 8, 256, 0, Bytes(768, 0), ramp(64))).ok());
    // Every index beyond the entries: the first delta frame shows the zeroed buffer...
    EXPECT_EQ(*formats::decodeFilmFrame(d, deltaChunk(2, {{0, 0}}, {}, {3, 3, 3, 3})), true);
    EXPECT_EQ(d.current(), Bytes(64, 0));
    // ... and the next the key frame's picture again.
    EXPECT_EQ(*formats::decodeFilmFrame(d, deltaChunk(2, {{0, 0}}, {}, {3, 3, 3, 3})), true);
    EXPECT_EQ(d.current(), ramp(64));
    // A vector one row up: the top blocks stay, the others copy from a row higher.
    const Bytes before = d.current();
    ASSERT_TRUE(formats::decodeFilmFrame(d, deltaChunk(1, {{0, -1}}, {Bytes(16, 9)}, {0, 1, 0, 0})).ok());
    const Bytes& now = d.current();
    EXPECT_EQ(now[0], 0);  // top-left block unchanged: this buffer held zeros
    EXPECT_EQ(now[4], 9);  // codebook entry
    EXPECT_EQ(now[8 * 4], before[8 * 3]);
    // A chunk whose size fits no field order is refused.
    Bytes odd = deltaChunk(1, {{0, 0}}, {}, {0, 0, 0, 0});
    odd.push_back(0);
    odd[4] += 1;
    EXPECT_EQ(formats::decodeFilmFrame(d, odd).error(), Error::BadChunk);
}

TEST(FilmScramble, OnlyBetweenHeaderAndLastEightBytes) {
    Bytes c(17, 0);
    formats::scrambleFilmChunk(c);
    EXPECT_EQ(c[8], formats::payload_scramble_key[0]);
    EXPECT_EQ(std::count(c.begin(), c.end(), 0), 16);
    Bytes s(16, 0);
    formats::scrambleFilmChunk(s);
    EXPECT_EQ(s, Bytes(16, 0));
}

TEST(FilmEncode, RoundTripGivesTheFramesBack) {
    std::mt19937 rng(2);
    std::vector<Bytes> frames;
    for (int f = 0; f < 4; ++f) {
        frames.push_back(rgbaFrame(16, 12, [&](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
            if (x < 4 && y < 4) return 0x00000000;  // see-through
            if ((x + f) % 7 == 0) return 0xFF000000 | (rng() % 40) * 0x050301;
            return 0xFF000000 | ((x + y + f) % 16) * 0x0F0A05;
        }));
    }
    std::vector<core::ByteSpan> spans(frames.begin(), frames.end());
    auto film = formats::encodeFaceFilm(16, 12, spans);
    ASSERT_TRUE(film.ok()) << errorName(film.error());
    formats::FilmDecoder d;
    std::size_t pos = 0, decoded = 0;
    Bytes bytes = *film;
    while (pos + 8 <= bytes.size()) {
        const std::uint32_t size = bytes[pos + 4] | bytes[pos + 5] << 8 | bytes[pos + 6] << 16 | bytes[pos + 7] << 24;
        std::span<std::uint8_t> chunk(bytes.data() + pos, size);
        formats::scrambleFilmChunk(chunk);
        auto ready = formats::decodeFilmFrame(d, chunk);
        ASSERT_TRUE(ready.ok());
        if (*ready) {
            ASSERT_TRUE(d.see_through.has_value());
            for (std::size_t i = 0; i < 16 * 12; ++i) {
                const std::uint8_t* p = &frames[decoded][4 * i];
                const std::uint8_t e = d.current()[i];
                if (p[3] < 128) {
                    EXPECT_EQ(e, *d.see_through);
                } else {
                    EXPECT_EQ(Bytes(&d.palette[3 * e], &d.palette[3 * e] + 3), Bytes(p, p + 3)) << "frame " << decoded << " pixel " << i;
                }
            }
            ++decoded;
        }
        pos += size;
    }
    EXPECT_EQ(decoded, 4u);
    EXPECT_EQ(pos, bytes.size());
}

TEST(FilmEncode, ChunkLayouts) {
    const Bytes red = rgbaFrame(8, 4, [](std::uint32_t, std::uint32_t) { return 0xFFFF0000u; });
    const Bytes blue = rgbaFrame(8, 4, [](std::uint32_t, std::uint32_t) { return 0xFF0000FFu; });
    // One frame: a key frame, then the end chunk.
    const std::vector<core::ByteSpan> one = {red};
    auto chunks = chunksOf(*formats::encodeFaceFilm(8, 4, one));
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(std::string(chunks[0].begin(), chunks[0].begin() + 4), "fYEK");
    EXPECT_EQ(chunks[1], (Bytes{'f', 'D', 'N', 'E', 8, 0, 0, 0}));
    // Two equal frames: one motion vector (0, 0), one bit an index, every index 0.
    const std::vector<core::ByteSpan> same = {red, red};
    chunks = chunksOf(*formats::encodeFaceFilm(8, 4, same));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[1], (Bytes{'f', 'L', 'E', 'D', 28, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A new single colour: four-colour blocks of equal colours and zero selectors.
    const std::vector<core::ByteSpan> change = {red, blue};
    chunks = chunksOf(*formats::encodeFaceFilm(8, 4, change));
    // Palette sorted: blue (0x0000FF) is entry 0, red entry 1.
    EXPECT_EQ(chunks[1], (Bytes{'f', 'L', 'E', 'D', 40, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                0, 0, 0, 0, 2, 0, 0, 0}));

    EXPECT_EQ(formats::encodeFaceFilm(122, 4, std::vector<core::ByteSpan>{Bytes(122 * 16, 0)}).error(), Error::BadFrames);
    EXPECT_EQ(formats::encodeFaceFilm(8, 4, std::vector<core::ByteSpan>{}).error(), Error::BadFrames);
    EXPECT_EQ(formats::encodeFaceFilm(8, 4, std::vector<core::ByteSpan>{Bytes(10)}).error(), Error::BadFrames);
}

TEST(FilmEncode, ManyColoursGoThroughTheMedianCut) {
    const Bytes frame = rgbaFrame(32, 32, [](std::uint32_t x, std::uint32_t y) { return 0xFF000000u | (x * 8) << 16 | (y * 8) << 8 | 77; });
    const std::vector<core::ByteSpan> frames = {frame};
    auto chunks = chunksOf(*formats::encodeFaceFilm(32, 32, frames));
    formats::FilmDecoder d;
    ASSERT_EQ(*formats::decodeFilmFrame(d, chunks[0]), true);
    int far = 0;
    for (std::size_t i = 0; i < 32 * 32; ++i) {
        const std::uint8_t* want = &frame[4 * i];
        const std::uint8_t* got = &d.palette[3 * d.current()[i]];
        for (int c = 0; c < 3; ++c) far += std::abs(int(want[c]) - int(got[c])) > 8;
    }
    EXPECT_EQ(far, 0);
    EXPECT_FALSE(d.see_through.has_value());
}
