#include "engine/kelvane/gpu/falloff_pictures.h"

#include <cmath>
#include <new>

namespace engine {

namespace {

// The picture's level at one pixel before it becomes alpha and grey. Single precision where
// the pictures were first worked out in it, so that every pixel comes out the same.
int falloffLevel(std::size_t p, std::uint32_t x, std::uint32_t y) {
    static constexpr float steepness[4] = {1.01f, 2.01f, 5.01f, 10.01f};
    const double k = steepness[p % 4];
    const double a = float(std::pow(k + 1.0, 1.0 / k));
    const double u = (2.0 * x - 64.0) / 64.0;
    const double v = (2.0 * y - 64.0) / 64.0;
    const double d = u * u + double(float(v * v));
    double f = 0.4;
    if (d <= 1.0000001) {
        const double s = float(std::sqrt(d));
        f = std::pow((1.0 - s) * a, k) + 0.4;
    }
    const double scaled = f / 1.4 * 200.0;
    int n = std::isnan(scaled) ? 0 : int(std::nearbyint(scaled));
    if (p >= 4) n = 7 * n / 10;
    return n;
}

}  // namespace

Result<FalloffPictures> makeFalloffPictures() {
    try {
        FalloffPictures pictures;
        for (std::size_t p = 0; p < falloff_picture_count; ++p) {
            Picture& picture = pictures[p];
            picture.width = picture.height = falloff_picture_side;
            picture.pixels.resize(std::size_t(falloff_picture_side) * falloff_picture_side * 4);
            std::uint8_t* out = picture.pixels.data();
            for (std::uint32_t y = 0; y < falloff_picture_side; ++y) {
                for (std::uint32_t x = 0; x < falloff_picture_side; ++x, out += 4) {
                    const int n = falloffLevel(p, x, y);
                    const int alpha = n <= 0 ? 0 : n >= 170 ? 255 : (3 * n & ~1) / 2;
                    const int grey = n < 203 ? 0 : n >= 965 ? 255 : (n - 200) / 3;
                    out[0] = out[1] = out[2] = std::uint8_t(grey);
                    out[3] = std::uint8_t(alpha);
                }
            }
        }
        return pictures;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace engine
