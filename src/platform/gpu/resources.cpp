// Textures, buffers, transfer buffers, samplers, shaders and graphics pipelines.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "platform/gpu/vulkan_device.h"

namespace platform::gpu {

const FormatInfo& formatInfo(TextureFormat format) {
    static const FormatInfo table[] = {
        {VK_FORMAT_UNDEFINED, 0, 1},                // invalid
        {VK_FORMAT_R8_UNORM, 1, 1},                 // r8_unorm
        {VK_FORMAT_R8G8_UNORM, 2, 1},               // r8g8_unorm
        {VK_FORMAT_R8G8B8A8_UNORM, 4, 1},           // r8g8b8a8_unorm
        {VK_FORMAT_R8G8B8A8_SRGB, 4, 1},            // r8g8b8a8_unorm_srgb
        {VK_FORMAT_B8G8R8A8_UNORM, 4, 1},           // b8g8r8a8_unorm
        {VK_FORMAT_B8G8R8A8_SRGB, 4, 1},            // b8g8r8a8_unorm_srgb
        {VK_FORMAT_R5G6B5_UNORM_PACK16, 2, 1},      // b5g6r5_unorm: blue in the low bits
        {VK_FORMAT_R16G16B16A16_SFLOAT, 8, 1},      // r16g16b16a16_float
        {VK_FORMAT_B10G11R11_UFLOAT_PACK32, 4, 1},  // r11g11b10_ufloat
        {VK_FORMAT_R32_SFLOAT, 4, 1},               // r32_float
        {VK_FORMAT_R16G16_UNORM, 4, 1},             // r16g16_unorm
        {VK_FORMAT_R16G16B16A16_UNORM, 8, 1},       // r16g16b16a16_unorm
        {VK_FORMAT_BC1_RGBA_UNORM_BLOCK, 8, 4},     // bc1
        {VK_FORMAT_BC1_RGBA_SRGB_BLOCK, 8, 4},
        {VK_FORMAT_BC2_UNORM_BLOCK, 16, 4},  // bc2
        {VK_FORMAT_BC2_SRGB_BLOCK, 16, 4},
        {VK_FORMAT_BC3_UNORM_BLOCK, 16, 4},  // bc3
        {VK_FORMAT_BC3_SRGB_BLOCK, 16, 4},
        {VK_FORMAT_BC4_UNORM_BLOCK, 8, 4},     // bc4
        {VK_FORMAT_BC5_UNORM_BLOCK, 16, 4},    // bc5
        {VK_FORMAT_BC6H_SFLOAT_BLOCK, 16, 4},  // bc6h
        {VK_FORMAT_BC6H_UFLOAT_BLOCK, 16, 4},
        {VK_FORMAT_BC7_UNORM_BLOCK, 16, 4},  // bc7
        {VK_FORMAT_BC7_SRGB_BLOCK, 16, 4},
        {VK_FORMAT_D16_UNORM, 2, 1, true},                 // d16_unorm
        {VK_FORMAT_X8_D24_UNORM_PACK32, 4, 1, true},       // d24_unorm
        {VK_FORMAT_D32_SFLOAT, 4, 1, true},                // d32_float
        {VK_FORMAT_D24_UNORM_S8_UINT, 4, 1, true, true},   // d24_unorm_s8_uint
        {VK_FORMAT_D32_SFLOAT_S8_UINT, 8, 1, true, true},  // d32_float_s8_uint
    };
    static_assert(std::size(table) == std::size_t(TextureFormat::d32_float_s8_uint) + 1);
    std::size_t i = std::size_t(format);
    return table[i < std::size(table) ? i : 0];
}

TextureFormat formatFromVulkan(VkFormat vk) {
    for (std::size_t i = 1; i <= std::size_t(TextureFormat::d32_float_s8_uint); ++i) {
        if (formatInfo(TextureFormat(i)).vk == vk) return TextureFormat(i);
    }
    return TextureFormat::invalid;
}

VkSampleCountFlagBits vkSamples(SampleCount count) {
    switch (count) {
        case SampleCount::two: return VK_SAMPLE_COUNT_2_BIT;
        case SampleCount::four: return VK_SAMPLE_COUNT_4_BIT;
        case SampleCount::eight: return VK_SAMPLE_COUNT_8_BIT;
        default: return VK_SAMPLE_COUNT_1_BIT;
    }
}

std::uint32_t calculateTextureFormatSize(TextureFormat format, std::uint32_t w, std::uint32_t h,
                                         std::uint32_t d) {
    const FormatInfo& f = formatInfo(format);
    std::uint32_t across = (w + f.block_side - 1) / f.block_side;
    std::uint32_t down = (h + f.block_side - 1) / f.block_side;
    return across * down * d * f.block_bytes;
}

namespace {

VkImageUsageFlags imageUsage(const Device*, const TextureCreateInfo& info) {
    VkImageUsageFlags u = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    if (info.usage & texture_usage_sampler) u |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (info.usage & texture_usage_color_target) u |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (info.usage & texture_usage_depth_stencil_target) u |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    return u;
}

VkImageType imageType(TextureType t) { return t == TextureType::t3d ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D; }

VkImageViewType viewType(TextureType t) {
    switch (t) {
        case TextureType::t2d_array: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
        case TextureType::t3d: return VK_IMAGE_VIEW_TYPE_3D;
        case TextureType::cube: return VK_IMAGE_VIEW_TYPE_CUBE;
        case TextureType::cube_array: return VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
        default: return VK_IMAGE_VIEW_TYPE_2D;
    }
}

VkImageCreateFlags imageFlags(TextureType t) {
    return (t == TextureType::cube || t == TextureType::cube_array) ? VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT : 0;
}

// Formats whose blocks Vulkan's blit can't take still copy, upload and sample.
bool formatFeatures(const Device* d, VkFormat vk, VkFormatFeatureFlags needed) {
    VkFormatProperties props;
    vkGetPhysicalDeviceFormatProperties(d->physical, vk, &props);
    return (props.optimalTilingFeatures & needed) == needed;
}

VkFormatFeatureFlags neededFeatures(std::uint32_t usage, const FormatInfo& f) {
    VkFormatFeatureFlags needed = 0;
    if (usage & texture_usage_sampler) needed |= VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    if (usage & texture_usage_color_target) needed |= VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    if (usage & texture_usage_depth_stencil_target) needed |= VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    (void)f;
    return needed;
}

bool imageFormatSupported(const Device* d, const TextureCreateInfo& info, VkImageFormatProperties* out) {
    const FormatInfo& f = formatInfo(info.format);
    if (f.vk == VK_FORMAT_UNDEFINED) return false;
    if (!formatFeatures(d, f.vk, neededFeatures(info.usage, f))) return false;
    VkImageFormatProperties props;
    VkResult r = vkGetPhysicalDeviceImageFormatProperties(d->physical, f.vk, imageType(info.type),
                                                          VK_IMAGE_TILING_OPTIMAL, imageUsage(d, info),
                                                          imageFlags(info.type), &props);
    if (out) *out = props;
    return r == VK_SUCCESS;
}

VkImageLayout restingLayout(const TextureCreateInfo& info, const FormatInfo& f) {
    if (info.usage & texture_usage_sampler) return VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
    if (info.usage & texture_usage_color_target) return VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    if ((info.usage & texture_usage_depth_stencil_target) && f.depth)
        return VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
    return VK_IMAGE_LAYOUT_GENERAL;
}

std::uint32_t sampleValue(SampleCount c) { return std::uint32_t(vkSamples(c)); }

void destroyTextureNow(Device* d, Texture* t) {
    for (auto& [key, view] : t->target_views) vkDestroyImageView(d->device, view, nullptr);
    if (t->sample_view) vkDestroyImageView(d->device, t->sample_view, nullptr);
    if (!t->swapchain) {
        if (t->image) vkDestroyImage(d->device, t->image, nullptr);
        freeMemory(d, t->allocation);
    }
    delete t;
}

}  // namespace

bool textureSupportsFormat(const Device* d, TextureFormat format, TextureType type, std::uint32_t usage) {
    TextureCreateInfo info;
    info.format = format;
    info.type = type;
    info.usage = usage;
    if (formatInfo(format).block_side > 1 && !d->enabled.textureCompressionBC) return false;
    return imageFormatSupported(d, info, nullptr);
}

bool textureSupportsSampleCount(const Device* d, TextureFormat format, SampleCount count) {
    const FormatInfo& f = formatInfo(format);
    if (f.vk == VK_FORMAT_UNDEFINED) return false;
    TextureCreateInfo info;
    info.format = format;
    info.usage = f.depth ? texture_usage_depth_stencil_target : texture_usage_color_target;
    VkImageFormatProperties props;
    if (!imageFormatSupported(d, info, &props)) return false;
    return (props.sampleCounts & vkSamples(count)) != 0;
}

VkImageView targetView(Device* d, Texture* t, std::uint32_t level, std::uint32_t layer) {
    std::uint64_t key = (std::uint64_t(level) << 32) | layer;
    auto it = t->target_views.find(key);
    if (it != t->target_views.end()) return it->second;
    auto vi = vkInfo<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
    vi.image = t->image;
    vi.viewType = VK_IMAGE_VIEW_TYPE_2D;
    vi.format = formatInfo(t->info.format).vk;
    vi.subresourceRange = {t->aspect, level, 1, layer, 1};
    VkImageView view = VK_NULL_HANDLE;
    if (vkCreateImageView(d->device, &vi, nullptr, &view) != VK_SUCCESS) return VK_NULL_HANDLE;
    t->target_views.emplace(key, view);
    return view;
}

GpuResult<Texture*> createTexture(Device* d, const TextureCreateInfo& info) {
    constexpr const char* fn = "SDL_CreateGPUTexture";
    if (auto refused = refusedCreation(d, fn)) return *refused;
    std::lock_guard<std::mutex> hold(d->lock);
    const FormatInfo& f = formatInfo(info.format);
    if (f.vk == VK_FORMAT_UNDEFINED) return GpuFailure{fn, "the texture has no format"};
    if (info.width == 0 || info.height == 0 || info.layer_count_or_depth == 0 || info.num_levels == 0)
        return GpuFailure{fn, "a texture's size, layers and levels must be at least 1"};
    if ((info.type == TextureType::cube || info.type == TextureType::cube_array) &&
        (info.width != info.height || info.layer_count_or_depth % 6 != 0))
        return GpuFailure{fn, "a cube texture is square and has six layers a cube"};
    if (f.block_side > 1 && !d->enabled.textureCompressionBC)
        return GpuFailure{fn, "the device can't sample block-compressed textures"};
    VkImageFormatProperties props{};
    if (!imageFormatSupported(d, info, &props))
        return GpuFailure{fn,
                          fmt::format("the device doesn't take this format ({}) for this use", int(f.vk))};
    const std::uint32_t depth = info.type == TextureType::t3d ? info.layer_count_or_depth : 1;
    const std::uint32_t layers = info.type == TextureType::t3d ? 1 : info.layer_count_or_depth;
    if (info.width > props.maxExtent.width || info.height > props.maxExtent.height ||
        depth > props.maxExtent.depth)
        return GpuFailure{fn, fmt::format("{} by {} is larger than the device's {} by {}", info.width,
                                          info.height, props.maxExtent.width, props.maxExtent.height)};
    if (layers > props.maxArrayLayers)
        return GpuFailure{
            fn, fmt::format("{} layers are more than the device's {}", layers, props.maxArrayLayers)};
    if (info.num_levels > props.maxMipLevels)
        return GpuFailure{fn, fmt::format("{} levels are more than {}", info.num_levels, props.maxMipLevels)};
    if (!(props.sampleCounts & vkSamples(info.sample_count)))
        return GpuFailure{
            fn, fmt::format("{} samples are not supported for this format", sampleValue(info.sample_count))};
    if (info.sample_count != SampleCount::one && info.num_levels != 1)
        return GpuFailure{fn, "a multisampled texture has one level"};

    auto t = std::make_unique<Texture>();
    t->info = info;
    t->aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    if (f.depth) t->aspect = VK_IMAGE_ASPECT_DEPTH_BIT;
    if (f.stencil) t->aspect |= VK_IMAGE_ASPECT_STENCIL_BIT;
    t->resting = restingLayout(info, f);
    auto ci = vkInfo<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
    ci.flags = imageFlags(info.type);
    ci.imageType = imageType(info.type);
    ci.format = f.vk;
    ci.extent = {info.width, info.height, depth};
    ci.mipLevels = info.num_levels;
    ci.arrayLayers = layers;
    ci.samples = vkSamples(info.sample_count);
    ci.tiling = VK_IMAGE_TILING_OPTIMAL;
    ci.usage = imageUsage(d, info);
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    VkResult r = vkCreateImage(d->device, &ci, nullptr, &t->image);
    if (r != VK_SUCCESS) return vulkanFailure(fn, "vkCreateImage", r);
    VkMemoryRequirements needs;
    vkGetImageMemoryRequirements(d->device, t->image, &needs);
    auto memory = allocateMemory(d, needs, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, fn);
    if (!memory) {
        vkDestroyImage(d->device, t->image, nullptr);
        return memory.failure();
    }
    t->allocation = *memory;
    r = vkBindImageMemory(d->device, t->image, t->allocation.memory, 0);
    const char* failed_call = "vkBindImageMemory";
    if (r == VK_SUCCESS && (info.usage & texture_usage_sampler)) {
        failed_call = "vkCreateImageView";
        auto vi = vkInfo<VkImageViewCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO);
        vi.image = t->image;
        vi.viewType = viewType(info.type);
        vi.format = f.vk;
        vi.subresourceRange = {
            VkImageAspectFlags(f.depth ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT), 0,
            info.num_levels, 0, layers};
        r = vkCreateImageView(d->device, &vi, nullptr, &t->sample_view);
    }
    if (r != VK_SUCCESS) {
        vkDestroyImage(d->device, t->image, nullptr);
        freeMemory(d, t->allocation);
        return vulkanFailure(fn, failed_call, r);
    }
    transition(setupCommands(d), t->image, t->aspect, VK_IMAGE_LAYOUT_UNDEFINED, t->resting, 0,
               info.num_levels, 0, layers);
    ++d->live_objects;
    return t.release();
}

