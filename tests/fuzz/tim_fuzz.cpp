// Reads any bytes as a PlayStation TIM picture: the blocks the picture points into lie within
// the bytes, and its pixels convert to exactly width × height RGBA pixels.
#include <cstddef>
#include <cstdint>

#include "tool/tim.h"

namespace {

bool within(core::ByteSpan part, core::ByteSpan whole) {
    return part.empty() || (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const core::ByteSpan file(data, size);
    auto picture = tool::readTim(file);
    if (!picture) return 0;
    if (!within(picture->palette, file) || !within(picture->pixels, file)) __builtin_trap();
    if (tool::timModeName(picture->mode).empty()) __builtin_trap();
    // A picture of more than 16 MiB of pixels is too big to convert for every input.
    if (std::uint64_t{picture->width} * picture->height > (std::uint64_t{1} << 22)) return 0;
    const core::Bytes rgba = tool::timToRgba(*picture);
    if (rgba.size() != std::size_t{picture->width} * picture->height * 4) __builtin_trap();
    return 0;
}
