// BC7 block encoder: one 4x4 block of RGBA pixels (8 bits a channel) into one 16-byte BC7 block,
// laid out as the Direct3D 11 and Vulkan BC7 format defines it. A fixed, fast search: an opaque
// block is always mode 6; a block with any alpha below 255 tries modes 6, 5 and 7 (partition 0)
// and keeps the lowest error. initBc7Tables must have run before the first block.
#pragma once
#include <cstdint>

namespace engine {

struct SubsetFitParams;

struct Bc7Settings {
    std::uint32_t allowed_modes = 0xFFFFFFFFu;  // bit m lets mode m be tried (5, 6 and 7 are read)
    std::uint32_t partition_limit = 0;          // 0: mode 7 uses partition 0, mode 1 never
    std::uint32_t channel_weights[4] = {128, 64, 16, 32};
    std::uint32_t effort_level = 0;             // extra passes of mode 5's alpha fit
    bool perceptual_metric = true;
    bool refit_endpoints = true;                // least-squares refit in every subset fit
    bool partition_filter = true;
    bool always_translucent = false;
    bool use_fixed_indices = false;
    std::uint8_t fixed_indices[16] = {};
    bool mode6_table_rounding = false;
    bool mode1_p_bit_preference = false;
    float p_bit_one_factor = 1.0f;
    float mode1_error_scale = 1.0f;
    float mode5_error_scale = 1.0f;
    float mode6_error_scale = 1.0f;
    float mode7_error_scale = 1.0f;
    float smooth_partition_bias = 1.0f;
};

// The settings of colour pictures (perceptual) and of material maps (plain, equal weights).
Bc7Settings colourBc7Settings();
Bc7Settings materialBc7Settings();

struct Bc7Solution {
    std::uint32_t mode = 6;
    std::uint32_t partition = 0;
    std::uint8_t colour_indices[16] = {};
    std::uint8_t alpha_indices[16] = {};
    std::uint8_t low[3][4] = {};
    std::uint8_t high[3][4] = {};
    std::uint32_t p_bits[3][2] = {};
    std::uint32_t rotation = 0;
    std::uint32_t index_selection = 0;
};

// Encodes 16 RGBA pixels in row order into `out` (16 bytes). Gives the chosen encoding's error
// under the settings' metric (alpha counted only for translucent blocks), which callers may
// ignore: the encoder has no failure path.
std::uint64_t encodeBc7Block(std::uint8_t* out, const std::uint8_t* pixels, const Bc7Settings& settings);

// The translucent path; `fit_params` carries the converted channel weights and metric.
std::uint64_t encodeBc7AlphaBlock(std::uint8_t* out, const std::uint8_t* pixels, const Bc7Settings& settings,
                                  SubsetFitParams& fit_params);

// Writes one solution as the 128-bit block, applying the anchor-index rule.
void packBc7Block(std::uint8_t* out, const Bc7Solution& solution);

}  // namespace engine
