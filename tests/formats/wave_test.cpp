#include "formats/wave.h"

#include <gtest/gtest.h>

#include "formats/sound_bank.h"
#include "support/wave_image.h"

namespace {

using core::Bytes;

// "RIFF", a size, "WAVE", then the chunks as given.
Bytes riff(std::initializer_list<Bytes> chunks) {
    core::ByteWriter w;
    w.text("RIFF");
    w.u32(0);
    w.text("WAVE");
    for (const Bytes& c : chunks) w.bytes(c);
    return w.take();
}

Bytes chunk(std::string_view id, const Bytes& body, bool pad = true) {
    core::ByteWriter w;
    w.text(id);
    w.u32(static_cast<std::uint32_t>(body.size()));
    w.bytes(body);
    if (pad && body.size() % 2 != 0) w.u8(0);
    return w.take();
}

Bytes fmtBody(std::uint16_t format, std::uint16_t channels, std::uint32_t rate, std::uint16_t align,
              std::uint16_t bits, std::optional<std::uint16_t> samples_per_block = std::nullopt,
              std::size_t size = 16) {
    // The body of the "fmt " chunk that the shared builder writes, at offset 20 of its image.
    const Bytes image = test_support::waveImage(format, channels, rate, align, bits, {}, samples_per_block);
    Bytes b(image.begin() + 20, image.begin() + 20 + (samples_per_block ? 20 : 16));
    b.resize(std::max(size, b.size()), 0);
    return b;
}

Bytes u32Body(std::uint32_t v) {
    core::ByteWriter w;
    w.u32(v);
    return w.take();
}

const Bytes mono16 = fmtBody(1, 1, 22050, 2, 16);

}  // namespace

TEST(WaveImages, MalformedImagesAreNotWaves) {
    Bytes cut_data = riff({chunk("fmt ", mono16), chunk("data", Bytes(10))});
    cut_data.resize(cut_data.size() - 1);
    struct Case {
        std::string_view what;
        Bytes image;
    };
    const Case cases[] = {
        {"a bare 12-byte header", riff({})},
        {"too short for RIFF", Bytes{'R', 'I', 'F', 'F'}},
        {"not WAVE", [] { Bytes b = riff({chunk("fmt ", mono16)}); b[8] = 'X'; return b; }()},
        {"a data chunk cut short, after fmt", cut_data},
        {"a format chunk of 14 bytes", riff({chunk("fmt ", Bytes(14)), chunk("data", Bytes(2))})},
        {"no format chunk", riff({chunk("data", Bytes(4))})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(formats::parseWave(c.image).error(), Error::NotAWave);
    }
}

TEST(WaveImages, ChunksAreWalkedWithPadsAndTheLastOfAnIdWins) {
    // An odd chunk is followed by its pad byte; "fact" gives the frames; the second "data" wins.
    const Bytes image = riff({chunk("junk", Bytes(3)), chunk("fmt ", fmtBody(1, 1, 11025, 2, 16, std::nullopt, 18)),
                              chunk("fact", u32Body(7)), chunk("data", Bytes(4)), chunk("data", Bytes(40))});
    auto w = formats::parseWave(image);
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w->sample_rate, 11025u);
    EXPECT_EQ(w->samples_per_block, 0) << "an 18-byte fmt has none";
    EXPECT_EQ(w->data.size(), 40u);
    EXPECT_EQ(w->frames, 7u);

    // Without "fact", PCM's frames are the data over the block align; a short "fact" is skipped.
    auto pcm = formats::parseWave(riff({chunk("fmt ", mono16), chunk("fact", Bytes(3)), chunk("data", Bytes(10))}));
    ASSERT_TRUE(pcm.ok());
    EXPECT_EQ(pcm->frames, 5u);

    // fmt of 20 bytes carries the samples per block.
    auto ima = formats::parseWave(riff({chunk("fmt ", fmtBody(17, 1, 22050, 512, 4, 1017)), chunk("data", Bytes(512))}));
    ASSERT_TRUE(ima.ok());
    EXPECT_EQ(ima->samples_per_block, 1017);
    EXPECT_FALSE(ima->frames);

    // fmt without data parses to an empty slice and no frames to play.
    auto empty = formats::parseWave(riff({chunk("fmt ", mono16)}));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty->data.empty());
    EXPECT_EQ(formats::describeSampleFormat(*empty)->total_frames, 0u);
}