void releaseTexture(Device* d, Texture* t) {
    if (!t || t->swapchain) return;
    --d->live_objects;
    std::lock_guard<std::mutex> hold(d->lock);
    retire(d, [d, t] { destroyTextureNow(d, t); });
}

namespace {

GpuResult<std::pair<VkBuffer, Allocation>> makeBuffer(Device* d, VkDeviceSize size, VkBufferUsageFlags usage,
                                                      VkMemoryPropertyFlags wanted,
                                                      VkMemoryPropertyFlags fallback, std::string_view fn) {
    auto ci = vkInfo<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
    ci.size = size;
    ci.usage = usage;
    ci.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkResult r = vkCreateBuffer(d->device, &ci, nullptr, &buffer);
    if (r != VK_SUCCESS) return vulkanFailure(fn, "vkCreateBuffer", r);
    VkMemoryRequirements needs;
    vkGetBufferMemoryRequirements(d->device, buffer, &needs);
    auto memory = allocateMemory(d, needs, wanted, fallback, fn);
    if (!memory) {
        vkDestroyBuffer(d->device, buffer, nullptr);
        return memory.failure();
    }
    r = vkBindBufferMemory(d->device, buffer, memory->memory, 0);
    if (r != VK_SUCCESS) {
        vkDestroyBuffer(d->device, buffer, nullptr);
        freeMemory(d, *memory);
        return vulkanFailure(fn, "vkBindBufferMemory", r);
    }
    return std::pair{buffer, *memory};
}

constexpr VkMemoryPropertyFlags host_memory =
    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;

GpuResult<TransferBacking> makeBacking(Device* d, const TransferBufferCreateInfo& info, std::string_view fn) {
    VkMemoryPropertyFlags wanted = host_memory;
    if (info.usage == TransferBufferUsage::download) wanted |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
    auto made = makeBuffer(d, info.size, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                           wanted, host_memory, fn);
    if (!made) return made.failure();
    return TransferBacking{made->first, made->second, 0};
}

}  // namespace

