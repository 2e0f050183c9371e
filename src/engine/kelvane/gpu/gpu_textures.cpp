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

// Grows `texture` (one of an array's textures) to `layers`, copying the layers it had.
gpu::GpuResult<void> growArrayTexture(Gpu& g, gpu::CopyPass* pass, TextureArray& a, gpu::Texture*& texture,
                                      TextureFormat format, bool colours, std::uint32_t layers) {
    auto grown = makeArrayTexture(g, a, format, layers, colours);
    if (!grown) return grown.failure();
    if (texture) {
        for (std::uint32_t layer = 0; layer < a.allocated_layers; ++layer)
            for (std::uint32_t level = 0; level < a.level_count; ++level) {
                const std::uint32_t w = std::max<std::uint32_t>(a.width >> level, 1);
                const std::uint32_t h = std::max<std::uint32_t>(a.height >> level, 1);
                gpu::copyTextureToTexture(pass, {texture, level, layer, 0, 0, 0}, {*grown, level, layer, 0, 0, 0}, w, h,
                                          1, false);
            }
        gpu::releaseTexture(g.device, texture);
    }
    texture = *grown;
    return {};
}

// Each level starts on 16 bytes, which suits every format's texel or block.
std::uint64_t alignedSize(std::uint64_t bytes) { return (bytes + 15) & ~std::uint64_t(15); }

std::uint64_t listBytes(const TextureLevels* levels) {
    std::uint64_t bytes = 0;
    if (levels)
        for (const TextureLevel& level : *levels) bytes += alignedSize(level.pixels.size());
    return bytes;
}

}  // namespace

Result<void> uploadPendingTextures(Gpu& g, gpu::CommandBuffer* commands) {
    if (g.pending_uploads.empty()) return {};
    std::uint64_t bytes = 0;
    for (const PendingUpload& p : g.pending_uploads)
        bytes += listBytes(p.levels) + listBytes(p.normal_maps) + listBytes(p.material_maps) +
                 listBytes(p.emissive_maps);
    if (bytes == 0 || bytes > 0xFFFFFFFFu) return Error::OutOfMemory;
    auto failed = [](const gpu::GpuFailure& f) -> Result<void> {
        logSdlError(f);
        return Error::Sdl;
    };
    auto transfer = gpu::createTransferBuffer(g.device, {gpu::TransferBufferUsage::upload, std::uint32_t(bytes)});
    if (!transfer) return failed(transfer.failure());
    auto mapped = gpu::mapTransferBuffer(g.device, *transfer, false);
    if (!mapped) {
        gpu::releaseTransferBuffer(g.device, *transfer);
        return failed(mapped.failure());
    }
    auto* out = static_cast<std::uint8_t*>(*mapped);
    auto pass = gpu::beginCopyPass(commands);
    if (!pass) {
        gpu::unmapTransferBuffer(g.device, *transfer);
        gpu::releaseTransferBuffer(g.device, *transfer);
        return failed(pass.failure());
    }
    Result<void> outcome;
    for (TextureArray& a : g.texture_arrays) {
        if (a.handed_out <= a.allocated_layers) continue;
        std::uint32_t layers = 1;
        while (layers < a.handed_out) layers *= 2;
        layers = std::min(layers, max_array_layers);
        gpu::Texture** textures[] = {&a.colour, &a.normal, &a.material, &a.emissive};
        const TextureFormat formats[] = {a.format, a.map_formats[0], a.map_formats[1], a.map_formats[2]};
        for (int n = 0; n < 4; ++n) {
            if (!*textures[n]) continue;
            auto grown = growArrayTexture(g, *pass, a, *textures[n], formats[n], n == 0 || n == 3, layers);
            if (!grown && outcome) outcome = failed(grown.failure());
        }
        a.allocated_layers = layers;
    }
    std::uint32_t offset = 0;
    for (const PendingUpload& p : g.pending_uploads) {
        TextureArray& a = g.texture_arrays[p.gpu_id >> 16];
        const std::uint32_t layer = p.gpu_id & 0xFFFF;
        auto send = [&](const TextureLevels* levels, gpu::Texture*& target, int map) {
            if (!levels || levels->empty()) return;
            if (!target) {
                auto made = makeArrayTexture(g, a, (*levels)[0].format, a.allocated_layers, map == -1 || map == 2);
                if (map >= 0) a.map_formats[map] = (*levels)[0].format;
                if (!made) {
                    if (outcome) outcome = failed(made.failure());
                    return;
                }
                target = *made;
            }
            for (std::uint32_t level = 0; level < levels->size() && level < a.level_count; ++level) {
                const TextureLevel& l = (*levels)[level];
                if (l.pixels.empty()) continue;
                std::memcpy(out + offset, l.pixels.data(), l.pixels.size());
                gpu::TextureRegion region;
                region.texture = target;
                region.mip_level = level;
                region.layer = layer;
                region.w = l.width;
                region.h = l.height;
                gpu::uploadToTexture(*pass, {*transfer, offset, 0, 0}, region, false);
                offset += std::uint32_t(alignedSize(l.pixels.size()));
            }
        };
        send(p.levels, a.colour, -1);
        send(p.normal_maps, a.normal, 0);
        send(p.material_maps, a.material, 1);
        send(p.emissive_maps, a.emissive, 2);
    }
    gpu::unmapTransferBuffer(g.device, *transfer);
    gpu::endCopyPass(*pass);
    gpu::releaseTransferBuffer(g.device, *transfer);
    g.pending_uploads.clear();
    return outcome;
}

}  // namespace engine
