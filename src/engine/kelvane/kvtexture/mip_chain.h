// Mip chains: a picture halved again and again with a 2 by 2 filter chosen by what it holds.
// Colours are averaged in linear light weighted by alpha; normal maps as renormalised vectors
// whose spread goes into alpha; other maps as plain values. Large pictures are halved on
// worker threads in bands of rows, all joined before the call returns.
#pragma once
#include <cstdint>

#include "core/bytes.h"
#include "core/result.h"
#include "engine/kelvane/kvtexture/texture_level.h"

namespace engine {

// A decoded picture: rows top to bottom, R G B A, one byte a channel or a machine-order u16.
struct Picture {
    core::Bytes pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool sixteen_bit = false;
};

enum class MipKind : std::uint8_t { color = 0, normal = 1, data = 2 };

// Takes the picture's pixels; halves it while its larger side exceeds `limit` (at least 1),
// then appends halvings down to 1 by 1. Levels are rgba16 for 16-bit channels, else rgba8.
// OutOfMemory frees everything made.
Result<TextureLevels> buildMipChain(Picture picture, MipKind kind, std::uint32_t limit);

// max(1, w / 2) by max(1, h / 2), same channel width; the input is left as it was.
Result<Picture> halvePicture(const Picture& picture, MipKind kind);

}  // namespace engine
