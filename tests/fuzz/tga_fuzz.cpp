// Decodes any bytes as a TGA picture.
#include <cstddef>
#include <cstdint>

#include "formats/picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto picture = formats::decodeTga(core::ByteSpan(data, size));
    if (picture && picture->pixels.size() != picture->byteCount()) __builtin_trap();
    return 0;
}
