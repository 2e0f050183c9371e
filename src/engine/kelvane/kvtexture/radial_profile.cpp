#include "engine/kelvane/kvtexture/radial_profile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <optional>
#include <vector>

namespace engine {
namespace {

// The largest smooth texture made: 64 times the picture's pixels, 4 bytes each.
constexpr std::uint64_t max_output_bytes = 1073741824;

using Colour = std::array<double, 4>;

struct FlatRun {
    Colour colour;
    std::uint64_t first;
    std::uint64_t last;
};

struct RingTransition {
    Colour before, after;
    double start, end, step, width;
};

struct Profile {
    std::vector<Colour> smoothed;  // P, one per eighth-pixel ring
    std::vector<RingTransition> transitions;
    double cx = 0, cy = 0;

    Colour at(double r, double least_width) const {
        for (const RingTransition& t : transitions) {
            if (t.start <= r && r < t.end) {
                const double k = std::clamp((r - t.step) / std::max(t.width, least_width) + 0.5, 0.0, 1.0);
                Colour c;
                for (int i = 0; i < 4; ++i) c[i] = t.before[i] + (t.after[i] - t.before[i]) * k;
                return c;
            }
        }
        const std::size_t n = smoothed.size();
        const double f = 8 * r - 0.5;
        if (f <= 0) return smoothed[0];
        const auto i = static_cast<std::size_t>(f);
        if (i + 1 >= n) return smoothed[n - 1];
        const double t = f - static_cast<double>(i);
        Colour c;
        for (int k = 0; k < 4; ++k) c[k] = smoothed[i][k] + (smoothed[i + 1][k] - smoothed[i][k]) * t;
        return c;
    }
};

double distanceTo(double x, double y, double cx, double cy) {
    const double dx = x - cx, dy = y - cy;
    return std::sqrt(dx * dx + dy * dy);
}

double roundHalfAway(double v) { return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5); }

int sign(double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

Profile measureProfile(const TextureLevel& pic, double cx, double cy) {
    const double w = pic.width, h = pic.height;
    const double diagonal = std::sqrt(w * w + h * h);
    const auto n = static_cast<std::size_t>(4 * diagonal) + 2;
    std::vector<Colour> sums(n, Colour{});
    std::vector<std::uint64_t> counts(n, 0);
    std::vector<std::optional<std::array<std::uint8_t, 4>>> exact(n);
    std::vector<bool> mixed(n, false);
    for (std::uint32_t y = 0; y < pic.height; ++y) {
        for (std::uint32_t x = 0; x < pic.width; ++x) {
            const auto ring = static_cast<std::size_t>(distanceTo(x + 0.5, y + 0.5, cx, cy) * 8);
            if (ring >= n) continue;
            const std::uint8_t* p = &pic.pixels[(std::size_t{y} * pic.width + x) * 4];
            for (int c = 0; c < 4; ++c) sums[ring][c] += p[c];
            if (counts[ring]++ == 0) exact[ring] = std::array<std::uint8_t, 4>{p[0], p[1], p[2], p[3]};
            else if (!std::equal(p, p + 4, exact[ring]->begin())) mixed[ring] = true;
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (mixed[i]) exact[i].reset();
    }
    Profile profile;
    profile.cx = cx;
    profile.cy = cy;
    profile.smoothed.assign(n, Colour{});
    std::optional<std::size_t> first_computed;
    std::optional<Colour> last;
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t lo = exact[i] ? i : (i >= 4 ? i - 4 : 0);
        const std::size_t hi = exact[i] ? i : std::min(n - 1, i + 4);
        Colour s{};
        std::uint64_t count = 0;
        for (std::size_t k = lo; k <= hi; ++k) {
            for (int c = 0; c < 4; ++c) s[c] += sums[k][c];
            count += counts[k];
        }
        if (count > 0) {
            for (int c = 0; c < 4; ++c) s[c] /= static_cast<double>(count);
            profile.smoothed[i] = s;
            last = s;
            if (!first_computed) first_computed = i;
        } else if (last) {
            profile.smoothed[i] = *last;
        }
    }
    if (first_computed) {
        for (std::size_t i = 0; i < *first_computed; ++i) profile.smoothed[i] = profile.smoothed[*first_computed];
    }
    // Exact colours of the rings without pixels.
    std::optional<std::size_t> first_px, last_px;
    for (std::size_t i = 0; i < n; ++i) {
        if (counts[i] == 0) continue;
        if (!first_px) first_px = i;
        last_px = i;
    }
    if (first_px) {
        for (std::size_t i = 0; i < *first_px; ++i) exact[i] = exact[*first_px];
        for (std::size_t i = *last_px + 1; i < n; ++i) exact[i] = exact[*last_px];
        std::size_t prev = *first_px;
        for (std::size_t i = *first_px + 1; i <= *last_px; ++i) {
            if (counts[i] == 0) continue;
            const bool same = exact[prev] && exact[i] && *exact[prev] == *exact[i];
            for (std::size_t k = prev + 1; k < i; ++k) {
                if (same) exact[k] = exact[i];
                else exact[k].reset();
            }
            prev = i;
        }
    }
    // Flat runs of at least half a pixel.
    std::vector<FlatRun> runs;
    for (std::size_t i = 0; i < n;) {
        if (!exact[i]) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j + 1 < n && exact[j + 1] && *exact[j + 1] == *exact[i]) ++j;
        if (j - i + 1 >= 4) {
            Colour c;
            for (int k = 0; k < 4; ++k) c[k] = (*exact[i])[k];
            runs.push_back({c, i, j});
        }
        i = j + 1;
    }
    if (runs.size() < 2) return profile;
    const std::size_t boundaries = runs.size() - 1;
    auto gapOf = [&](std::size_t k) {
        return (static_cast<double>(runs[k + 1].first) - static_cast<double>(runs[k].last) - 1) / 8;
    };
    auto rgbChange = [&](std::size_t k) {
        double d = 0;
        for (int c = 0; c < 3; ++c) d += runs[k + 1].colour[c] - runs[k].colour[c];
        return sign(d);
    };
    auto isStep = [&](std::size_t k, std::size_t s) {
        if (gapOf(k) > 1.5) return false;
        static constexpr double q[4] = {31, 63, 31, 63};
        for (int c = 0; c < 4; ++c) {
            const double a = roundHalfAway(runs[k].colour[c] / 255 * q[c]);
            const double b = roundHalfAway(runs[k + 1].colour[c] / 255 * q[c]);
            if (std::abs(a - b) > 1) return false;
        }
        return rgbChange(k) == rgbChange(s);
    };
    std::vector<bool> staircase(boundaries, false);
    for (std::size_t s = 0; s < boundaries;) {
        if (!isStep(s, s)) {
            ++s;
            continue;
        }
        std::size_t e = s;
        while (e + 1 < boundaries && isStep(e + 1, s)) ++e;
        if (e - s + 1 > 2) {
            for (std::size_t k = s; k <= e; ++k) staircase[k] = true;
        }
        s = e + 1;
    }
    for (std::size_t k = 0; k < boundaries; ++k) {
        const FlatRun& a = runs[k];
        const FlatRun& b = runs[k + 1];
        const double a_end = static_cast<double>(a.last + 1) / 8, b_start = static_cast<double>(b.first) / 8;
        if (b_start - a_end > 1.5) continue;
        double start = std::max(static_cast<double>(a.first + a.last + 1) / 16, a_end - 4);
        double end = std::min(static_cast<double>(b.first + b.last + 1) / 16, b_start + 4);
        start = roundHalfAway(start * 8) / 8;
        end = roundHalfAway(end * 8) / 8;
        int c = 0;
        for (int i = 1; i < 3; ++i) {
            if (std::abs(a.colour[i] - b.colour[i]) > std::abs(a.colour[c] - b.colour[c])) c = i;
        }
        double step;
        if (a.colour[c] == b.colour[c]) {
            step = (start + end) / 2;
        } else {
            const auto i0 = static_cast<std::int64_t>(roundHalfAway(8 * start));
            const auto i1 = static_cast<std::int64_t>(roundHalfAway(8 * end));
            double sum = 0;
            for (std::int64_t r = std::max<std::int64_t>(0, i0); r < i1 && r < static_cast<std::int64_t>(n); ++r) {
                sum += ((static_cast<double>(r) + 0.5) / 8) * profile.smoothed[static_cast<std::size_t>(r)][c] * (1.0 / 8);
            }
            double sq = (2 * sum - b.colour[c] * end * end + a.colour[c] * start * start) / (a.colour[c] - b.colour[c]);
            sq = std::clamp(sq, start * start, end * end);
            step = std::sqrt(sq);
        }
        const double width = staircase[k] ? 2 * std::min(step - start, end - step) : 0;
        profile.transitions.push_back({a.colour, b.colour, start, end, step, width});
    }
    return profile;
}

// The picture less its radial colour, filtered along the radius; what is left under half a
// quantisation step is dropped.
std::vector<Colour> measureDetail(const TextureLevel& pic, const Profile& profile) {
    const std::uint32_t w = pic.width, h = pic.height;
    std::vector<Colour> residual(std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const Colour c = profile.at(distanceTo(x + 0.5, y + 0.5, profile.cx, profile.cy), 1.0);
            const std::uint8_t* p = &pic.pixels[(std::size_t{y} * w + x) * 4];
            for (int k = 0; k < 4; ++k) residual[std::size_t{y} * w + x][k] = p[k] - c[k];
        }
    }
    auto bilinear = [&](double px, double py) {
        px = std::clamp(px, 0.0, static_cast<double>(w - 1));
        py = std::clamp(py, 0.0, static_cast<double>(h - 1));
        const auto x0 = static_cast<std::uint32_t>(px), y0 = static_cast<std::uint32_t>(py);
        const std::uint32_t x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
        const double fx = px - x0, fy = py - y0;
        Colour out;
        for (int k = 0; k < 4; ++k) {
            const double top = residual[std::size_t{y0} * w + x0][k] * (1 - fx) + residual[std::size_t{y0} * w + x1][k] * fx;
            const double bottom = residual[std::size_t{y1} * w + x0][k] * (1 - fx) + residual[std::size_t{y1} * w + x1][k] * fx;
            out[k] = top * (1 - fy) + bottom * fy;
        }
        return out;
    };
    static constexpr double keep_above[4] = {255.0 / 62, 255.0 / 126, 255.0 / 62, 255.0 / 126};
    std::vector<Colour> detail(std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            double ux = x + 0.5 - profile.cx, uy = y + 0.5 - profile.cy;
            const double len = std::sqrt(ux * ux + uy * uy);
            if (len > 0) ux /= len, uy /= len;
            else ux = 0, uy = 0;
            Colour avg{};
            for (int k = -2; k <= 2; ++k) {
                const Colour s = bilinear(x + k * ux, y + k * uy);
                for (int c = 0; c < 4; ++c) avg[c] += s[c] / 5;
            }
            for (int c = 0; c < 4; ++c) {
                detail[std::size_t{y} * w + x][c] = std::abs(avg[c]) > keep_above[c] ? avg[c] : 0;
            }
        }
    }
    return detail;
}

