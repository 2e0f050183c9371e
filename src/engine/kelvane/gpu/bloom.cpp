#include "engine/kelvane/gpu/bloom.h"

#include <algorithm>

namespace engine {

namespace gpu = platform::gpu;

std::uint32_t bloomTargetSide(std::uint32_t frame_side) { return std::max<std::uint32_t>(frame_side / 2, 1); }

Result<void> makeBloomShaders(Gpu& g) {
    if (!g.bloom_vertex_shader) {
        auto made = makeStageShader(g, g.bloom_vertex_code, gpu::ShaderStage::vertex, 0, 0);
        if (!made) {
            logSdlError(made.failure());
            return Error::Sdl;
        }
        g.bloom_vertex_shader = *made;
    }
    if (!g.bloom_fragment_shader) {
        auto made = makeStageShader(g, g.bloom_fragment_code, gpu::ShaderStage::fragment, 2, 1);
        if (!made) {
            logSdlError(made.failure());
            return Error::Sdl;
        }
        g.bloom_fragment_shader = *made;
    }
    return {};
}

Result<gpu::GraphicsPipeline*> makeBloomPipeline(Gpu& g, gpu::TextureFormat format) {
    gpu::GraphicsPipelineCreateInfo info;
    info.vertex_shader = g.bloom_vertex_shader;
    info.fragment_shader = g.bloom_fragment_shader;
    info.primitive_type = gpu::PrimitiveType::triangle_list;
    gpu::ColorTargetDescription colour;
    colour.format = format;
    info.target_info.color_target_descriptions.push_back(colour);
    auto made = gpu::createGraphicsPipeline(g.device, info);
    if (!made) {
        logSdlError(made.failure());
        return Error::Sdl;
    }
    return *made;
}

Result<void> makeBloomPipelines(Gpu& g) {
    OBR_TRY_VOID(makeBloomShaders(g));
    if (g.settings.bloom && !g.bloom_pipeline) {
        OBR_TRY(g.bloom_pipeline, makeBloomPipeline(g, g.frame_format));
    }
    if (!g.output_pipeline) {
        OBR_TRY(g.output_pipeline, makeBloomPipeline(g, g.output_format));
    }
    return {};
}

}  // namespace engine