GpuResult<Buffer*> createBuffer(Device* d, const BufferCreateInfo& info) {
    constexpr const char* fn = "SDL_CreateGPUBuffer";
    if (auto refused = refusedCreation(d, fn)) return *refused;
    std::lock_guard<std::mutex> hold(d->lock);
    if (info.size == 0) return GpuFailure{fn, "a buffer has at least one byte"};
    VkBufferUsageFlags usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    if (info.usage & buffer_usage_vertex) usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (info.usage & buffer_usage_index) usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    auto made = makeBuffer(d, info.size, usage, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0, fn);
    if (!made) return made.failure();
    ++d->live_objects;
    return new Buffer{info, made->first, made->second};
}

void releaseBuffer(Device* d, Buffer* b) {
    if (!b) return;
    --d->live_objects;
    std::lock_guard<std::mutex> hold(d->lock);
    retire(d, [d, b] {
        vkDestroyBuffer(d->device, b->buffer, nullptr);
        freeMemory(d, b->allocation);
        delete b;
    });
}

GpuResult<TransferBuffer*> createTransferBuffer(Device* d, const TransferBufferCreateInfo& info) {
    constexpr const char* fn = "SDL_CreateGPUTransferBuffer";
    if (auto refused = refusedCreation(d, fn)) return *refused;
    std::lock_guard<std::mutex> hold(d->lock);
    if (info.size == 0) return GpuFailure{fn, "a transfer buffer has at least one byte"};
    auto backing = makeBacking(d, info, fn);
    if (!backing) return backing.failure();
    auto* t = new TransferBuffer{info, {}, 0};
    t->backings.push_back(*backing);
    ++d->live_objects;
    return t;
}

