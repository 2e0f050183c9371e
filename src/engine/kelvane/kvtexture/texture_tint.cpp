#include "engine/kelvane/kvtexture/texture_tint.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace engine {
namespace {

std::uint8_t roundByte(double v) {
    v = std::clamp(v, 0.0, 1.0) * 255.0;
    return static_cast<std::uint8_t>(std::floor(v + 0.5));  // non-negative: half away from zero
}

std::uint32_t luma(const std::uint8_t* p) { return (299u * p[0] + 587u * p[1] + 114u * p[2] + 500u) / 1000u; }

}  // namespace

void tintTexture(bool red, TextureLevels& levels) {
    if (levels.empty() || levels[0].format != TextureFormat::rgba8) return;
    std::array<std::uint64_t, 256> histogram{};
    const TextureLevel& first = levels[0];
    const std::size_t first_pixels = first.pixels.size() / 4;
    for (std::size_t i = 0; i < first_pixels; ++i) ++histogram[luma(&first.pixels[i * 4])];
    const auto q = static_cast<std::uint64_t>(static_cast<double>(std::uint64_t{first.width} * first.height) * 0.01);
    int low = 0, high = 255;
    std::uint64_t sum = 0;
    for (int l = 0; l < 256; ++l) {
        sum += histogram[l];
        if (sum > q) {
            low = l;
            break;
        }
    }
    sum = 0;
    for (int l = 255; l >= 0; --l) {
        sum += histogram[l];
        if (sum > q) {
            high = l;
            break;
        }
    }
    std::array<std::array<std::uint8_t, 3>, 256> colours{};
    for (int l = 0; l < 256; ++l) {
        double c;
        if (high > low) c = std::clamp(static_cast<double>(l - low) / (high - low), 0.0, 1.0);
        else c = l < high ? 0.0 : 1.0;
        if (red) {
            colours[l] = {roundByte(0.8039216 * std::sqrt(c) + 0.19607843), 0, 0};
        } else {
            const double g = std::pow(c, 0.6);
            colours[l] = {roundByte(0.092 * g), roundByte(g), roundByte(0.051 * g)};
        }
    }
    for (TextureLevel& level : levels) {
        if (level.format != TextureFormat::rgba8) continue;
        const std::size_t n = level.pixels.size() / 4;
        for (std::size_t i = 0; i < n; ++i) {
            std::uint8_t* p = &level.pixels[i * 4];
            const auto& c = colours[luma(p)];
            p[0] = c[0];
            p[1] = c[1];
            p[2] = c[2];
        }
    }
}

}  // namespace engine
