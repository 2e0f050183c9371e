#include "engine/kelvane/kvtexture/bc7_subset_fit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/kelvane/kvtexture/bc7_encoder.h"

namespace engine {

const std::uint32_t bc7_weights4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
const std::uint32_t bc7_weights2[4] = {0, 21, 43, 64};

namespace {

struct EndpointMatch {
    std::uint16_t error;
    std::uint8_t low;
    std::uint8_t high;
};

float mode7_thresholds[32][2];
float mode5_thresholds[128];
EndpointMatch mode7_solid_table[256][4];
// Flat blocks in modes 5 and 6: for each 8-bit value, the endpoint pair nearest to it at one fixed
// index. Mode 6 has one entry per p-bit shared by both endpoints; its index (weight 30) lands
// exactly between two neighbouring codes of one parity, so a value of the other parity is still
// reached. Its third entry gives the low endpoint p-bit 0 and the high one p-bit 1, at index 14
// (weight 60): the opaque alpha codes 254 and 255 then interpolate to 255, and every value but 0
// is reached. Mode 5 has no p-bits and uses index 1 (weight 21), which reaches every value.
EndpointMatch mode6_solid_table[256][3];
EndpointMatch mode5_solid_table[256][1];
constexpr std::uint8_t mode6_solid_index = 7;
constexpr std::uint8_t mode6_opaque_index = 14;
constexpr std::uint8_t mode5_solid_index = 1;
bool tables_built = false;

// The nearest pair of `bits`-bit endpoint codes (low, high; each shifted up with its p-bit, p0 and
// p1, unless those are negative) to every 8-bit value at weight w; the first pair found wins ties.
template <std::size_t N>
void buildSolidTable(EndpointMatch (&table)[256][N], std::size_t column, int bits, int p0, int p1, int w) {
    const int codes = 1 << bits, shift = p0 < 0 ? 0 : 1, total_bits = bits + shift;
    for (int v = 0; v < 256; ++v) {
        EndpointMatch best{UINT16_MAX, 0, 0};
        int best_error = INT32_MAX;
        for (int low = 0; low < codes; ++low) {
            for (int high = 0; high < codes; ++high) {
                const int l = expandBc7Code((low << shift) | std::max(p0, 0), total_bits);
                const int h = expandBc7Code((high << shift) | std::max(p1, 0), total_bits);
                const int c = ((64 - w) * l + w * h + 32) >> 6;
                const int error = (c - v) * (c - v);
                if (error < best_error) {
                    best_error = error;
                    best = {static_cast<std::uint16_t>(error), static_cast<std::uint8_t>(low),
                            static_cast<std::uint8_t>(high)};
                }
            }
        }
        table[v][column] = best;
    }
}

constexpr float big = 1000000000.0f;

// Whether every perceptual error under these weights stays below 2^31 (|dY| <= 510, |dR| and
// |dB| <= 1020, |dA| <= 255), so that 32-bit lanes can measure it.
// Makes a better candidate the result: its error, endpoints, p-bits and indices.
void takeCandidate(SubsetFitResult& result, std::uint64_t error, const std::uint8_t* low, const std::uint8_t* high,
                   const std::uint32_t* p_bits, const std::uint8_t* indices, std::uint32_t pixel_count) {
    result.error = error;
    std::memcpy(result.low, low, 4);
    std::memcpy(result.high, high, 4);
    result.p_bits[0] = p_bits[0];
    result.p_bits[1] = p_bits[1];
    std::memcpy(result.indices, indices, pixel_count);
}

bool fitsIn31Bits(const SubsetFitParams& params) {
    const std::uint64_t most = params.channel_weights[0] * 510ull * 510ull +
                               (params.channel_weights[1] + params.channel_weights[2]) * 1020ull * 1020ull +
                               params.channel_weights[3] * 255ull * 255ull;
    return most < (1ull << 31);
}

}  // namespace

#define OBR_TERMS(w) \
    {(w / 64.0f) * (w / 64.0f), (w / 64.0f) * (1.0f - w / 64.0f), (1.0f - w / 64.0f) * (1.0f - w / 64.0f), w / 64.0f}
const float bc7_weight_terms4[16][4] = {OBR_TERMS(0.0f),  OBR_TERMS(4.0f),  OBR_TERMS(9.0f),  OBR_TERMS(13.0f),
                                        OBR_TERMS(17.0f), OBR_TERMS(21.0f), OBR_TERMS(26.0f), OBR_TERMS(30.0f),
                                        OBR_TERMS(34.0f), OBR_TERMS(38.0f), OBR_TERMS(43.0f), OBR_TERMS(47.0f),
                                        OBR_TERMS(51.0f), OBR_TERMS(55.0f), OBR_TERMS(60.0f), OBR_TERMS(64.0f)};
const float bc7_weight_terms2[4][4] = {OBR_TERMS(0.0f), OBR_TERMS(21.0f), OBR_TERMS(43.0f), OBR_TERMS(64.0f)};
#undef OBR_TERMS

void initBc7Tables() {
    if (tables_built) return;
    for (int i = 0; i < 32; ++i) {
        for (int p = 0; p < 2; ++p) {
            if (i == 31) {
                mode7_thresholds[i][p] = 1.0f;
                continue;
            }
            const int a = expandBc7Code(2 * i + p, 6), b = expandBc7Code(2 * (i + 1) + p, 6);
            mode7_thresholds[i][p] = (static_cast<float>(a + b) * 0.5f) / 255.0f;
        }
    }
    for (int i = 0; i < 128; ++i) {
        mode5_thresholds[i] = i == 127 ? 1.0f
                                       : (static_cast<float>(expandBc7Code(i, 7) + expandBc7Code(i + 1, 7)) * 0.5f) / 255.0f;
    }
    for (int e = 0; e < 4; ++e) buildSolidTable(mode7_solid_table, static_cast<std::size_t>(e), 5, e & 1, e >> 1, 21);
    for (int p = 0; p < 2; ++p) {
        buildSolidTable(mode6_solid_table, static_cast<std::size_t>(p), 7, p, p, static_cast<int>(bc7_weights4[mode6_solid_index]));
    }
    buildSolidTable(mode6_solid_table, 2, 7, 0, 1, static_cast<int>(bc7_weights4[mode6_opaque_index]));
    buildSolidTable(mode5_solid_table, 0, 7, -1, -1, static_cast<int>(bc7_weights2[mode5_solid_index]));
    tables_built = true;
}

std::uint64_t bc7ColorError(const std::uint8_t* c, const std::uint8_t* p, const SubsetFitParams& params) {
    const std::uint32_t* w = params.channel_weights;
    std::uint64_t error;
    if (params.perceptual_metric) {
        const std::int32_t yc = 109 * c[0] + 366 * c[1] + 37 * c[2];
        const std::int32_t yp = 109 * p[0] + 366 * p[1] + 37 * p[2];
        const std::int64_t dy = (yc - yp) >> 8;
        const std::int64_t dr = (512 * (c[0] - p[0]) + yp - yc) >> 8;
        const std::int64_t db = (512 * (c[2] - p[2]) + yp - yc) >> 8;
        error = w[0] * static_cast<std::uint64_t>(dy * dy) + w[1] * static_cast<std::uint64_t>(dr * dr) +
                w[2] * static_cast<std::uint64_t>(db * db);
    } else {
        const std::int64_t dr = c[0] - p[0], dg = c[1] - p[1], db = c[2] - p[2];
        error = w[0] * static_cast<std::uint64_t>(dr * dr) + w[1] * static_cast<std::uint64_t>(dg * dg) +
                w[2] * static_cast<std::uint64_t>(db * db);
    }
    if (params.fits_alpha) {
        const std::int64_t da = c[3] - p[3];
        error += w[3] * static_cast<std::uint64_t>(da * da);
    }
    return error;
}

void evaluateBc7Endpoints(const std::uint8_t* low, const std::uint8_t* high, const std::uint32_t* p_bits,
                          const SubsetFitParams& params, SubsetFitResult& result) {
    const int bits = static_cast<int>(params.endpoint_bits) + (params.uses_p_bits ? 1 : 0);
    std::uint8_t lo8[4], hi8[4];
    for (int c = 0; c < 4; ++c) {
        const int lc = params.uses_p_bits ? (low[c] << 1) | static_cast<int>(p_bits[0]) : low[c];
        const int hc = params.uses_p_bits ? (high[c] << 1) | static_cast<int>(p_bits[1]) : high[c];
        lo8[c] = static_cast<std::uint8_t>(expandBc7Code(lc, bits));
        hi8[c] = static_cast<std::uint8_t>(expandBc7Code(hc, bits));
    }
    const std::uint32_t n = params.weight_count;
    std::uint8_t palette[16][4];
    for (std::uint32_t j = 0; j < n; ++j) {
        const int w = static_cast<int>(params.weights[j]);
        for (int c = 0; c < 4; ++c) palette[j][c] = static_cast<std::uint8_t>(((64 - w) * lo8[c] + w * hi8[c] + 32) >> 6);
    }
    std::uint64_t total = 0;
    std::uint8_t* chosen = result.scratch_indices;
    const int channels = params.fits_alpha ? 4 : 3;
    if (params.perceptual_metric && fitsIn31Bits(params)) {
        // The same choice as the loop below, in 32-bit lanes without branches so that the
        // pixels are handled side by side.
        // Always 16 lanes (a mode-7 subset leaves 8 unused), so the loops have a fixed length.
        const std::uint32_t count = params.pixel_count;
        std::int32_t yp[16] = {}, pr[16] = {}, pb[16] = {}, pa[16] = {}, best[16], best_index[16];
        for (std::uint32_t i = 0; i < 16; ++i) {
            best[i] = INT32_MAX;
            best_index[i] = 0;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* px = params.pixels + 4 * i;
            yp[i] = 109 * px[0] + 366 * px[1] + 37 * px[2];
            pr[i] = px[0];
            pb[i] = px[2];
            pa[i] = px[3];
        }
        const std::int32_t w0 = static_cast<std::int32_t>(params.channel_weights[0]);
        const std::int32_t w1 = static_cast<std::int32_t>(params.channel_weights[1]);
        const std::int32_t w2 = static_cast<std::int32_t>(params.channel_weights[2]);
        const std::int32_t w3 = params.fits_alpha ? static_cast<std::int32_t>(params.channel_weights[3]) : 0;
        for (std::uint32_t j = 0; j < n; ++j) {
            const std::int32_t cr = palette[j][0], cb = palette[j][2], ca = palette[j][3];
            const std::int32_t yc = 109 * cr + 366 * palette[j][1] + 37 * cb;
            for (std::uint32_t i = 0; i < 16; ++i) {
                const std::int32_t dy = (yc - yp[i]) >> 8;
                const std::int32_t dr = (512 * (cr - pr[i]) + yp[i] - yc) >> 8;
                const std::int32_t db = (512 * (cb - pb[i]) + yp[i] - yc) >> 8;
                const std::int32_t da = ca - pa[i];
                const std::int32_t e = w0 * dy * dy + w1 * dr * dr + w2 * db * db + w3 * da * da;
                const bool better = e < best[i];
                best[i] = better ? e : best[i];
                best_index[i] = better ? static_cast<std::int32_t>(j) : best_index[i];
            }
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            chosen[i] = static_cast<std::uint8_t>(best_index[i]);
            total += static_cast<std::uint64_t>(best[i]);
        }
    } else if (params.perceptual_metric) {
        for (std::uint32_t i = 0; i < params.pixel_count; ++i) {
            const std::uint8_t* px = params.pixels + 4 * i;
            std::uint64_t best = UINT64_MAX;
            std::uint32_t best_index = 0;
            for (std::uint32_t j = 0; j < n; ++j) {
                const std::uint64_t e = bc7ColorError(palette[j], px, params);
                if (e < best) {
                    best = e;
                    best_index = j;
                }
            }
            chosen[i] = static_cast<std::uint8_t>(best_index);
            total += best;
        }
    } else {
        int d[4] = {};
        float length2 = 0;
        for (int c = 0; c < channels; ++c) {
            d[c] = hi8[c] - lo8[c];
            length2 += static_cast<float>(d[c] * d[c]);
        }
        const float f = static_cast<float>(n) / (length2 + 1.25e-6f);
        for (std::uint32_t i = 0; i < params.pixel_count; ++i) {
            const std::uint8_t* px = params.pixels + 4 * i;
            int dot = 0;
            for (int c = 0; c < channels; ++c) dot += (px[c] - lo8[c]) * d[c];
            int s = static_cast<int>(static_cast<float>(dot) * f + 0.5f);
            s = std::clamp(s, 1, static_cast<int>(n) - 1);
            const std::uint64_t e1 = bc7ColorError(palette[s - 1], px, params);
            const std::uint64_t e2 = bc7ColorError(palette[s], px, params);
            if (e1 < e2) {
                chosen[i] = static_cast<std::uint8_t>(s - 1);
                total += e1;
            } else {
                chosen[i] = static_cast<std::uint8_t>(s);
                total += e2;
            }
        }
    }
    if (total < result.error) takeCandidate(result, total, low, high, p_bits, chosen, params.pixel_count);
}

std::uint64_t quantizeBc7Endpoints(std::uint32_t mode, float* e0, float* e1, const SubsetFitParams& params,
                                   SubsetFitResult& result, const Bc7Settings& settings) {
    for (int c = 0; c < 4; ++c) {
        e0[c] = std::clamp(e0[c], 0.0f, 1.0f);
        e1[c] = std::clamp(e1[c], 0.0f, 1.0f);
    }
    std::uint8_t low[4] = {}, high[4] = {};
    std::uint32_t p_bits[2] = {0, 0};
    if (params.uses_p_bits) {
        const int levels = (1 << (params.endpoint_bits + 1)) - 1;
        const int channels = params.fits_alpha ? 4 : 3;
        float best[2] = {big, big};
        const float* ends[2] = {e0, e1};
        std::uint8_t* outs[2] = {low, high};
        for (int p = params.keeps_alpha_opaque ? 1 : 0; p < 2; ++p) {
            for (int e = 0; e < 2; ++e) {
                int codes[4];
                float err = 0;
                for (int c = 0; c < 4; ++c) {
                    const float v = ends[e][c];
                    int code;
                    if (mode == 7) {
                        int k = static_cast<int>(v * 31.0f);
                        if (v > mode7_thresholds[k][p]) k += 1;
                        code = std::clamp(2 * k + p, p, 62 + p);
                    } else {
                        const int b = static_cast<int>((v * static_cast<float>(levels) - static_cast<float>(p)) * 0.5f + 0.5f);
                        code = b < 0 ? p : std::clamp(2 * b + p, p, levels - 1 + p);
                    }
                    codes[c] = code;
                    if (c < channels) {
                        const float d = static_cast<float>(expandBc7Code(code, static_cast<int>(params.endpoint_bits) + 1)) -
                                        255.0f * v;
                        err += d * d;
                    }
                }
                if (p == 1) err *= settings.p_bit_one_factor;
                if (err < best[e]) {
                    best[e] = err;
                    for (int c = 0; c < 4; ++c) outs[e][c] = static_cast<std::uint8_t>(codes[c] >> 1);
                    p_bits[e] = static_cast<std::uint32_t>(p);
                }
            }
        }
    } else {
        for (int c = 0; c < 4; ++c) {
            int k = static_cast<int>(e0[c] * 127.0f);
            if (e0[c] > mode5_thresholds[k]) k += 1;
            low[c] = static_cast<std::uint8_t>(std::clamp(k, 0, 127));
            k = static_cast<int>(e1[c] * 127.0f);
            if (e1[c] > mode5_thresholds[k]) k += 1;
            high[c] = static_cast<std::uint8_t>(std::clamp(k, 0, 127));
        }
    }
    if (result.error != UINT64_MAX && std::memcmp(low, result.low, 4) == 0 && std::memcmp(high, result.high, 4) == 0 &&
        (!params.uses_p_bits || (p_bits[0] == result.p_bits[0] && p_bits[1] == result.p_bits[1]))) {
        return result.error;
    }
    evaluateBc7Endpoints(low, high, p_bits, params, result);
    return result.error;
}

namespace {

void solveEndpoints(std::uint32_t pixel_count, const std::uint8_t* indices, const float (*terms)[4], float* first,
                    float* second, const std::uint8_t* pixels, int channels) {
    float a = 0, b = 0, c = 0, x[4] = {}, y[4] = {};
    for (std::uint32_t i = 0; i < pixel_count; ++i) {
        const float* t = terms[indices[i]];
        a += t[2];
        b += t[1];
        c += t[0];
        for (int ch = 0; ch < channels; ++ch) {
            const float v = pixels[4 * i + ch];
            x[ch] += t[3] * v;
            y[ch] += v;
        }
    }
    const float det = c * a - b * b;
    const float inv = det == 0.0f ? 0.0f : 1.0f / det;
    for (int ch = 0; ch < channels; ++ch) {
        const float z = y[ch] - x[ch];
        first[ch] = (a * x[ch] - b * z) * inv;
        second[ch] = (c * z - b * x[ch]) * inv;
        if (first[ch] < 0.0f || second[ch] > 255.0f) {
            bool same = true;
            for (std::uint32_t i = 1; i < pixel_count; ++i) same = same && pixels[4 * i + ch] == pixels[ch];
            if (same) first[ch] = second[ch] = pixels[ch];
        }
    }
}

}  // namespace

void solveEndpointsRgba(std::uint32_t pixel_count, const std::uint8_t* indices, const float (*weight_terms)[4],
                        float* first, float* second, const std::uint8_t* pixels) {
    solveEndpoints(pixel_count, indices, weight_terms, first, second, pixels, 4);
}

void solveEndpointsRgb(std::uint32_t pixel_count, const std::uint8_t* indices, const float (*weight_terms)[4],
                       float* first, float* second, const std::uint8_t* pixels) {
    solveEndpoints(pixel_count, indices, weight_terms, first, second, pixels, 3);
    first[3] = second[3] = 255.0f;
}

std::uint64_t fitMode7SolidColor(SubsetFitResult& result, int r, int g, int b, int a, std::uint8_t* indices,
                                 std::uint32_t pixel_count, const std::uint8_t* pixels, const SubsetFitParams& params) {
    const int values[4] = {r, g, b, a};
    std::uint32_t best_total = UINT32_MAX;
    int best_e = 0;
    for (int e = 0; e < 4; ++e) {
        std::uint32_t total = 0;
        for (int v : values) total += mode7_solid_table[v][e].error;
        if (total < best_total) {
            best_total = total;
            best_e = e;
        }
    }
    result.p_bits[0] = static_cast<std::uint32_t>(best_e & 1);
    result.p_bits[1] = static_cast<std::uint32_t>(best_e >> 1);
    std::uint8_t colour[4];
    for (int c = 0; c < 4; ++c) {
        const EndpointMatch& m = mode7_solid_table[values[c]][best_e];
        result.low[c] = m.low;
        result.high[c] = m.high;
        const int l = expandBc7Code(2 * m.low + static_cast<int>(result.p_bits[0]), 6);
        const int h = expandBc7Code(2 * m.high + static_cast<int>(result.p_bits[1]), 6);
        colour[c] = static_cast<std::uint8_t>((43 * l + 21 * h + 32) >> 6);
    }
    std::uint64_t error = 0;
    for (std::uint32_t i = 0; i < pixel_count; ++i) {
        indices[i] = 1;
        error += bc7ColorError(colour, pixels + 4 * i, params);
    }
    result.error = error;
    return error;
}

namespace {

// One flat-colour candidate: every pixel takes `index`; kept in `result` when strictly better.
std::uint64_t solidCandidate(const SubsetFitParams& params, const std::uint8_t* low, const std::uint8_t* high,
                             const std::uint32_t* p_bits, std::uint8_t index, SubsetFitResult& result) {
    const int bits = static_cast<int>(params.endpoint_bits) + (params.uses_p_bits ? 1 : 0);
    const int w = static_cast<int>(params.weights[index]);
    std::uint8_t colour[4];
    for (int c = 0; c < 4; ++c) {
        const int lc = params.uses_p_bits ? (low[c] << 1) | static_cast<int>(p_bits[0]) : low[c];
        const int hc = params.uses_p_bits ? (high[c] << 1) | static_cast<int>(p_bits[1]) : high[c];
        colour[c] = static_cast<std::uint8_t>(((64 - w) * expandBc7Code(lc, bits) + w * expandBc7Code(hc, bits) + 32) >> 6);
    }
    std::uint64_t error = 0;
    for (std::uint32_t i = 0; i < params.pixel_count; ++i) error += bc7ColorError(colour, params.pixels + 4 * i, params);
    if (error < result.error) {
        std::uint8_t indices[16];
        std::memset(indices, index, sizeof indices);
        takeCandidate(result, error, low, high, p_bits, indices, params.pixel_count);
    }
    return error;
}

// A flat set of pixels in mode 5, or in mode 6 holding an opaque block, from the solid tables. The
// fitted path quantises both endpoints to one code, which misses every value of the wrong parity
// (mode 6 with its p-bit held at 1) or beyond the 7-bit grid (mode 5); interpolating at the tables'
// index reaches each value exactly. In opaque mode 6 the p-bits differ, so that the alpha decodes to
// 255 and not 254; a colour with a channel of 0 can't have both there (the block encoder sends it
// to mode 5 where it may), so it keeps the exact colour: all-even colours are the endpoints
// themselves with p-bits 0 (alpha 254), the rest take p-bits 1 (alpha 255), or p-bits 0 where only
// those make the colour exact.
void fitFlatSubset(std::uint32_t mode, const SubsetFitParams& params, SubsetFitResult& result) {
    const std::uint8_t* px = params.pixels;
    std::uint8_t low[4] = {127, 127, 127, 127}, high[4] = {127, 127, 127, 127};
    if (mode == 5) {
        const std::uint32_t no_p_bits[2] = {0, 0};
        for (int c = 0; c < 3; ++c) low[c] = mode5_solid_table[px[c]][0].low, high[c] = mode5_solid_table[px[c]][0].high;
        solidCandidate(params, low, high, no_p_bits, mode5_solid_index, result);
        return;
    }
    if (px[0] != 0 && px[1] != 0 && px[2] != 0) {
        const std::uint32_t p_bits[2] = {0, 1};
        for (int c = 0; c < 3; ++c) low[c] = mode6_solid_table[px[c]][2].low, high[c] = mode6_solid_table[px[c]][2].high;
        if (solidCandidate(params, low, high, p_bits, mode6_opaque_index, result) == 0) return;
    }
    if (((px[0] | px[1] | px[2]) & 1) == 0) {
        const std::uint32_t p_bits[2] = {0, 0};
        for (int c = 0; c < 3; ++c) low[c] = high[c] = static_cast<std::uint8_t>(px[c] >> 1);
        if (solidCandidate(params, low, high, p_bits, 0, result) == 0) return;
    }
    for (std::uint32_t p : {1u, 0u}) {
        const std::uint32_t p_bits[2] = {p, p};
        for (int c = 0; c < 3; ++c) low[c] = mode6_solid_table[px[c]][p].low, high[c] = mode6_solid_table[px[c]][p].high;
        if (p == 1) {
            if (solidCandidate(params, low, high, p_bits, mode6_solid_index, result) == 0) return;
        } else {
            // Taken only when exact: a scratch result that nothing but an error of 0 beats.
            SubsetFitResult exact = result;
            std::uint8_t indices[16];
            exact.indices = indices;
            exact.error = 1;
            if (solidCandidate(params, low, high, p_bits, mode6_solid_index, exact) == 0)
                takeCandidate(result, 0, exact.low, exact.high, exact.p_bits, indices, params.pixel_count);
        }
    }
}

bool allPixelsEqual(const SubsetFitParams& params) {
    for (std::uint32_t i = 1; i < params.pixel_count; ++i)
        if (std::memcmp(params.pixels + 4 * i, params.pixels, 4) != 0) return false;
    return true;
}

}  // namespace

std::uint64_t fitBc7Subset(std::uint32_t mode, const SubsetFitParams& params, SubsetFitResult& result,
                           const Bc7Settings& settings) {
    result.error = UINT64_MAX;
    const std::uint8_t* px = params.pixels;
    const std::uint32_t n = params.pixel_count;
    if (mode == 7 && allPixelsEqual(params)) {
        return fitMode7SolidColor(result, px[0], px[1], px[2], px[3], result.indices, n, px, params);
    }

    float sum[4] = {};
    for (std::uint32_t i = 0; i < n; ++i)
        for (int c = 0; c < 4; ++c) sum[c] += px[4 * i + c];
    float mean_unit[4], mean[4];
    for (int c = 0; c < 4; ++c) {
        mean_unit[c] = std::clamp(sum[c] * (1.0f / (255.0f * static_cast<float>(n))), 0.0f, 1.0f);
        mean[c] = sum[c] * (1.0f / static_cast<float>(n));
    }

    float axis[4] = {};
    if (params.fits_alpha) {
        for (std::uint32_t i = 0; i < n; ++i) {
            float d[4], nv[4];
            for (int c = 0; c < 4; ++c) d[c] = px[4 * i + c] - mean[c];
            for (int c = 0; c < 4; ++c) nv[c] = i == 0 ? d[c] : axis[c];
            const float len = std::sqrt(nv[0] * nv[0] + nv[1] * nv[1] + nv[2] * nv[2] + nv[3] * nv[3]);
            if (len != 0.0f)
                for (float& v : nv) v /= len;
            const float dot = d[0] * nv[0] + d[1] * nv[1] + d[2] * nv[2] + d[3] * nv[3];
            for (int c = 0; c < 4; ++c) axis[c] += d[c] * dot;
        }
        const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] + axis[3] * axis[3]);
        if (len != 0.0f)
            for (float& v : axis) v /= len;
    } else {
        float rr = 0, rg = 0, rb = 0, gg = 0, gb = 0, bb = 0;
        for (std::uint32_t i = 0; i < n; ++i) {
            const float r = px[4 * i] - mean[0], g = px[4 * i + 1] - mean[1], b = px[4 * i + 2] - mean[2];
            rr += r * r;
            rg += r * g;
            rb += r * b;
            gg += g * g;
            gb += g * b;
            bb += b * b;
        }
        float v[3] = {0.9f, 1.0f, 0.7f};
        for (int k = 0; k < 3; ++k) {
            const float x = rr * v[0] + rg * v[1] + rb * v[2];
            const float y = rg * v[0] + gg * v[1] + gb * v[2];
            const float z = rb * v[0] + gb * v[1] + bb * v[2];
            v[0] = x;
            v[1] = y;
            v[2] = z;
            const float m = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
            if (m > 1e-10f)
                for (float& c : v) c /= m;
        }
        const float len2 = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        if (len2 >= 1e-10f) {
            const float len = std::sqrt(len2);
            for (int c = 0; c < 3; ++c) axis[c] = v[c] / len;
        }
    }
    if (axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] + axis[3] * axis[3] < 0.5f) {
        if (params.perceptual_metric) {
            axis[0] = 0.213f, axis[1] = 0.715f, axis[2] = 0.072f, axis[3] = params.fits_alpha ? 0.715f : 0.0f;
        } else {
            axis[0] = axis[1] = axis[2] = 1.0f, axis[3] = params.fits_alpha ? 1.0f : 0.0f;
        }
        const float len = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2] + axis[3] * axis[3]);
        for (float& v : axis) v /= len;
    }

    float t_min = big, t_max = -big;
    for (std::uint32_t i = 0; i < n; ++i) {
        float t = 0;
        for (int c = 0; c < 4; ++c) t += (px[4 * i + c] - mean[c]) * axis[c];
        t_min = std::min(t_min, t);
        t_max = std::max(t_max, t);
    }
    t_min *= 1.0f / 255.0f;
    t_max *= 1.0f / 255.0f;
    float e0[4], e1[4];
    for (int c = 0; c < 4; ++c) {
        e0[c] = std::clamp(mean_unit[c] + axis[c] * t_min, 0.0f, 1.0f);
        e1[c] = std::clamp(mean_unit[c] + axis[c] * t_max, 0.0f, 1.0f);
    }
    if (e0[0] + e0[1] + e0[2] + e0[3] > e1[0] + e1[1] + e1[2] + e1[3]) std::swap(e0, e1);
    if (quantizeBc7Endpoints(mode, e0, e1, params, result, settings) == 0) return 0;

    if (settings.refit_endpoints) {
        float first[4], second[4];
        if (params.fits_alpha) {
            solveEndpointsRgba(n, result.indices, params.weight_terms, first, second, px);
        } else {
            solveEndpointsRgb(n, result.indices, params.weight_terms, first, second, px);
        }
        for (int c = 0; c < 4; ++c) {
            first[c] *= 1.0f / 255.0f;
            second[c] *= 1.0f / 255.0f;
        }
        if (quantizeBc7Endpoints(mode, first, second, params, result, settings) == 0) return 0;
    }

    if ((mode == 5 || (mode == 6 && params.keeps_alpha_opaque)) && allPixelsEqual(params)) {
        fitFlatSubset(mode, params, result);
        return result.error;
    }

    if (mode == 7) {
        int colour[4];
        for (int c = 0; c < 4; ++c) colour[c] = static_cast<int>(mean_unit[c] * 255.0f + 0.5f);
        std::uint8_t indices[16], scratch[16];
        SubsetFitResult solid;
        solid.indices = indices;
        solid.scratch_indices = scratch;
        fitMode7SolidColor(solid, colour[0], colour[1], colour[2], colour[3], indices, n, px, params);
        if (solid.error < result.error) takeCandidate(result, solid.error, solid.low, solid.high, solid.p_bits, indices, n);
    }
    return result.error;
}

}  // namespace engine
