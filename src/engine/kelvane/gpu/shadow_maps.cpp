#include "engine/kelvane/gpu/shadow_maps.h"

namespace engine {

namespace gpu = platform::gpu;

std::uint32_t shadowMapSize(std::uint8_t level) {
    if (level == 0) return 1;
    return level == 1 ? 1024 : 4096;
}

Result<ShadowMaps> makeShadows(const Gpu& g, std::uint8_t level, const StageCode& vertex, const StageCode& fragment) {
    ShadowMaps made;
    made.level = level;
    made.format = gpuSupportsFormat(g, gpu::TextureFormat::d32_float, gpu::TextureType::t2d_array,
                                    gpu::texture_usage_sampler | gpu::texture_usage_depth_stencil_target)
                      ? gpu::TextureFormat::d32_float
                      : gpu::TextureFormat::d16_unorm;
    gpu::TextureCreateInfo maps;
    maps.type = gpu::TextureType::t2d_array;
    maps.format = made.format;
    maps.usage = gpu::texture_usage_sampler | gpu::texture_usage_depth_stencil_target;
    maps.width = maps.height = shadowMapSize(level);
    maps.layer_count_or_depth = shadow_map_layers;
    auto texture = gpu::createTexture(g.device, maps);
    if (!texture) {
        logSdlError(texture.failure());
        return Error::Sdl;
    }
    made.maps = *texture;
    gpu::SamplerCreateInfo compare;
    compare.min_filter = compare.mag_filter = gpu::Filter::linear;
    compare.mipmap_mode = gpu::SamplerMipmapMode::nearest;
    compare.address_mode_u = compare.address_mode_v = compare.address_mode_w = gpu::SamplerAddressMode::clamp_to_edge;
    compare.enable_compare = true;
    compare.compare_op = gpu::CompareOp::less_or_equal;
    auto sampler = gpu::createSampler(g.device, compare);
    if (!sampler) {
        logSdlError(sampler.failure());
        releaseShadows(made, g.device);
        return Error::Sdl;
    }
    made.sampler = *sampler;
    if (level == 0) return made;

    auto failed = [&](const gpu::GpuFailure& failure) -> Result<ShadowMaps> {
        logSdlError(failure);
        releaseShadows(made, g.device);
        return Error::Sdl;
    };
    auto vs = makeStageShader(g, vertex, gpu::ShaderStage::vertex, 0, 1);
    if (!vs) return failed(vs.failure());
    made.vertex_shader = *vs;
    auto fs = makeStageShader(g, fragment, gpu::ShaderStage::fragment, 0, 0);
    if (!fs) return failed(fs.failure());
    made.fragment_shader = *fs;

    gpu::GraphicsPipelineCreateInfo info;
    info.vertex_shader = made.vertex_shader;
    info.fragment_shader = made.fragment_shader;
    info.vertex_input_state.vertex_buffer_descriptions.push_back({0, 16, gpu::VertexInputRate::vertex});
    info.vertex_input_state.vertex_attributes = {{0, 0, gpu::VertexElementFormat::float3, 0},
                                                 {1, 0, gpu::VertexElementFormat::float1, 12}};
    info.primitive_type = gpu::PrimitiveType::triangle_list;
    info.rasterizer_state.enable_depth_bias = true;
    info.rasterizer_state.depth_bias_constant_factor = 1.0f;
    info.rasterizer_state.depth_bias_slope_factor = 1.5f;
    // Casters beyond the map's depth range are clamped into it.
    info.rasterizer_state.enable_depth_clip = false;
    info.depth_stencil_state.compare_op = gpu::CompareOp::less;
    info.depth_stencil_state.enable_depth_test = true;
    info.depth_stencil_state.enable_depth_write = true;
    info.target_info.has_depth_stencil_target = true;
    info.target_info.depth_stencil_format = made.format;
    auto pipeline = gpu::createGraphicsPipeline(g.device, info);
    if (!pipeline) return failed(pipeline.failure());
    made.pipeline = *pipeline;
    return made;
}

void releaseShadows(ShadowMaps& s, gpu::Device* device) {
    if (s.casters_made) {
        gpu::releaseBuffer(device, s.caster_vertices);
        gpu::releaseBuffer(device, s.caster_indices);
        gpu::releaseTransferBuffer(device, s.caster_transfer);
        s.caster_vertices = s.caster_indices = nullptr;
        s.caster_transfer = nullptr;
        s.casters_made = false;
        s.caster_capacity = 0;
    }
    gpu::releaseGraphicsPipeline(device, s.pipeline);
    gpu::releaseShader(device, s.vertex_shader);
    gpu::releaseShader(device, s.fragment_shader);
    gpu::releaseSampler(device, s.sampler);
    gpu::releaseTexture(device, s.maps);
    s.pipeline = nullptr;
    s.vertex_shader = s.fragment_shader = nullptr;
    s.sampler = nullptr;
    s.maps = nullptr;
}

}  // namespace engine