TEST(WaveImages, FormatsTheDecodersPlay) {
    struct Case {
        std::string_view what;
        Bytes fmt;
        std::size_t data;
        std::optional<std::uint32_t> fact;
        std::optional<std::uint32_t> total;  // none: Unsupported
    };
    const Case cases[] = {
        {"8-bit mono", fmtBody(1, 1, 22050, 1, 8), 100, std::nullopt, 100},
        {"16-bit stereo", fmtBody(1, 2, 22050, 4, 16), 400, std::nullopt, 100},
        {"16-bit stereo with block align 2", fmtBody(1, 2, 22050, 2, 16), 400, std::nullopt, std::nullopt},
        {"24-bit", fmtBody(1, 1, 22050, 3, 24), 30, std::nullopt, std::nullopt},
        {"three channels", fmtBody(1, 3, 22050, 6, 16), 30, std::nullopt, std::nullopt},
        {"no rate", fmtBody(1, 1, 0, 2, 16), 30, std::nullopt, std::nullopt},
        {"a fact under the data's frames", fmtBody(1, 1, 22050, 2, 16), 4000, 1000, 1000},
        {"a fact over the data's frames", fmtBody(1, 1, 22050, 2, 16), 4000, 3000, 2000},
        {"mono ADPCM, 512-byte blocks", fmtBody(17, 1, 22050, 512, 4, 1017), 1024 + 14, std::nullopt, 2034 + 21},
        {"stereo ADPCM, 2048-byte blocks", fmtBody(17, 2, 22050, 2048, 4, 2041), 2048, std::nullopt, 2041},
        {"ADPCM with the wrong samples per block", fmtBody(17, 1, 22050, 512, 4, 1016), 512, std::nullopt, std::nullopt},
        {"ADPCM with an 18-byte fmt", fmtBody(17, 1, 22050, 512, 4, std::nullopt, 18), 512, std::nullopt, std::nullopt},
        {"a format of its own", fmtBody(85, 1, 22050, 1, 0), 100, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = c.fact ? riff({chunk("fmt ", c.fmt), chunk("fact", u32Body(*c.fact)), chunk("data", Bytes(c.data))})
                             : riff({chunk("fmt ", c.fmt), chunk("data", Bytes(c.data))});
        auto info = formats::parseWave(image);
        ASSERT_TRUE(info.ok());
        auto format = formats::describeSampleFormat(*info);
        if (!c.total) {
            EXPECT_EQ(format.error(), Error::Unsupported);
            continue;
        }
        ASSERT_TRUE(format.ok());
        EXPECT_EQ(format->total_frames, *c.total);
    }
}

TEST(WaveImages, DecodesAFrameAtATime) {
    // 8-bit stereo: (byte − 128) × 256 per channel.
    // The info points into the image, which stays alive while it is decoded.
    const Bytes stereo8 = riff({chunk("fmt ", fmtBody(1, 2, 8000, 2, 8)), chunk("data", Bytes{128, 255, 0, 129})});
    auto info = formats::parseWave(stereo8);
    auto f = formats::describeSampleFormat(*info);
    ASSERT_TRUE(f.ok());
    auto a = formats::decodeSampleBlock(*f);
    EXPECT_TRUE(a.ok);
    EXPECT_EQ(a.left, 0);
    EXPECT_EQ(a.right, 127 * 256);
    auto b = formats::decodeSampleBlock(*f);
    EXPECT_EQ(b.left, -32768);
    EXPECT_EQ(b.right, 256);
    EXPECT_FALSE(formats::decodeSampleBlock(*f).ok);
    EXPECT_EQ(f->cursor, 2u);

    // Mono IMA ADPCM: the header's predictor first, then codes low nibble first; a mono value twice.
    Bytes block{0x10, 0x00, 0x00, 0x00, 0x07, 0x00, 0x00, 0x00};
    const Bytes mono_ima = riff({chunk("fmt ", fmtBody(17, 1, 22050, 8, 4, 9)), chunk("data", block)});
    auto ima = formats::parseWave(mono_ima);
    auto g = formats::describeSampleFormat(*ima);
    ASSERT_TRUE(g.ok());
    EXPECT_EQ(g->total_frames, 9u);
    EXPECT_EQ(formats::decodeSampleBlock(*g).left, 16);
    const auto second = formats::decodeSampleBlock(*g);
    EXPECT_EQ(second.left, 16 + 11);  // code 7 at step 7: 7 / 8 + 7 + 7 / 2 + 7 / 4
    EXPECT_EQ(second.left, second.right);
}

TEST(SoundBanks, DirectoryChecks) {
    auto bank = [](std::uint32_t count, std::vector<std::array<std::uint32_t, 3>> entries, std::size_t tail) {
        core::ByteWriter w;
        w.text("2.00");
        w.u32(count);
        for (const auto& e : entries)
            for (std::uint32_t v : e) w.u32(v);
        w.fill(0, tail);
        return w.take();
    };
    struct Case {
        std::string_view what;
        Bytes image;
        std::optional<Error> error;
    };
    const Case cases[] = {
        {"an empty bank", bank(0, {}, 0), std::nullopt},
        {"under 8 bytes", Bytes{'2', '.', '0', '0'}, Error::NotABank},
        {"another version", [&] { Bytes b = bank(0, {}, 0); b[0] = '1'; return b; }(), Error::NotABank},
        {"a directory past the end", bank(2, {{20, 0, 0}}, 0), Error::Truncated},
        {"a sound ending at the file's end", bank(1, {{20, 4, 5}}, 4), std::nullopt},
        {"a sound one byte past the end", bank(1, {{20, 5, 5}}, 4), Error::BadEntry},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto parsed = formats::parseSoundBank(c.image);
        if (c.error) {
            EXPECT_EQ(parsed.error(), *c.error);
        } else {
            EXPECT_TRUE(parsed.ok());
        }
    }
    auto ok = formats::parseSoundBank(bank(1, {{20, 4, 0xFFFFFFFB}}, 4));
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok->entries[0].priority, -5);
    EXPECT_EQ(formats::soundBankSound(*ok, 0).size(), 4u);
    EXPECT_TRUE(formats::soundBankSound(*ok, 1).empty());
}
