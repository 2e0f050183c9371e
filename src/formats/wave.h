// RIFF/WAVE images: the format chunk and where the samples lie. Shared by the sound engine
// and qvtool; chunks are walked by their 8-byte headers and never read past the image.
#pragma once
#include <cstdint>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

struct WaveInfo {
    core::ByteSpan data;              // the data chunk's bytes (cut at the image's end)
    std::uint16_t format_tag = 0;     // 1 PCM, 17 IMA ADPCM ...
    std::uint16_t channels = 0;
    std::uint32_t sample_rate = 0;
    std::uint16_t bits_per_sample = 0;
    std::uint16_t block_align = 0;
    std::uint16_t samples_per_block = 0;  // from the format chunk's extension, 0 when absent
    std::uint32_t samples = 0;
    bool samples_known = false;       // from a "fact" chunk, or implied for PCM
};

// NotAWave: fewer than 12 bytes, no "RIFF"/"WAVE", or no "fmt " chunk of at least 16 bytes.
Result<WaveInfo> parseWave(core::ByteSpan image);

}  // namespace formats
