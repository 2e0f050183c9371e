// Reads any bytes as a WAVE image; what it plays is decoded to the end, never past the data.
#include <cstddef>
#include <cstdint>

#include "formats/wave.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const core::ByteSpan image(data, size);
    auto info = formats::parseWave(image);
    if (!info) return 0;
    if (!info->data.empty() && (info->data.data() < data || info->data.data() + info->data.size() > data + size))
        __builtin_trap();
    auto format = formats::describeSampleFormat(*info);
    if (!format) return 0;
    std::uint32_t frames = 0;
    while (formats::decodeSampleBlock(*format).ok) ++frames;
    if (frames > format->total_frames) __builtin_trap();
    formats::seekSampleFrame(*format, format->total_frames / 2 + 1);
    if (format->cursor > format->total_frames) __builtin_trap();
    return 0;
}
