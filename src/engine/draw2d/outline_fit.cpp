#include "engine/draw2d/outline_fit.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>

namespace engine {

namespace {

constexpr std::string_view sample_glyphs = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr std::string_view height_capitals = "HIEFLT";
constexpr int stroke_iterations = 8;
constexpr float stroke_limit = 0.1f;

struct GlyphPixels {
    const std::uint8_t* pixels;
    std::uint64_t width, height;
};

// The glyph's pixels when it exists (the file holds all of them).
std::optional<GlyphPixels> glyphOf(const formats::Font& font, std::uint8_t c) {
    if (c >= formats::glyph_slots) return std::nullopt;
    const std::uint32_t at = font.glyphOffset(c);
    if (at == 0 || std::uint64_t{at} + 4 > font.file.size()) return std::nullopt;
    const std::uint64_t width = std::uint64_t{font.file[at]} | std::uint64_t{font.file[at + 1]} << 8 |
                                std::uint64_t{font.file[at + 2]} << 16 | std::uint64_t{font.file[at + 3]} << 24;
    const std::uint64_t height = font.height;
    if (height != 0 && width > (font.file.size() - at - 4) / height) return std::nullopt;
    return GlyphPixels{font.file.data() + at + 4, width, height};
}

float inkOf(const IntensityTable& intensity, std::uint8_t v) {
    const float ink = intensity[v];
    return std::isnan(ink) ? 0.0f : ink;
}

// Where the ink begins and ends along rows (or columns), with sub-pixel edges from the coverage
// of the first and last lines that have ink; none without ink.
template <typename Coverage>
std::optional<std::pair<float, float>> inkSpan(std::uint64_t lines, Coverage coverage) {
    std::optional<std::uint64_t> first, last;
    for (std::uint64_t k = 0; k < lines; ++k) {
        if (coverage(k) <= 0.0f) continue;
        if (!first) first = k;
        last = k;
    }
    if (!first) return std::nullopt;
    return std::pair{static_cast<float>(*first + 1) - coverage(*first), static_cast<float>(*last) + coverage(*last)};
}

std::optional<std::pair<float, float>> rowSpan(const GlyphPixels& g, const IntensityTable& intensity) {
    return inkSpan(g.height, [&](std::uint64_t row) {
        float most = 0.0f;
        for (std::uint64_t x = 0; x < g.width; ++x) most = std::max(most, inkOf(intensity, g.pixels[row * g.width + x]));
        return most;
    });
}

std::optional<std::pair<float, float>> columnSpan(const GlyphPixels& g, const IntensityTable& intensity) {
    return inkSpan(g.width, [&](std::uint64_t column) {
        float most = 0.0f;
        for (std::uint64_t y = 0; y < g.height; ++y) most = std::max(most, inkOf(intensity, g.pixels[y * g.width + column]));
        return most;
    });
}

// The outline's ink and the length of its edges, for matching the bitmap's ink.
void addOutlineInk(const GlyphBitmap& b, double& ink, double& edges) {
    auto c = [&](std::uint64_t x, std::uint64_t y) {
        return x < b.width && y < b.rows ? static_cast<double>(b.pixels[y * b.width + x]) / 255.0 : 0.0;
    };
    for (std::uint64_t x = 0; x < b.width; ++x) edges += c(x, 0);
    for (std::uint64_t y = 0; y < b.rows; ++y) {
        for (std::uint64_t x = 0; x < b.width; ++x) {
            const double here = c(x, y), right = c(x + 1, y) - here, down = c(x, y + 1) - here;
            ink += here;
            edges += std::sqrt(right * right + down * down);
        }
    }
}

// The stroke change in em that gives the outline's capitals 8 times as tall as the bitmap's the
// same ink; 0 when the face renders nothing or refuses. OutOfMemory only.
Result<float> fitStroke(const GlyphRasterizer& rasterizer, GlyphFace* face, const formats::Font& font,
                        const IntensityTable& intensity, float cap_pixels, float cap_em) {
    float f = 0.0f;
    for (int iteration = 0; iteration < stroke_iterations; ++iteration) {
        const float size = cap_pixels / (cap_em + f) * 8.0f;
        double base_ink = 0, outline_ink = 0, edges = 0;
        for (char ch : sample_glyphs) {
            const auto glyph = glyphOf(font, static_cast<std::uint8_t>(ch));
            if (!glyph) continue;
            auto bitmap = rasterizer.rasterizeGlyph(face, static_cast<std::uint8_t>(ch), size, f);
            if (!bitmap) {
                if (bitmap.error() == Error::OutOfMemory) return Error::OutOfMemory;
                return 0.0f;
            }
            if (!bitmap->present) continue;
            for (std::uint64_t p = 0; p < glyph->width * glyph->height; ++p) base_ink += inkOf(intensity, glyph->pixels[p]);
            addOutlineInk(*bitmap, outline_ink, edges);
        }
        if (edges == 0) break;
        const float d = static_cast<float>((base_ink * 8 * 8 - outline_ink) * 2 / edges / size);
        f = std::clamp(f + d, -stroke_limit, stroke_limit);
        if (std::fabs(d) < 0.0001f) break;
    }
    return f;
}

std::uint8_t eightBits(std::uint8_t six) { return static_cast<std::uint8_t>((six & 63) * 4 + (six & 63) / 16); }

}  // namespace

FontColourSample sampleFontColours(const formats::Font& font, core::ByteSpan palette) {
    FontColourSample sample;
    if (palette.size() < 768) return sample;
    std::bitset<256> used;
    for (char ch : sample_glyphs)
        if (const auto g = glyphOf(font, static_cast<std::uint8_t>(ch)))
            for (std::uint64_t p = 0; p < g->width * g->height; ++p) used[g->pixels[p]] = true;
    used[0] = false;
    auto colour = [&](std::size_t i) {
        return std::array<float, 3>{float(eightBits(palette[3 * i])), float(eightBits(palette[3 * i + 1])),
                                    float(eightBits(palette[3 * i + 2]))};
    };
    // The brightest colour the letters use; the lowest value wins a tie.
    std::size_t reference = 0;
    float largest = 0;
    for (std::size_t i = 1; i < 256; ++i) {
        if (!used[i]) continue;
        const auto c = colour(i);
        const float square = c[0] * c[0] + c[1] * c[1] + c[2] * c[2];
        if (square > largest) {
            largest = square;
            reference = i;
        }
    }
    if (largest == 0) return sample;
    const auto r = colour(reference);
    for (std::size_t i = 1; i < 256; ++i) {
        const auto c = colour(i);
        sample.intensity[i] = std::clamp((c[0] * r[0] + c[1] * r[1] + c[2] * r[2]) / largest, 0.0f, 1.0f);
    }
    const std::uint64_t codes = std::min<std::uint64_t>(font.glyph_count, formats::glyph_slots);
    for (std::uint64_t i = 0; i < codes; ++i) {
        const auto g = glyphOf(font, static_cast<std::uint8_t>(i));
        if (!g) continue;
        for (std::uint64_t p = 0; p < g->width * g->height; ++p) {
            const std::uint8_t v = g->pixels[p];
            if (v != 0 && !used[v]) {
                sample.bitmap_glyphs[i] = true;
                break;
            }
        }
    }
    for (int k = 0; k < 3; ++k) sample.tint[k] = static_cast<std::uint8_t>(r[k]);
    sample.ok = true;
    return sample;
}

IntensityTable greyIntensities() {
    IntensityTable table{};
    for (int v = 0; v <= 15; ++v) table[v] = static_cast<float>(v) / 15.0f;
    return table;
}

Result<OutlineFit> fitOutlineMetrics(const GlyphRasterizer& rasterizer, GlyphFace* face, const formats::Font& font,
                                     const IntensityTable& intensity, bool fit_strokes) {
    OutlineFit fit;
    std::optional<std::pair<float, float>> cap;
    float cap_em = 0.0f;
    for (char ch : height_capitals) {
        const auto glyph = glyphOf(font, static_cast<std::uint8_t>(ch));
        if (!glyph || glyph->width == 0 || glyph->height == 0) continue;
        const auto rows = rowSpan(*glyph, intensity);
        if (!rows) continue;
        const auto h = rasterizer.capHeight(face, static_cast<std::uint8_t>(ch));
        if (!h || !(*h > 0.0f)) continue;
        cap = rows;
        cap_em = *h;
        break;
    }
    if (!cap) return fit;
    const auto [top, bottom] = *cap;
    float f = 0.0f;
    if (fit_strokes) {
        OBR_TRY(f, fitStroke(rasterizer, face, font, intensity, bottom - top, cap_em));
    }
    fit.scale = (bottom - top) / (cap_em + f);
    fit.baseline = bottom;
    fit.stroke = f;
    for (std::size_t c = 0; c < formats::glyph_slots; ++c) {
        const auto glyph = glyphOf(font, static_cast<std::uint8_t>(c));
        if (!glyph || glyph->width == 0 || glyph->height == 0) continue;
        if (const auto columns = columnSpan(*glyph, intensity))
            fit.centres[c] = {(columns->first + columns->second) * 0.5f, true};
    }
    fit.ok = true;
    return fit;
}

}  // namespace engine
