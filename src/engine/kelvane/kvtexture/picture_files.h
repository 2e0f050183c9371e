// Picture files of the texture import: finding a picture or map among the mods' files as KTX2,
// then DDS, then PNG, expanding a Zstandard-supercompressed KTX2 file in memory, and turning a
// found file into mipmap levels. Warnings use the scope "textures".
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "engine/kelvane/kvtexture/mip_chain.h"
#include "engine/kelvane/kvtexture/texture_level.h"
#include "engine/kelvane/kvtexture/texture_maps.h"

namespace engine {

// The most bytes an expanded KTX2 image may take: room for a full 16384 x 16384 rgba8 chain.
inline constexpr std::uint64_t picture_max_bytes = 1610612736;

// Asks the reader for base + suffix + ".ktx2", ".dds", ".png" in that order; the first found is
// given. Errors: the reader's, OutOfMemory.
Result<std::optional<PictureFile>> findPictureFile(const ModFileReader& reader, std::string_view base,
                                                   std::string_view suffix);

// Expands a KTX2 image whose levels are Zstandard-supercompressed into a plain one; a file that
// can't be expanded is left as it was after "<name> can't be inflated: <error>". OutOfMemory.
Result<void> inflateKtx2(PictureFile& file);

// The file's levels, largest first: a container's own from the first whose larger side is at most
// `max_side` (the last kept at least); a single-level rgba8 container or a PNG made into a chain.
// A refused file gives no levels after "<name> is left out: <error>". Fails only with OutOfMemory.
Result<TextureLevels> loadTextureLevels(const PictureFile& file, MipKind kind, std::uint32_t max_side);

// One uncompressed 8-bit picture of a file: a PNG decoded, or a container's first rgba8 level.
// Nothing (after its warning) when it can't be read; OutOfMemory.
Result<std::optional<Picture>> decodeTexturePicture(const PictureFile& file);

// --- The PNG side, kept behind these two calls until the shared PNG reader is in.
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t bit_depth = 0;
};
// NotAPng, Corrupt, BadSize, Unsupported.
Result<PngHeader> readTexturePngHeader(core::ByteSpan file);
// 8 bits a channel, or 16 with `sixteen_bit`: NotAPng, Corrupt, BadSize, Unsupported, OutOfMemory.
Result<Picture> decodeTexturePng(core::ByteSpan file, bool sixteen_bit);

}  // namespace engine
