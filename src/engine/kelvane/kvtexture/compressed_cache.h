// The compressed texture cache: one file per texture name in "cache/textures" under the game
// folder, so that a later run with unchanged sources reads the compressed levels back instead of
// compressing again. A file is used only when it is whole: magic "OBTX", version 2, the caller's
// source hash, and an XXH3-64 of the payload all checked before any level is allocated; every
// level's size is checked against the bytes left. A file that fails any check counts as absent and
// is replaced by the next keep. Files are written to a temporary file and renamed over the target,
// so a reader sees the old file or the new one, never a part.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "engine/kelvane/kvtexture/texture_level.h"

namespace engine {

struct CompressionContext;

inline constexpr std::uint32_t texture_cache_version = 2;
inline constexpr std::uint64_t texture_cache_file_cap = 1073741824;  // bytes read at most
inline constexpr std::uint32_t texture_cache_max_levels = 17;
inline constexpr std::uint32_t texture_cache_max_side = 16384;

// "cache/textures/" + the lower-case hex SHA-256 of `name` with ASCII capitals lowered + ".bin".
std::string textureCachePath(std::string_view name);

// The cached texture of `name` when its file is intact, made from `source_hash` and in formats the
// context's device samples; nothing otherwise. OutOfMemory is the only error.
Result<std::optional<TextureImage>> readCachedTexture(const CompressionContext& context, std::string_view name,
                                                      std::uint64_t source_hash);

// Writes `texture` into the cache file of `name`. A failure is logged as a warning and otherwise
// ignored; the texture is only read.
void keepCompressedTexture(const CompressionContext& context, std::string_view name, std::uint64_t source_hash,
                           const TextureImage& texture);

// The file's bytes as keepCompressedTexture writes them (tests build damaged copies from these).
std::string textureCacheFileBytes(std::uint64_t source_hash, const TextureImage& texture);

}  // namespace engine
