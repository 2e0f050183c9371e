// Expands any bytes as RefPack, with and without the mark.
#include <cstddef>
#include <cstdint>

#include "formats/hog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    formats::ByteSpan in(data, size);
    auto out = formats::unpackRefPack(in);
    if (out && size >= 5) {
        const std::size_t declared = (std::size_t{data[2]} << 16) | (std::size_t{data[3]} << 8) | data[4];
        if (out->size() != declared) __builtin_trap();
    }
    if (size > 0) {
        std::uint8_t buffer[512];
        const std::size_t cap = data[0] % sizeof buffer;
        auto n = formats::decodeRefPack(std::span<std::uint8_t>(buffer, cap), in.subspan(1));
        if (n && *n > cap) __builtin_trap();
    }
    return 0;
}
