#include "engine/kelvane/gpu/gpu_textures.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "core/log.h"

namespace engine {

namespace gpu = platform::gpu;

namespace {

std::uint32_t formatBit(TextureFormat format) {
    switch (format) {
    case TextureFormat::bc1: return 1u << 1;
    case TextureFormat::bc3: return 1u << 2;
    case TextureFormat::bc5: return 1u << 3;
    case TextureFormat::bc7: return 1u << 4;
    default: return 0;
    }
}

bool listIntact(const TextureLevels& levels) {
    return std::all_of(levels.begin(), levels.end(), levelIntact);
}

bool allIntact(const Texture& t) {
    return listIntact(t.levels) && listIntact(t.normal_maps) && listIntact(t.material_maps) &&
           listIntact(t.emissive_maps);
}

void warnDroppedPixels(Gpu& g, const Texture& t) {
    if (g.warned_dropped_pixels) return;
    g.warned_dropped_pixels = true;
    core::logMessage(core::LogLevel::warning, "gpu",
                     "a " + std::to_string(t.levels[0].width) + "x" + std::to_string(t.levels[0].height) +
                         " texture is drawn again after its pixels were let go of, so it isn't sent up again");
}

PendingUpload pendingFor(Texture& t, std::uint32_t id) {
    return {&t.levels, &t.normal_maps, &t.material_maps, &t.emissive_maps, &t, id};
}

// The new array's first layers: about a million pixels of level 0, between 1 and 16 layers.
std::uint32_t firstLayers(std::uint32_t width, std::uint32_t height) {
    const std::uint64_t pixels = std::uint64_t(width) * height;
    return std::uint32_t(std::clamp<std::uint64_t>((1u << 20) / std::max<std::uint64_t>(pixels, 1), 1, 16));
}

// Normal and material maps hold linear values: never sampled as sRGB.
gpu::GpuResult<gpu::Texture*> makeArrayTexture(Gpu& g, const TextureArray& a, TextureFormat format,
                                               std::uint32_t layers, bool colours = true) {
    gpu::TextureCreateInfo info;
    info.type = gpu::TextureType::t2d_array;
    info.format = gpuTextureFormat(format, colours && g.linear_light);
    info.usage = gpu::texture_usage_sampler;
    info.width = a.width;
    info.height = a.height;
    info.layer_count_or_depth = layers;
    info.num_levels = a.level_count;
    return gpu::createTexture(g.device, info);
}

}  // namespace

gpu::TextureFormat gpuTextureFormat(TextureFormat format, bool linear_light) {
    using F = gpu::TextureFormat;
    switch (format) {
    case TextureFormat::rgba8: return linear_light ? F::r8g8b8a8_unorm_srgb : F::r8g8b8a8_unorm;
    case TextureFormat::bc1: return linear_light ? F::bc1_rgba_unorm_srgb : F::bc1_rgba_unorm;
    case TextureFormat::bc3: return linear_light ? F::bc3_rgba_unorm_srgb : F::bc3_rgba_unorm;
    case TextureFormat::bc5: return F::bc5_rg_unorm;
    case TextureFormat::bc7: return linear_light ? F::bc7_rgba_unorm_srgb : F::bc7_rgba_unorm;
    case TextureFormat::rgba16: return F::r16g16b16a16_unorm;
    case TextureFormat::rg16: return F::r16g16_unorm;
    }
    return F::r8g8b8a8_unorm;
}

bool levelIntact(const TextureLevel& level) {
    return level.pixels.size() == textureLevelSize(level.width, level.height, level.format);
}

Result<std::optional<std::uint32_t>> uploadTexture(Gpu& g, Texture& t) {
    if (t.levels.empty()) return std::optional<std::uint32_t>();
    if (t.registered) {
        if (t.resend) {
            if (allIntact(t)) {
                auto queued = std::find_if(g.pending_uploads.begin(), g.pending_uploads.end(),
                                           [&](const PendingUpload& p) { return p.gpu_id == t.gpu_id; });
                try {
                    if (queued != g.pending_uploads.end())
                        *queued = pendingFor(t, t.gpu_id);
                    else
                        g.pending_uploads.push_back(pendingFor(t, t.gpu_id));
                } catch (const std::bad_alloc&) {
                    return Error::OutOfMemory;
                }
            } else {
                warnDroppedPixels(g, t);
            }
            t.resend = false;
        }
        return std::optional<std::uint32_t>(t.gpu_id);
    }
    if (!allIntact(t)) {
        warnDroppedPixels(g, t);
        return std::optional<std::uint32_t>();
    }
    const std::uint32_t bit = formatBit(t.levels[0].format);
    if (bit != 0 && !(g.compressed_formats & bit)) return std::optional<std::uint32_t>();
    OBR_TRY(std::uint32_t id, createGpuTexture(g, t));
    t.registered = true;
    t.gpu_id = id;
    t.release_context = g.texture_release ? g.texture_release_context : &g;
    t.release = g.texture_release ? g.texture_release : releaseTextureLayer;
    t.resend = false;
    return std::optional<std::uint32_t>(id);
}

Result<std::uint32_t> createGpuTexture(Gpu& g, Texture& t) {
    const TextureLevel& first = t.levels[0];
    const std::uint32_t level_count = std::uint32_t(t.levels.size());
    auto same = [&](const TextureArray& a) {
        return a.width == first.width && a.height == first.height && a.level_count == level_count &&
               a.format == first.format;
    };
    try {
        g.pending_uploads.reserve(g.pending_uploads.size() + 1);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    std::uint32_t index = 0, layer = 0;
    auto reused = std::find_if(g.texture_arrays.begin(), g.texture_arrays.end(),
                               [&](const TextureArray& a) { return same(a) && !a.free_layers.empty(); });
    if (reused != g.texture_arrays.end()) {
        index = std::uint32_t(reused - g.texture_arrays.begin());
        layer = reused->free_layers.back();
        reused->free_layers.pop_back();
    } else {
        auto open = std::find_if(g.texture_arrays.begin(), g.texture_arrays.end(),
                                 [&](const TextureArray& a) { return same(a) && a.handed_out < max_array_layers; });
        if (open != g.texture_arrays.end()) {
            index = std::uint32_t(open - g.texture_arrays.begin());
            layer = open->handed_out++;
        } else {
            if (g.texture_arrays.size() > 65535) return Error::OutOfMemory;
            try {
                g.texture_arrays.reserve(g.texture_arrays.size() + 1);
            } catch (const std::bad_alloc&) {
                return Error::OutOfMemory;
            }
            TextureArray a;
            a.width = first.width;
            a.height = first.height;
            a.level_count = level_count;
            a.format = first.format;
            a.allocated_layers = firstLayers(first.width, first.height);
            auto made = makeArrayTexture(g, a, first.format, a.allocated_layers);
            if (!made) {
                logSdlError(made.failure());
                return Error::Sdl;
            }
            a.colour = *made;
            a.handed_out = 1;
            index = std::uint32_t(g.texture_arrays.size());
            g.texture_arrays.push_back(std::move(a));
        }
    }
    const std::uint32_t id = index * 65536 + layer;
    g.pending_uploads.push_back(pendingFor(t, id));
    if (!t.material_maps.empty()) g.has_material_maps = true;
    return id;
}

void uploadTexturesAhead(Gpu& g, Texture& t) {
    auto sent = uploadTexture(g, t);
    if (sent) return;
    core::logMessage(core::LogLevel::warning, "gpu",
                     "can't send a " + std::to_string(t.levels[0].width) + "x" + std::to_string(t.levels[0].height) +
                         " texture up ahead: " + std::string(errorName(sent.error())));
}

void dropTexturePixels(Texture& t) {
    for (TextureLevels* list : {&t.levels, &t.normal_maps, &t.material_maps, &t.emissive_maps})
        for (TextureLevel& level : *list) std::vector<std::uint8_t>().swap(level.pixels);
}

void deinitTexture(Texture& t) {
    if (t.registered && t.release) t.release(t.release_context, t.gpu_id, t);
    t.registered = false;
    for (TextureLevels* list : {&t.levels, &t.normal_maps, &t.material_maps, &t.emissive_maps})
        TextureLevels().swap(*list);
}

void releaseTextureLayer(void* context, std::uint32_t id, Texture&) {
    Gpu& g = *static_cast<Gpu*>(context);
    if (g.released) return;
    std::erase_if(g.pending_uploads, [&](const PendingUpload& p) { return p.gpu_id == id; });
    if (g.released_ids.size() >= g.released_ids_capacity) {
        if (!g.warned_lost_layers)
            core::logMessage(core::LogLevel::warning, "gpu",
                             "too many textures were let go of in one frame: their layers aren't used again");
        g.warned_lost_layers = true;
        return;
    }
    try {
        g.released_ids.push_back(id);
    } catch (const std::bad_alloc&) {
        // The layer is then not reused.
    }
}

Result<std::uint32_t> makeDefaultTexture(Gpu& g) {
    g.default_texture = Texture{};
    g.default_texture.levels.push_back(TextureLevel{{255, 255, 255, 255}, 1, 1, TextureFormat::rgba8});
    OBR_TRY(std::uint32_t id, createGpuTexture(g, g.default_texture));
    g.default_texture.registered = true;
    g.default_texture.gpu_id = id;
    g.default_texture.release_context = &g;
    g.default_texture.release = releaseTextureLayer;
    return id;
}

void returnReleasedLayers(Gpu& g) {
    for (std::uint32_t id : g.released_ids) {
        const std::uint32_t index = id >> 16;
        if (index >= g.texture_arrays.size()) continue;
        try {
            g.texture_arrays[index].free_layers.push_back(std::uint16_t(id & 0xFFFF));
        } catch (const std::bad_alloc&) {
            // That layer stays unused.
        }
    }
    g.released_ids.clear();
}

namespace {

// Each level starts on 16 bytes, which suits every format's texel or block.
std::uint64_t alignedSize(std::uint64_t bytes) { return (bytes + 15) & ~std::uint64_t(15); }

std::uint64_t listBytes(const TextureLevels* levels) {
    std::uint64_t bytes = 0;
    if (levels)
        for (const TextureLevel& level : *levels) bytes += alignedSize(level.pixels.size());
    return bytes;
}

bool blockCompressed(TextureFormat format) {
    return format == TextureFormat::bc1 || format == TextureFormat::bc3 || format == TextureFormat::bc5 ||
           format == TextureFormat::bc7;
}

gpu::Texture** planeTexture(TextureArray& a, int plane) {
    switch (plane) {
    case 1: return &a.normal;
    case 2: return &a.material;
    case 3: return &a.emissive;
    default: return &a.colour;
    }
}

struct Replacement {
    gpu::Texture* texture = nullptr;
    std::uint32_t array = 0;
    int plane = 0;
    TextureFormat format = TextureFormat::rgba8;
};

TextureFormat planeFormat(const TextureArray& a, int plane) { return plane == 0 ? a.format : a.map_formats[plane - 1]; }

}  // namespace

std::uint32_t grownLayers(std::uint32_t needed) {
    std::uint32_t layers = 1;
    while (layers < needed && layers < max_array_layers) layers *= 2;
    return layers;
}

Result<std::uint64_t> recordTextureUploads(Gpu& g, gpu::CopyPass* pass) {
    if (g.pending_uploads.empty()) return std::uint64_t(0);
    std::vector<Replacement> made;
    auto failed = [&](Error error) -> Result<std::uint64_t> {
        for (const Replacement& r : made) gpu::releaseTexture(g.device, r.texture);
        return error;
    };
    auto make = [&](std::uint32_t index, int plane, TextureFormat format, std::uint32_t layers) -> Result<void> {
        try {
            made.reserve(made.size() + 1);
        } catch (const std::bad_alloc&) {
            return Error::OutOfMemory;
        }
        // Planes 1 and 2 (normal and material maps) hold linear values.
        auto texture = makeArrayTexture(g, g.texture_arrays[index], format, layers, plane == 0 || plane == 3);
        if (!texture) {
            logSdlError(texture.failure());
            return Error::Sdl;
        }
        made.push_back({*texture, index, plane, format});
        return {};
    };
    // Growing: an array that handed out more layers than it has gets new textures for every plane.
    for (std::uint32_t index = 0; index < g.texture_arrays.size(); ++index) {
        TextureArray& a = g.texture_arrays[index];
        if (a.handed_out <= a.allocated_layers) continue;
        const std::uint32_t layers = grownLayers(a.handed_out);
        for (int plane = 0; plane < 4; ++plane)
            if (plane == 0 || *planeTexture(a, plane)) {
                auto grown = make(index, plane, planeFormat(a, plane), layers);
                if (!grown) return failed(grown.error());
            }
    }
    // Planning: the maps an upload brings that its array has no texture for, and the bytes.
    std::uint64_t total = 0;
    for (const PendingUpload& p : g.pending_uploads) {
        const std::uint32_t index = p.gpu_id >> 16;
        TextureArray& a = g.texture_arrays[index];
        const std::uint32_t layers =
            a.handed_out > a.allocated_layers ? grownLayers(a.handed_out) : a.allocated_layers;
        const TextureLevels* maps[] = {p.normal_maps, p.material_maps, p.emissive_maps};
        for (int plane = 1; plane < 4; ++plane) {
            if (!maps[plane - 1] || maps[plane - 1]->empty() || *planeTexture(a, plane)) continue;
            const bool planned = std::any_of(made.begin(), made.end(), [&](const Replacement& r) {
                return r.array == index && r.plane == plane;
            });
            if (planned) continue;
            auto added = make(index, plane, (*maps[plane - 1])[0].format, layers);
            if (!added) return failed(added.error());
        }
        total += listBytes(p.levels) + listBytes(p.normal_maps) + listBytes(p.material_maps) +
                 listBytes(p.emissive_maps);
    }
    if (total >= (std::uint64_t(1) << 32)) return failed(Error::OutOfMemory);
    gpu::TransferBuffer* transfer = nullptr;
    std::uint8_t* out = nullptr;
    if (total > 0) {
        auto created = gpu::createTransferBuffer(g.device, {gpu::TransferBufferUsage::upload, std::uint32_t(total)});
        if (!created) {
            logSdlError(created.failure());
            return failed(Error::Sdl);
        }
        transfer = *created;
        auto mapped = gpu::mapTransferBuffer(g.device, transfer, false);
        if (!mapped) {
            logSdlError(mapped.failure());
            gpu::releaseTransferBuffer(g.device, transfer);
            return failed(Error::Sdl);
        }
        out = static_cast<std::uint8_t*>(*mapped);
    }
    // Committing: the layers the old textures held go into the new ones, which take their place.
    for (const Replacement& r : made) {
        TextureArray& a = g.texture_arrays[r.array];
        gpu::Texture*& old = *planeTexture(a, r.plane);
        if (old) {
            for (std::uint32_t level = 0; level < a.level_count; ++level) {
                const std::uint32_t w = std::max<std::uint32_t>(a.width >> level, 1);
                const std::uint32_t h = std::max<std::uint32_t>(a.height >> level, 1);
                for (std::uint32_t layer = 0; layer < a.allocated_layers; ++layer)
                    gpu::copyTextureToTexture(pass, {old, level, layer, 0, 0, 0}, {r.texture, level, layer, 0, 0, 0},
                                              w, h, 1, false);
            }
            gpu::releaseTexture(g.device, old);
        }
        old = r.texture;
        if (r.plane > 0) a.map_formats[r.plane - 1] = r.format;
    }
    made.clear();
    for (TextureArray& a : g.texture_arrays)
        if (a.handed_out > a.allocated_layers) a.allocated_layers = grownLayers(a.handed_out);
    // Copying, level by level, at 16-byte steps.
    std::uint64_t offset = 0;
    for (const PendingUpload& p : g.pending_uploads) {
        TextureArray& a = g.texture_arrays[p.gpu_id >> 16];
        const std::uint32_t layer = p.gpu_id & 0xFFFF;
        const TextureLevels* lists[] = {p.levels, p.normal_maps, p.material_maps, p.emissive_maps};
        for (int plane = 0; plane < 4; ++plane) {
            gpu::Texture* target = *planeTexture(a, plane);
            if (!lists[plane] || lists[plane]->empty() || !target) continue;
            for (std::uint32_t level = 0; level < lists[plane]->size() && level < a.level_count; ++level) {
                const TextureLevel& l = (*lists[plane])[level];
                offset = alignedSize(offset);
                if (l.pixels.empty()) continue;
                std::memcpy(out + offset, l.pixels.data(), l.pixels.size());
                const bool blocks = blockCompressed(l.format);
                gpu::TextureRegion region;
                region.texture = target;
                region.mip_level = level;
                region.layer = layer;
                region.w = l.width;
                region.h = l.height;
                gpu::TextureTransferInfo source{transfer, std::uint32_t(offset), blocks ? (l.width + 3) & ~3u : l.width,
                                                blocks ? (l.height + 3) & ~3u : l.height};
                gpu::uploadToTexture(pass, source, region, false);
                offset += l.pixels.size();
            }
        }
    }
    if (transfer) {
        gpu::unmapTransferBuffer(g.device, transfer);
        gpu::releaseTransferBuffer(g.device, transfer);
    }
    return std::uint64_t(g.pending_uploads.size());
}

void finishTextureUploads(Gpu& g, std::uint64_t done) {
    done = std::min<std::uint64_t>(done, g.pending_uploads.size());
    for (std::uint64_t i = 0; i < done; ++i)
        if (g.pending_uploads[i].texture) g.pending_uploads[i].texture->uploaded = true;
    g.pending_uploads.erase(g.pending_uploads.begin(), g.pending_uploads.begin() + std::ptrdiff_t(done));
}

Result<void> uploadPendingTextures(Gpu& g, gpu::CommandBuffer* commands) {
    if (g.pending_uploads.empty()) return {};
    auto pass = gpu::beginCopyPass(commands);
    if (!pass) {
        logSdlError(pass.failure());
        return Error::Sdl;
    }
    auto recorded = recordTextureUploads(g, *pass);
    gpu::endCopyPass(*pass);
    if (!recorded) return recorded.error();
    finishTextureUploads(g, *recorded);
    return {};
}

}  // namespace engine
