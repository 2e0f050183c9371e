#include "engine/kelvane/kvtexture/mip_chain.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace engine {
namespace {

double srgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double linearToSrgb(double v) {
    return v <= 0.0031308049535603713 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
}

struct SrgbTables {
    std::array<float, 256> linear{};
    std::array<float, 255> thresholds{};  // between code i and i + 1
    SrgbTables() {
        for (int i = 0; i < 256; ++i) linear[i] = static_cast<float>(srgbToLinear(i / 255.0));
        for (int i = 0; i < 255; ++i) thresholds[i] = static_cast<float>(srgbToLinear((i + 0.5) / 255.0));
    }
};
const SrgbTables& srgbTables() {
    static const SrgbTables tables;
    return tables;
}

std::uint8_t encodeSrgb8(double v) {
    const auto& t = srgbTables().thresholds;
    auto it = std::upper_bound(t.begin(), t.end(), static_cast<float>(v));
    return static_cast<std::uint8_t>(it - t.begin());
}

double roundScaled(double v, double scale) { return std::floor(std::clamp(v, 0.0, 1.0) * scale + 0.5); }

struct Band {
    const Picture* src;
    Picture* dst;
    MipKind kind;
    std::uint32_t first_row;
    std::uint32_t rows;
};

void halveRows(const Band& b) {
    const Picture& s = *b.src;
    Picture& d = *b.dst;
    const bool wide = s.sixteen_bit;
    const double scale = wide ? 65535.0 : 255.0;
    const auto& tables = srgbTables();
    auto read = [&](std::uint32_t x, std::uint32_t y, int c) -> double {
        const std::size_t i = (static_cast<std::size_t>(y) * s.width + x) * 4 + c;
        if (!wide) return s.pixels[i];
        std::uint16_t v;
        std::memcpy(&v, &s.pixels[i * 2], 2);
        return v;
    };
    auto write = [&](std::uint32_t x, std::uint32_t y, int c, double v) {
        const std::size_t i = (static_cast<std::size_t>(y) * d.width + x) * 4 + c;
        if (!wide) {
            d.pixels[i] = static_cast<std::uint8_t>(v);
            return;
        }
        const std::uint16_t w = static_cast<std::uint16_t>(v);
        std::memcpy(&d.pixels[i * 2], &w, 2);
    };
    for (std::uint32_t y = b.first_row; y < b.first_row + b.rows; ++y) {
        const std::uint32_t y0 = std::min(2 * y, s.height - 1), y1 = std::min(2 * y + 1, s.height - 1);
        for (std::uint32_t x = 0; x < d.width; ++x) {
            const std::uint32_t x0 = std::min(2 * x, s.width - 1), x1 = std::min(2 * x + 1, s.width - 1);
            const std::array<std::uint32_t, 4> xs{x0, x1, x0, x1}, ys{y0, y0, y1, y1};
            if (b.kind == MipKind::data) {
                // The mean of four codes rounded half up, exactly: (sum + 2) / 4.
                for (int c = 0; c < 4; ++c) {
                    double sum = 0;
                    for (int k = 0; k < 4; ++k) sum += read(xs[k], ys[k], c);
                    write(x, y, c, std::floor((sum + 2) / 4));
                }
            } else if (b.kind == MipKind::color) {
                double weighted[3] = {0, 0, 0}, plain[3] = {0, 0, 0}, alpha = 0, alpha_codes = 0;
                for (int k = 0; k < 4; ++k) {
                    alpha_codes += read(xs[k], ys[k], 3);
                    const double a = read(xs[k], ys[k], 3) / scale;
                    alpha += a;
                    for (int c = 0; c < 3; ++c) {
                        const double raw = read(xs[k], ys[k], c);
                        const double lin = wide ? srgbToLinear(raw / scale) : tables.linear[static_cast<int>(raw)];
                        weighted[c] += lin * a;
                        plain[c] += lin;
                    }
                }
                for (int c = 0; c < 3; ++c) {
                    const double lin = alpha > 0 ? weighted[c] / alpha : plain[c] / 4;
                    if (wide) write(x, y, c, roundScaled(linearToSrgb(lin), scale));
                    else write(x, y, c, encodeSrgb8(lin));
                }
                write(x, y, 3, std::floor((alpha_codes + 2) / 4));
            } else {
                double m[3] = {0, 0, 0};
                for (int k = 0; k < 4; ++k) {
                    double n[3];
                    for (int c = 0; c < 3; ++c) n[c] = 2 * (read(xs[k], ys[k], c) / scale) - 1;
                    const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                    if (len > 0) {
                        for (double& v : n) v /= len;
                    } else {
                        n[0] = 0, n[1] = 0, n[2] = 1;
                    }
                    const double a = read(xs[k], ys[k], 3) / scale;
                    for (int c = 0; c < 3; ++c) m[c] += n[c] * a / 4;
                }
                const double len = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
                for (int c = 0; c < 3; ++c) {
                    const double v = len > 0 ? (m[c] / len + 1) / 2 : (c == 2 ? 1.0 : 0.5);
                    write(x, y, c, roundScaled(v, scale));
                }
                write(x, y, 3, roundScaled(len, scale));
            }
        }
    }
}

TextureLevel toLevel(Picture&& p) {
    TextureLevel level;
    level.pixels = std::move(p.pixels);
    level.width = p.width;
    level.height = p.height;
    level.format = p.sixteen_bit ? TextureFormat::rgba16 : TextureFormat::rgba8;
    return level;
}

}  // namespace

