// What of a prepared mod texture goes to the GPU: tinting, formats the device takes, maps that go
// with the picture, the normal map's alpha moved into the material map, then two 16-bit channels
// for the normal map or block compression of everything and a copy kept in the cache.
#include <cstring>
#include <new>

#include <fmt/format.h>

#include "core/log.h"
#include "engine/kelvane/kvtexture/texture_formats.h"
#include "engine/kelvane/kvtexture/texture_maps.h"

namespace engine {
namespace {

constexpr std::uint8_t bit_of(TextureFormat f) { return static_cast<std::uint8_t>(1u << static_cast<unsigned>(f)); }

void checkMapFormat(TextureLevels& map, TextureFormat expected, bool compressing, std::string_view file,
                    std::string_view which) {
    if (map.empty()) return;
    const TextureFormat f = map[0].format;
    if (f == expected || (hasFourUncompressedChannels(f) && (compressing || !isBlockFormat(expected)))) return;
    core::logMessage(core::LogLevel::warning, "textures",
                     fmt::format("the {} of {} is left out: it is in {}, and goes with a picture in {}", which, file,
                                 textureFormatName(f), textureFormatName(expected)));
    map.clear();
}

void normalAlphaIntoMaterial(const TextureLevels& normal, TextureLevels& material) {
    if (normal.empty() || material.empty() || material[0].format != TextureFormat::rgba8) return;
    for (std::size_t k = 0; k < normal.size() && k < material.size(); ++k) {
        const TextureLevel& n = normal[k];
        TextureLevel& m = material[k];
        if (!hasFourUncompressedChannels(n.format) || n.pixels.empty() || m.format != TextureFormat::rgba8) continue;
        const std::size_t pixels = std::min(m.pixels.size() / 4, n.pixels.size() / (n.format == TextureFormat::rgba16 ? 8 : 4));
        for (std::size_t i = 0; i < pixels; ++i) {
            if (n.format == TextureFormat::rgba16) {
                std::uint16_t a;
                std::memcpy(&a, &n.pixels[i * 8 + 6], 2);
                m.pixels[i * 4 + 3] = static_cast<std::uint8_t>((a + 128u) / 257u);
            } else {
                m.pixels[i * 4 + 3] = n.pixels[i * 4 + 3];
            }
        }
    }
}

// Two little-endian u16 channels, red then green.
void toTwoChannels(TextureLevels& normal) {
    for (TextureLevel& level : normal) {
        if (!hasFourUncompressedChannels(level.format)) continue;
        const bool wide = level.format == TextureFormat::rgba16;
        const std::size_t n = std::size_t{level.width} * level.height;
        std::vector<std::uint8_t> out(n * 4);
        for (std::size_t i = 0; i < n; ++i) {
            for (int c = 0; c < 2; ++c) {
                std::uint16_t v;
                if (wide) std::memcpy(&v, &level.pixels[i * 8 + c * 2], 2);
                else v = static_cast<std::uint16_t>(level.pixels[i * 4 + c] * 257u);
                out[i * 4 + c * 2] = static_cast<std::uint8_t>(v);
                out[i * 4 + c * 2 + 1] = static_cast<std::uint8_t>(v >> 8);
            }
        }
        level.pixels = std::move(out);
        level.format = TextureFormat::rg16;
    }
}

Result<bool> compressTextureLevels(const CompressionService& c, TextureLevels& levels, CompressionKind kind) {
    if (levels.empty() || isBlockFormat(levels[0].format)) return false;
    TextureLevels out;
    out.reserve(levels.size());
    for (const TextureLevel& level : levels) {
        OBR_TRY(TextureLevel compressed, c.jobs->compress_texture_on_threads(*c.context, level, kind));
        out.push_back(std::move(compressed));
    }
    levels = std::move(out);
    return true;
}

}  // namespace

Result<std::optional<TextureImage>> admitTexture(TextureImport& import) {
    if (import.error) return *import.error;
    if (!import.texture) return std::optional<TextureImage>();
    TextureImage texture = std::move(*import.texture);
    import.texture.reset();
    const std::string& file = import.file(TextureMapKind::picture)->name;
    const TextureFormat f = texture.levels[0].format;
    if (import.tint) {
        if (f != TextureFormat::rgba8) {
            core::logMessage(core::LogLevel::info, "textures",
                             fmt::format("no {} copy of {} is made: it is compressed already", tintWord(*import.tint), file));
            return std::optional<TextureImage>();
        }
        tintTexture(*import.tint == Tint::red, texture.levels);
        texture.emissive_maps.clear();  // a tinted texture has none
    }
    const CompressionService& c = import.compressor;
    const bool has_compressor = c.present && c.jobs && c.context;
    const bool compressing = has_compressor && (c.compressed_formats & bit_of(TextureFormat::bc5)) &&
                             (c.compressed_formats & bit_of(TextureFormat::bc7));
    const bool block = isBlockFormat(f);
    const TextureFormat normal_format = compressing || block ? TextureFormat::bc5 : TextureFormat::rg16;
    const TextureFormat colour_format = compressing || block ? TextureFormat::bc7 : TextureFormat::rgba8;
    if (block && (!has_compressor || !(c.compressed_formats & bit_of(f)))) {
        core::logMessage(core::LogLevel::warning, "textures",
                         fmt::format("{} is left out: it is compressed in {}, which the device doesn't take", file,
                                     textureFormatName(f)));
        return std::optional<TextureImage>();
    }
    checkMapFormat(texture.normal_maps, normal_format, compressing, file, "normal map");
    checkMapFormat(texture.material_maps, colour_format, compressing, file, "material map");
    checkMapFormat(texture.emissive_maps, colour_format, compressing, file, "emissive map");
    try {
        normalAlphaIntoMaterial(texture.normal_maps, texture.material_maps);
        if (!compressing) {
            if (!texture.normal_maps.empty() && hasFourUncompressedChannels(texture.normal_maps[0].format)) {
                toTwoChannels(texture.normal_maps);
            }
            return std::optional<TextureImage>(std::move(texture));
        }
        bool any = false;
        OBR_TRY(bool a, compressTextureLevels(c, texture.levels, CompressionKind::colour));
        OBR_TRY(bool b, compressTextureLevels(c, texture.normal_maps, CompressionKind::two_channel));
        OBR_TRY(bool m, compressTextureLevels(c, texture.material_maps, CompressionKind::material));
        OBR_TRY(bool e, compressTextureLevels(c, texture.emissive_maps, CompressionKind::colour));
        any = a || b || m || e;
        if (any && c.jobs->keep_compressed_texture) {
            c.jobs->keep_compressed_texture(*c.context, import.key, import.source_hash, texture);
        }
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return std::optional<TextureImage>(std::move(texture));
}

}  // namespace engine