void releaseTransferBuffer(Device* d, TransferBuffer* t) {
    if (!t) return;
    --d->live_objects;
    std::lock_guard<std::mutex> hold(d->lock);
    retire(d, [d, t] {
        for (TransferBacking& b : t->backings) {
            vkDestroyBuffer(d->device, b.buffer, nullptr);
            freeMemory(d, b.allocation);
        }
        delete t;
    });
}

GpuResult<void*> mapTransferBuffer(Device* d, TransferBuffer* t, bool cycle) {
    constexpr const char* fn = "SDL_MapGPUTransferBuffer";
    if (auto refused = refusedCreation(d, fn)) return *refused;
    std::lock_guard<std::mutex> hold(d->lock);
    if (!t) return GpuFailure{fn, "no transfer buffer"};
    if (cycle && serialOutstanding(d, t->active().last_use)) {
        collectFinished(d, false);
        auto idle = std::find_if(t->backings.begin(), t->backings.end(),
                                 [&](const TransferBacking& b) { return !serialOutstanding(d, b.last_use); });
        if (idle != t->backings.end()) {
            t->current = std::size_t(idle - t->backings.begin());
        } else {
            auto backing = makeBacking(d, t->info, fn);
            if (!backing) return backing.failure();
            t->backings.push_back(*backing);
            t->current = t->backings.size() - 1;
        }
    }
    return t->active().allocation.mapped;
}

