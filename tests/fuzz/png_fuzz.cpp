// Decodes any bytes as PNG, 8 and 16 bits a channel; a picture that comes back has its size.
#include <cstddef>
#include <cstdint>

#include "formats/png.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const core::ByteSpan in(data, size);
    auto pic = formats::decodePng(in, 64u << 20);
    if (pic && pic->pixels.size() != std::size_t{pic->width} * pic->height * 4) __builtin_trap();
    auto wide = formats::decodePng16(in);
    if (wide && wide->pixels.size() != std::size_t{wide->width} * wide->height * 8) __builtin_trap();
    return 0;
}