Result<Picture> halvePicture(const Picture& picture, MipKind kind) {
    Picture out;
    out.width = std::max<std::uint32_t>(1, picture.width / 2);
    out.height = std::max<std::uint32_t>(1, picture.height / 2);
    out.sixteen_bit = picture.sixteen_bit;
    const std::size_t bytes = std::size_t{out.width} * out.height * (picture.sixteen_bit ? 8 : 4);
    try {
        out.pixels.resize(bytes);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    if (picture.width == 0 || picture.height == 0 ||
        picture.pixels.size() < std::size_t{picture.width} * picture.height * (picture.sixteen_bit ? 8 : 4)) {
        return Error::InvalidArgument;
    }
    const std::uint32_t cpus = std::max(1u, std::thread::hardware_concurrency());
    const std::uint32_t parts = std::max(1u, std::min({16u, cpus, out.height / 64}));
    const std::uint32_t per_part = (out.height + parts - 1) / parts;
    std::vector<std::thread> workers;
    for (std::uint32_t p = 1; p < parts; ++p) {
        const std::uint32_t first = p * per_part;
        if (first >= out.height) break;
        const Band band{&picture, &out, kind, first, std::min(per_part, out.height - first)};
        try {
            workers.emplace_back(halveRows, band);
        } catch (...) {
            halveRows(band);  // a thread that can't start: its band runs here at once
        }
    }
    halveRows(Band{&picture, &out, kind, 0, std::min(per_part, out.height)});
    for (std::thread& t : workers) t.join();
    return out;
}

Result<TextureLevels> buildMipChain(Picture picture, MipKind kind, std::uint32_t limit) {
    limit = std::max<std::uint32_t>(1, limit);
    if (picture.width == 0 || picture.height == 0 ||
        picture.pixels.size() < std::size_t{picture.width} * picture.height * (picture.sixteen_bit ? 8 : 4)) {
        return Error::InvalidArgument;
    }
    if (kind == MipKind::normal) {
        const std::size_t n = std::size_t{picture.width} * picture.height;
        for (std::size_t i = 0; i < n; ++i) {
            if (picture.sixteen_bit) {
                const std::uint16_t max = 65535;
                std::memcpy(&picture.pixels[i * 8 + 6], &max, 2);
            } else {
                picture.pixels[i * 4 + 3] = 255;
            }
        }
    }
    while (std::max(picture.width, picture.height) > limit) {
        OBR_TRY(Picture half, halvePicture(picture, kind));
        picture = std::move(half);
    }
    TextureLevels levels;
    try {
        std::uint32_t count = 1;
        for (std::uint32_t s = std::max(picture.width, picture.height); s > 1; s >>= 1) ++count;
        levels.reserve(count);
        while (picture.width >= 2 || picture.height >= 2) {
            OBR_TRY(Picture half, halvePicture(picture, kind));
            levels.push_back(toLevel(std::move(picture)));
            picture = std::move(half);
        }
        levels.push_back(toLevel(std::move(picture)));
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return levels;
}

}  // namespace engine
