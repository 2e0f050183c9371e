// BC7 subset fitting: endpoints, p-bits and palette indices for one set of pixels in one BC7 mode
// (5, 6 or 7), measured with one error metric. The block encoder compares modes by these errors.
// The tables are built once by initBc7Tables before any fit and only read afterwards, so any
// number of threads fit at once without locks.
#pragma once
#include <cstdint>

namespace engine {

struct Bc7Settings;

struct SubsetFitParams {
    std::uint32_t pixel_count = 16;              // 16, or 8 for a mode-7 subset
    const std::uint8_t* pixels = nullptr;        // pixel_count x RGBA
    std::uint32_t weight_count = 16;             // palette size: 16 or 4
    const std::uint32_t* weights = nullptr;      // index weights out of 64
    const float (*weight_terms)[4] = nullptr;    // (w^2, w(1-w), (1-w)^2, w) for w = weight / 64
    std::uint32_t endpoint_bits = 7;             // without the p-bit
    std::uint32_t channel_weights[4] = {1, 1, 1, 1};
    bool fits_alpha = false;                     // alpha fitted and counted
    bool uses_p_bits = false;                    // one p-bit per endpoint
    bool one_p_bit_for_both = false;
    bool perceptual_metric = false;
    // Mode 6 holding an opaque block: only p-bit 1 is tried, so that the endpoints' alpha (7-bit
    // 127) decodes to 255 and an opaque picture stays opaque. A flat block with a channel at 0,
    // which no p-bit-1 pair reaches, takes p-bit 0 (alpha 254) when that makes it exact.
    bool keeps_alpha_opaque = false;
};

struct SubsetFitResult {
    std::uint64_t error = UINT64_MAX;  // all ones: no candidate yet
    std::uint8_t low[4] = {};          // endpoint_bits units, without the p-bit
    std::uint8_t high[4] = {};
    std::uint32_t p_bits[2] = {};
    std::uint8_t* indices = nullptr;          // pixel_count bytes: the best candidate's
    std::uint8_t* scratch_indices = nullptr;  // pixel_count bytes used while measuring
};

// BC7's published index weights and their least-squares terms.
extern const std::uint32_t bc7_weights4[16];
extern const std::uint32_t bc7_weights2[4];
extern const float bc7_weight_terms4[16][4];
extern const float bc7_weight_terms2[4][4];

// Builds the threshold and solid-colour tables; later calls return at once. Not safe to run
// concurrently with itself or with fitting: its caller guards it.
void initBc7Tables();

// The error metric of one candidate colour against one pixel (both RGBA, 8 bits a channel).
std::uint64_t bc7ColorError(const std::uint8_t* candidate, const std::uint8_t* pixel, const SubsetFitParams& params);

// Fits params' pixels in `mode` (5, 6 or 7) into `result` and gives result.error.
std::uint64_t fitBc7Subset(std::uint32_t mode, const SubsetFitParams& params, SubsetFitResult& result,
                           const Bc7Settings& settings);

// Quantises two endpoints (four channels from 0 to 1, clamped in place) and measures them.
std::uint64_t quantizeBc7Endpoints(std::uint32_t mode, float* e0, float* e1, const SubsetFitParams& params,
                                   SubsetFitResult& result, const Bc7Settings& settings);

// Measures one quantised pair, keeping it in `result` when strictly better.
void evaluateBc7Endpoints(const std::uint8_t* low, const std::uint8_t* high, const std::uint32_t* p_bits,
                          const SubsetFitParams& params, SubsetFitResult& result);

// Least-squares endpoints for the given indices, in 0 to 255 units: `first` at weight 64,
// `second` at weight 0. The RGB form sets alpha 255 in both.
void solveEndpointsRgba(std::uint32_t pixel_count, const std::uint8_t* indices, const float (*weight_terms)[4],
                        float* first, float* second, const std::uint8_t* pixels);
void solveEndpointsRgb(std::uint32_t pixel_count, const std::uint8_t* indices, const float (*weight_terms)[4],
                       float* first, float* second, const std::uint8_t* pixels);

// The mode-7 candidate for one colour, from the solid-colour table; every index is 1.
std::uint64_t fitMode7SolidColor(SubsetFitResult& result, int r, int g, int b, int a, std::uint8_t* indices,
                                 std::uint32_t pixel_count, const std::uint8_t* pixels, const SubsetFitParams& params);

// An n-bit endpoint code widened to 8 bits by repeating its top bits.
inline int expandBc7Code(int code, int bits) {
    return bits >= 8 ? code : (code << (8 - bits)) | (code >> (2 * bits - 8));
}

}  // namespace engine
