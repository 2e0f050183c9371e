#include <gtest/gtest.h>

#include "support/wave_image.h"

#include <cmath>
#include <random>

#include "formats/scramble_key.h"
#include "formats/speech_codec.h"

using core::Bytes;

namespace {

// Appends bits least significant first, as the speech stream holds them.
struct Bits {
    Bytes bytes;
    std::size_t count = 0;
    Bits& put(std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i, ++count) {
            if (count % 8 == 0) bytes.push_back(0);
            // Runs longer than the value (96 zero bits) write zeros past its 32 bits.
            const std::uint32_t bit = i < 32 ? (v >> i) & 1 : 0;
            bytes.back() |= static_cast<std::uint8_t>(bit << (count % 8));
        }
        return *this;
    }
    Bits& seq(std::initializer_list<int> bits) {
        for (int b : bits) put(static_cast<std::uint32_t>(b), 1);
        return *this;
    }
    Bits& ones(int n) {
        for (int i = 0; i < n; ++i) put(1, 1);
        return *this;
    }
};

// A frame whose coefficients are all 0, so that the output is the excitation itself.
Bits& flatFrameCodes(Bits& b, int first_code) {
    b.put(static_cast<std::uint32_t>(first_code), 6).put(0, 6).put(0, 6).put(0, 6);
    for (int i = 0; i < 8; ++i) b.put(16, 5);
    return b;
}

Bits& silentSubframe(Bits& b, int lag = 0, int pitch = 0) {
    b.put(static_cast<std::uint32_t>(lag), 8).put(static_cast<std::uint32_t>(pitch), 4).put(0, 6);
    return b.ones(8).put(63, 6).ones(8).put(63, 6);  // two zero runs: 70, then the rest
}

std::vector<std::int16_t> signal(std::size_t n, std::uint32_t seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0, 300);
    std::vector<std::int16_t> s(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / 22050;
        const double pitch = 120 + 30 * std::sin(2 * M_PI * 2 * t);
        double v = 0;
        for (int h = 1; h < 12; ++h) v += 3000.0 / h * std::sin(2 * M_PI * pitch * h * t);
        s[i] = static_cast<std::int16_t>(std::clamp(v * (0.6 + 0.4 * std::sin(2 * M_PI * 3 * t)) + noise(rng), -32768.0, 32767.0));
    }
    return s;
}

double snrDb(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
    double sig = 0, err = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sig += double(a[i]) * a[i];
        err += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    }
    return 10 * std::log10(sig / std::max(err, 1.0));
}

}  // namespace

TEST(SpeechDecode, VariableLengthCodeValues) {
    Bits b;
    b.put(0, 1).put(0, 4).put(0, 4).put(0, 6);  // full rate, threshold 32, first gain 8
    flatFrameCodes(b, 0);
    b.put(0, 8).put(0, 4).put(0, 6);
    b.seq({1, 0});                              // +1
    b.seq({0, 1});                              // -1
    b.ones(3).seq({0, 1});                      // +3, state 1
    b.seq({0, 0});                              // 0, state 0
    b.ones(7).seq({0}).ones(33).seq({0, 0});    // escape: -40, state 1
    b.ones(1).seq({0, 1});                      // +2 in state 1
    b.seq({0, 1, 1});                           // +1 in state 1
    b.ones(8).put(63, 6);                       // 70 zeros: positions 7 to 76
    b.ones(8).put(40, 6);                       // 47 zeros cut at the subframe's end
    for (int s = 1; s < 4; ++s) silentSubframe(b);
    auto out = formats::decodeSpeech(b.bytes, 432 * 2 + 1);
    ASSERT_TRUE(out.ok());
    ASSERT_EQ(out->size(), 432u);
    const std::vector<std::int16_t> head(out->begin(), out->begin() + 8);
    EXPECT_EQ(head, (std::vector<std::int16_t>{8, -8, 24, 0, -320, 16, 8, 0}));
    EXPECT_TRUE(std::all_of(out->begin() + 8, out->end(), [](std::int16_t v) { return v == 0; }));
}

TEST(SpeechDecode, ThreeSymbolCodeAndHalfRate) {
    Bits b;
    b.put(1, 1).put(0, 4).put(0, 4).put(0, 6);  // half rate
    flatFrameCodes(b, 32);                      // code 32 is not below 32: three-symbol code
    b.put(0, 8).put(0, 4).put(0, 6).put(1, 1).put(1, 1);
    b.seq({1, 1, 1, 0, 0});  // +2 at 1, -2 at 3, 0 at 5, then zeros
    for (int i = 3; i < 54; ++i) b.seq({0});
    for (int s = 1; s < 4; ++s) {
        b.put(0, 8).put(0, 4).put(0, 6).put(0, 1).put(1, 1);
        for (int i = 0; i < 54; ++i) b.seq({0});
    }
    auto out = formats::decodeSpeech(b.bytes, 432 * 2);
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(((*out)[0]), 0);
    EXPECT_EQ(((*out)[1]), 16);
    EXPECT_EQ(((*out)[3]), -16);
    EXPECT_EQ(((*out)[5]), 0);
}