void unmapTransferBuffer(Device*, TransferBuffer*) {
    // Transfer buffers stay mapped in coherent memory; nothing to flush.
}

namespace {

VkSamplerAddressMode addressMode(SamplerAddressMode m) {
    switch (m) {
        case SamplerAddressMode::mirrored_repeat: return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case SamplerAddressMode::clamp_to_edge: return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
        default: return VK_SAMPLER_ADDRESS_MODE_REPEAT;
    }
}

VkCompareOp compareOp(CompareOp op) {
    switch (op) {
        case CompareOp::never: return VK_COMPARE_OP_NEVER;
        case CompareOp::less: return VK_COMPARE_OP_LESS;
        case CompareOp::equal: return VK_COMPARE_OP_EQUAL;
        case CompareOp::less_or_equal: return VK_COMPARE_OP_LESS_OR_EQUAL;
        case CompareOp::greater: return VK_COMPARE_OP_GREATER;
        case CompareOp::not_equal: return VK_COMPARE_OP_NOT_EQUAL;
        case CompareOp::greater_or_equal: return VK_COMPARE_OP_GREATER_OR_EQUAL;
        default: return VK_COMPARE_OP_ALWAYS;
    }
}

VkFilter filter(Filter f) { return f == Filter::linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST; }

}  // namespace

