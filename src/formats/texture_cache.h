// The game's texture cache (tcachehw.dat, and tcachesw.dat of the same layout): a 12-byte
// header, a table of 1000 entries of 240 bytes, then the pixels. Opening checks every entry
// in use and lists the loadable textures as views into the file's bytes, which the caller
// keeps alive as long as the index.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

inline constexpr std::uint32_t texture_cache_version = 102;
inline constexpr std::uint32_t texture_cache_slots = 1000;
inline constexpr std::size_t texture_cache_entry_size = 240;
inline constexpr std::size_t texture_cache_table_end = 12 + texture_cache_slots * texture_cache_entry_size;  // 240,012

enum class TextureEncoding : std::uint8_t { index8 = 0, index8_alpha8 = 1, rgb565 = 2 };
std::string_view textureEncodingName(TextureEncoding e);

struct LoadableTexture {
    std::uint32_t entry = 0;          // the entry's number in the table
    std::string_view name;            // as stored, before its NUL
    std::uint32_t index = 0;          // the entry's index field
    std::uint32_t pixels_offset = 0;
    core::ByteSpan pixels;            // all levels, level 0 first
    std::uint64_t size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t levels = 1;         // 1 to 16
    TextureEncoding encoding = TextureEncoding::index8;
};

struct TextureCacheIndex {
    core::ByteSpan file;
    std::uint32_t version = 0;
    std::uint32_t count = 0;
    std::uint32_t pixels_end = 0;
    std::vector<LoadableTexture> textures;  // in entry order
};

// Truncated, NotACache, TooManyEntries, BadEntry, UnsupportedFormat. No partial index.
Result<TextureCacheIndex> openTextureCache(core::ByteSpan file);

// The name's part after its last '/', '\' or ':' compared without ASCII case; the first entry
// of that name decides, and one that is not loadable gives nothing.
std::optional<LoadableTexture> findTextureInCache(const TextureCacheIndex& index, std::string_view name);

}  // namespace formats