// Lag 255 with full pitch gain in a first subframe reaches 39 values before the history: gains
// 49 to 63, the coefficients in force and the filter memory, newest first.
TEST(SpeechDecode, LagsBeforeTheHistoryReadTheGainsTheCoefficientsAndTheFilterMemory) {
    Bits b;
    b.put(0, 1).put(15, 4).put(0, 4).put(0, 6);  // full rate, threshold 17, gains 8 x 1.04^i
    flatFrameCodes(b, 32);
    for (int s = 0; s < 3; ++s) b.put(0, 8).put(0, 4).put(63, 6).put(0, 96).put(0, 12);
    b.put(0, 8).put(0, 4).put(0, 6).put(0, 96);  // gain 8: the last 12 values are +-16
    for (int i = 0; i < 12; ++i) b.seq({1, i % 3 == 0 ? 0 : 1});
    flatFrameCodes(b, 32);
    b.put(255, 8).put(15, 4).put(0, 6).put(0, 96).put(0, 12);
    for (int s = 1; s < 4; ++s) b.put(0, 8).put(0, 4).put(0, 6).put(0, 96).put(0, 12);
    auto out = formats::decodeSpeech(b.bytes, 2 * 864);
    ASSERT_TRUE(out.ok());
    float gain = 8;
    std::vector<float> gains{gain};
    for (int i = 1; i < 64; ++i) gains.push_back(gain *= 1.04f);
    for (int j = 0; j < 15; ++j) EXPECT_EQ((*out)[432 + j], std::nearbyint(gains[49 + j])) << j;
    for (int j = 15; j < 27; ++j) EXPECT_EQ((*out)[432 + j], 0) << j;  // flat coefficients
    for (int j = 27; j < 39; ++j) EXPECT_EQ((*out)[432 + j], (*out)[431 - (j - 27)]) << j;
    EXPECT_EQ((*out)[431], 16);
    EXPECT_EQ((*out)[429], -16);
    EXPECT_EQ((*out)[432 + 39], 0);  // from here the lag reads the history
}

