#include "engine/kelvane/kvtexture/material_manager.h"

#include <algorithm>
#include <bit>
#include <new>

#include <fmt/format.h>

#include "core/log.h"
#include "engine/kelvane/kvtexture/mip_chain.h"

namespace engine {
namespace {

std::string_view baseName(std::string_view name) {
    const std::size_t cut = name.find_last_of("/\\:");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

TextureLevel decodeLevel(const MaterialManager& m, const formats::LoadableTexture& e, std::uint32_t j,
                         std::size_t offset) {
    TextureLevel level;
    level.width = e.width >> j;
    level.height = e.height >> j;
    const std::size_t n = std::size_t{level.width} * level.height;
    level.pixels.resize(n * 4);
    const std::uint8_t* src = e.pixels.data() + offset;
    std::uint8_t* out = level.pixels.data();
    for (std::size_t i = 0; i < n; ++i, out += 4) {
        switch (e.encoding) {
        case formats::TextureEncoding::index8: {
            const std::uint8_t* c = &m.palette[src[i] * 3u];
            out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = 255;
            break;
        }
        case formats::TextureEncoding::index8_alpha8: {
            const std::uint8_t* c = &m.palette[src[2 * i] * 3u];
            out[0] = c[0], out[1] = c[1], out[2] = c[2], out[3] = src[2 * i + 1];
            break;
        }
        case formats::TextureEncoding::rgb565: {
            const std::uint32_t v = src[2 * i] | (src[2 * i + 1] << 8);
            out[0] = static_cast<std::uint8_t>(((v >> 11) * 255 + 15) / 31);
            out[1] = static_cast<std::uint8_t>((((v >> 5) & 63) * 255 + 31) / 63);
            out[2] = static_cast<std::uint8_t>(((v & 31) * 255 + 15) / 31);
            out[3] = 255;
            break;
        }
        }
    }
    return level;
}

// Averages level 0 over gx by gy blocks, each channel's sum divided and truncated.
Picture boxReduce(const TextureLevel& level, std::uint32_t gx, std::uint32_t gy) {
    Picture p;
    p.width = level.width / gx;
    p.height = level.height / gy;
    p.pixels.resize(std::size_t{p.width} * p.height * 4);
    const std::uint64_t area = std::uint64_t{gx} * gy;
    for (std::uint32_t y = 0; y < p.height; ++y) {
        for (std::uint32_t x = 0; x < p.width; ++x) {
            std::uint64_t sum[4] = {0, 0, 0, 0};
            for (std::uint32_t by = 0; by < gy; ++by) {
                const std::uint8_t* row = &level.pixels[((std::size_t{y} * gy + by) * level.width + std::size_t{x} * gx) * 4];
                for (std::uint32_t bx = 0; bx < gx; ++bx) {
                    for (int c = 0; c < 4; ++c) sum[c] += row[bx * 4 + c];
                }
            }
            for (int c = 0; c < 4; ++c) p.pixels[(std::size_t{y} * p.width + x) * 4 + c] = static_cast<std::uint8_t>(sum[c] / area);
        }
    }
    return p;
}

Result<void> reduceToLargestSize(TextureLevels& levels, std::uint32_t largest) {
    const TextureLevel& first = levels[0];
    const std::uint32_t gx = first.width > largest ? first.width / largest : 1;
    const std::uint32_t gy = first.height > largest ? first.height / largest : 1;
    if (gx == 1 && gy == 1) return {};
    if (gx == gy && levels.size() >= 2) {
        const std::size_t d = std::min<std::size_t>(std::bit_width(gx) - 1, levels.size() - 1);
        levels.erase(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(d));
        return {};
    }
    Picture reduced = boxReduce(first, gx, gy);
    if (levels.size() == 1) {
        TextureLevels one(1);
        one[0] = {std::move(reduced.pixels), reduced.width, reduced.height, TextureFormat::rgba8};
        levels = std::move(one);
        return {};
    }
    OBR_TRY(TextureLevels chain, buildMipChain(std::move(reduced), MipKind::color, 8192));
    levels = std::move(chain);
    return {};
}

Result<TextureImage*> remember(MaterialManager& m, std::unique_ptr<TextureImage>& slot,
                               std::unique_ptr<TextureImage> texture) {
    slot = std::move(texture);
    TextureImage* p = slot.get();
    if (m.keep_loaded && p) {
        try {
            m.loaded.push_back(p);
        } catch (const std::bad_alloc&) {
            // Only the per-frame pixel release misses it; the texture itself is fine.
        }
    }
    return p;
}

}  // namespace

Result<void> setTextureCache(MaterialManager& manager, core::Bytes file) {
    manager.cache = {};
    manager.cache_file = std::move(file);
    auto index = formats::openTextureCache(manager.cache_file);
    if (!index) return index.error();
    manager.cache = std::move(*index);
    return {};
}

std::string materialKey(std::string_view name, std::optional<Tint> tint) {
    const std::string_view base = baseName(name);
    std::string key;
    key.reserve(base.size() + 1);
    if (tint) key.push_back(tintLetter(*tint));
    for (char c : base) key.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return key;
}

void logImageNotFound(std::string_view name) {
    core::logMessage(core::LogLevel::error, "matmanager", fmt::format("Could not find image {}", name));
}

Result<TextureImage*> requireMaterialImage(MaterialManager& manager, std::string_view name) {
    OBR_TRY(TextureImage * picture, loadMaterialImage(manager, name, std::nullopt));
    if (!picture) {
        logImageNotFound(name);
        return core::Error::ImageMissing;
    }
    return picture;
}

std::optional<formats::LoadableTexture> findCacheEntry(const MaterialManager& manager, std::string_view name) {
    if (manager.cache.file.empty()) return std::nullopt;
    return formats::findTextureInCache(manager.cache, name);
}

Result<std::unique_ptr<TextureImage>> textureFromCache(const MaterialManager& manager,
                                                       const formats::LoadableTexture& entry, bool red, bool tinted) {
    if (entry.width > texture_max_side || entry.height > texture_max_side) {
        core::logMessage(core::LogLevel::warning, "matmanager",
                         fmt::format("{} is left out: it is {}x{}, and at most {} pixels a side are taken", entry.name,
                                     entry.width, entry.height, texture_max_side));
        return std::unique_ptr<TextureImage>();
    }
    try {
        auto texture = std::make_unique<TextureImage>();
        texture->levels.reserve(entry.levels);
        std::size_t offset = 0;
        const std::size_t unit = entry.encoding == formats::TextureEncoding::index8 ? 1 : 2;
        for (std::uint32_t j = 0; j < entry.levels; ++j) {
            texture->levels.push_back(decodeLevel(manager, entry, j, offset));
            offset += std::size_t{entry.width >> j} * (entry.height >> j) * unit;
        }
        if (tinted) tintTexture(red, texture->levels);
        if (manager.largest_size) OBR_TRY_VOID(reduceToLargestSize(texture->levels, std::max(1u, *manager.largest_size)));
        return texture;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

Result<TextureImage*> loadMaterialImage(MaterialManager& manager, std::string_view name, std::optional<Tint> tint) {
    std::unique_ptr<TextureImage>* slot = nullptr;
    std::string key;
    try {
        key = materialKey(name, tint);
        auto found = manager.textures.find(key);
        if (found != manager.textures.end()) return found->second.get();
        // From here the key stays in the map whatever happens.
        slot = &manager.textures.emplace(key, nullptr).first->second;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    const std::string_view untinted = std::string_view(key).substr(tint ? 1 : 0);
    if (manager.look_in_mods && manager.read_mod_file) {
        const std::uint32_t limit =
            manager.largest_size && *manager.largest_size < 8192 ? std::max(1u, *manager.largest_size) : 8192;
        OBR_TRY(FoundTextureMaps found, findTextureMaps(manager.read_mod_file, untinted, limit, manager.compressor, tint));
        std::optional<TextureImage> texture;
        if (found.cached) {
            texture = std::move(found.cached);
        } else if (found.import) {
            prepareTextureMaps(*found.import);
            OBR_TRY(texture, admitTexture(*found.import));
        }
        if (texture) {
            try {
                return remember(manager, *slot, std::make_unique<TextureImage>(std::move(*texture)));
            } catch (const std::bad_alloc&) {
                return Error::OutOfMemory;
            }
        }
    }
    if (auto entry = findCacheEntry(manager, key)) {
        OBR_TRY(auto texture, textureFromCache(manager, *entry, false, false));
        return remember(manager, *slot, std::move(texture));
    }
    if (tint) {
        if (auto entry = findCacheEntry(manager, untinted)) {
            OBR_TRY(auto texture, textureFromCache(manager, *entry, *tint == Tint::red, true));
            return remember(manager, *slot, std::move(texture));
        }
    }
    return static_cast<TextureImage*>(nullptr);
}

}  // namespace engine
