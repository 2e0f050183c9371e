#include "tool/film_frames.h"

#include <optional>

#include <fmt/format.h>

#include "formats/film.h"
#include "formats/png.h"
#include "tool/context.h"
#include "tool/io.h"

namespace tool {

Result<void> checkFilmHasFrames(core::ByteSpan film, bool scrambled) {
    formats::FilmDecoder decoder;
    std::optional<Error> first_error;
    core::Bytes chunk;
    for (std::size_t pos = 0; film.size() - pos >= 8;) {
        const std::uint32_t size = *core::readU32le(film, pos + 4);
        if (size < 8 || size > film.size() - pos) break;
        chunk.assign(film.begin() + static_cast<std::ptrdiff_t>(pos), film.begin() + static_cast<std::ptrdiff_t>(pos + size));
        pos += size;
        const formats::FilmChunkKind kind = formats::filmChunkKind(chunk);
        if (scrambled) formats::scrambleFilmChunk(chunk);
        auto ready = formats::decodeFilmFrame(decoder, chunk);
        if (ready && *ready) return {};
        if (!ready && !first_error) first_error = ready.error();
        if (kind == formats::FilmChunkKind::end) break;
    }
    return first_error.value_or(Error::NotAFilm);
}

Result<std::uint64_t> writeFilmFrames(const ToolContext& ctx, std::span<std::uint8_t> film, bool scrambled, std::string_view base,
                                      std::string_view out_dir) {
    const std::string folder(out_dir);
    OBR_TRY_VOID(core::createFolders(folder));
    formats::FilmDecoder decoder;
    std::uint64_t chunk_number = 0, pictures = 0;
    for (std::size_t pos = 0; film.size() - pos >= 8; ++chunk_number) {
        const std::uint32_t size = *core::readU32le(film, pos + 4);
        if (size < 8 || size > film.size() - pos) break;
        const std::span<std::uint8_t> chunk = film.subspan(pos, size);
        pos += size;
        const formats::FilmChunkKind kind = formats::filmChunkKind(chunk);
        if (scrambled) formats::scrambleFilmChunk(chunk);
        auto ready = formats::decodeFilmFrame(decoder, chunk);
        if (!ready) {
            ctx.out.print("can't decode chunk {} of {}: {}\n", chunk_number, base, errorName(ready.error()));
        } else if (*ready) {
            formats::IndexedPicture picture{decoder.palette, decoder.width, decoder.height, decoder.see_through};
            OBR_TRY(core::Bytes png, formats::encodeIndexedPng(picture, decoder.current()));
            OBR_TRY_VOID(core::writeFileAtomically(joinPath(folder, fmt::format("{}_{:03}.png", base, pictures)), png));
            ++pictures;
        }
        OBR_TRY_VOID(ctx.out.status());
        if (kind == formats::FilmChunkKind::end) break;
    }
    return pictures;
}

}  // namespace tool
