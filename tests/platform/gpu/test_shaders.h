// GLSL made into a GPU shader through the shader compiler, for the GPU tests; a compile or a
// creation that fails is a test failure and gives nullptr.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "platform/gpu/gpu.h"
#include "shader_compiler/shader_compiler.h"

namespace gpu_test {

inline platform::gpu::Shader* makeShader(platform::gpu::Device* device, platform::gpu::ShaderStage stage,
                                         std::string_view glsl, std::uint32_t samplers, std::uint32_t uniforms) {
    namespace sc = shader_compiler;
    const std::string text(glsl);
    const char* names[] = {"test.glsl"};
    const char* texts[] = {text.c_str()};
    std::int32_t lengths[] = {std::int32_t(text.size())};
    sc::Result* r = sc::obrynth_compile_shader(
        sc::obrynth, stage == platform::gpu::ShaderStage::vertex ? sc::vertex : sc::fragment, 1, names, texts,
        lengths, "");
    EXPECT_NE(r, nullptr);
    EXPECT_STREQ(sc::obrynth_shader_diagnostic(r), "");
    std::size_t count = 0;
    const std::uint32_t* words = sc::obrynth_shader_spirv(r, &count);
    platform::gpu::ShaderCreateInfo info;
    info.code = {reinterpret_cast<const std::uint8_t*>(words), count * 4};
    info.stage = stage;
    info.num_samplers = samplers;
    info.num_uniform_buffers = uniforms;
    auto made = platform::gpu::createShader(device, info);
    sc::obrynth_shader_free(r);
    EXPECT_TRUE(made.ok()) << (made ? "" : made.failure().message());
    return made ? *made : nullptr;
}

}  // namespace gpu_test
