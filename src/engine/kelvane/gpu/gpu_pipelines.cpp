#include "engine/kelvane/gpu/gpu_pipelines.h"

#include <new>
#include <string>

#include "core/log.h"
#include "engine/kelvane/gpu/bloom.h"
#include "engine/kelvane/gpu/shadow_maps.h"
#include "platform/gpu_window.h"
#include "platform/sdl.h"
#include "platform/window.h"

namespace engine {

namespace gpu = platform::gpu;

namespace {

// Direct3D 7's blend factors that the engine draws with, as the GPU numbers them.
gpu::BlendFactor blendFactor(std::uint32_t d3d) {
    switch (d3d) {
    case 1: return gpu::BlendFactor::zero;
    case 5: return gpu::BlendFactor::src_alpha;
    case 6: return gpu::BlendFactor::one_minus_src_alpha;
    default: return gpu::BlendFactor::one;
    }
}

gpu::PrimitiveType primitive(std::uint8_t topology) {
    if (topology == 0) return gpu::PrimitiveType::point_list;
    if (topology == 1) return gpu::PrimitiveType::line_list;
    return gpu::PrimitiveType::triangle_list;
}

gpu::VertexInputState deviceVertexLayout() {
    gpu::VertexInputState input;
    input.vertex_buffer_descriptions.push_back({0, 64, gpu::VertexInputRate::vertex});
    input.vertex_attributes = {
        {0, 0, gpu::VertexElementFormat::float4, 0},       {1, 0, gpu::VertexElementFormat::ubyte4_norm, 16},
        {2, 0, gpu::VertexElementFormat::float2, 20},      {3, 0, gpu::VertexElementFormat::int1, 28},
        {4, 0, gpu::VertexElementFormat::float3, 32},      {5, 0, gpu::VertexElementFormat::float3, 44},
        {6, 0, gpu::VertexElementFormat::uint1, 56},       {7, 0, gpu::VertexElementFormat::uint1, 60},
    };
    return input;
}

gpu::GraphicsPipelineCreateInfo describe(const Gpu& g, const PipelineKey& key, gpu::Shader* fragment) {
    gpu::GraphicsPipelineCreateInfo info;
    info.vertex_shader = g.device_vertex_shader;
    info.fragment_shader = fragment;
    info.vertex_input_state = deviceVertexLayout();
    info.primitive_type = primitive(key.topology);
    info.rasterizer_state.enable_depth_clip = false;
    info.multisample_state.sample_count = key.target == 0 ? g.sample_count : gpu::SampleCount::one;
    info.depth_stencil_state.compare_op = gpu::CompareOp::greater_or_equal;  // nearer is greater
    info.depth_stencil_state.enable_depth_test = key.depth_test;
    info.depth_stencil_state.enable_depth_write = key.depth_write;
    gpu::ColorTargetDescription colour;
    colour.format = key.target == 1 ? g.output_format : g.frame_format;
    if (key.blend) {
        const gpu::BlendFactor src = key.alpha == 2 ? gpu::BlendFactor::one : blendFactor(key.src_blend);
        const gpu::BlendFactor dst = blendFactor(key.dst_blend);
        colour.blend_state.enable_blend = true;
        colour.blend_state.src_color_blendfactor = colour.blend_state.src_alpha_blendfactor = src;
        colour.blend_state.dst_color_blendfactor = colour.blend_state.dst_alpha_blendfactor = dst;
    }
    colour.blend_state.color_write_mask = gpu::color_component_r | gpu::color_component_g | gpu::color_component_b;
    if (key.alpha != 0) colour.blend_state.color_write_mask |= gpu::color_component_a;
    info.target_info.color_target_descriptions.push_back(colour);
    if (key.target == 0) {
        info.target_info.has_depth_stencil_target = true;
        info.target_info.depth_stencil_format = g.depth_format;
    }
    return info;
}

}  // namespace

std::array<PipelineKey, standard_pipeline_count> standardPipelineKeys(bool frame_alpha_holds_bloom) {
    struct Blend {
        bool on;
        std::uint32_t src, dst;
    };
    static constexpr Blend blends[] = {{false, 0, 0}, {true, 2, 2}, {true, 2, 6}, {true, 5, 6}, {true, 5, 2}};
    std::array<PipelineKey, standard_pipeline_count> keys{};
    std::size_t n = 0;
    auto add = [&](const Blend& b, std::uint8_t topology, bool test, bool write, std::uint8_t target) {
        PipelineKey& k = keys[n++];
        k.blend = b.on;
        k.src_blend = b.src;
        k.dst_blend = b.dst;
        k.topology = topology;
        k.depth_test = test;
        k.depth_write = write;
        k.target = target;
        k.alpha = (target == 0 || target == 3) && !b.on && frame_alpha_holds_bloom ? 1 : 0;
    };
    for (const Blend& b : blends)
        for (std::uint8_t topology = 0; topology < 3; ++topology)
            for (std::uint8_t target = 0; target < 4; ++target) add(b, topology, false, false, target);
    for (std::uint8_t topology = 0; topology < 3; ++topology) add(blends[0], topology, true, true, 0);
    for (int b = 1; b < 5; ++b)
        for (std::uint8_t topology = 0; topology < 3; ++topology) add(blends[b], topology, true, false, 0);
    return keys;
}

Result<gpu::GraphicsPipeline*> makeVariantPipelines(Gpu& g, const PipelineKey& key) {
    if (auto found = g.pipelines.find(key); found != g.pipelines.end() && found->second) return found->second;
    try {
        // Room first, so that a made pipeline is never lost to a failed insertion.
        if (g.pipelines.size() + 1 > g.pipelines.bucket_count() * g.pipelines.max_load_factor())
            g.pipelines.reserve(g.pipelines.size() + 1);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    gpu::Shader* fragment = g.device_fragment_shader;
    auto variant = key.variant != 0 ? g.variant_shaders.find(key.variant) : g.variant_shaders.end();
    if (variant != g.variant_shaders.end()) fragment = variant->second;
    auto made = gpu::createGraphicsPipeline(g.device, describe(g, key, fragment));
    if (!made && variant != g.variant_shaders.end()) {
        // The variant goes for good: its later keys draw with the device shader unwarned.
        gpu::Shader* dropped = variant->second;
        g.variant_shaders.erase(variant);
        core::logMessage(core::LogLevel::warning, "gpu",
                         "a mod's surface or lighting function is left out: the GPU can't draw with it: " +
                             made.failure().reason);
        gpu::releaseShader(g.device, dropped);
        made = gpu::createGraphicsPipeline(g.device, describe(g, key, g.device_fragment_shader));
    }
    if (!made) {
        logSdlError(made.failure());
        return Error::Sdl;
    }
    try {
        g.pipelines[key] = *made;
    } catch (const std::bad_alloc&) {
        gpu::releaseGraphicsPipeline(g.device, *made);
        return Error::OutOfMemory;
    }
    return *made;
}

gpu::GraphicsPipeline* findPipeline(const PipelineMap& pipelines, const PipelineKey& key) {
    auto found = pipelines.find(key);
    return found == pipelines.end() ? nullptr : found->second;
}

void makeStandardPipelines(Gpu& g) {
    for (const PipelineKey& key : standardPipelineKeys(g.frame_alpha_holds_bloom)) (void)makeVariantPipelines(g, key);
}

void releasePipelines(Gpu& g) {
    for (auto& [key, pipeline] : g.pipelines) gpu::releaseGraphicsPipeline(g.device, pipeline);
    g.pipelines.clear();
}

gpu::SampleCount supportedSampleCount(const Gpu& g, gpu::TextureFormat colour, gpu::TextureFormat depth,
                                      std::uint32_t wanted) {
    auto both = [&](gpu::SampleCount count) {
        return gpuSupportsSamples(g, colour, count) && gpuSupportsSamples(g, depth, count);
    };
    gpu::SampleCount count = gpu::SampleCount::one;
    if (wanted < 2) return count;
    if (both(gpu::SampleCount::two)) count = gpu::SampleCount::two;
    if (wanted <= 3) return count;
    if (both(gpu::SampleCount::four)) count = gpu::SampleCount::four;
    if (wanted <= 7) return count;
    if (both(gpu::SampleCount::eight)) count = gpu::SampleCount::eight;
    return count;
}

namespace {

bool drawable(const Gpu& g, gpu::TextureFormat format) {
    return gpuSupportsFormat(g, format, gpu::TextureType::t2d,
                             gpu::texture_usage_sampler | gpu::texture_usage_color_target);
}

bool depthDrawable(const Gpu& g, gpu::TextureFormat format) {
    return gpuSupportsFormat(g, format, gpu::TextureType::t2d, gpu::texture_usage_depth_stencil_target);
}

bool samplesArray(const Gpu& g, gpu::TextureFormat format) {
    return gpuSupportsFormat(g, format, gpu::TextureType::t2d_array, gpu::texture_usage_sampler);
}

}  // namespace

gpu::TextureFormat linearFrameFormat(const Gpu& g, bool bloom) {
    // The bloom's first pass reads the frame's alpha; R11G11B10 has none.
    if (bloom || !drawable(g, gpu::TextureFormat::r11g11b10_ufloat)) return gpu::TextureFormat::r16g16b16a16_float;
    return gpu::TextureFormat::r11g11b10_ufloat;
}

void chooseGpuFormats(Gpu& g) {
    using F = gpu::TextureFormat;
    if (g.settings.sixteen_bit) {
        g.linear_light = false;
        g.frame_format = g.output_format = drawable(g, F::b5g6r5_unorm) ? F::b5g6r5_unorm : F::r8g8b8a8_unorm;
        g.depth_format = F::d16_unorm;
    } else {
        g.output_format = F::r8g8b8a8_unorm;
        g.frame_format = g.linear_light ? linearFrameFormat(g, g.settings.bloom) : F::r8g8b8a8_unorm;
        g.depth_format = depthDrawable(g, F::d32_float) ? F::d32_float : F::d24_unorm;
    }
    g.sample_count = supportedSampleCount(g, g.frame_format, g.depth_format, g.settings.samples);
    g.frame_alpha_holds_bloom =
        g.settings.bloom && (g.frame_format == F::r16g16b16a16_float || g.frame_format == F::r8g8b8a8_unorm);
    g.compressed_formats = 0;
    auto both = [&](F plain, F srgb) { return samplesArray(g, plain) && samplesArray(g, srgb); };
    if (both(F::bc1_rgba_unorm, F::bc1_rgba_unorm_srgb)) g.compressed_formats |= 1u << 1;
    if (both(F::bc3_rgba_unorm, F::bc3_rgba_unorm_srgb)) g.compressed_formats |= 1u << 2;
    if (samplesArray(g, F::bc5_rg_unorm)) g.compressed_formats |= 1u << 3;
    if (both(F::bc7_rgba_unorm, F::bc7_rgba_unorm_srgb)) g.compressed_formats |= 1u << 4;
}

void releaseRenderTargets(Gpu& g) {
    if (g.targets_made) {
        gpu::releaseTexture(g.device, g.scene_target);
        gpu::releaseTexture(g.device, g.resolve_target);
        gpu::releaseTexture(g.device, g.depth_target);
        if (g.bloom_targets_made) {
            gpu::releaseTexture(g.device, g.bloom_targets[0]);
            gpu::releaseTexture(g.device, g.bloom_targets[1]);
        }
        gpu::releaseTexture(g.device, g.finished_target);
        gpu::releaseTexture(g.device, g.behind_target);
    }
    g.scene_target = g.resolve_target = g.depth_target = g.finished_target = g.behind_target = nullptr;
    g.bloom_targets[0] = g.bloom_targets[1] = nullptr;
    g.bloom_targets_made = false;
    g.target_width = g.target_height = g.bloom_width = g.bloom_height = 0;
    g.targets_made = false;
    g.last_frame = nullptr;
}

Result<gpu::Texture*> makeTargetTexture(gpu::Device* device, gpu::TextureFormat format, std::uint32_t size,
                                        std::uint32_t levels, std::uint32_t usage) {
    gpu::TextureCreateInfo info;
    info.type = gpu::TextureType::cube;
    info.format = format;
    info.usage = usage;
    info.width = info.height = size;
    info.layer_count_or_depth = 6;
    info.num_levels = levels;
    auto made = gpu::createTexture(device, info);
    if (!made) {
        logSdlError(made.failure());
        return Error::Sdl;
    }
    return *made;
}

void releaseGpuResources(Gpu& g) {
    waitForGpuIdle(g);
    releasePipelines(g);
    for (TextureArray& array : g.texture_arrays) {
        for (gpu::Texture** t : {&array.colour, &array.normal, &array.material, &array.emissive}) {
            gpu::releaseTexture(g.device, *t);
            *t = nullptr;
        }
    }
    if (g.presenter) g.presenter->releaseTextures(g.device);
    g.texture_arrays.clear();
    g.texture_arrays.shrink_to_fit();
    g.pending_uploads.clear();
    g.pending_uploads.shrink_to_fit();
    g.released_ids.clear();
    g.released_ids.shrink_to_fit();
    if (g.presenter) g.presenter->freeLists();
    if (g.draw_buffers_made) {
        gpu::releaseBuffer(g.device, g.draw_vertices);
        gpu::releaseBuffer(g.device, g.draw_indices);
        gpu::releaseTransferBuffer(g.device, g.draw_transfer);
        g.draw_vertices = g.draw_indices = nullptr;
        g.draw_transfer = nullptr;
        g.draw_buffers_made = false;
    }
    g.draw_capacity = 0;
    releaseShadows(g.shadows, g.device);
    if (g.presenter) g.presenter->releaseEffects(g.device);
    for (auto& [id, shader] : g.variant_shaders) gpu::releaseShader(g.device, shader);
    g.variant_shaders.clear();
    releaseRenderTargets(g);
    for (gpu::GraphicsPipeline** pipeline : {&g.bloom_pipeline, &g.output_pipeline, &g.screen_pipeline}) {
        gpu::releaseGraphicsPipeline(g.device, *pipeline);
        *pipeline = nullptr;
    }
    for (gpu::Shader** shader : {&g.bloom_vertex_shader, &g.bloom_fragment_shader}) {
        gpu::releaseShader(g.device, *shader);
        *shader = nullptr;
    }
    for (gpu::Texture** t : {&g.placeholder_array, &g.placeholder_cube, &g.placeholder_2d}) {
        gpu::releaseTexture(g.device, *t);
        *t = nullptr;
    }
    for (gpu::Sampler** sampler : {&g.screen_sampler, &g.cube_sampler, &g.repeat_sampler, &g.clamp_sampler}) {
        gpu::releaseSampler(g.device, *sampler);
        *sampler = nullptr;
    }
    for (gpu::Shader** shader : {&g.device_vertex_shader, &g.device_fragment_shader}) {
        gpu::releaseShader(g.device, *shader);
        *shader = nullptr;
    }
    g.released = true;
}

void shutDownVideo(platform::Window& window, gpu::Device*& device) {
    if (device) {
        // The swapchain goes before the device that made it, the window's surface before the window.
        if (window) gpu::releaseWindow(device, platform::gpuWindowId(window));
        gpu::destroyDevice(device);
        device = nullptr;
    }
    window = platform::Window{};
    platform::quit();
}

}  // namespace engine
