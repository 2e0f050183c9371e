// Splits any bytes as a chunk file, and reads and converts them as a BTGA texture.
#include <cstddef>
#include <cstdint>

#include "tool/btga.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const core::ByteSpan bytes(data, size);
    (void)tool::splitChunkFile(bytes);
    auto texture = tool::readBtgaTexture(bytes);
    if (texture && std::uint64_t{texture->width} * texture->height <= (1u << 22)) (void)tool::btgaRgba(*texture);
    return 0;
}
