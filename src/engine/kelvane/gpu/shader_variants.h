// Mods' surface and lighting functions compiled into the device shader's fragment stage: a
// variant is that stage with a lighting function, a surface function or both inserted at the
// source's "// mod_functions" line. The `Gpu` keeps each variant's fragment shader under its id,
// and makeVariantPipelines draws a key's variant with it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "engine/kelvane/gpu/engine_shaders.h"
#include "engine/kelvane/gpu/gpu_state.h"
#include "shader_compiler/shader_cache.h"

namespace engine {

// A registered function: its label (the mod's name and its shader file, joined by a slash) and
// its GLSL pieces.
struct ModFunction {
    std::string label;
    std::vector<shader_compiler::ShaderPiece> pieces;
};

// "variant <device source> <lighting label or -> <surface label or ->", or "variant" alone when
// that passes 511 bytes; a trial compile and the variant built later share it, and so their
// cache file.
std::string variantLabel(const DeviceSourceSplit& split, const ModFunction* lighting, const ModFunction* surface);

// The device shader's fragment stage with the functions given compiled in at the split's marker,
// under MOD_LIGHTING and MOD_SURFACE. A source that doesn't compile comes back with its message.
// Error: OutOfMemory.
Result<shader_compiler::CompiledShader> compileVariantFragment(const shader_compiler::ShaderCache& cache,
                                                               const DeviceSourceSplit& split,
                                                               const ModFunction* lighting,
                                                               const ModFunction* surface);

// Makes the compiled variant's fragment shader and keeps it under `id`, in place of one kept
// before. Sdl (logged) when the device refuses it; the map is then as it was.
Result<void> makeVariantShader(Gpu& gpu, std::uint16_t id, const shader_compiler::CompiledShader& compiled);

// Releases the pipelines made with variant `id` and its fragment shader; other variants' and the
// device shader's own pipelines stay. An id without objects changes nothing.
void releaseVariantObjects(Gpu& gpu, std::uint16_t id);

}  // namespace engine
