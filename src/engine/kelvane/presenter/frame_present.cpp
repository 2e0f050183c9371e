// The frame's end: one command buffer with the copy pass, the shadow maps, the reflections' cube,
// the behind texture, the scene, the bloom and finishing, the mods' post effects around the
// interface, and the frame's way to the window.
#include <cstring>
#include <string>

#include "core/log.h"
#include "engine/kelvane/gpu/bloom.h"
#include "engine/kelvane/gpu/gpu_pipelines.h"
#include "engine/kelvane/gpu/gpu_textures.h"
#include "engine/kelvane/presenter/gpu_presenter.h"
#include "engine/kelvane/presenter/post_effects.h"
#include "engine/kelvane/scene/kvshadow.h"

namespace engine {

namespace gpu = platform::gpu;

namespace {

struct TargetBlock {
    float size[2];
    float zero[2];
};
struct FrameBlock {
    float settings[4];
    float reflection[4];
};
struct CustomBlock {
    float surface[4];
    float lighting[4];
    float time[4];
    float object[3][4];
    float bloom[4];
};
static_assert(sizeof(CustomBlock) == 112, "the device shader's Custom block");

Error sdlFailure(const gpu::GpuFailure& failure) {
    logSdlError(failure);
    return Error::Sdl;
}

gpu::GpuResult<gpu::Texture*> makeTarget(Gpu& g, gpu::TextureFormat format, std::uint32_t w, std::uint32_t h,
                                         gpu::SampleCount samples, std::uint32_t usage) {
    gpu::TextureCreateInfo info;
    info.format = format;
    info.usage = usage;
    info.width = w;
    info.height = h;
    info.sample_count = samples;
    return gpu::createTexture(g.device, info);
}

// The targets of a frame of w by h; on failure those made here are let go.
Result<void> makeFrameTargets(Gpu& g, std::uint32_t w, std::uint32_t h) {
    const bool multisampled = g.sample_count != gpu::SampleCount::one;
    const std::uint32_t drawn = gpu::texture_usage_sampler | gpu::texture_usage_color_target;
    std::vector<gpu::Texture*> made;
    auto make = [&](gpu::Texture*& into, gpu::TextureFormat format, std::uint32_t tw, std::uint32_t th,
                    gpu::SampleCount samples, std::uint32_t usage) -> bool {
        auto t = makeTarget(g, format, tw, th, samples, usage);
        if (!t) {
            logSdlError(t.failure());
            return false;
        }
        into = *t;
        made.push_back(*t);
        return true;
    };
    gpu::Texture *scene = nullptr, *resolve = nullptr, *depth = nullptr, *bloom_a = nullptr, *bloom_b = nullptr,
                 *finished = nullptr;
    const std::uint32_t bw = bloomTargetSide(w), bh = bloomTargetSide(h);
    bool ok = make(scene, g.frame_format, w, h, g.sample_count,
                   multisampled ? std::uint32_t(gpu::texture_usage_color_target) : drawn);
    if (ok && multisampled) ok = make(resolve, g.frame_format, w, h, gpu::SampleCount::one, drawn);
    if (ok) ok = make(depth, g.depth_format, w, h, g.sample_count, gpu::texture_usage_depth_stencil_target);
    if (ok && g.bloom_pipeline) {
        ok = make(bloom_a, g.frame_format, bw, bh, gpu::SampleCount::one, drawn) &&
             make(bloom_b, g.frame_format, bw, bh, gpu::SampleCount::one, drawn);
    }
    if (ok && g.output_pipeline) ok = make(finished, g.output_format, w, h, gpu::SampleCount::one, drawn);
    if (!ok) {
        for (gpu::Texture* t : made) gpu::releaseTexture(g.device, t);
        return Error::Sdl;
    }
    g.scene_target = scene;
    g.resolve_target = resolve;
    g.depth_target = depth;
    g.bloom_targets[0] = bloom_a;
    g.bloom_targets[1] = bloom_b;
    g.bloom_targets_made = bloom_a != nullptr;
    g.finished_target = finished;
    g.target_width = w;
    g.target_height = h;
    g.bloom_width = bw;
    g.bloom_height = bh;
    g.targets_made = true;
    return {};
}

struct GeometryRefs {
    gpu::Buffer*& vertices;
    gpu::Buffer*& indices;
    gpu::TransferBuffer*& transfer;
    std::uint32_t& capacity;
    bool& made;
};

void releaseGeometry(gpu::Device* device, GeometryRefs b) {
    gpu::releaseBuffer(device, b.vertices);
    gpu::releaseBuffer(device, b.indices);
    gpu::releaseTransferBuffer(device, b.transfer);
    b.vertices = b.indices = nullptr;
    b.transfer = nullptr;
    b.capacity = 0;
    b.made = false;
}

Result<void> uploadGeometry(gpu::Device* device, gpu::CopyPass* pass, GeometryRefs b, const void* vertex_bytes,
                            std::uint64_t vertex_count, const void* index_bytes, std::uint64_t index_count) {
    if (vertex_count >= (std::uint64_t(1) << 32) || index_count >= (std::uint64_t(1) << 32)) return Error::OutOfMemory;
    if (index_count == 0) return {};
    const std::uint64_t need = std::max(vertex_count, index_count);
    if (b.made && b.capacity < need) releaseGeometry(device, b);
    if (!b.made) {
        auto capacity = geometryCapacity(need);
        if (!capacity) return Error::OutOfMemory;
        auto vb = gpu::createBuffer(device, {gpu::buffer_usage_vertex, *capacity});
        if (!vb) return sdlFailure(vb.failure());
        auto ib = gpu::createBuffer(device, {gpu::buffer_usage_index, *capacity});
        if (!ib) {
            gpu::releaseBuffer(device, *vb);
            return sdlFailure(ib.failure());
        }
        auto tb = gpu::createTransferBuffer(device, {gpu::TransferBufferUsage::upload, 2 * *capacity});
        if (!tb) {
            gpu::releaseBuffer(device, *vb);
            gpu::releaseBuffer(device, *ib);
            return sdlFailure(tb.failure());
        }
        b.vertices = *vb;
        b.indices = *ib;
        b.transfer = *tb;
        b.capacity = *capacity;
        b.made = true;
    }
    auto mapped = gpu::mapTransferBuffer(device, b.transfer, true);
    if (!mapped) return sdlFailure(mapped.failure());
    auto* out = static_cast<std::uint8_t*>(*mapped);
    if (vertex_count) std::memcpy(out, vertex_bytes, vertex_count);
    std::memcpy(out + b.capacity, index_bytes, index_count);
    gpu::unmapTransferBuffer(device, b.transfer);
    if (vertex_count) gpu::uploadToBuffer(pass, {b.transfer, 0}, {b.vertices, 0, std::uint32_t(vertex_count)}, true);
    gpu::uploadToBuffer(pass, {b.transfer, b.capacity}, {b.indices, 0, std::uint32_t(index_count)}, true);
    return {};
}

// The copy pass; `pass_open` says whether it is still open after a failure (it is ended here).
Result<void> copyPass(Gpu& g, gpu::CommandBuffer* cb) {
    auto pass = gpu::beginCopyPass(cb);
    if (!pass) return sdlFailure(pass.failure());
    FrameQueue& f = g.frame;
    Result<void> outcome;
    auto recorded = recordTextureUploads(g, *pass);
    if (!recorded) outcome = recorded.error();
    else f.uploads_done = *recorded;
    if (outcome) {
        outcome = uploadGeometry(g.device, *pass,
                                 {g.draw_vertices, g.draw_indices, g.draw_transfer, g.draw_capacity, g.draw_buffers_made},
                                 f.vertices.data(), f.vertices.size() * sizeof(DeviceVertex), f.indices.data(),
                                 f.indices.size() * sizeof(std::uint32_t));
    }
    if (outcome && f.shadow_frame) {
        const ShadowFrame& s = *f.shadow_frame;
        ShadowMaps& m = g.shadows;
        outcome = uploadGeometry(g.device, *pass,
                                 {m.caster_vertices, m.caster_indices, m.caster_transfer, m.caster_capacity, m.casters_made},
                                 s.corners, s.corner_count * sizeof(Corner), s.indices,
                                 s.index_count * sizeof(std::uint32_t));
    }
    gpu::endCopyPass(*pass);
    if (!outcome) f.uploads_done = 0;
    return outcome;
}

Result<void> shadowPasses(Gpu& g, gpu::CommandBuffer* cb) {
    const ShadowFrame* s = g.frame.shadow_frame;
    if (!s || !g.shadows.pipeline || !g.shadows.maps) return {};
    for (std::uint32_t map = 0; map < 5; ++map) {
        if (map == 4 && !s->has_cockpit) break;
        gpu::DepthStencilTargetInfo depth;
        depth.texture = g.shadows.maps;
        depth.clear_depth = 1.0f;
        depth.load_op = gpu::LoadOp::clear;
        depth.store_op = gpu::StoreOp::store;
        depth.layer = map;
        auto pass = gpu::beginRenderPass(cb, {}, &depth);
        if (!pass) return sdlFailure(pass.failure());
        if (g.shadows.casters_made) {
            gpu::bindGraphicsPipeline(*pass, g.shadows.pipeline);
            const gpu::BufferBinding vb{g.shadows.caster_vertices, 0};
            gpu::bindVertexBuffers(*pass, 0, {&vb, 1});
            gpu::bindIndexBuffer(*pass, {g.shadows.caster_indices, 0}, gpu::IndexElementSize::thirty_two_bit);
            const Box& box = map < 4 ? s->cascades[map] : s->cockpit;
            gpu::pushVertexUniformData(cb, 0, box.rows, sizeof box.rows);
            for (std::uint64_t r = 0; r < s->range_count; ++r) {
                const CasterRange& range = s->ranges[r];
                if (!(range.maps & (1u << map)) || range.count == 0) continue;
                gpu::drawIndexedPrimitives(*pass, range.count, 1, range.first, 0, 0);
            }
        }
        gpu::endRenderPass(*pass);
    }
    return {};
}

PipelineKey behindKey(PipelineKey key) {
    key.depth_test = false;
    key.depth_write = false;
    key.target = 3;
    return key;
}

Result<void> ensurePipeline(Gpu& g, const PipelineKey& key) {
    auto made = makeVariantPipelines(g, key);
    if (!made) return made.error();
    return {};
}

}  // namespace

// Draws the batches [first, first + count) that belong to the pass into the open render pass.
void drawFrameBatches(Gpu& g, float seconds, gpu::CommandBuffer* cb, gpu::RenderPass* rp, std::uint32_t width,
                      std::uint32_t height, std::size_t first, std::size_t count, std::uint8_t pass_kind,
                      std::uint8_t face, bool into_face) {
    FrameQueue& f = g.frame;
    const TargetBlock target{{float(width), float(height)}, {0, 0}};
    gpu::pushVertexUniformData(cb, 0, &target, sizeof target);
    const bool linear_quiet = g.linear_light && pass_kind != 1;
    const bool reflected = f.reflections_begun && g.reflection_cube && (pass_kind == 0 || pass_kind == 3);
    const FrameBlock frame{{linear_quiet ? 0.0f : float(g.settings.sixteen_bit), g.settings.filter == 2 ? 1.0f : 0.0f,
                            linear_quiet ? 0.0f : float(g.settings.dither), float(g.linear_light)},
                           {reflected ? 9.0f : 0.0f, float(height), float(width), 0}};
    gpu::pushFragmentUniformData(cb, 0, &frame, sizeof frame);
    gpu::pushFragmentUniformData(cb, 1, &g.lighting, sizeof g.lighting);
    gpu::pushFragmentUniformData(cb, 2, &g.shadows.block, sizeof g.shadows.block);
    CustomBlock custom{{0, 0, 0, 0}, {}, {seconds, 0, 0, 0}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {1, 0, 0, 0}};
    std::memcpy(custom.lighting, g.lighting_parameters, sizeof custom.lighting);
    gpu::pushFragmentUniformData(cb, 3, &custom, sizeof custom);
    if (!g.draw_buffers_made) return;
    const gpu::BufferBinding vb{g.draw_vertices, 0};
    gpu::bindVertexBuffers(rp, 0, {&vb, 1});
    gpu::bindIndexBuffer(rp, {g.draw_indices, 0}, gpu::IndexElementSize::thirty_two_bit);
    const std::size_t end = std::min(first + count, f.batches.size());
    for (std::size_t i = first; i < end; ++i) {
        const DrawBatch& batch = f.batches[i];
        if (batch.into_face != into_face || (into_face && batch.face != face)) continue;
        gpu::GraphicsPipeline* pipeline =
            findPipeline(g.pipelines, pass_kind == 3 ? behindKey(batch.key) : batch.key);
        if (!pipeline) continue;
        gpu::bindGraphicsPipeline(rp, pipeline);
        if (std::memcmp(custom.surface, batch.surface_parameters, sizeof custom.surface) != 0 ||
            std::memcmp(custom.object, batch.object_rows, sizeof custom.object) != 0 ||
            std::memcmp(&custom.bloom[0], &batch.bloom_share, sizeof(float)) != 0) {
            std::memcpy(custom.surface, batch.surface_parameters, sizeof custom.surface);
            std::memcpy(custom.object, batch.object_rows, sizeof custom.object);
            custom.bloom[0] = batch.bloom_share;
            gpu::pushFragmentUniformData(cb, 3, &custom, sizeof custom);
        }
        const TextureArray* array = nullptr;
        const std::size_t index = batch.textured ? batch.array : 0;
        if (index < g.texture_arrays.size()) array = &g.texture_arrays[index];
        gpu::Sampler* colour_sampler = pass_kind == 1 || batch.clamps ? g.clamp_sampler : g.repeat_sampler;
        auto plane = [&](gpu::Texture* t) { return t ? t : g.placeholder_array; };
        const gpu::TextureSamplerBinding samplers[7] = {
            {plane(array ? array->colour : nullptr), colour_sampler},
            {g.shadows.maps, g.shadows.sampler},
            {plane(array ? array->normal : nullptr), colour_sampler},
            {plane(array ? array->material : nullptr), colour_sampler},
            {reflected ? g.reflection_cube : g.placeholder_cube, g.cube_sampler},
            {plane(array ? array->emissive : nullptr), colour_sampler},
            {f.behind ? f.behind : g.placeholder_2d, g.screen_sampler},
        };
        gpu::bindFragmentSamplers(rp, 0, samplers);
        gpu::drawIndexedPrimitives(rp, batch.index_count, 1, batch.first_index, 0, 0);
    }
}

Result<void> GpuPresenter::presentFrame() {
    Gpu& g = gpu_;
    FrameQueue& f = g.frame;
    // 1. A frame whose draws failed is not shown.
    if (f.dropped) return {};
    // 2. and 3. The frame's size and its targets.
    std::pair<std::uint32_t, std::uint32_t> window{1, 1};
    if (window_pixels_) window = window_pixels_();
    const auto [w, h] = presentedFrameSize(g.settings.frame_size, window.first, window.second);
    if (g.targets_made && (g.target_width != w || g.target_height != h)) releaseRenderTargets(g);
    if (!g.targets_made) {
        auto made = makeFrameTargets(g, w, h);
        if (!made) {
            dropFrame(made.error());
            return {};
        }
    }
    // 4. The command buffer.
    auto acquired = gpu::acquireCommandBuffer(g.device);
    if (!acquired) {
        dropFrame(sdlFailure(acquired.failure()));
        return {};
    }
    gpu::CommandBuffer* cb = *acquired;
    f.uploads_done = 0;
    const float now = seconds();
    gpu::Texture* swap = nullptr;
    std::uint32_t swap_w = 0, swap_h = 0;
    Result<void> outcome = [&]() -> Result<void> {
        // 5. to 7. Uploads, shadow maps, pipelines.
        OBR_TRY_VOID(copyPass(g, cb));
        OBR_TRY_VOID(shadowPasses(g, cb));
        for (const DrawBatch& batch : f.batches) OBR_TRY_VOID(ensurePipeline(g, batch.key));
        // 8. The reflections' cube.
        if (f.reflections_begun && g.reflection_cube) {
            for (std::uint8_t face = 0; face < 6; ++face) {
                gpu::ColorTargetInfo colour;
                colour.texture = g.reflection_cube;
                colour.layer_or_depth_plane = face;
                colour.load_op = gpu::LoadOp::clear;
                colour.clear_color = {0, 0, 0, 1};
                auto rp = gpu::beginRenderPass(cb, {&colour, 1}, nullptr);
                if (!rp) return sdlFailure(rp.failure());
                drawFrameBatches(g, now, cb, *rp, 256, 256, 0, f.batches.size(), 2, face, true);
                gpu::endRenderPass(*rp);
            }
            gpu::generateMipmapsForTexture(cb, g.reflection_cube);
        }
        // 9. The behind texture: the scene up to its first linearly added draw.
        const std::size_t n = f.behind_marked ? std::min<std::size_t>(f.behind_mark, f.batches.size()) : f.batches.size();
        std::size_t k = n;
        for (std::size_t i = 0; i < n; ++i)
            if (f.batches[i].adds_linearly) {
                k = i;
                break;
            }
        if (k < n) {
            for (std::size_t i = 0; i < k; ++i) OBR_TRY_VOID(ensurePipeline(g, behindKey(f.batches[i].key)));
            if (!g.behind_target) {
                auto made = makeTarget(g, g.frame_format, w, h, gpu::SampleCount::one,
                                       gpu::texture_usage_sampler | gpu::texture_usage_color_target);
                if (!made) return sdlFailure(made.failure());
                g.behind_target = *made;
            }
            gpu::ColorTargetInfo colour;
            colour.texture = g.behind_target;
            colour.load_op = gpu::LoadOp::clear;
            colour.clear_color = {0, 0, 0, 0};
            auto rp = gpu::beginRenderPass(cb, {&colour, 1}, nullptr);
            if (!rp) return sdlFailure(rp.failure());
            drawFrameBatches(g, now, cb, *rp, w, h, 0, k, 3, 0, false);
            gpu::endRenderPass(*rp);
            f.behind = g.behind_target;
        }
        // 10. The scene.
        {
            gpu::ColorTargetInfo colour;
            colour.texture = g.scene_target;
            colour.load_op = gpu::LoadOp::clear;
            colour.clear_color = {0, 0, 0, g.frame_alpha_holds_bloom ? 0.0f : 1.0f};
            if (g.resolve_target) {
                colour.store_op = gpu::StoreOp::resolve;
                colour.resolve_texture = g.resolve_target;
            }
            gpu::DepthStencilTargetInfo depth;
            depth.texture = g.depth_target;
            depth.clear_depth = 0.0f;
            depth.load_op = gpu::LoadOp::clear;
            depth.store_op = gpu::StoreOp::dont_care;
            auto rp = gpu::beginRenderPass(cb, {&colour, 1}, &depth);
            if (!rp) return sdlFailure(rp.failure());
            drawFrameBatches(g, now, cb, *rp, w, h, 0, n, 0, 0, false);
            gpu::endRenderPass(*rp);
        }
        // 11. The window's texture; none while it can't show one (minimised).
        auto image = gpu::waitAndAcquireSwapchainTexture(cb, g.window);
        if (!image) return sdlFailure(image.failure());
        if (!image->texture) return {};
        swap = image->texture;
        swap_w = image->width;
        swap_h = image->height;
        // 12. to 14. Bloom and finishing, post effects around the interface, the present.
        OBR_TRY(gpu::Texture * frame_texture, finishFrame(g, cb));
        OBR_TRY(gpu::Texture * result, effectsAndOverlay(g, cb, frame_texture, now, [&](gpu::Texture* into) -> Result<void> {
                    if (!f.behind_marked || f.behind_mark >= f.batches.size()) return {};
                    gpu::ColorTargetInfo colour;
                    colour.texture = into;
                    colour.load_op = gpu::LoadOp::load;
                    auto rp = gpu::beginRenderPass(cb, {&colour, 1}, nullptr);
                    if (!rp) return sdlFailure(rp.failure());
                    drawFrameBatches(g, now, cb, *rp, w, h, f.behind_mark, f.batches.size() - f.behind_mark, 1, 0,
                                     false);
                    gpu::endRenderPass(*rp);
                    return {};
                }));
        g.last_frame = result;
        return presentToWindow(g, cb, result, swap, swap_w, swap_h);
    }();
    if (!outcome && swap) {
        // The window shows black rather than what it held.
        gpu::ColorTargetInfo clear;
        clear.texture = swap;
        clear.load_op = gpu::LoadOp::clear;
        clear.clear_color = {0, 0, 0, 1};
        auto rp = gpu::beginRenderPass(cb, {&clear, 1}, nullptr);
        if (rp) gpu::endRenderPass(*rp);
    }
    // 15. The submit; the uploads it carried are done.
    auto submitted = gpu::submitCommandBuffer(cb);
    if (submitted) {
        finishTextureUploads(g, f.uploads_done);
    } else if (outcome) {
        outcome = sdlFailure(submitted.failure());
    }
    f.uploads_done = 0;
    // 16. One message for a frame not shown.
    if (!outcome) dropFrame(outcome.error());
    return {};
}

}  // namespace engine
