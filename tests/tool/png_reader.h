// A strict little PNG reader for the tests: checks the signature and every chunk's CRC, and
// inflates the image data of 8-bit RGBA or indexed pictures without interlace, undoing the
// rows' filters.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/bytes.h"

namespace tool_test {

struct DecodedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t colour_type = 0;
    std::vector<std::uint8_t> palette;  // PLTE bytes
    std::vector<std::uint8_t> alpha;    // tRNS bytes
    std::vector<std::uint8_t> pixels;   // rows without filter bytes
};

std::optional<DecodedPng> decodePng(const core::Bytes& file);

}  // namespace tool_test