Colour catmullRom(const std::vector<Colour>& detail, std::uint32_t w, std::uint32_t h, double px, double py) {
    const double fx0 = std::floor(px), fy0 = std::floor(py);
    const double tx = px - fx0, ty = py - fy0;
    auto weights = [](double t) {
        return std::array<double, 4>{(-t * t * t + 2 * t * t - t) / 2, (3 * t * t * t - 5 * t * t + 2) / 2,
                                     (-3 * t * t * t + 4 * t * t + t) / 2, (t * t * t - t * t) / 2};
    };
    const auto wx = weights(tx), wy = weights(ty);
    Colour out{};
    for (int j = 0; j < 4; ++j) {
        const auto yy = static_cast<std::uint32_t>(std::clamp(fy0 - 1 + j, 0.0, static_cast<double>(h - 1)));
        for (int i = 0; i < 4; ++i) {
            const auto xx = static_cast<std::uint32_t>(std::clamp(fx0 - 1 + i, 0.0, static_cast<double>(w - 1)));
            const Colour& d = detail[std::size_t{yy} * w + xx];
            for (int c = 0; c < 4; ++c) out[c] += d[c] * wx[i] * wy[j];
        }
    }
    return out;
}

TextureLevels renderLevels(const TextureLevel& pic, const Profile& profile, const std::vector<Colour>* detail) {
    const std::uint32_t W = pic.width * 8, H = pic.height * 8;
    TextureLevels levels;
    levels.reserve(static_cast<std::size_t>(std::bit_width(std::max(W, H))));
    TextureLevel top{std::vector<std::uint8_t>(std::size_t{W} * H * 4), W, H, TextureFormat::rgba8};
    for (std::uint32_t Y = 0; Y < H; ++Y) {
        for (std::uint32_t X = 0; X < W; ++X) {
            const double px = (X + 0.5) / 8, py = (Y + 0.5) / 8;
            Colour c = profile.at(distanceTo(px, py, profile.cx, profile.cy), 1.0 / 8);
            if (detail) {
                const Colour d = catmullRom(*detail, pic.width, pic.height, px - 0.5, py - 0.5);
                for (int k = 0; k < 4; ++k) c[k] += d[k];
            }
            const double inner = 0.06711056 * X + 0.00583715 * Y;
            const double outer = 52.982918 * (inner - std::floor(inner));
            const double noise = outer - std::floor(outer);
            std::uint8_t* out = &top.pixels[(std::size_t{Y} * W + X) * 4];
            for (int k = 0; k < 4; ++k) out[k] = static_cast<std::uint8_t>(std::clamp(std::floor(c[k] + noise), 0.0, 255.0));
        }
    }
    levels.push_back(std::move(top));
    const int count = std::bit_width(std::max(W, H));
    for (int l = 1; l < count; ++l) {
        const TextureLevel& src = levels.back();
        TextureLevel next;
        next.width = std::max(1u, src.width / 2);
        next.height = std::max(1u, src.height / 2);
        next.pixels.resize(std::size_t{next.width} * next.height * 4);
        for (std::uint32_t y = 0; y < next.height; ++y) {
            const std::uint32_t y0 = std::min(2 * y, src.height - 1), y1 = std::min(2 * y + 1, src.height - 1);
            for (std::uint32_t x = 0; x < next.width; ++x) {
                const std::uint32_t x0 = std::min(2 * x, src.width - 1), x1 = std::min(2 * x + 1, src.width - 1);
                for (int c = 0; c < 4; ++c) {
                    auto at = [&](std::uint32_t xx, std::uint32_t yy) { return unsigned{src.pixels[(std::size_t{yy} * src.width + xx) * 4 + c]}; };
                    next.pixels[(std::size_t{y} * next.width + x) * 4 + c] =
                        static_cast<std::uint8_t>((at(x0, y0) + at(x1, y0) + at(x0, y1) + at(x1, y1) + 2) / 4);
                }
            }
        }
        levels.push_back(std::move(next));
    }
    return levels;
}

}  // namespace

