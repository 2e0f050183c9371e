// The sun's shadow maps: a 2D array depth texture of five layers (four cascades, then the
// cockpit's map) with its comparison sampler, and the depth pass's shaders and pipeline. Level
// off keeps a one-texel map and the sampler, so that the device shader's shadow sampler is
// always bound.
#pragma once
#include "core/result.h"
#include "engine/kelvane/gpu/gpu_state.h"

namespace engine {

inline constexpr std::uint32_t shadow_map_layers = 5;

// Map size by level: off 1, low 1024, high 4096 texels square.
std::uint32_t shadowMapSize(std::uint8_t level);

// A complete ShadowMaps for `level`, or Sdl (logged) with nothing left made. The capabilities
// choose the depth format: D32 float where sampled 2D arrays take it as a depth target, else D16.
Result<ShadowMaps> makeShadows(const Gpu& gpu, std::uint8_t level, const StageCode& vertex, const StageCode& fragment);
// Releases the casters' buffers, the pipeline and shaders, the sampler and the maps.
void releaseShadows(ShadowMaps& shadows, platform::gpu::Device* device);

}  // namespace engine
