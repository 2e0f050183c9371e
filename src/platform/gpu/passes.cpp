// Copy passes, render passes and draws, uniform data, blits and mipmap generation.
//
// Every texture rests in one layout between operations (sampled textures in the shader-read
// layout, targets in their attachment layout); an operation moves the subresources it touches
// out of that layout and back, behind full barriers. Simple and always correct; the engine
// records a handful of passes a frame.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "platform/gpu/pipelines.h"

namespace platform::gpu {

namespace {

constexpr VkDeviceSize uniform_chunk_bytes = 4u << 20;
constexpr std::uint32_t descriptor_pool_sets = 256;

void logMisuse(std::string_view function, std::string_view why) {
    core::logMessage(core::LogLevel::error, "gpu", fmt::format("{}: {}", function, why));
}

VkDeviceSize uniformRange(const Device* d) {
    return std::min<VkDeviceSize>(32768, d->properties.limits.maxUniformBufferRange);
}

// Room for one uniform block in the command buffer's uniform memory.
bool uniformSpace(CommandBuffer* cb, VkDeviceSize size, UniformBinding* out) {
    Device* d = cb->device;
    const VkDeviceSize align =
        std::max<VkDeviceSize>(d->properties.limits.minUniformBufferOffsetAlignment, 16);
    const VkDeviceSize range = uniformRange(d);
    for (;;) {
        if (cb->uniform_chunk_index == cb->uniform_chunks.size()) {
            UniformChunk chunk;
            auto ci = vkInfo<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
            ci.size = uniform_chunk_bytes;
            ci.usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
            if (vkCreateBuffer(d->device, &ci, nullptr, &chunk.buffer) != VK_SUCCESS) return false;
            VkMemoryRequirements needs;
            vkGetBufferMemoryRequirements(d->device, chunk.buffer, &needs);
            constexpr VkMemoryPropertyFlags host =
                VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
            auto memory = allocateMemory(d, needs, host, host, "SDL_PushGPUUniformData");
            if (!memory || vkBindBufferMemory(d->device, chunk.buffer, memory->memory, 0) != VK_SUCCESS) {
                if (memory) freeMemory(d, *memory);
                vkDestroyBuffer(d->device, chunk.buffer, nullptr);
                return false;
            }
            chunk.allocation = *memory;
            cb->uniform_chunks.push_back(chunk);
        }
        UniformChunk& chunk = cb->uniform_chunks[cb->uniform_chunk_index];
        VkDeviceSize offset = (chunk.used + align - 1) / align * align;
        if (offset + std::max(range, size) <= uniform_chunk_bytes) {
            chunk.used = offset + std::max<VkDeviceSize>(size, 1);
            *out = {chunk.buffer, offset};
            return true;
        }
        ++cb->uniform_chunk_index;
    }
}

void pushUniforms(CommandBuffer* cb, int stage, std::uint32_t slot, const void* data, std::uint32_t size) {
    if (slot >= 8 || size > uniformRange(cb->device)) {
        logMisuse("SDL_PushGPUUniformData", "slot or size out of range");
        return;
    }
    UniformBinding place;
    if (!uniformSpace(cb, size, &place)) {
        logMisuse("SDL_PushGPUUniformData", "no memory for uniform data");
        return;
    }
    for (UniformChunk& c : cb->uniform_chunks) {
        if (c.buffer == place.buffer)
            std::memcpy(static_cast<char*>(c.allocation.mapped) + place.offset, data, size);
    }
    cb->uniforms[stage][slot] = place;
    if (cb->in_render_pass) cb->render_pass.dirty[stage == 0 ? 1 : 3] = true;
}

GpuResult<VkDescriptorSet> allocateSet(CommandBuffer* cb, VkDescriptorSetLayout layout) {
    Device* d = cb->device;
    for (;;) {
        if (cb->descriptor_pool_index == cb->descriptor_pools.size()) {
            const VkDescriptorPoolSize sizes[] = {
                {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, descriptor_pool_sets * 8},
                {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, descriptor_pool_sets * 4},
            };
            auto ci = vkInfo<VkDescriptorPoolCreateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO);
            ci.maxSets = descriptor_pool_sets;
            ci.poolSizeCount = 2;
            ci.pPoolSizes = sizes;
            VkDescriptorPool pool = VK_NULL_HANDLE;
            VkResult r = vkCreateDescriptorPool(d->device, &ci, nullptr, &pool);
            if (r != VK_SUCCESS) return vulkanFailure("SDL_DrawGPUPrimitives", "vkCreateDescriptorPool", r);
            cb->descriptor_pools.push_back(pool);
        }
        auto ai = vkInfo<VkDescriptorSetAllocateInfo>(VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO);
        ai.descriptorPool = cb->descriptor_pools[cb->descriptor_pool_index];
        ai.descriptorSetCount = 1;
        ai.pSetLayouts = &layout;
        VkDescriptorSet set = VK_NULL_HANDLE;
        VkResult r = vkAllocateDescriptorSets(d->device, &ai, &set);
        if (r == VK_SUCCESS) return set;
        if (r != VK_ERROR_OUT_OF_POOL_MEMORY && r != VK_ERROR_FRAGMENTED_POOL)
            return vulkanFailure("SDL_DrawGPUPrimitives", "vkAllocateDescriptorSets", r);
        ++cb->descriptor_pool_index;
    }
}

// Writes and binds the sets that changed since the last draw; false when the draw can't be made.
bool flushBindings(RenderPass* pass, std::string_view fn) {
    CommandBuffer* cb = pass->command_buffer;
    GraphicsPipeline* p = pass->pipeline;
    if (!p) {
        logMisuse(fn, "no graphics pipeline is bound");
        return false;
    }
    for (std::uint32_t s = 0; s < 4; ++s) {
        if (!pass->dirty[s] || p->set_counts[s] == 0) continue;
        const int stage = s < 2 ? 0 : 1;
        const std::uint32_t count = p->set_counts[s];
        std::vector<VkDescriptorImageInfo> images(count);
        std::vector<VkDescriptorBufferInfo> buffers(count);
        std::vector<VkWriteDescriptorSet> writes(
            count, vkInfo<VkWriteDescriptorSet>(VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET));
        for (std::uint32_t i = 0; i < count; ++i) {
            writes[i].dstBinding = i;
            writes[i].descriptorCount = 1;
            if (s % 2 == 0) {
                const TextureSamplerBinding& b = pass->samplers[stage][i];
                if (!b.texture || !b.sampler || !b.texture->sample_view) {
                    logMisuse(fn,
                              fmt::format("sampler slot {} of the {} stage is not bound to a sampled texture",
                                          i, stage == 0 ? "vertex" : "fragment"));
                    return false;
                }
                images[i] = {b.sampler->sampler, b.texture->sample_view, b.texture->resting};
                writes[i].descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
                writes[i].pImageInfo = &images[i];
            } else {
                UniformBinding& u = cb->uniforms[stage][i];
                if (!u.buffer) {
                    // A block never pushed reads zeros.
                    std::vector<std::uint8_t> zeros(uniformRange(cb->device), 0);
                    pushUniforms(cb, stage, i, zeros.data(), std::uint32_t(zeros.size()));
                    if (!u.buffer) return false;
                }
                buffers[i] = {u.buffer, u.offset, uniformRange(cb->device)};
                writes[i].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
                writes[i].pBufferInfo = &buffers[i];
            }
        }
        auto set = allocateSet(cb, p->set_layouts[s]);
        if (!set) {
            logMisuse(fn, set.failure().reason);
            return false;
        }
        for (auto& w : writes) w.dstSet = *set;
        vkUpdateDescriptorSets(cb->device->device, count, writes.data(), 0, nullptr);
        vkCmdBindDescriptorSets(cb->cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, p->layout, s, 1, &*set, 0, nullptr);
        pass->dirty[s] = false;
    }
    return true;
}

VkImageSubresourceLayers layers(const Texture* t, std::uint32_t level, std::uint32_t layer,
                                std::uint32_t count = 1) {
    return {t->aspect & VkImageAspectFlags(~VK_IMAGE_ASPECT_STENCIL_BIT), level, layer, count};
}

bool regionFits(const Texture* t, std::uint32_t level, std::uint32_t layer, std::uint32_t x, std::uint32_t y,
                std::uint32_t z, std::uint32_t w, std::uint32_t h, std::uint32_t d) {
    if (!t || level >= t->info.num_levels) return false;
    const std::uint32_t lw = std::max(1u, t->info.width >> level), lh = std::max(1u, t->info.height >> level);
    const std::uint32_t ld =
        t->info.type == TextureType::t3d ? std::max(1u, t->info.layer_count_or_depth >> level) : 1;
    if (t->info.type != TextureType::t3d && layer >= t->layers()) return false;
    return std::uint64_t(x) + w <= lw && std::uint64_t(y) + h <= lh && std::uint64_t(z) + d <= ld && w && h &&
           d;
}

VkBufferImageCopy bufferImageCopy(const Texture* t, const TextureTransferInfo& transfer,
                                  const TextureRegion& region) {
    VkBufferImageCopy c{};
    c.bufferOffset = transfer.offset;
    c.bufferRowLength = transfer.pixels_per_row;  // 0: tightly packed
    c.bufferImageHeight = transfer.rows_per_layer;
    c.imageSubresource = layers(t, region.mip_level, t->info.type == TextureType::t3d ? 0 : region.layer);
    c.imageOffset = {std::int32_t(region.x), std::int32_t(region.y), std::int32_t(region.z)};
    c.imageExtent = {region.w, region.h, region.d};
    return c;
}

std::uint64_t transferBytes(const Texture* t, const TextureTransferInfo& transfer,
                            const TextureRegion& region) {
    const FormatInfo& f = formatInfo(t->info.format);
    const std::uint64_t row = transfer.pixels_per_row ? transfer.pixels_per_row : region.w;
    const std::uint64_t rows = transfer.rows_per_layer ? transfer.rows_per_layer : region.h;
    const std::uint64_t across = (row + f.block_side - 1) / f.block_side;
    const std::uint64_t down = (rows + f.block_side - 1) / f.block_side;
    const std::uint64_t last_down = (region.h + f.block_side - 1) / f.block_side;
    const std::uint64_t last_across = (region.w + f.block_side - 1) / f.block_side;
    return (across * down * (region.d - 1) + across * (last_down - 1) + last_across) * f.block_bytes;
}

bool transferFits(const Texture* t, const TextureTransferInfo& transfer, const TextureRegion& region) {
    if (!transfer.transfer_buffer) return false;
    const FormatInfo& f = formatInfo(t->info.format);
    if (transfer.offset % std::max(4u, f.block_bytes) != 0 && f.block_side > 1) return false;
    if (transfer.pixels_per_row && transfer.pixels_per_row < region.w) return false;
    if (transfer.rows_per_layer && transfer.rows_per_layer < region.h) return false;
    return transfer.offset + transferBytes(t, transfer, region) <= transfer.transfer_buffer->info.size;
}

}  // namespace