GpuResult<Sampler*> createSampler(Device* d, const SamplerCreateInfo& info) {
    constexpr const char* fn = "SDL_CreateGPUSampler";
    if (auto refused = refusedCreation(d, fn)) return *refused;
    auto ci = vkInfo<VkSamplerCreateInfo>(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    ci.magFilter = filter(info.mag_filter);
    ci.minFilter = filter(info.min_filter);
    ci.mipmapMode = info.mipmap_mode == SamplerMipmapMode::linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                  : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    ci.addressModeU = addressMode(info.address_mode_u);
    ci.addressModeV = addressMode(info.address_mode_v);
    ci.addressModeW = addressMode(info.address_mode_w);
    ci.mipLodBias = info.mip_lod_bias;
    // Anisotropy is a quality wish: a device without it samples without.
    ci.anisotropyEnable = info.enable_anisotropy && d->enabled.samplerAnisotropy;
    ci.maxAnisotropy = std::clamp(info.max_anisotropy, 1.0f, d->properties.limits.maxSamplerAnisotropy);
    ci.compareEnable = info.enable_compare;
    ci.compareOp = compareOp(info.compare_op);
    ci.minLod = info.min_lod;
    ci.maxLod = info.max_lod;
    if (info.max_lod < info.min_lod)
        return GpuFailure{fn, "the largest level of detail is below the smallest"};
    auto* s = new Sampler;
    VkResult r = vkCreateSampler(d->device, &ci, nullptr, &s->sampler);
    if (r != VK_SUCCESS) {
        delete s;
        return vulkanFailure(fn, "vkCreateSampler", r);
    }
    ++d->live_objects;
    return s;
}

void releaseSampler(Device* d, Sampler* s) {
    if (!s) return;
    --d->live_objects;
    std::lock_guard<std::mutex> hold(d->lock);
    retire(d, [d, s] {
        vkDestroySampler(d->device, s->sampler, nullptr);
        delete s;
    });
}

GpuResult<Shader*> createShader(Device* d, const ShaderCreateInfo& info) {
    constexpr const char* fn = "SDL_CreateGPUShader";
    if (auto refused = refusedCreation(d, fn)) return *refused;
    if (!(info.format & shader_format_spirv)) return GpuFailure{fn, "the device takes SPIR-V shaders only"};
    if (info.code.size() < 20 || info.code.size() % 4 != 0)
        return GpuFailure{fn, fmt::format("{} bytes are not SPIR-V words", info.code.size())};
    std::uint32_t magic = 0;
    std::memcpy(&magic, info.code.data(), 4);
    if (magic != 0x07230203u) return GpuFailure{fn, "the code is not SPIR-V"};
    if (info.num_storage_textures != 0 || info.num_storage_buffers != 0)
        return GpuFailure{fn, "storage textures and buffers are not offered"};
    if (info.stage == ShaderStage::vertex && info.num_samplers != 0)
        return GpuFailure{fn, "vertex stages take no samplers here"};
    if (info.num_samplers > 16 || info.num_uniform_buffers > 8)
        return GpuFailure{fn, "at most 16 samplers and 8 uniform buffers a stage"};
    // Words, not bytes, so that the module's code is 4-byte aligned whatever the caller holds.
    std::vector<std::uint32_t> words(info.code.size() / 4);
    std::memcpy(words.data(), info.code.data(), info.code.size());
    auto ci = vkInfo<VkShaderModuleCreateInfo>(VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO);
    ci.codeSize = info.code.size();
    ci.pCode = words.data();
    auto* s =
        new Shader{VK_NULL_HANDLE, info.entrypoint, info.stage, info.num_samplers, info.num_uniform_buffers};
    VkResult r = vkCreateShaderModule(d->device, &ci, nullptr, &s->module);
    if (r != VK_SUCCESS) {
        delete s;
        return vulkanFailure(fn, "vkCreateShaderModule", r);
    }
    ++d->live_objects;
    return s;
}

void releaseShader(Device* d, Shader* s) {
    if (!s) return;
    --d->live_objects;
    // Pipelines keep their own compiled code: a shader may go once its pipelines are made.
    std::lock_guard<std::mutex> hold(d->lock);
    retire(d, [d, s] {
        vkDestroyShaderModule(d->device, s->module, nullptr);
        delete s;
    });
}

std::optional<GpuFailure> refusedCreation(Device* d, std::string_view function) {
    std::lock_guard<std::mutex> hold(d->refuse_lock);
    if (d->refuse_creation && d->refuse_creation(function)) return GpuFailure{function, "refused"};
    return std::nullopt;
}

std::int64_t liveObjectCount(const Device* d) { return d->live_objects.load(); }

void setCreationRefusal(Device* d, std::function<bool(std::string_view)> refuse) {
    std::lock_guard<std::mutex> hold(d->refuse_lock);
    d->refuse_creation = std::move(refuse);
}

}  // namespace platform::gpu