TEST(SpeechDecode, PeaksAreSoftenedOrClamped) {
    struct Case { float value; std::int16_t soft, hard; };
    const Case cases[] = {{40000, 32575, 32767}, {30000, 29628, 30000}, {26000, 26000, 26000},
                          {-40000, -32575, -32768}, {2.5f, 2, 2}, {3.5f, 4, 4}, {-2.5f, -2, -2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(formats::speechSampleValue(c.value, formats::SpeechPeaks::soften), c.soft);
        EXPECT_EQ(formats::speechSampleValue(c.value, formats::SpeechPeaks::clamp), c.hard);
    }
}

// A declared length is held to what the payload can encode, and a payload that ends before its
// frames do is refused rather than read on as zeros.
TEST(SpeechDecode, LengthsAndTruncatedPayloads) {
    EXPECT_TRUE(formats::decodeSpeech({}, 0)->empty());
    EXPECT_EQ(formats::decodeSpeech({}, 0xFFFFFFFF).error(), Error::TooLarge);

    const std::vector<std::int16_t> in = signal(2000, 3);
    auto file = formats::encodeSpeech(in);
    ASSERT_TRUE(file.ok());
    Bytes plain = *file;
    formats::scrambleSpeechPayload(plain);
    const Bytes payload(plain.begin() + 12, plain.end());
    const auto length = static_cast<std::uint32_t>(in.size() * 2);
    ASSERT_TRUE(formats::decodeSpeech(payload, length).ok());
    const Bytes cut(payload.begin(), payload.end() - 4);
    struct Case {
        const char* what;
        core::ByteSpan payload;
        std::uint32_t length;
    };
    const Case refused[] = {
        {"no payload for one sample", {}, 7},
        {"a few bytes claiming the cap", core::ByteSpan(payload).first(2), std::uint32_t(formats::speech_max_decoded_bytes)},
        {"more frames than the payload holds", payload, length + 2 * 432 * 4},
        {"cut inside its last frame", cut, length},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        auto decoded = formats::decodeSpeech(c.payload, c.length);
        ASSERT_FALSE(decoded.ok());
        EXPECT_EQ(decoded.error(), Error::Truncated);
    }
}

TEST(SpeechEncode, RoundTripStaysCloseToTheInput) {
    const std::vector<std::int16_t> in = signal(22050, 1);
    auto file = formats::encodeSpeech(in);
    ASSERT_TRUE(file.ok());
    ASSERT_TRUE(formats::isSpeechFile(*file));
    EXPECT_EQ(std::string(file->begin() + 4, file->begin() + 8), "CB00");
    Bytes plain = *file;
    formats::scrambleSpeechPayload(plain);
    auto out = formats::decodeSpeech(core::ByteSpan(plain).subspan(12), static_cast<std::uint32_t>(in.size() * 2));
    ASSERT_TRUE(out.ok());
    ASSERT_EQ(out->size(), in.size());
    EXPECT_GT(snrDb(in, *out), 6.0) << snrDb(in, *out);
}

TEST(SpeechEncode, SilenceAndEmptyRecordings) {
    auto empty = formats::encodeSpeech({});
    ASSERT_TRUE(empty.ok());
    EXPECT_EQ(*empty, (Bytes{10, 0, 0, 0, 'C', 'B', '0', '0', 0, 0, 0, 0, 1 | 8 << 1 | 7 << 5, 28 << 1 | 0}));
    // Every frame of silence: codes 0 and 16, and four subframes of one zero run each.
    auto silence = formats::encodeSpeech(std::vector<std::int16_t>(22050, 0));
    ASSERT_TRUE(silence.ok());
    EXPECT_EQ(silence->size(), 12u + (15 + 52 * (64 + 4 * (20 + 8 + 6)) + 7) / 8);
    Bytes plain = *silence;
    formats::scrambleSpeechPayload(plain);
    Bits expected;
    expected.put(1, 1).put(8, 4).put(7, 4).put(28, 6);
    for (int f = 0; f < 52; ++f) {
        flatFrameCodes(expected, 0);
        for (int s = 0; s < 4; ++s) expected.put(0, 8).put(0, 4).put(0, 6).put(0, 1).put(1, 1).ones(8).put(47, 6);
    }
    EXPECT_EQ(Bytes(plain.begin() + 12, plain.end()), expected.bytes);
    auto out = formats::decodeSpeech(core::ByteSpan(plain).subspan(12), 22050 * 2);
    EXPECT_TRUE(std::all_of(out->begin(), out->end(), [](std::int16_t v) { return v == 0; }));
}

TEST(SpeechScramble, RangeAndExceptions) {
    Bytes file(21, 0);
    formats::scrambleSpeechPayload(file);
    EXPECT_EQ(file[12], formats::payload_scramble_key[0]);
    EXPECT_EQ(std::count(file.begin(), file.end(), 0), 20);
    Bytes shorter(20, 0);
    formats::scrambleSpeechPayload(shorter);
    EXPECT_EQ(shorter, Bytes(20, 0));
    Bytes man(30, 0);
    man[0] = 'm', man[1] = 'a', man[2] = 'n';
    Bytes before = man;
    formats::scrambleSpeechPayload(man);
    EXPECT_EQ(man, before);
}

TEST(SpeechScramble, FilesBeginningCbStayAndTheKeyRepeatsUpToTheLastEightBytes) {
    Bytes cb(24, 0);
    cb[0] = 'C', cb[1] = 'B';
    const Bytes before = cb;
    formats::scrambleSpeechPayload(cb);
    EXPECT_EQ(cb, before);
    Bytes longer(26, 0);
    formats::scrambleSpeechPayload(longer);
    const auto& key = formats::payload_scramble_key;
    EXPECT_EQ(Bytes(longer.begin() + 12, longer.end()), (Bytes{key[0], key[1], key[2], key[3], key[0], key[1], 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(SpeechFile, RecognisedByTheTagAfterTheFirstFourBytes) {
    EXPECT_FALSE(formats::isSpeechFile(core::asBytes("xxxxCB97xxx")));
    EXPECT_TRUE(formats::isSpeechFile(core::asBytes("xxxxCB97xxxx")));
    EXPECT_TRUE(formats::isSpeechFile(core::asBytes("xxxxCB00xxxx")));
    EXPECT_FALSE(formats::isSpeechFile(core::asBytes("xxxxCB98xxxx")));
    auto header = formats::readSpeechHeader(Bytes{9, 0, 0, 0, 'C', 'B', '9', '7', 0x10, 0x27, 0, 0});
    ASSERT_TRUE(header.ok());
    EXPECT_EQ(header->rest_length, 9u);
    EXPECT_EQ(std::string_view(header->magic.data(), 4), "CB97");
    EXPECT_EQ(header->decoded_length, 10000u);
    EXPECT_EQ(formats::readSpeechHeader(core::asBytes("xxxxCB98xxxx")).error(), Error::NotASpeechFile);
}

TEST(SpeechFile, DecodesScrambledAndPlainFilesAlike) {
    const std::vector<std::int16_t> in = signal(1000, 2);
    const Bytes scrambled = *formats::encodeSpeech(in);
    Bytes plain = scrambled;
    formats::scrambleSpeechPayload(plain);
    const auto expected = formats::decodeSpeech(core::ByteSpan(plain).subspan(12), 2000);
    ASSERT_TRUE(expected.ok());
    EXPECT_EQ(formats::decodeSpeechFile(scrambled).value(), *expected);
    // A file whose size field begins "CB" is stored as it is.
    plain[0] = 'C', plain[1] = 'B';
    EXPECT_EQ(formats::decodeSpeechFile(plain).value(), *expected);
    plain[6] = '8';
    EXPECT_EQ(formats::decodeSpeechFile(plain).error(), Error::NotASpeechFile);
}

TEST(SpeechWave, ImageIsSixteenBitMonoAt22050Hz) {
    std::vector<std::int16_t> samples = {1, -1};
    auto wav = formats::speechWaveImage(samples);
    ASSERT_EQ(wav.size(), 48u);
    EXPECT_EQ(core::asText(core::ByteSpan(wav).first(4)), "RIFF");
    EXPECT_EQ(*core::readU32le(wav, 4), 40u);
    EXPECT_EQ(*core::readU32le(wav, 24), 22050u);
    EXPECT_EQ(*core::readU32le(wav, 28), 44100u);
    EXPECT_EQ(*core::readU32le(wav, 40), 4u);
    EXPECT_EQ(wav[46], 0xFF);
    EXPECT_EQ(formats::speechWaveImage({}).size(), 44u);
}

TEST(SpeechWave, RecordingsMixedAndResampled) {
    auto wave = [](std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t align, std::uint16_t bits,
                   const Bytes& data, std::optional<std::uint16_t> per_block = std::nullopt) {
        return test_support::waveImage(tag, channels, rate, align, bits, data, per_block);
    };
    // 44,100 Hz stereo: each output sample is the mean of two mono frames.
    core::ByteWriter stereo;
    for (std::int16_t v : {100, 300, 500, 700, -10, -30, 8, 8}) stereo.i16(v);
    auto s = formats::speechSamplesFromWave(wave(1, 2, 44100, 4, 16, stereo.data()));
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(*s, (std::vector<std::int16_t>{400, -6}));
    // 22,050 Hz 8-bit mono is taken sample for sample.
    auto m = formats::speechSamplesFromWave(wave(1, 1, 22050, 1, 8, Bytes{128, 129, 0}));
    EXPECT_EQ(*m, (std::vector<std::int16_t>{0, 256, -32768}));
    // IMA ADPCM: one block of 4 header bytes and 4 data bytes gives 9 samples.
    auto ima = formats::speechSamplesFromWave(wave(17, 1, 22050, 8, 4, Bytes{0x10, 0, 0, 0, 0x77, 0x77, 0x77, 0x77}, 9));
    ASSERT_TRUE(ima.ok());
    ASSERT_EQ(ima->size(), 9u);
    EXPECT_EQ((*ima)[0], 16);
    EXPECT_GT((*ima)[8], (*ima)[1]);
    EXPECT_EQ(formats::speechSamplesFromWave(wave(17, 1, 22050, 8, 4, Bytes(8), 10)).error(), Error::Unsupported);
    EXPECT_EQ(formats::speechSamplesFromWave(wave(1, 1, 22050, 2, 8, Bytes(4))).error(), Error::Unsupported);
    EXPECT_EQ(formats::speechSamplesFromWave(wave(1, 1, 22050, 3, 24, Bytes(6))).error(), Error::Unsupported);
    EXPECT_EQ(formats::speechSamplesFromWave(wave(1, 3, 22050, 6, 16, Bytes(6))).error(), Error::Unsupported);
    EXPECT_EQ(formats::speechSamplesFromWave(Bytes{'n', 'o'}).error(), Error::NotAWave);
    // At 1 Hz, 8,000 frames would become 176 million samples: a rate the codec doesn't take.
    EXPECT_EQ(formats::speechSamplesFromWave(wave(1, 1, 1, 1, 8, Bytes(8000, 128))).error(), Error::Unsupported);
}
