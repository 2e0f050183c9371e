// WAVE images made in the tests, and the two backends ready to render headless.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/wyhash.h"
#include "engine/sound/bank_sounds.h"
#include "engine/sound/mixer.h"
#include "formats/game_files.h"
#include "engine/sound/openal_backend.h"
#include "support/wave_image.h"

namespace sound_test {

// 16-bit PCM, frames of `channels` samples each.
inline core::Bytes pcm16(const std::vector<std::int16_t>& samples, std::uint16_t channels = 1,
                         std::uint32_t rate = 44100) {
    core::ByteWriter d;
    for (std::int16_t s : samples) d.i16(s);
    return test_support::waveImage(1, channels, rate, static_cast<std::uint16_t>(2 * channels), 16, d.take());
}

// A steady level of `frames` mono frames.
inline core::Bytes steady(std::int16_t level, std::size_t frames, std::uint32_t rate = 44100) {
    return pcm16(std::vector<std::int16_t>(frames, level), 1, rate);
}

// Mono IMA ADPCM with 36-byte blocks (65 frames each); every block starts from its own
// predictor so that where a block starts can be heard.
inline core::Bytes adpcm(std::size_t blocks, std::uint32_t rate = 44100) {
    core::ByteWriter d;
    for (std::size_t b = 0; b < blocks; ++b) {
        d.i16(static_cast<std::int16_t>(1000 * (b % 20) + 500));
        d.u8(20);
        d.u8(0);
        for (int i = 0; i < 32; ++i) d.u8(static_cast<std::uint8_t>(i % 2 ? 0x19 : 0x91));
    }
    return test_support::waveImage(17, 1, rate, 36, 4, d.take(), 65);
}

// A bank of steady sounds with the given priorities.
inline engine::SoundBank makeBank(const std::vector<std::int32_t>& priorities, std::size_t frames = 4410) {
    std::vector<core::Bytes> sounds;
    for (std::size_t i = 0; i < priorities.size(); ++i) sounds.push_back(steady(static_cast<std::int16_t>(1000 + i), frames, 22050));
    core::ByteWriter w;
    w.text("2.00");
    w.u32(static_cast<std::uint32_t>(sounds.size()));
    std::uint32_t offset = 8 + 12 * static_cast<std::uint32_t>(sounds.size());
    for (std::size_t i = 0; i < sounds.size(); ++i) {
        w.u32(offset);
        w.u32(static_cast<std::uint32_t>(sounds[i].size()));
        w.u32(static_cast<std::uint32_t>(priorities[i]));
        offset += static_cast<std::uint32_t>(sounds[i].size());
    }
    for (const auto& s : sounds) w.bytes(s);
    auto bank = engine::bankWithoutModSounds(nullptr, formats::GameFiles{}, w.take(), "test.fat");
    EXPECT_TRUE(bank.ok());
    return std::move(*bank);
}

// The sound system with its 2D voices on the software mixer.
struct MixerRig {
    engine::SoftwareMixer mixer{44100};
    engine::SoundSystem sound;
    explicit MixerRig(std::uint8_t voices = 4) { engine::attachSoundBackend(sound, mixer, voices); }
};

// One of the two backends with its render, at 44,100 Hz stereo, without reverb or air absorption
// (so that levels can be checked).
struct BackendUnderTest {
    std::unique_ptr<engine::SoundBackend> backend;
    std::function<void(float*, std::size_t)> render;
    bool openal = false;
};

inline BackendUnderTest makeBackend(bool openal) {
    BackendUnderTest out;
    out.openal = openal;
    if (openal) {
        engine::OpenalSettings s;
        s.hrtf = engine::HrtfChoice::off;
        s.reverb = false;
        s.air_absorption = false;
        auto b = engine::OpenalBackend::start(s);
        if (!b) return out;
        engine::OpenalBackend* raw = b->get();
        out.backend = std::move(*b);
        out.render = [raw](float* o, std::size_t n) { raw->render(o, n); };
    } else {
        auto mixer = std::make_unique<engine::SoftwareMixer>(44100);
        engine::SoftwareMixer* raw = mixer.get();
        out.backend = std::move(mixer);
        out.render = [raw](float* o, std::size_t n) {
            std::fill(o, o + 2 * n, 0.0f);
            raw->render(o, n);
        };
    }
    return out;
}

// Renders `frames` stereo frames.
inline std::vector<float> renderFrames(BackendUnderTest& b, std::size_t frames) {
    std::vector<float> out(frames * 2);
    for (std::size_t at = 0; at < frames; at += 64) b.render(out.data() + 2 * at, std::min<std::size_t>(64, frames - at));
    return out;
}

// The mean absolute level of a channel over frames [from, to).
inline double level(const std::vector<float>& s, int channel, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) sum += std::fabs(s[2 * i + channel]);
    return sum / static_cast<double>(to - from);
}

// Frames in which either channel is above `threshold`.
inline std::size_t soundingFrames(const std::vector<float>& s, float threshold = 0.05f) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size() / 2; ++i)
        if (std::fabs(s[2 * i]) > threshold || std::fabs(s[2 * i + 1]) > threshold) ++n;
    return n;
}

}  // namespace sound_test
