// The 4-byte key that scrambles the payloads of speech files and face film chunks, and the one
// scrambler. Every reader and writer of those formats takes them from here. Files made by the game itself are scrambled
// with the game's own key, which has to stand here for them to read.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace formats {

inline constexpr std::array<std::uint8_t, 4> payload_scramble_key = {0x5A, 0x3C, 0x96, 0xE1};

// XORs the bytes with the key, its first byte on the first (both ways).
inline void scramblePayload(std::span<std::uint8_t> payload) {
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] ^= payload_scramble_key[i % 4];
}

}  // namespace formats
