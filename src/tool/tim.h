// PlayStation TIM pictures: the reader checks every block length before it points into the
// bytes; the picture refers into the file's bytes and copies nothing.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/bytes.h"
#include "core/result.h"

namespace tool {

struct TimPicture {
    core::ByteSpan palette;      // the first palette's 16-bit colours, 2 bytes each
    std::uint32_t colours = 0;   // entries of that palette; 0 without a CLUT block
    core::ByteSpan pixels;       // the image block's width × height × 2 bytes
    std::uint32_t width = 0;     // in pixels, by the mode
    std::uint32_t height = 0;
    std::uint8_t mode = 0;       // 0 indexed4, 1 indexed8, 2 direct15, 3 direct24
};

// NotATim, Truncated, ShortPalette or UnsupportedDepth.
Result<TimPicture> readTim(core::ByteSpan bytes);
// width × height × 4 bytes of R, G, B, A, rows top to bottom.
core::Bytes timToRgba(const TimPicture& picture);
// "indexed4", "indexed8", "direct15" or "direct24".
std::string_view timModeName(std::uint8_t mode);

}  // namespace tool
