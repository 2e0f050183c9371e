// The texture import of mods' pictures, in three steps on one record: finding the picture and
// its six map files among the mods' files (findTextureMaps), making their levels
// (prepareTextureMaps) and deciding what of them goes to the GPU (admitTexture). A finished
// texture kept by the compressed-texture cache under the same source hash skips the last two.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/bytes.h"
#include "core/result.h"
#include "engine/kelvane/kvtexture/compression_jobs.h"
#include "engine/kelvane/kvtexture/texture_level.h"
#include "engine/kelvane/kvtexture/texture_tint.h"

namespace engine {

// A file's place in an import, from the suffix added to the texture's name.
enum class TextureMapKind : std::uint8_t {
    picture = 0, normal = 1, orm = 2, occlusion = 3, roughness = 4, metallic = 5, emissive = 6,
};
inline constexpr std::array<std::string_view, 7> texture_map_suffixes = {
    "", "_normal", "_orm", "_occlusion", "_roughness", "_metallic", "_emissive"};

// The container of a picture file, also the order in which the kinds are looked for.
enum class PictureFileKind : std::uint8_t { ktx2 = 0, dds = 1, png = 2 };

struct PictureFile {
    std::string name;     // as found: name, suffix and extension (hull_normal.png)
    core::Bytes contents; // a Zstandard KTX2 file already expanded
    PictureFileKind kind = PictureFileKind::png;
};

// The mods' file reader: the latest mod's copy of a file by name, nothing when no mod has it.
using ModFileReader = std::function<Result<std::optional<core::Bytes>>(std::string_view name)>;

struct TextureImport {
    CompressionService compressor;  // `present` clear: nothing cached, compressed or kept
    std::array<std::optional<PictureFile>, 7> files;
    std::uint64_t source_hash = 0;
    std::string key;                // the compressed-texture cache's name for it
    std::optional<TextureImage> texture;  // made by prepareTextureMaps
    std::optional<Error> error;           // or its error
    std::uint32_t size_limit = 8192;
    std::optional<Tint> tint;

    const PictureFile* file(TextureMapKind k) const {
        const auto& f = files[static_cast<std::size_t>(k)];
        return f ? &*f : nullptr;
    }
};

// One of: nothing (neither set), a finished texture from the compressed-texture cache, or an
// import to prepare and admit.
struct FoundTextureMaps {
    std::optional<TextureImage> cached;
    std::optional<TextureImport> import;
};

// `name` is the texture's base name as the caller keys it, without a tint character. Errors:
// OutOfMemory, the reader's, readCachedTexture's.
Result<FoundTextureMaps> findTextureMaps(const ModFileReader& reader, std::string_view name, std::uint32_t size_limit,
                                         const CompressionService& compressor, std::optional<Tint> tint);

// XXH3-64 of everything the texture is made from (layout tag 4, the size limit, the tint, each
// found file's kind, container and contents).
std::uint64_t textureSourceHash(const TextureImport& import);

// Fills the import's texture (the picture gave levels) or its error (OutOfMemory); maps of
// another size or with fewer levels than the picture are left out with a warning.
void prepareTextureMaps(TextureImport& import);

// Takes the prepared texture out of the import: tinted, refused when its block format can't be
// sampled, its maps checked against the picture's format, and then either its normal map stored
// in two 16-bit channels or everything block-compressed and kept in the cache.
Result<std::optional<TextureImage>> admitTexture(TextureImport& import);

// "<what> is left out: <why>" and a line end.
std::string formatLeftOut(std::string_view what, std::string_view why);
// warning(textures) formatLeftOut(what, why).
void logTextureLeftOut(std::string_view what, std::string_view why);

}  // namespace engine
