#include "formats/texture_cache.h"

#include <array>
#include <algorithm>
#include <cstring>

namespace formats {
namespace {

constexpr std::uint32_t flag_levels = 1u << 1;
constexpr std::uint32_t flag_not_loadable = 1u << 3;

using FormatWords = std::array<std::uint32_t, 16>;
// bytes_per_pixel, then mask, shift, loss of index, red, green, blue, alpha.
constexpr std::array<FormatWords, 3> known_formats = {{
    {1, 0xFF, 0, 0, 0, 0, 8, 0, 0, 8, 0, 0, 8, 0, 0, 8},
    {2, 0xFF, 0, 0, 0, 0, 8, 0, 0, 8, 0, 0, 8, 0xFF00, 8, 0},
    {2, 0, 0, 8, 0xF800, 11, 3, 0x07E0, 5, 2, 0x001F, 0, 3, 0, 0, 8},
}};

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

core::ByteSpan entryBytes(core::ByteSpan file, std::uint32_t i) {
    return file.subspan(12 + static_cast<std::size_t>(i) * texture_cache_entry_size, texture_cache_entry_size);
}

// The stored name before its NUL, at most 32 bytes.
std::string_view entryName(core::ByteSpan entry) {
    std::string_view field = core::asText(entry.subspan(72, 32));
    return field.substr(0, field.find('\0'));
}

Result<LoadableTexture> readEntry(core::ByteSpan file, std::uint32_t i) {
    core::ByteSpan e = entryBytes(file, i);
    core::ByteSpan name_field = e.subspan(72, 32);
    if (name_field[0] == 0 || std::find(name_field.begin(), name_field.end(), 0) == name_field.end()) return Error::BadEntry;
    FormatWords words{};
    for (std::size_t k = 0; k < 16; ++k) words[k] = *core::readU32le(e, k * 4);
    std::optional<TextureEncoding> encoding;
    for (std::size_t k = 0; k < known_formats.size(); ++k) {
        if (words == known_formats[k]) encoding = static_cast<TextureEncoding>(k);
    }
    if (!encoding) return Error::UnsupportedFormat;
    LoadableTexture t;
    t.entry = i;
    t.name = entryName(e);
    t.encoding = *encoding;
    t.width = *core::readU32le(e, 64);
    t.height = *core::readU32le(e, 68);
    t.index = *core::readU32le(e, 104);
    const std::uint32_t flags = *core::readU32le(e, 112);
    t.pixels_offset = *core::readU32le(e, 224);
    if (t.width < 1 || t.width > 65535 || t.height < 1 || t.height > 65535) return Error::BadEntry;
    t.levels = (flags & flag_levels) ? *core::readU32le(e, 116) : 1;
    if (t.levels < 1 || t.levels > 16) return Error::BadEntry;
    if ((t.width >> (t.levels - 1)) == 0 || (t.height >> (t.levels - 1)) == 0) return Error::BadEntry;
    std::uint64_t size = 0;
    for (std::uint32_t k = 0; k < t.levels; ++k) size += static_cast<std::uint64_t>(t.width >> k) * (t.height >> k);
    if (t.encoding != TextureEncoding::index8) size *= 2;
    t.size = size;
    if (t.pixels_offset < texture_cache_table_end || t.pixels_offset + size > file.size()) return Error::BadEntry;
    t.pixels = file.subspan(t.pixels_offset, static_cast<std::size_t>(size));
    return t;
}

}  // namespace

std::string_view textureEncodingName(TextureEncoding e) {
    switch (e) {
    case TextureEncoding::index8: return "index8";
    case TextureEncoding::index8_alpha8: return "index8_alpha8";
    case TextureEncoding::rgb565: return "rgb565";
    }
    return "index8";
}

Result<TextureCacheIndex> openTextureCache(core::ByteSpan file) {
    if (file.size() < texture_cache_table_end) return Error::Truncated;
    TextureCacheIndex index;
    index.file = file;
    index.version = *core::readU32le(file, 0);
    index.count = *core::readU32le(file, 4);
    index.pixels_end = *core::readU32le(file, 8);
    if (index.version != texture_cache_version) return Error::NotACache;
    if (index.count > texture_cache_slots) return Error::TooManyEntries;
    index.textures.reserve(index.count);
    for (std::uint32_t i = 0; i < index.count; ++i) {
        if (*core::readU32le(entryBytes(file, i), 112) & flag_not_loadable) continue;
        OBR_TRY(LoadableTexture t, readEntry(file, i));
        index.textures.push_back(t);
    }
    index.textures.shrink_to_fit();
    return index;
}

std::optional<LoadableTexture> findTextureInCache(const TextureCacheIndex& index, std::string_view name) {
    std::size_t cut = name.find_last_of("/\\:");
    if (cut != std::string_view::npos) name.remove_prefix(cut + 1);
    for (std::uint32_t i = 0; i < index.count; ++i) {
        core::ByteSpan e = entryBytes(index.file, i);
        if (!equalsNoCase(entryName(e), name)) continue;
        if (*core::readU32le(e, 112) & flag_not_loadable) return std::nullopt;
        for (const LoadableTexture& t : index.textures) {
            if (t.entry == i) return t;
        }
    }
    return std::nullopt;
}

}  // namespace formats
