// The device shader's and the bloom's arithmetic on the CPU, written from their descriptions,
// for the tests to compare the GPU's pictures against.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>

namespace kelvane_test {

using Vec3 = std::array<float, 3>;

inline float luminance(Vec3 c) { return c[0] * 0.2126f + c[1] * 0.7152f + c[2] * 0.0722f; }

inline float decoded(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

inline float encodedPastWhite(float c) {
    c = std::max(c, 0.0f);
    return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f;
}

inline float encoded(float c) { return std::min(encodedPastWhite(c), 1.0f); }

inline float shouldered(float c) {
    const float over = std::max(c - 0.8f, 0.0f);
    return std::min(c, 0.8f) + 0.2f * over / (over + 0.2f);
}

inline float dithered(float c, int x, int y, float levels) {
    static constexpr int table[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};
    const float threshold = (float(table[(y % 4) * 4 + (x % 4)]) + 0.5f) / 16.0f;
    return std::floor(c * levels + threshold) / levels;
}

// Where a vertex at Direct3D 7 pixel (x, y) lands in clip space, before the multiplication by w.
inline std::array<float, 2> clipOf(float x, float y, float width, float height) {
    return {(x + 0.5f) / width * 2.0f - 1.0f, 1.0f - (y + 0.5f) / height * 2.0f};
}

// A point light's light on a pixel: (1 - r / reach)^2 times the cosine along the normal.
inline float pointLight(float r, float along, float reach) {
    if (r >= reach || along <= 0) return 0;
    return (1.0f / r + r / (reach * reach) - 2.0f / reach) * along;
}

// The pixel's colour, one channel: texel t, vertex colour v, light added l, highlights h.
inline float composedChannel(bool linear_light, bool material, float t, float v, float ambient, float l, float h,
                             float metallic = 0) {
    const float diffuse = t * (1 - metallic);
    if (linear_light) return std::min(encoded(diffuse * std::min(l, 1.0f) + h) + encoded(t) * v * ambient, 1.0f);
    if (!material) return t * std::min(v * ambient + l, 1.0f);
    return std::min(t * v * ambient + diffuse * l + h, 1.0f);
}

inline constexpr float blur_weights[5] = {0.227027f, 0.1945946f, 0.1216216f, 0.054054f, 0.016216f};

}  // namespace kelvane_test
