// Graphics settings while the game runs, and the `Gpu`'s drawing state at start-up.
// applyGraphicsSettings rebuilds only what each changed setting bakes in; a setting that can't
// be applied is reported and leaves the GPU drawing as it did for that setting.
#pragma once
#include "core/result.h"
#include "engine/kelvane/gpu/gpu_state.h"

namespace engine {

// The repeat and clamp samplers for a texture filter (0 original, 1 trilinear, 2 crisp).
platform::gpu::SamplerCreateInfo filterSamplerInfo(std::uint8_t filter, platform::gpu::SamplerAddressMode mode);

// The present mode for vsync: with it the vsync mode; without, immediate where the window has
// it, else mailbox, else vsync.
platform::gpu::PresentMode presentModeFor(const Gpu& gpu, bool vsync);
// SDL_SetGPUSwapchainParameters for the `Gpu`'s window in the standard dynamic range, through
// the capabilities where a test stands in for the swapchain.
platform::gpu::GpuResult<void> setGpuPresentMode(Gpu& gpu, platform::gpu::PresentMode mode);

// Brings the `Gpu` from its settings to `wanted`: vsync, samples, the recorded flags, the
// filter, the bloom, the shadows, in that order.
void applyGraphicsSettings(Gpu& gpu, const GraphicsSettings& wanted);

// The drawing state at start-up, once the device, the window and the engine's shaders exist:
// the shadow maps, the samplers, the formats, the present mode, the screen sampler, the bloom's
// pipelines and the standard pipelines. The default texture is made by the caller in between
// (makeDefaultTexture). Errors: the bloom's pipelines' (Sdl), which end the start-up. Without
// `standard_pipelines` the frames make every pipeline on first use (a drawing test's few).
Result<void> setUpGpuDrawing(Gpu& gpu, bool standard_pipelines = true);

}  // namespace engine
