// The final shaping of the mix: a peak compressor with a soft knee, then a look-ahead limiter
// that keeps every sample under the ceiling. Runs on the audio thread over fixed arrays; it
// allocates nothing.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace engine {

struct CompressorSettings {
    float threshold = -18;   // dB
    float ratio = 2;
    float knee = 6;          // dB
    float attack = 0.01f;    // s
    float release = 0.2f;    // s
    float makeup = 2;        // dB
    float ceiling = -0.3f;   // dB
    float look_ahead = 0.003f;       // s
    float limiter_release = 0.08f;   // s
};

// The gain reduction in dB for a level `over` dB above the threshold.
float compressorReduction(float over, float ratio, float knee);

inline constexpr std::size_t limiter_window_max = 512;
inline constexpr std::size_t compressor_channels_max = 8;

struct PeakCompressor {
    std::size_t channels = 1;
    std::size_t window = 1;
    std::size_t write_index = 0;
    CompressorSettings settings;
    float attack = 0, release = 0, limiter_attack = 0, limiter_release = 0;
    float makeup_gain = 1;
    float ceiling_gain = 1;
    float envelope = 0;
    float compressor_gain = 1;
    std::array<float, limiter_window_max * compressor_channels_max> delay{};
    std::array<float, limiter_window_max> gains{};
    float limiter_gain = 1;
    bool active = false;
};

// Fills the compressor for a stream of `channels` at `rate` and makes it active.
void startCompressor(PeakCompressor& c, const CompressorSettings& settings, std::uint32_t rate, std::size_t channels);
// Shapes `frames` interleaved frames in place; the output is late by the window.
void runCompressor(PeakCompressor& c, float* samples, std::size_t frames);

}  // namespace engine
