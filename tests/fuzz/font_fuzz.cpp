// Checks any bytes as a bitmap font and builds the font of what passes.
#include <cstddef>
#include <cstdint>

#include "formats/font.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    core::ByteSpan in(data, size);
    auto layout = formats::checkFont(in);
    if (!layout) return 0;
    formats::Font font = formats::outlineBaseFromFont(core::Bytes(in.begin(), in.end()), *layout);
    if (font.palette().size() != (layout->palette_at ? 768u : 0u)) __builtin_trap();
    return 0;
}