void pushVertexUniformData(CommandBuffer* cb, std::uint32_t slot, const void* data, std::uint32_t size) {
    pushUniforms(cb, 0, slot, data, size);
}

void pushFragmentUniformData(CommandBuffer* cb, std::uint32_t slot, const void* data, std::uint32_t size) {
    pushUniforms(cb, 1, slot, data, size);
}

// --- copy passes

GpuResult<CopyPass*> beginCopyPass(CommandBuffer* cb) {
    if (auto refused = refusedCreation(cb->device, "SDL_BeginGPUCopyPass")) return *refused;
    if (cb->in_render_pass || cb->in_copy_pass)
        return GpuFailure{"SDL_BeginGPUCopyPass", "another pass is open"};
    cb->in_copy_pass = true;
    cb->copy_pass.command_buffer = cb;
    return &cb->copy_pass;
}

void endCopyPass(CopyPass* pass) { pass->command_buffer->in_copy_pass = false; }

void uploadToTexture(CopyPass* pass, const TextureTransferInfo& source, const TextureRegion& region, bool) {
    constexpr const char* fn = "SDL_UploadToGPUTexture";
    CommandBuffer* cb = pass->command_buffer;
    Texture* t = region.texture;
    if (!regionFits(t, region.mip_level, region.layer, region.x, region.y, region.z, region.w, region.h,
                    region.d) ||
        !transferFits(t, source, region)) {
        logMisuse(fn, "the region lies outside the texture or the transfer buffer");
        return;
    }
    const std::uint32_t layer = t->info.type == TextureType::t3d ? 0 : region.layer;
    TransferBacking& backing = source.transfer_buffer->active();
    backing.last_use = cb->serial;
    transition(cb->cmd, t->image, t->aspect, t->resting, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
               region.mip_level, 1, layer, 1);
    VkBufferImageCopy c = bufferImageCopy(t, source, region);
    vkCmdCopyBufferToImage(cb->cmd, backing.buffer, t->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
    transition(cb->cmd, t->image, t->aspect, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, t->resting,
               region.mip_level, 1, layer, 1);
}

void uploadToBuffer(CopyPass* pass, const TransferBufferLocation& source, const BufferRegion& region, bool) {
    CommandBuffer* cb = pass->command_buffer;
    if (!source.transfer_buffer || !region.buffer || region.size == 0 ||
        std::uint64_t(source.offset) + region.size > source.transfer_buffer->info.size ||
        std::uint64_t(region.offset) + region.size > region.buffer->info.size) {
        logMisuse("SDL_UploadToGPUBuffer", "the region lies outside the buffer or the transfer buffer");
        return;
    }
    TransferBacking& backing = source.transfer_buffer->active();
    backing.last_use = cb->serial;
    fullBarrier(cb->cmd);
    VkBufferCopy c{source.offset, region.offset, region.size};
    vkCmdCopyBuffer(cb->cmd, backing.buffer, region.buffer->buffer, 1, &c);
    fullBarrier(cb->cmd);
}

void copyTextureToTexture(CopyPass* pass, const TextureLocation& src, const TextureLocation& dst,
                          std::uint32_t w, std::uint32_t h, std::uint32_t d, bool) {
    CommandBuffer* cb = pass->command_buffer;
    Texture* s = src.texture;
    Texture* t = dst.texture;
    if (!regionFits(s, src.mip_level, src.layer, src.x, src.y, src.z, w, h, d) ||
        !regionFits(t, dst.mip_level, dst.layer, dst.x, dst.y, dst.z, w, h, d) ||
        (s == t && src.mip_level == dst.mip_level && src.layer == dst.layer) ||
        formatInfo(s->info.format).block_bytes != formatInfo(t->info.format).block_bytes) {
        logMisuse("SDL_CopyGPUTextureToTexture", "the regions don't fit their textures or each other");
        return;
    }
    transition(cb->cmd, s->image, s->aspect, s->resting, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, src.mip_level,
               1, src.layer, 1);
    transition(cb->cmd, t->image, t->aspect, t->resting, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, dst.mip_level,
               1, dst.layer, 1);
    VkImageCopy c{};
    c.srcSubresource = layers(s, src.mip_level, src.layer);
    c.srcOffset = {std::int32_t(src.x), std::int32_t(src.y), std::int32_t(src.z)};
    c.dstSubresource = layers(t, dst.mip_level, dst.layer);
    c.dstOffset = {std::int32_t(dst.x), std::int32_t(dst.y), std::int32_t(dst.z)};
    c.extent = {w, h, d};
    vkCmdCopyImage(cb->cmd, s->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, t->image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
    transition(cb->cmd, s->image, s->aspect, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, s->resting, src.mip_level,
               1, src.layer, 1);
    transition(cb->cmd, t->image, t->aspect, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, t->resting, dst.mip_level,
               1, dst.layer, 1);
}

void downloadFromTexture(CopyPass* pass, const TextureRegion& region,
                         const TextureTransferInfo& destination) {
    CommandBuffer* cb = pass->command_buffer;
    Texture* t = region.texture;
    if (!regionFits(t, region.mip_level, region.layer, region.x, region.y, region.z, region.w, region.h,
                    region.d) ||
        !transferFits(t, destination, region) || t->info.sample_count != SampleCount::one) {
        logMisuse("SDL_DownloadFromGPUTexture", "the region lies outside the texture or the transfer buffer");
        return;
    }
    // A window's textures are made to be drawn into and shown, not copied from.
    if (t->swapchain) {
        logMisuse("SDL_DownloadFromGPUTexture", "a window's texture can't be downloaded");
        return;
    }
    const std::uint32_t layer = t->info.type == TextureType::t3d ? 0 : region.layer;
    TransferBacking& backing = destination.transfer_buffer->active();
    backing.last_use = cb->serial;
    transition(cb->cmd, t->image, t->aspect, t->resting, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
               region.mip_level, 1, layer, 1);
    VkBufferImageCopy c = bufferImageCopy(t, destination, region);
    vkCmdCopyImageToBuffer(cb->cmd, t->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, backing.buffer, 1, &c);
    transition(cb->cmd, t->image, t->aspect, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, t->resting,
               region.mip_level, 1, layer, 1);
    fullBarrier(cb->cmd);
}

void downloadFromBuffer(CopyPass* pass, const BufferRegion& region,
                        const TransferBufferLocation& destination) {
    CommandBuffer* cb = pass->command_buffer;
    if (!destination.transfer_buffer || !region.buffer || region.size == 0 ||
        std::uint64_t(destination.offset) + region.size > destination.transfer_buffer->info.size ||
        std::uint64_t(region.offset) + region.size > region.buffer->info.size) {
        logMisuse("SDL_DownloadFromGPUBuffer", "the region lies outside the buffer or the transfer buffer");
        return;
    }
    TransferBacking& backing = destination.transfer_buffer->active();
    backing.last_use = cb->serial;
    fullBarrier(cb->cmd);
    VkBufferCopy c{region.offset, destination.offset, region.size};
    vkCmdCopyBuffer(cb->cmd, region.buffer->buffer, backing.buffer, 1, &c);
    fullBarrier(cb->cmd);
}

// --- render passes

GpuResult<RenderPass*> beginRenderPass(CommandBuffer* cb, std::span<const ColorTargetInfo> color_targets,
                                       const DepthStencilTargetInfo* depth) {
    constexpr const char* fn = "SDL_BeginGPURenderPass";
    Device* d = cb->device;
    if (auto refused = refusedCreation(d, fn)) return *refused;
    if (cb->in_render_pass || cb->in_copy_pass) return GpuFailure{fn, "another pass is open"};
    if (color_targets.empty() && !depth) return GpuFailure{fn, "the pass has no target"};
    if (color_targets.size() > 8) return GpuFailure{fn, "at most 8 colour targets"};
    RenderPassShape shape;
    std::vector<VkImageView> views;
    std::vector<VkClearValue> clears;
    RenderPass& pass = cb->render_pass;
    pass = RenderPass{};
    pass.command_buffer = cb;
    std::uint32_t width = 0, height = 0;
    auto size = [&](const Texture* t, std::uint32_t level) {
        std::uint32_t w = std::max(1u, t->info.width >> level), h = std::max(1u, t->info.height >> level);
        if (width == 0) width = w, height = h;
        width = std::min(width, w);
        height = std::min(height, h);
    };
    for (const ColorTargetInfo& c : color_targets) {
        Texture* t = c.texture;
        if (!t || !(t->info.usage & texture_usage_color_target) || c.mip_level >= t->info.num_levels ||
            c.layer_or_depth_plane >= t->layers())
            return GpuFailure{fn, "a colour target is missing or is not a colour target"};
        const bool resolve = c.store_op == StoreOp::resolve || c.store_op == StoreOp::resolve_and_store;
        if (resolve && (!c.resolve_texture || t->info.sample_count == SampleCount::one ||
                        c.resolve_texture->info.format != t->info.format))
            return GpuFailure{fn,
                              "a resolve needs a multisampled target and a one-sample texture of its format"};
        shape.colors.push_back(
            {t->info.format, std::uint32_t(vkSamples(t->info.sample_count)), c.load_op, c.store_op, resolve});
        size(t, c.mip_level);
    }
    if (depth) {
        Texture* t = depth->texture;
        if (!t || !(t->info.usage & texture_usage_depth_stencil_target) ||
            depth->mip_level >= t->info.num_levels || depth->layer >= t->layers())
            return GpuFailure{fn, "the depth target is missing or is not a depth target"};
        shape.has_depth = true;
        shape.depth = {t->info.format, std::uint32_t(vkSamples(t->info.sample_count)), depth->load_op,
                       depth->store_op, false};
        shape.stencil_load = depth->stencil_load_op;
        shape.stencil_store = depth->stencil_store_op;
        size(t, depth->mip_level);
    }
    auto render_pass = renderPassFor(d, shape, fn);
    if (!render_pass) return render_pass.failure();

    // Views and layouts: colour targets, then resolve targets, then depth, as the pass orders them.
    auto attach = [&](Texture* t, std::uint32_t level, std::uint32_t layer, bool keep,
                      VkImageLayout layout) -> bool {
        VkImageView v = targetView(d, t, level, layer);
        if (!v) return false;
        views.push_back(v);
        transition(cb->cmd, t->image, t->aspect, keep ? t->resting : VK_IMAGE_LAYOUT_UNDEFINED, layout, level,
                   1, layer, 1);
        pass.attachments.push_back({t, VkImageSubresourceRange{t->aspect, level, 1, layer, 1}});
        return true;
    };
    bool made = true;
    for (const ColorTargetInfo& c : color_targets) {
        made = made && attach(c.texture, c.mip_level, c.layer_or_depth_plane, c.load_op == LoadOp::load,
                              VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        VkClearValue v;
        v.color = {{c.clear_color.r, c.clear_color.g, c.clear_color.b, c.clear_color.a}};
        clears.push_back(v);
    }
    for (const ColorTargetInfo& c : color_targets) {
        if (c.store_op != StoreOp::resolve && c.store_op != StoreOp::resolve_and_store) continue;
        made = made && attach(c.resolve_texture, c.resolve_mip_level, c.resolve_layer, false,
                              VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
        clears.push_back(VkClearValue{});
    }
    if (depth) {
        made = made && attach(depth->texture, depth->mip_level, depth->layer, depth->load_op == LoadOp::load,
                              VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
        VkClearValue v;
        v.depthStencil = {depth->clear_depth, depth->clear_stencil};
        clears.push_back(v);
    }
    auto restore = [&] {
        for (auto& [t, range] : pass.attachments) {
            VkImageLayout from = (range.aspectMask & VK_IMAGE_ASPECT_COLOR_BIT)
                                     ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL
                                     : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
            transition(cb->cmd, t->image, t->aspect, from, t->resting, range.baseMipLevel, 1,
                       range.baseArrayLayer, 1);
        }
        pass.attachments.clear();
    };
    if (!made) {
        restore();
        return GpuFailure{fn, "vkCreateImageView failed for a target"};
    }
    auto fi = vkInfo<VkFramebufferCreateInfo>(VK_STRUCTURE_TYPE_FRAMEBUFFER_CREATE_INFO);
    fi.renderPass = *render_pass;
    fi.attachmentCount = std::uint32_t(views.size());
    fi.pAttachments = views.data();
    fi.width = width;
    fi.height = height;
    fi.layers = 1;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    VkResult r = vkCreateFramebuffer(d->device, &fi, nullptr, &framebuffer);
    if (r != VK_SUCCESS) {
        restore();
        return vulkanFailure(fn, "vkCreateFramebuffer", r);
    }
    cb->framebuffers.push_back(framebuffer);
    auto bi = vkInfo<VkRenderPassBeginInfo>(VK_STRUCTURE_TYPE_RENDER_PASS_BEGIN_INFO);
    bi.renderPass = *render_pass;
    bi.framebuffer = framebuffer;
    bi.renderArea = {{0, 0}, {width, height}};
    bi.clearValueCount = std::uint32_t(clears.size());
    bi.pClearValues = clears.data();
    vkCmdBeginRenderPass(cb->cmd, &bi, VK_SUBPASS_CONTENTS_INLINE);
    pass.width = width;
    pass.height = height;
    cb->in_render_pass = true;
    setViewport(&pass, Viewport{0, 0, float(width), float(height), 0, 1});
    setScissor(&pass, Rect{0, 0, std::int32_t(width), std::int32_t(height)});
    const float blend[4] = {0, 0, 0, 0};
    vkCmdSetBlendConstants(cb->cmd, blend);
    vkCmdSetStencilReference(cb->cmd, VK_STENCIL_FACE_FRONT_AND_BACK, 0);
    return &pass;
}

void endRenderPass(RenderPass* pass) {
    CommandBuffer* cb = pass->command_buffer;
    vkCmdEndRenderPass(cb->cmd);
    for (auto& [t, range] : pass->attachments) {
        VkImageLayout from = (range.aspectMask & VK_IMAGE_ASPECT_COLOR_BIT)
                                 ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL
                                 : VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        transition(cb->cmd, t->image, t->aspect, from, t->resting, range.baseMipLevel, 1,
                   range.baseArrayLayer, 1);
    }
    pass->attachments.clear();
    pass->pipeline = nullptr;
    cb->in_render_pass = false;
}

void bindGraphicsPipeline(RenderPass* pass, GraphicsPipeline* pipeline) {
    if (!pipeline) return;
    vkCmdBindPipeline(pass->command_buffer->cmd, VK_PIPELINE_BIND_POINT_GRAPHICS, pipeline->pipeline);
    pass->pipeline = pipeline;
    pass->dirty = {true, true, true, true};
}

void setViewport(RenderPass* pass, const Viewport& v) {
    // Clip y +1 is the viewport's top row, as in SDL3's model: Vulkan's y runs down, so the
    // viewport is turned over (a negative height, core since Vulkan 1.1). Vulkan judges winding
    // after this, in the target's own rows, so front faces keep their meaning on screen.
    VkViewport vp{v.x, v.y + v.h, v.w, -v.h, v.min_depth, v.max_depth};
    vkCmdSetViewport(pass->command_buffer->cmd, 0, 1, &vp);
}

void setScissor(RenderPass* pass, const Rect& s) {
    VkRect2D r{{std::max(0, s.x), std::max(0, s.y)},
               {std::uint32_t(std::max(0, s.w)), std::uint32_t(std::max(0, s.h))}};
    vkCmdSetScissor(pass->command_buffer->cmd, 0, 1, &r);
}

void bindVertexBuffers(RenderPass* pass, std::uint32_t first_slot, std::span<const BufferBinding> bindings) {
    std::vector<VkBuffer> buffers;
    std::vector<VkDeviceSize> offsets;
    for (const BufferBinding& b : bindings) {
        if (!b.buffer) return logMisuse("SDL_BindGPUVertexBuffers", "a vertex buffer is missing");
        buffers.push_back(b.buffer->buffer);
        offsets.push_back(b.offset);
    }
    vkCmdBindVertexBuffers(pass->command_buffer->cmd, first_slot, std::uint32_t(buffers.size()),
                           buffers.data(), offsets.data());
}

void bindIndexBuffer(RenderPass* pass, const BufferBinding& binding, IndexElementSize size) {
    if (!binding.buffer) return logMisuse("SDL_BindGPUIndexBuffer", "the index buffer is missing");
    vkCmdBindIndexBuffer(pass->command_buffer->cmd, binding.buffer->buffer, binding.offset,
                         size == IndexElementSize::sixteen_bit ? VK_INDEX_TYPE_UINT16 : VK_INDEX_TYPE_UINT32);
    pass->index_bound = true;
}

namespace {

void bindSamplers(RenderPass* pass, int stage, std::uint32_t first,
                  std::span<const TextureSamplerBinding> bindings) {
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        if (first + i >= 16) return logMisuse("SDL_BindGPUSamplers", "at most 16 samplers a stage");
        pass->samplers[stage][first + i] = bindings[i];
    }
    pass->dirty[stage == 0 ? 0 : 2] = true;
}

}  // namespace

void bindFragmentSamplers(RenderPass* pass, std::uint32_t first,
                          std::span<const TextureSamplerBinding> bindings) {
    bindSamplers(pass, 1, first, bindings);
}

void drawPrimitives(RenderPass* pass, std::uint32_t num_vertices, std::uint32_t num_instances,
                    std::uint32_t first_vertex, std::uint32_t first_instance) {
    if (!flushBindings(pass, "SDL_DrawGPUPrimitives")) return;
    vkCmdDraw(pass->command_buffer->cmd, num_vertices, num_instances, first_vertex, first_instance);
}

void drawIndexedPrimitives(RenderPass* pass, std::uint32_t num_indices, std::uint32_t num_instances,
                           std::uint32_t first_index, std::int32_t vertex_offset,
                           std::uint32_t first_instance) {
    if (!pass->index_bound) return logMisuse("SDL_DrawGPUIndexedPrimitives", "no index buffer is bound");
    if (!flushBindings(pass, "SDL_DrawGPUIndexedPrimitives")) return;
    vkCmdDrawIndexed(pass->command_buffer->cmd, num_indices, num_instances, first_index, vertex_offset,
                     first_instance);
}

// --- blits and mipmaps

void blitTexture(CommandBuffer* cb, const BlitInfo& info) {
    constexpr const char* fn = "SDL_BlitGPUTexture";
    const BlitRegion& s = info.source;
    const BlitRegion& t = info.destination;
    if (cb->in_render_pass || cb->in_copy_pass) return logMisuse(fn, "a pass is open");
    if (!regionFits(s.texture, s.mip_level, s.layer_or_depth_plane, s.x, s.y, 0, s.w, s.h, 1) ||
        !regionFits(t.texture, t.mip_level, t.layer_or_depth_plane, t.x, t.y, 0, t.w, t.h, 1) ||
        s.texture->info.sample_count != SampleCount::one ||
        t.texture->info.sample_count != SampleCount::one ||
        formatInfo(s.texture->info.format).block_side > 1 ||
        formatInfo(t.texture->info.format).block_side > 1)
        return logMisuse(fn, "the regions don't fit their textures, or a texture can't be blitted");
    Texture* src = s.texture;
    Texture* dst = t.texture;
    transition(cb->cmd, src->image, src->aspect, src->resting, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
               s.mip_level, 1, s.layer_or_depth_plane, 1);
    const bool keep = info.load_op == LoadOp::load;
    transition(cb->cmd, dst->image, dst->aspect, keep ? dst->resting : VK_IMAGE_LAYOUT_UNDEFINED,
               VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, t.mip_level, 1, t.layer_or_depth_plane, 1);
    if (info.load_op == LoadOp::clear) {
        VkClearColorValue c{{info.clear_color.r, info.clear_color.g, info.clear_color.b, info.clear_color.a}};
        VkImageSubresourceRange range{VK_IMAGE_ASPECT_COLOR_BIT, t.mip_level, 1, t.layer_or_depth_plane, 1};
        vkCmdClearColorImage(cb->cmd, dst->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, &c, 1, &range);
        fullBarrier(cb->cmd);
    }
    VkImageBlit b{};
    b.srcSubresource = layers(src, s.mip_level, s.layer_or_depth_plane);
    std::int32_t x0 = std::int32_t(s.x), y0 = std::int32_t(s.y), x1 = std::int32_t(s.x + s.w),
                 y1 = std::int32_t(s.y + s.h);
    if (info.flip_mode == FlipMode::horizontal) std::swap(x0, x1);
    if (info.flip_mode == FlipMode::vertical) std::swap(y0, y1);
    b.srcOffsets[0] = {x0, y0, 0};
    b.srcOffsets[1] = {x1, y1, 1};
    b.dstSubresource = layers(dst, t.mip_level, t.layer_or_depth_plane);
    b.dstOffsets[0] = {std::int32_t(t.x), std::int32_t(t.y), 0};
    b.dstOffsets[1] = {std::int32_t(t.x + t.w), std::int32_t(t.y + t.h), 1};
    VkFormatProperties props;
    vkGetPhysicalDeviceFormatProperties(cb->device->physical, formatInfo(src->info.format).vk, &props);
    const bool linear = info.filter == Filter::linear &&
                        (props.optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT);
    vkCmdBlitImage(cb->cmd, src->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, dst->image,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &b,
                   linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST);
    transition(cb->cmd, src->image, src->aspect, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, src->resting,
               s.mip_level, 1, s.layer_or_depth_plane, 1);
    transition(cb->cmd, dst->image, dst->aspect, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, dst->resting,
               t.mip_level, 1, t.layer_or_depth_plane, 1);
}

void generateMipmapsForTexture(CommandBuffer* cb, Texture* t) {
    constexpr const char* fn = "SDL_GenerateMipmapsForGPUTexture";
    if (cb->in_render_pass || cb->in_copy_pass) return logMisuse(fn, "a pass is open");
    if (!t || t->info.num_levels < 2) return;
    if (t->info.type == TextureType::t3d || formatInfo(t->info.format).block_side > 1 ||
        formatInfo(t->info.format).depth)
        return logMisuse(fn, "mipmaps are made for 2D, array and cube textures of colour formats");
    const std::uint32_t n = t->layers();
    for (std::uint32_t level = 1; level < t->info.num_levels; ++level) {
        transition(cb->cmd, t->image, t->aspect,
                   level == 1 ? t->resting : VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                   VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, level - 1, 1, 0, n);
        transition(cb->cmd, t->image, t->aspect, VK_IMAGE_LAYOUT_UNDEFINED,
                   VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, level, 1, 0, n);
        VkImageBlit b{};
        b.srcSubresource = layers(t, level - 1, 0, n);
        b.srcOffsets[1] = {std::int32_t(std::max(1u, t->info.width >> (level - 1))),
                           std::int32_t(std::max(1u, t->info.height >> (level - 1))), 1};
        b.dstSubresource = layers(t, level, 0, n);
        b.dstOffsets[1] = {std::int32_t(std::max(1u, t->info.width >> level)),
                           std::int32_t(std::max(1u, t->info.height >> level)), 1};
        vkCmdBlitImage(cb->cmd, t->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, t->image,
                       VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &b, VK_FILTER_LINEAR);
    }
    const std::uint32_t last = t->info.num_levels - 1;
    transition(cb->cmd, t->image, t->aspect, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, t->resting, 0, last, 0, n);
    transition(cb->cmd, t->image, t->aspect, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, t->resting, last, 1, 0, n);
}

}  // namespace platform::gpu