RadialCentre findRadialCentre(const TextureLevel& pic) {
    const double w = pic.width, h = pic.height;
    const double diagonal = std::sqrt(w * w + h * h);
    const auto rings = static_cast<std::size_t>(4 * diagonal) + 3;
    std::vector<std::array<double, 4>> sums(rings);  // R, G, B, R² + G² + B²
    std::vector<std::uint64_t> counts(rings);
    RadialCentre best{w / 2, h / 2};
    std::optional<double> best_cost;
    for (int i = -8; i <= 8; ++i) {
        for (int j = -8; j <= 8; ++j) {
            const double cx = w / 2 + 0.25 * i, cy = h / 2 + 0.25 * j;
            std::fill(sums.begin(), sums.end(), std::array<double, 4>{});
            std::fill(counts.begin(), counts.end(), 0);
            for (std::uint32_t y = 0; y < pic.height; ++y) {
                for (std::uint32_t x = 0; x < pic.width; ++x) {
                    const auto ring = static_cast<std::size_t>(distanceTo(x + 0.5, y + 0.5, cx, cy) * 4);
                    if (ring >= rings) continue;
                    const std::uint8_t* p = &pic.pixels[(std::size_t{y} * pic.width + x) * 4];
                    const double r = p[0], g = p[1], b = p[2];
                    sums[ring][0] += r;
                    sums[ring][1] += g;
                    sums[ring][2] += b;
                    sums[ring][3] += r * r + g * g + b * b;
                    ++counts[ring];
                }
            }
            double cost = 0;
            for (std::size_t k = 0; k < rings; ++k) {
                if (counts[k] == 0) continue;
                const auto& s = sums[k];
                cost += s[3] - (s[0] * s[0] + s[1] * s[1] + s[2] * s[2]) / static_cast<double>(counts[k]);
            }
            if (!best_cost || cost < *best_cost) {
                best_cost = cost;
                best = {cx, cy};
            }
        }
    }
    return best;
}

