// The 4-byte key that scrambles the payloads of speech files and face film chunks. Every reader
// and writer of those formats takes it from here. Files made by the game itself are scrambled
// with the game's own key, which has to stand here for them to read.
#pragma once
#include <array>
#include <cstdint>

namespace formats {

inline constexpr std::array<std::uint8_t, 4> payload_scramble_key = {0x5A, 0x3C, 0x96, 0xE1};

}  // namespace formats
