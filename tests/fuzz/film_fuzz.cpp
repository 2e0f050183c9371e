// Walks any bytes as a film's chunk stream through one decoder, as the tool and the HUD do.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "formats/film.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> film(data, data + size);
    formats::FilmDecoder decoder;
    for (std::size_t pos = 0; film.size() - pos >= 8;) {
        const std::uint32_t chunk_size = film[pos + 4] | film[pos + 5] << 8 | film[pos + 6] << 16 | std::uint32_t{film[pos + 7]} << 24;
        if (chunk_size < 8 || chunk_size > film.size() - pos) break;
        std::span<std::uint8_t> chunk(film.data() + pos, chunk_size);
        formats::scrambleFilmChunk(chunk);
        auto ready = formats::decodeFilmFrame(decoder, chunk);
        if (ready && *ready && decoder.current().size() != std::size_t{decoder.width} * decoder.height) __builtin_trap();
        pos += chunk_size;
    }
    return 0;
}