Result<const TextureImage*> fitRadialProfile(SmoothedPictures& table, const TextureImage& texture,
                                             std::string_view name, bool keep_detail, bool bypass) {
    if (bypass || texture.levels.empty()) return &texture;
    const TextureLevel& pic = texture.levels[0];
    if (pic.format != TextureFormat::rgba8 || pic.width == 0 || pic.height == 0 ||
        pic.pixels.size() != std::uint64_t{pic.width} * pic.height * 4) {
        return &texture;
    }
    for (std::uint32_t i = 0; i < table.count; ++i) {
        if (table.entries[i].name == name) return &table.entries[i].texture;
    }
    if (table.count >= table.entries.size()) return &texture;
    if (std::uint64_t{pic.width} * pic.height * 64 * 4 > max_output_bytes) return Error::OutOfMemory;
    try {
        const RadialCentre centre = findRadialCentre(pic);
        const Profile profile = measureProfile(pic, centre.x, centre.y);
        std::vector<Colour> detail;
        if (keep_detail) detail = measureDetail(pic, profile);
        TextureLevels levels = renderLevels(pic, profile, keep_detail ? &detail : nullptr);
        SmoothedPictures::Entry entry{std::string(name), TextureImage{}};
        entry.texture.levels = std::move(levels);
        table.entries[table.count] = std::move(entry);
        return &table.entries[table.count++].texture;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace engine
