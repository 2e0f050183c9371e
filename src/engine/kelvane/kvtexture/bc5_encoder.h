// BC4 and BC5 block encoders: the two-channel blocks that normal maps are compressed to. Blocks
// are laid out as the Direct3D 11 and Vulkan BC4/BC5 formats define them: two 8-bit endpoints,
// then sixteen 3-bit indices (pixel 0 in the lowest bits). Integer arithmetic, no allocation.
#pragma once
#include <cstdint>

namespace engine {

// Mode mask bits of encodeBc4Block.
inline constexpr std::uint32_t bc4_eight_values = 1;  // first endpoint above the second
inline constexpr std::uint32_t bc4_six_values = 2;    // first at most the second, plus 0 and 255

// Encodes the 16 bytes values[0], values[stride], ... values[15 * stride] (a block's pixels in row
// order) into 8 bytes at `out`, searching endpoint pairs within `radius` of the lowest and highest
// value in the modes of `mode_mask`. Gives the block's total squared error.
std::uint32_t encodeBc4Block(std::uint8_t* out, const std::uint8_t* values, std::uint32_t stride,
                             int radius, std::uint32_t mode_mask);

// Encodes channel `first` of 16 pixels of `stride` bytes into out[0..7] and channel `second` into
// out[8..15]. Gives the second half's squared error.
std::uint32_t encodeBc5Block(std::uint8_t* out, const std::uint8_t* pixels, std::uint32_t first,
                             std::uint32_t second, std::uint32_t stride, int radius, std::uint32_t mode_mask);

// The 16-bit path's channel encoder: 16 values from 0 to 1 into one eight-value BC4 block,
// choosing endpoints next to the rounded extremes by the error in floats.
void encodeBc4Float(std::uint8_t* out, const float* values);

}  // namespace engine
