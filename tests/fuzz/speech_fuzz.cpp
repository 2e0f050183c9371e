// Decodes any bytes as a speech payload; the first two bytes choose how many samples to ask for.
#include <cstddef>
#include <cstdint>

#include "formats/speech_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t length = std::uint32_t{data[0]} << 8 | data[1];
    auto out = formats::decodeSpeech(core::ByteSpan(data + 2, size - 2), length);
    if (out && out->size() != length / 2) __builtin_trap();
    return 0;
}
