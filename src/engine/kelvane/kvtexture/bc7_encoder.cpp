#include "engine/kelvane/kvtexture/bc7_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/kelvane/kvtexture/bc7_subset_fit.h"

namespace engine {
namespace {

// Two-subset partition 0: columns 0 and 1 in subset 0, columns 2 and 3 in subset 1; the second
// subset's anchor is pixel 15. The encoder never searches other partitions.
constexpr std::uint16_t partition0_subset1_mask = 0xCCCC;
constexpr std::uint32_t partition0_anchor = 15;

std::uint64_t scaledError(std::uint64_t error, float scale) {
    return static_cast<std::uint64_t>(static_cast<float>(error) * scale + 0.5f);
}

void metricWeights(const Bc7Settings& settings, std::uint32_t* out) {
    const std::uint32_t* cw = settings.channel_weights;
    if (settings.perceptual_metric) {
        out[0] = static_cast<std::uint32_t>(static_cast<float>(cw[0]) * 4.0f);
        out[1] = static_cast<std::uint32_t>(static_cast<float>(cw[1]) * 4.0f * 0.40322658f);
        out[2] = static_cast<std::uint32_t>(static_cast<float>(cw[2]) * 4.0f * 0.29042318f);
        out[3] = cw[3] * 4;
    } else {
        std::copy(cw, cw + 4, out);
    }
}

class BitWriter {
public:
    explicit BitWriter(std::uint8_t* out) : out_(out) { std::memset(out_, 0, 16); }
    void put(std::uint32_t value, std::uint32_t bits) {
        for (std::uint32_t i = 0; i < bits; ++i, ++at_) {
            if ((value >> i) & 1u) out_[at_ >> 3] = static_cast<std::uint8_t>(out_[at_ >> 3] | (1u << (at_ & 7)));
        }
    }

private:
    std::uint8_t* out_;
    std::uint32_t at_ = 0;
};

bool flatWithAZeroChannel(const std::uint8_t* pixels) {
    for (int i = 1; i < 16; ++i)
        if (std::memcmp(pixels + 4 * i, pixels, 4) != 0) return false;
    return pixels[0] == 0 || pixels[1] == 0 || pixels[2] == 0;
}

}  // namespace

Bc7Settings colourBc7Settings() { return Bc7Settings{}; }

Bc7Settings materialBc7Settings() {
    Bc7Settings settings;
    std::fill(settings.channel_weights, settings.channel_weights + 4, 1u);
    settings.perceptual_metric = false;
    return settings;
}

void packBc7Block(std::uint8_t* out, const Bc7Solution& given) {
    Bc7Solution s = given;
    std::uint32_t subsets = 1, colour_bits = 7, alpha_bits = 7, index_bits = 4, alpha_index_bits = 0;
    bool p_bits = true;
    switch (s.mode) {
    case 5: colour_bits = 7, alpha_bits = 8, index_bits = 2, alpha_index_bits = 2, p_bits = false; break;
    case 7: subsets = 2, colour_bits = 5, alpha_bits = 5, index_bits = 2; break;
    default: break;  // 6
    }
    auto subsetOf = [&](std::uint32_t pixel) -> std::uint32_t {
        return subsets == 2 ? (partition0_subset1_mask >> pixel) & 1u : 0u;
    };
    const std::uint32_t anchors[2] = {0, partition0_anchor};
    const std::uint32_t top = 1u << (index_bits - 1);
    for (std::uint32_t sub = 0; sub < subsets; ++sub) {
        if (!(s.colour_indices[anchors[sub]] & top)) continue;
        for (std::uint32_t i = 0; i < 16; ++i)
            if (subsetOf(i) == sub) s.colour_indices[i] = static_cast<std::uint8_t>((1u << index_bits) - 1 - s.colour_indices[i]);
        const int swapped = s.mode == 5 ? 3 : 4;
        for (int c = 0; c < swapped; ++c) std::swap(s.low[sub][c], s.high[sub][c]);
        if (s.mode != 5) std::swap(s.p_bits[sub][0], s.p_bits[sub][1]);
    }
    if (s.mode == 5 && (s.alpha_indices[0] & (1u << (alpha_index_bits - 1)))) {
        for (std::uint8_t& a : s.alpha_indices) a = static_cast<std::uint8_t>((1u << alpha_index_bits) - 1 - a);
        std::swap(s.low[0][3], s.high[0][3]);
    }

    BitWriter w(out);
    w.put(1u << s.mode, s.mode + 1);
    if (s.mode == 7) w.put(s.partition, 6);
    if (s.mode == 5) w.put(s.rotation, 2);
    for (int c = 0; c < 4; ++c) {
        const std::uint32_t bits = c == 3 ? alpha_bits : colour_bits;
        for (std::uint32_t sub = 0; sub < subsets; ++sub) {
            w.put(s.low[sub][c], bits);
            w.put(s.high[sub][c], bits);
        }
    }
    if (p_bits) {
        for (std::uint32_t sub = 0; sub < subsets; ++sub) {
            w.put(s.p_bits[sub][0], 1);
            w.put(s.p_bits[sub][1], 1);
        }
    }
    for (std::uint32_t i = 0; i < 16; ++i) {
        const bool anchor = i == 0 || (subsets == 2 && i == partition0_anchor);
        w.put(s.colour_indices[i], anchor ? index_bits - 1 : index_bits);
    }
    if (s.mode == 5) {
        for (std::uint32_t i = 0; i < 16; ++i) w.put(s.alpha_indices[i], i == 0 ? alpha_index_bits - 1 : alpha_index_bits);
    }
}

namespace {

SubsetFitParams mode6Params(const std::uint8_t* pixels, const SubsetFitParams& base, bool alpha) {
    SubsetFitParams p = base;
    p.pixel_count = 16;
    p.pixels = pixels;
    p.weight_count = 16;
    p.weights = bc7_weights4;
    p.weight_terms = bc7_weight_terms4;
    p.endpoint_bits = 7;
    p.fits_alpha = alpha;
    p.uses_p_bits = true;
    p.keeps_alpha_opaque = !alpha;
    return p;
}

void solutionFromFit(Bc7Solution& s, std::uint32_t subset, const SubsetFitResult& fit) {
    std::memcpy(s.low[subset], fit.low, 4);
    std::memcpy(s.high[subset], fit.high, 4);
    s.p_bits[subset][0] = fit.p_bits[0];
    s.p_bits[subset][1] = fit.p_bits[1];
}

// Mode 5's alpha endpoints (8 bits) and indices, fitted apart from the colour. Gives the error.
std::uint64_t fitMode5Alpha(const std::uint8_t* pixels, std::uint32_t alpha_weight, std::uint32_t passes,
                            std::uint8_t& best_lo, std::uint8_t& best_hi, std::uint8_t* best_indices) {
    int a_min = 255, a_max = 0;
    for (int i = 0; i < 16; ++i) {
        a_min = std::min<int>(a_min, pixels[4 * i + 3]);
        a_max = std::max<int>(a_max, pixels[4 * i + 3]);
    }
    if (a_min == a_max) {
        best_lo = best_hi = static_cast<std::uint8_t>(a_min);
        std::fill(best_indices, best_indices + 16, std::uint8_t{0});
        return 0;
    }
    int lo = a_min, hi = a_max;
    std::uint64_t best = UINT64_MAX;
    for (std::uint32_t pass = 0; pass < passes; ++pass) {
        const int palette[4] = {lo, (43 * lo + 21 * hi + 32) >> 6, (21 * lo + 43 * hi + 32) >> 6, hi};
        std::uint8_t indices[16];
        std::uint64_t total = 0;
        for (int i = 0; i < 16; ++i) {
            const int a = pixels[4 * i + 3];
            int chosen = 0;
            for (int j = 1; j < 4; ++j)
                if (std::abs(palette[j] - a) < std::abs(palette[chosen] - a)) chosen = j;
            indices[i] = static_cast<std::uint8_t>(chosen);
            const std::uint64_t d = static_cast<std::uint64_t>(std::abs(palette[chosen] - a));
            total += alpha_weight * d * d;
        }
        if (total < best) {
            best = total;
            best_lo = static_cast<std::uint8_t>(lo);
            best_hi = static_cast<std::uint8_t>(hi);
            std::memcpy(best_indices, indices, 16);
        }
        if (pass + 1 == passes) break;
        float a = 0, b = 0, c = 0, x = 0, y = 0;
        for (int i = 0; i < 16; ++i) {
            const float* t = bc7_weight_terms2[indices[i]];
            const float v = pixels[4 * i + 3];
            a += t[2];
            b += t[1];
            c += t[0];
            x += t[3] * v;
            y += v;
        }
        const float det = c * a - b * b;
        const float inv = det == 0.0f ? 0.0f : 1.0f / det;
        const float z = y - x;
        const int first = std::clamp(static_cast<int>(std::floor((a * x - b * z) * inv + 0.5f)), 0, 255);
        const int second = std::clamp(static_cast<int>(std::floor((c * z - b * x) * inv + 0.5f)), 0, 255);
        const int new_lo = std::min(first, second), new_hi = std::max(first, second);
        if (new_lo == lo && new_hi == hi) break;
        lo = new_lo;
        hi = new_hi;
    }
    return best;
}

}  // namespace

std::uint64_t encodeBc7AlphaBlock(std::uint8_t* out, const std::uint8_t* pixels, const Bc7Settings& settings,
                                  SubsetFitParams& fit_params) {
    std::uint64_t best = UINT64_MAX;  // scaled, as modes are compared
    std::uint64_t chosen_error = 0;   // the chosen mode's own error, as its block decodes
    std::uint32_t chosen = 0;
    Bc7Solution mode6, mode5, mode7;

    if (settings.allowed_modes & (1u << 6)) {
        const SubsetFitParams p = mode6Params(pixels, fit_params, true);
        SubsetFitResult fit;
        std::uint8_t scratch[16];
        fit.indices = mode6.colour_indices;
        fit.scratch_indices = scratch;
        const std::uint64_t raw = fitBc7Subset(6, p, fit, settings);
        const std::uint64_t error = scaledError(raw, settings.mode6_error_scale);
        mode6.mode = 6;
        solutionFromFit(mode6, 0, fit);
        if (error == 0) {
            packBc7Block(out, mode6);
            return raw;
        }
        best = error;
        chosen_error = raw;
        chosen = 6;
    }

    if (settings.allowed_modes & (1u << 5)) {
        SubsetFitParams p = fit_params;
        p.pixel_count = 16;
        p.pixels = pixels;
        p.weight_count = 4;
        p.weights = bc7_weights2;
        p.weight_terms = bc7_weight_terms2;
        p.endpoint_bits = 7;
        p.fits_alpha = false;
        p.uses_p_bits = false;
        p.keeps_alpha_opaque = false;
        SubsetFitResult fit;
        std::uint8_t scratch[16];
        fit.indices = mode5.colour_indices;
        fit.scratch_indices = scratch;
        const std::uint64_t colour_error = fitBc7Subset(5, p, fit, settings);
        mode5.mode = 5;
        solutionFromFit(mode5, 0, fit);
        mode5.p_bits[0][0] = mode5.p_bits[0][1] = 0;
        const std::uint32_t passes = settings.effort_level >= 1 ? 3 : 2;
        const std::uint64_t alpha_error = fitMode5Alpha(pixels, fit_params.channel_weights[3], passes, mode5.low[0][3],
                                                        mode5.high[0][3], mode5.alpha_indices);
        const std::uint64_t error = scaledError(colour_error + alpha_error, settings.mode5_error_scale);
        if (error < best) {
            chosen = 5;
            chosen_error = colour_error + alpha_error;
        }
        if (error == 0) {
            packBc7Block(out, chosen == 5 ? mode5 : mode6);
            return chosen_error;
        }
        best = std::min(best, error);
    }

    if (settings.allowed_modes & (1u << 7)) {
        std::uint8_t subset_pixels[2][8 * 4];
        std::uint32_t positions[2][8];
        std::uint32_t counts[2] = {0, 0};
        for (std::uint32_t i = 0; i < 16; ++i) {
            const std::uint32_t sub = (partition0_subset1_mask >> i) & 1u;
            std::memcpy(subset_pixels[sub] + 4 * counts[sub], pixels + 4 * i, 4);
            positions[sub][counts[sub]++] = i;
        }
        std::uint64_t sum = 0;
        bool given_up = false;
        mode7.mode = 7;
        mode7.partition = 0;
        for (std::uint32_t sub = 0; sub < 2 && !given_up; ++sub) {
            SubsetFitParams p = fit_params;
            p.pixel_count = 8;
            p.pixels = subset_pixels[sub];
            p.weight_count = 4;
            p.weights = bc7_weights2;
            p.weight_terms = bc7_weight_terms2;
            p.endpoint_bits = 5;
            p.fits_alpha = true;
            p.uses_p_bits = true;
            p.keeps_alpha_opaque = false;
            SubsetFitResult fit;
            std::uint8_t indices[8], scratch[8];
            fit.indices = indices;
            fit.scratch_indices = scratch;
            const std::uint64_t error = fitBc7Subset(7, p, fit, settings);
            if (sub == 0 && best < scaledError(error, settings.mode7_error_scale)) given_up = true;
            sum += error;
            solutionFromFit(mode7, sub, fit);
            for (std::uint32_t k = 0; k < 8; ++k) mode7.colour_indices[positions[sub][k]] = indices[k];
        }
        if (!given_up) {
            const std::uint64_t error = scaledError(sum, settings.mode7_error_scale);
            if (error < best) {
                best = error;
                chosen_error = sum;
                chosen = 7;
            }
        }
    }

    switch (chosen) {
    case 5: packBc7Block(out, mode5); break;
    case 7: packBc7Block(out, mode7); break;
    case 6: packBc7Block(out, mode6); break;
    default: {
        // No allowed mode: a block must still be written; an all-zero mode-6 block decodes to
        // transparent black rather than to an invalid block.
        Bc7Solution none;
        packBc7Block(out, none);
    }
    }
    return chosen_error;
}

std::uint64_t encodeBc7Block(std::uint8_t* out, const std::uint8_t* pixels, const Bc7Settings& settings) {
    SubsetFitParams params;
    metricWeights(settings, params.channel_weights);
    params.perceptual_metric = settings.perceptual_metric;

    bool translucent = settings.always_translucent;
    for (int i = 0; i < 16 && !translucent; ++i) translucent = pixels[4 * i + 3] != 255;
    if (translucent) return encodeBc7AlphaBlock(out, pixels, settings, params);
    // Mode 6 can't decode a flat colour with a channel of 0 to alpha 255 (its opaque alpha codes
    // are 254 and 255); mode 5 keeps colour and alpha apart and gives both exactly.
    if ((settings.allowed_modes & (1u << 5)) && flatWithAZeroChannel(pixels))
        return encodeBc7AlphaBlock(out, pixels, settings, params);

    Bc7Solution solution;
    solution.mode = 6;
    std::uint64_t error = 0;
    if (settings.allowed_modes & (1u << 6)) {
        const SubsetFitParams p = mode6Params(pixels, params, false);
        SubsetFitResult fit;
        std::uint8_t scratch[16];
        fit.indices = solution.colour_indices;
        fit.scratch_indices = scratch;
        error = fitBc7Subset(6, p, fit, settings);
        solutionFromFit(solution, 0, fit);
    }
    packBc7Block(out, solution);
    return error;
}

}  // namespace engine
