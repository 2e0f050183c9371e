#include "engine/kelvane/kvtexture/bc5_encoder.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

void writeBc4(std::uint8_t* out, int e0, int e1, const std::uint8_t* indices) {
    std::uint64_t bits = 0;
    for (int j = 15; j >= 0; --j) bits = (bits << 3) | indices[j];
    out[0] = static_cast<std::uint8_t>(e0);
    out[1] = static_cast<std::uint8_t>(e1);
    for (int i = 0; i < 6; ++i) out[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void bc4Palette(int e0, int e1, int* palette) {
    palette[0] = e0;
    palette[1] = e1;
    if (e0 > e1) {
        for (int j = 1; j <= 6; ++j) palette[1 + j] = ((7 - j) * e0 + j * e1) / 7;
    } else {
        for (int j = 1; j <= 4; ++j) palette[1 + j] = ((5 - j) * e0 + j * e1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
}

}  // namespace

std::uint32_t encodeBc4Block(std::uint8_t* out, const std::uint8_t* values, std::uint32_t stride,
                             int radius, std::uint32_t mode_mask) {
    std::int32_t values32[16];
    int lo = 255, hi = 0;
    for (int j = 0; j < 16; ++j) {
        values32[j] = values[j * stride];
        lo = std::min(lo, values32[j]);
        hi = std::max(hi, values32[j]);
    }
    if (lo == hi) {
        std::uint8_t indices[16] = {};
        if (mode_mask & bc4_six_values) {
            writeBc4(out, lo, lo, indices);
        } else if (lo > 0) {
            writeBc4(out, lo, lo - 1, indices);
        } else {
            std::fill(indices, indices + 16, std::uint8_t{1});
            writeBc4(out, 1, 0, indices);
        }
        return 0;
    }

    std::uint32_t best = UINT32_MAX;
    for (int pass = 0; pass < 2; ++pass) {
        const bool eight = pass == 0;
        if (!(mode_mask & (eight ? bc4_eight_values : bc4_six_values))) continue;
        for (int a = -radius; a <= radius; ++a) {
            for (int b = -radius; b <= radius; ++b) {
                const int low = std::clamp(lo + a, 0, 255), high = std::clamp(hi + b, 0, 255);
                if (low == high) continue;
                const int e0 = eight ? std::max(low, high) : std::min(low, high);
                const int e1 = eight ? std::min(low, high) : std::max(low, high);
                int palette[8];
                bc4Palette(e0, e1, palette);
                // Each value takes the lowest index of least squared difference: trying the
                // entries in index order and replacing only on a strictly smaller difference.
                // Written without branches so that the 16 values are handled side by side; a
                // pair is kept only when its total is below the best, as with a cut-off.
                std::int32_t chosen_error[16];
                std::int32_t chosen[16];
                for (int j = 0; j < 16; ++j) {
                    const std::int32_t d = palette[0] - values32[j];
                    chosen_error[j] = d * d;
                    chosen[j] = 0;
                }
                for (int k = 1; k < 8; ++k) {
                    for (int j = 0; j < 16; ++j) {
                        const std::int32_t d = palette[k] - values32[j];
                        const bool better = d * d < chosen_error[j];
                        chosen_error[j] = better ? d * d : chosen_error[j];
                        chosen[j] = better ? k : chosen[j];
                    }
                }
                std::uint32_t total = 0;
                for (int j = 0; j < 16; ++j) total += static_cast<std::uint32_t>(chosen_error[j]);
                if (total >= best) continue;
                std::uint8_t indices[16];
                for (int j = 0; j < 16; ++j) indices[j] = static_cast<std::uint8_t>(chosen[j]);
                writeBc4(out, e0, e1, indices);
                best = total;
            }
        }
    }
    return best;
}

std::uint32_t encodeBc5Block(std::uint8_t* out, const std::uint8_t* pixels, std::uint32_t first,
                             std::uint32_t second, std::uint32_t stride, int radius, std::uint32_t mode_mask) {
    encodeBc4Block(out, pixels + first, stride, radius, mode_mask);
    return encodeBc4Block(out + 8, pixels + second, stride, radius, mode_mask);
}

void encodeBc4Float(std::uint8_t* out, const float* values) {
    float vmin = values[0], vmax = values[0];
    for (int j = 1; j < 16; ++j) {
        vmin = std::min(vmin, values[j]);
        vmax = std::max(vmax, values[j]);
    }
    const int lo = static_cast<int>(std::round(vmin * 255.0f));
    const int hi = static_cast<int>(std::round(vmax * 255.0f));

    float best = INFINITY;
    int best_e0 = 1, best_e1 = 0;
    std::uint8_t best_indices[16] = {};
    for (int e0 = hi - 1; e0 <= hi + 1; ++e0) {
        for (int e1 = lo - 1; e1 <= lo + 1; ++e1) {
            if (e0 > 255 || e1 < 0 || e1 >= e0) continue;
            const float a = static_cast<float>(e0) / 255.0f, b = static_cast<float>(e1) / 255.0f;
            std::uint8_t indices[16];
            float error = 0;
            for (int j = 0; j < 16; ++j) {
                const float p = std::clamp((a - values[j]) / (a - b), 0.0f, 1.0f);
                const int k = static_cast<int>(std::round(p * 7.0f));
                indices[j] = static_cast<std::uint8_t>(k == 0 ? 0 : k == 7 ? 1 : k + 1);
                const float d = a + static_cast<float>(k) * (b - a) / 7.0f - values[j];
                error += d * d;
            }
            if (error < best) {
                best = error;
                best_e0 = e0;
                best_e1 = e1;
                std::copy(indices, indices + 16, best_indices);
            }
        }
    }
    writeBc4(out, best_e0, best_e1, best_indices);
}

}  // namespace engine
