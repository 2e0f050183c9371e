#include "engine/sound/compressor.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

float coefficient(std::uint32_t rate, float seconds) {
    return 1.0f - std::exp(-1.0f / std::max(static_cast<float>(rate) * seconds, 1.0f));
}

}  // namespace

float compressorReduction(float over, float ratio, float knee) {
    const float slope = 1.0f - 1.0f / ratio;
    if (over <= -knee / 2) return 0;
    if (over >= knee / 2) return slope * over;
    const float x = over + knee / 2;
    return slope * x * x / (2 * knee);
}

void startCompressor(PeakCompressor& c, const CompressorSettings& s, std::uint32_t rate, std::size_t channels) {
    c = PeakCompressor{};
    c.channels = std::clamp<std::size_t>(channels, 1, compressor_channels_max);
    const double frames = static_cast<double>(rate) * s.look_ahead;
    c.window = std::clamp<std::size_t>(frames > 0 ? static_cast<std::size_t>(frames) : 0, 1, limiter_window_max);
    c.settings = s;
    c.attack = coefficient(rate, s.attack);
    c.release = coefficient(rate, s.release);
    c.limiter_attack = coefficient(rate, s.look_ahead / 3);
    c.limiter_release = coefficient(rate, s.limiter_release);
    c.makeup_gain = std::pow(10.0f, s.makeup / 20);
    c.ceiling_gain = std::pow(10.0f, s.ceiling / 20);
    c.gains.fill(1.0f);
    c.active = true;
}

void runCompressor(PeakCompressor& c, float* samples, std::size_t frames) {
    const CompressorSettings& s = c.settings;
    for (std::size_t f = 0; f < frames; ++f) {
        float* frame = samples + f * c.channels;
        float peak = 0;
        for (std::size_t k = 0; k < c.channels; ++k) peak = std::max(peak, std::fabs(frame[k]));
        c.envelope += (peak - c.envelope) * (peak > c.envelope ? c.attack : c.release);
        const float reduction =
            c.envelope <= 0 ? 0 : compressorReduction(20 * std::log10(c.envelope) - s.threshold, s.ratio, s.knee);
        c.compressor_gain = std::pow(10.0f, -reduction / 20) * c.makeup_gain;
        for (std::size_t k = 0; k < c.channels; ++k) frame[k] *= c.compressor_gain;
        const float level = peak * c.compressor_gain;
        const float needed = level > c.ceiling_gain ? c.ceiling_gain / level : 1.0f;
        float m = needed;
        for (std::size_t i = 0; i < c.window; ++i) m = std::min(m, c.gains[i]);
        float* delayed = c.delay.data() + c.write_index * c.channels;
        for (std::size_t k = 0; k < c.channels; ++k) std::swap(delayed[k], frame[k]);
        c.gains[c.write_index] = needed;
        c.write_index = (c.write_index + 1) % c.window;
        c.limiter_gain += (m - c.limiter_gain) * (m < c.limiter_gain ? c.limiter_attack : c.limiter_release);
        for (std::size_t k = 0; k < c.channels; ++k)
            frame[k] = std::clamp(frame[k] * c.limiter_gain, -c.ceiling_gain, c.ceiling_gain);
    }
}

}  // namespace engine
