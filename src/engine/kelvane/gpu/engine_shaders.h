// The engine's own shaders (device, bloom, shadow) and mods' replacements of them. The engine
// draws with the embedded precompiled stages unless a mod carries a file of the same name that
// compiles and fits where the engine's own is bound; then its stages take their place. Only the
// replacement's interface is checked: what it draws is the mod's affair.
#pragma once
#include <array>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/result.h"
#include "engine/kelvane/gpu/engine_shader_code.h"
#include "engine/kelvane/gpu/gpu_state.h"
#include "formats/mod_source.h"
#include "shader_compiler/shader_cache.h"

namespace engine {

struct ReplacementStage {
    std::vector<std::uint32_t> spirv;
    std::string metal;
};

struct ShaderReplacement {
    bool present = false;
    ReplacementStage vertex;
    ReplacementStage fragment;
};

using ShaderReplacements = std::array<ShaderReplacement, engine_shader_count>;

// The device shader's source cut at its "// mod_functions" line, for the variants with mods'
// surface and lighting functions: head (one piece, or three around the colour piece), the mods'
// pieces, then tail. The pieces view `texts`, which the split keeps alive.
struct DeviceSourceSplit {
    std::array<shader_compiler::ShaderPiece, 3> head;
    std::uint32_t head_count = 0;
    shader_compiler::ShaderPiece tail;
    bool valid = false;
    std::vector<std::shared_ptr<const std::string>> texts;
};

inline constexpr std::string_view mod_functions_line = "// mod_functions";

// What the device shader's fragment stage binds: seven samplers and four uniform blocks.
inline constexpr std::uint32_t device_fragment_samplers = 7;
inline constexpr std::uint32_t device_fragment_uniforms = 4;

// The engine's own source of a shader and its colour piece.
shader_compiler::ShaderPiece engineSource(EngineShader which);
shader_compiler::ShaderPiece engineColorPiece();

DeviceSourceSplit splitDeviceSource(const shader_compiler::ShaderPiece& source,
                                    const shader_compiler::ShaderPiece& color);

// One stage of a shader source, own or a mod's: compiled, or none when it doesn't compile
// (logged). Error: OutOfMemory.
Result<std::optional<shader_compiler::CompiledShader>> compileEngineShaders(
    const shader_compiler::ShaderCache& cache, shader_compiler::Stage stage, const shader_compiler::ShaderPiece& source,
    const shader_compiler::ShaderPiece& color);

struct FoundReplacements {
    ShaderReplacements table;
    DeviceSourceSplit split;
};

// Looks through the loaded mods (last loaded first) for each shader's replacement, compiles and
// checks it, and keeps what passes. Error: OutOfMemory.
Result<FoundReplacements> findShaderReplacements(const shader_compiler::ShaderCache& cache,
                                                 std::span<const formats::ModSource> mods);

// The split of the engine's own device source, for a run without mods' shaders.
DeviceSourceSplit engineDeviceSplit();

// A stage's code: the replacement's when present, else the embedded one.
StageCode engineStageCode(EngineShader which, platform::gpu::ShaderStage stage, const ShaderReplacements& table);

// Picks the shader format from what the device takes: SPIR-V when it takes it, else Metal.
// Neither: logNoShaderFormat, and Sdl.
Result<void> chooseShaderFormat(Gpu& gpu, std::uint32_t formats);
void logNoShaderFormat();

// Gives the `Gpu` the bloom's and the shadows' code and makes the device shader's two stages.
// Sdl (logged) when a stage can't be made; nothing is left made then.
Result<void> makeEngineShaders(Gpu& gpu, const ShaderReplacements& table);

}  // namespace engine
