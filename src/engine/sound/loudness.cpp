#include "engine/sound/loudness.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

namespace engine {
namespace {

struct Biquad {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// The two stages of the K-weighting for `rate`: a high shelf of about +4 dB, then a high pass.
void kWeighting(double rate, Biquad& shelf, Biquad& high_pass) {
    const double pi = 3.14159265358979323846;
    double k = std::tan(pi * 1681.974450955533 / rate);
    double q = 0.7071752369554196;
    const double vh = std::pow(10.0, 0.19999219269866736);
    const double vb = std::pow(vh, 0.4996667741545416);
    double a0 = 1 + k / q + k * k;
    shelf = {(vh + vb * k / q + k * k) / a0, 2 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0, 2 * (k * k - 1) / a0,
             (1 - k / q + k * k) / a0};
    k = std::tan(pi * 38.13547087602444 / rate);
    q = 0.5003270373238773;
    a0 = 1 + k / q + k * k;
    high_pass = {1, -2, 1, 2 * (k * k - 1) / a0, (1 - k / q + k * k) / a0};
}

struct Stage {
    double s1 = 0, s2 = 0;
    double run(const Biquad& f, double x) {
        const double y = f.b0 * x + s1;
        s1 = f.b1 * x - f.a1 * y + s2;
        s2 = f.b2 * x - f.a2 * y;
        return y;
    }
};

double lufsOf(double mean_square) { return -0.691 + 10 * std::log10(mean_square); }

}  // namespace

Result<std::optional<float>> measureLoudness(std::span<const std::int16_t> samples, std::uint32_t channels,
                                             std::uint32_t rate) try {
    if (channels < 1 || channels > 8 || rate == 0 || samples.size() < channels) return std::optional<float>{};
    const std::uint64_t frames = samples.size() / channels;
    const std::uint64_t block = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(0.1 * static_cast<double>(rate)));
    const std::uint64_t blocks = frames / block + (frames % block ? 1 : 0);
    if (blocks > std::numeric_limits<std::size_t>::max() / sizeof(double)) return Error::OutOfMemory;
    std::vector<double> energy(static_cast<std::size_t>(blocks), 0.0);

    Biquad shelf, high_pass;
    kWeighting(static_cast<double>(rate), shelf, high_pass);
    Stage first[8], second[8];
    for (std::uint64_t f = 0; f < frames; ++f) {
        double& e = energy[static_cast<std::size_t>(f / block)];
        for (std::uint32_t c = 0; c < channels; ++c) {
            const double x = samples[static_cast<std::size_t>(f * channels + c)] / 32768.0;
            const double y = second[c].run(high_pass, first[c].run(shelf, x));
            e += y * y;
        }
    }

    // Gating blocks of four 100 ms blocks (fewer when the line is shorter), stepped by one; two
    // passes over them, so that the block energies stay the only allocation.
    const std::uint64_t span = std::min<std::uint64_t>(4, blocks);
    auto meanSquare = [&](std::uint64_t j) {
        double sum = 0;
        for (std::uint64_t i = j; i < j + span; ++i) sum += energy[static_cast<std::size_t>(i)];
        return sum / static_cast<double>(std::min(frames, block * (j + span)) - block * j);
    };
    auto gatedMean = [&](double gate) -> std::optional<double> {
        double sum = 0;
        std::uint64_t count = 0;
        for (std::uint64_t j = 0; j + span <= blocks; ++j) {
            const double z = meanSquare(j);
            if (z > 0 && lufsOf(z) > gate) {
                sum += z;
                ++count;
            }
        }
        if (count == 0) return std::nullopt;
        return sum / static_cast<double>(count);
    };
    const auto absolute = gatedMean(-70);
    if (!absolute) return std::optional<float>{};
    const auto relative = gatedMean(std::max(-70.0, lufsOf(*absolute) - 10));
    if (!relative) return std::optional<float>{};
    return std::optional<float>{static_cast<float>(lufsOf(*relative))};
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

}  // namespace engine
