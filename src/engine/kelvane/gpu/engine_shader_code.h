// The engine's own shaders as the build step embeds them (generated from shaders/): each one's
// GLSL text and both stages compiled ahead of time, as SPIR-V and as Metal text.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

namespace engine {

enum class EngineShader : std::uint8_t { device = 0, bloom = 1, shadow = 2 };
inline constexpr int engine_shader_count = 3;

struct EmbeddedStage {
    std::span<const std::uint32_t> spirv;
    std::string_view metal;  // entry point "main0"
};

struct EmbeddedShader {
    std::string_view file_name;
    std::string_view text;
    EmbeddedStage vertex;
    EmbeddedStage fragment;
};

const EmbeddedShader& embeddedShader(EngineShader which);
std::string_view embeddedColorText();

}  // namespace engine
