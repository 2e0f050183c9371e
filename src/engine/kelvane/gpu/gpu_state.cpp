#include "engine/kelvane/gpu/gpu_state.h"

#include <string>

#include "core/log.h"

namespace engine {

namespace gpu = platform::gpu;


bool gpuSupportsFormat(const Gpu& g, gpu::TextureFormat format, gpu::TextureType type, std::uint32_t usage) {
    if (g.capabilities.supports_format) return g.capabilities.supports_format(format, type, usage);
    return gpu::textureSupportsFormat(g.device, format, type, usage);
}

bool gpuSupportsSamples(const Gpu& g, gpu::TextureFormat format, gpu::SampleCount count) {
    if (g.capabilities.supports_samples) return g.capabilities.supports_samples(format, count);
    return gpu::textureSupportsSampleCount(g.device, format, count);
}

void logSdlError(const gpu::GpuFailure& failure) {
    core::logMessage(core::LogLevel::error, "sdl", failure.message());
}

void waitForGpuIdle(Gpu& g) {
    auto waited = gpu::waitForIdle(g.device);
    if (!waited) logSdlError(waited.failure());
}

gpu::GpuResult<gpu::Shader*> makeStageShader(gpu::Device* device, bool spirv, const StageCode& code,
                                             gpu::ShaderStage stage, std::uint32_t samplers,
                                             std::uint32_t uniforms) {
    gpu::ShaderCreateInfo info;
    if (spirv) {
        info.code = {reinterpret_cast<const std::uint8_t*>(code.spirv.data()), code.spirv.size_bytes()};
        info.entrypoint = "main";
        info.format = gpu::shader_format_spirv;
    } else {
        info.code = {reinterpret_cast<const std::uint8_t*>(code.metal.data()), code.metal.size()};
        info.entrypoint = "main0";
        info.format = gpu::shader_format_msl;
    }
    info.stage = stage;
    info.num_samplers = samplers;
    info.num_uniform_buffers = uniforms;
    return gpu::createShader(device, info);
}

gpu::GpuResult<gpu::Shader*> makeStageShader(const Gpu& g, const StageCode& code, gpu::ShaderStage stage,
                                             std::uint32_t samplers, std::uint32_t uniforms) {
    return makeStageShader(g.device, g.spirv, code, stage, samplers, uniforms);
}

}  // namespace engine
