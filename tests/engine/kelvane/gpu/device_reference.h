// The device shader's and the bloom's arithmetic on the CPU, written from their descriptions,
// for the tests to compare the GPU's pictures against.
#pragma once
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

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

// One channel of a picture, read bilinearly at (u, v) with repeat addressing, as a sampler does.
struct Channel {
    int width = 0, height = 0;
    std::vector<float> values;  // rows top to bottom
    float at(int x, int y) const {
        x = ((x % width) + width) % width;
        y = ((y % height) + height) % height;
        return values[std::size_t(y) * width + x];
    }
    float bilinear(float u, float v) const {
        const float x = u * width - 0.5f, y = v * height - 0.5f;
        const float x0 = std::floor(x), y0 = std::floor(y), fx = x - x0, fy = y - y0;
        const int ix = int(x0), iy = int(y0);
        return (at(ix, iy) * (1 - fx) + at(ix + 1, iy) * fx) * (1 - fy) +
               (at(ix, iy + 1) * (1 - fx) + at(ix + 1, iy + 1) * fx) * fy;
    }
};

// Catmull-Rom in nine bilinear taps, clamped to 0..1.
inline float catmullRom(const Channel& c, float u, float v) {
    const float size[2] = {float(c.width), float(c.height)}, uv[2] = {u, v};
    float w0[2], w12[2], w3[2], p0[2], p12[2], p3[2];
    for (int a = 0; a < 2; ++a) {
        const float position = uv[a] * size[a];
        const float centre = std::floor(position - 0.5f) + 0.5f;
        const float f = position - centre;
        w0[a] = f * (-0.5f + f * (1 - 0.5f * f));
        const float w1 = 1 + f * f * (-2.5f + 1.5f * f);
        const float w2 = f * (0.5f + f * (2 - 1.5f * f));
        w3[a] = f * f * (-0.5f + 0.5f * f);
        w12[a] = w1 + w2;
        p0[a] = (centre - 1) / size[a];
        p12[a] = (centre + w2 / w12[a]) / size[a];
        p3[a] = (centre + 2) / size[a];
    }
    const float xs[3] = {p0[0], p12[0], p3[0]}, ys[3] = {p0[1], p12[1], p3[1]};
    const float wx[3] = {w0[0], w12[0], w3[0]}, wy[3] = {w0[1], w12[1], w3[1]};
    float sum = 0;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) sum += c.bilinear(xs[i], ys[j]) * wx[i] * wy[j];
    return std::clamp(sum, 0.0f, 1.0f);
}

// The cubic B-spline in four bilinear taps.
inline float bSpline(const Channel& c, float u, float v) {
    const float size[2] = {float(c.width), float(c.height)}, uv[2] = {u, v};
    float g0[2], g1[2], p0[2], p1[2];
    for (int a = 0; a < 2; ++a) {
        const float position = uv[a] * size[a] - 0.5f;
        const float base = std::floor(position);
        const float f = position - base, f2 = f * f, f3 = f2 * f;
        const float w0 = (1 - 3 * f + 3 * f2 - f3) / 6, w1 = (4 - 6 * f2 + 3 * f3) / 6;
        const float w2 = (1 + 3 * f + 3 * f2 - 3 * f3) / 6, w3 = f3 / 6;
        g0[a] = w0 + w1;
        g1[a] = w2 + w3;
        p0[a] = (base - 0.5f + w1 / g0[a]) / size[a];
        p1[a] = (base + 1.5f + w3 / g1[a]) / size[a];
    }
    return c.bilinear(p0[0], p0[1]) * g0[0] * g0[1] + c.bilinear(p1[0], p0[1]) * g1[0] * g0[1] +
           c.bilinear(p0[0], p1[1]) * g0[0] * g1[1] + c.bilinear(p1[0], p1[1]) * g1[0] * g1[1];
}

inline constexpr float blur_weights[5] = {0.227027f, 0.1945946f, 0.1216216f, 0.054054f, 0.016216f};

}  // namespace kelvane_test
