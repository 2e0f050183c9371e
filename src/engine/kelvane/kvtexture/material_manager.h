// Game texture loading: a texture name the game uses (a model's material, a sun layer, a flare,
// a loadout plate) becomes a texture ready for upload. A mod's picture of that name wins; else the
// texture comes from the game's texture cache tcachehw.dat, its paletted or 16-bit pixels decoded
// to RGBA8. Each name is loaded once per manager and kept, found or not. Messages use the scope
// "matmanager". One thread at a time loads through a manager.
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "engine/kelvane/kvtexture/texture_level.h"
#include "engine/kelvane/kvtexture/texture_maps.h"
#include "engine/kelvane/kvtexture/texture_tint.h"
#include "formats/texture_cache.h"

namespace engine {

// Sides above this are refused before anything is decoded.
inline constexpr std::uint32_t texture_max_side = 16384;

struct MaterialManager {
    core::Bytes cache_file;                  // tcachehw.dat, read whole
    formats::TextureCacheIndex cache;        // views into cache_file
    ModFileReader read_mod_file;
    bool look_in_mods = true;
    // Key to texture; a null texture means the name was asked for and nothing was found.
    std::unordered_map<std::string, std::unique_ptr<TextureImage>> textures;
    CompressionService compressor;
    std::vector<TextureImage*> loaded;       // in the order made, while keep_loaded is set
    std::optional<std::uint32_t> largest_size;  // at least 1 when set
    std::array<std::uint8_t, 768> palette{};    // 256 R, G, B
    bool keep_loaded = false;
};

// Takes tcachehw.dat's bytes and lists its textures: Truncated, NotACache, TooManyEntries,
// UnsupportedFormat, BadEntry.
Result<void> setTextureCache(MaterialManager& manager, core::Bytes file);

// The name's base (after the last '/', '\' or ':'), its A-Z lowered, after the tint's letter.
std::string materialKey(std::string_view name, std::optional<Tint> tint);

// The texture of `name`, owned by the manager; null when the name is found nowhere. Errors:
// OutOfMemory and those of the mods' import.
Result<TextureImage*> loadMaterialImage(MaterialManager& manager, std::string_view name, std::optional<Tint> tint);

// error(matmanager) "Could not find image <name>".
void logImageNotFound(std::string_view name);

// A picture the game must have: loadMaterialImage without a tint, and ImageMissing after
// "Could not find image <name>" when it is found nowhere.
Result<TextureImage*> requireMaterialImage(MaterialManager& manager, std::string_view name);

std::optional<formats::LoadableTexture> findCacheEntry(const MaterialManager& manager, std::string_view name);

// Decodes a cache texture to rgba8 levels, tinted when asked, reduced to the largest size.
// Nothing when a side exceeds texture_max_side (after a warning); OutOfMemory.
Result<std::unique_ptr<TextureImage>> textureFromCache(const MaterialManager& manager,
                                                       const formats::LoadableTexture& entry, bool red, bool tinted);

}  // namespace engine
