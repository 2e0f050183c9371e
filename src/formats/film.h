// Face films (.fm8) and the comms films of the sibling game: chunks of key frames (a palette
// and a RefPack-compressed picture) and delta frames (4 by 4 blocks copied along motion vectors
// or taken from the chunk's own blocks). The decoder is shared by the engine and qvtool and
// never reads or paints outside its chunk and buffers; the encoder writes what it reads.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

enum class FilmChunkKind : std::uint8_t { key_frame = 0, delta_frame = 1, end = 2, other = 3 };

// From the chunk's four tag bytes: "fYEK", "fLED", "fDNE", anything else.
FilmChunkKind filmChunkKind(core::ByteSpan chunk);

// Key frames of more pixels than this are refused with TooLarge before anything is allocated.
inline constexpr std::uint64_t film_max_pixels = 1u << 24;

struct FilmDecoder {
    std::uint32_t width = 0;  // 0 until a key frame; then non-zero multiples of 4
    std::uint32_t height = 0;
    core::Bytes frame_a, frame_b;             // one palette index a pixel
    std::vector<std::uint32_t> block_indices; // one a 4 by 4 block
    core::Bytes codebook;                     // 16 bytes an entry; only grows
    std::vector<std::int32_t> motion;         // pixel offsets; only grows
    std::array<std::uint8_t, 768> palette{};
    std::optional<std::uint8_t> see_through;
    std::uint8_t parity = 0;                  // 0: A holds the current picture, 1: B

    const core::Bytes& current() const { return parity ? frame_b : frame_a; }
};

// XORs a chunk's bytes from 8 up to its last 8 with the scramble key (both ways); chunks of 16
// bytes or fewer are left as they are.
void scrambleFilmChunk(std::span<std::uint8_t> chunk);

// Decodes one unscrambled chunk, its 8-byte header included: true when a new picture is ready
// (decoder.current()). BadChunk, TooLarge or OutOfMemory; end and other chunks change nothing.
Result<bool> decodeFilmFrame(FilmDecoder& decoder, core::ByteSpan chunk);
void freeFilmDecoder(FilmDecoder& decoder);

// Whether a palette entry is the see-through colour (255, 0, 216), or (254, 0, 215/216).
bool isSeeThroughColour(const std::uint8_t rgb[3]);

// A face film of RGBA frames (width x height x 4 bytes each): a key frame, one delta frame for
// each further frame, and an end chunk. BadFrames for sides that are 0 or not multiples of 4, no
// frames or a frame of the wrong size; TooLarge for frames the format cannot number.
Result<core::Bytes> encodeFaceFilm(std::uint32_t width, std::uint32_t height, std::span<const core::ByteSpan> frames);

}  // namespace formats
