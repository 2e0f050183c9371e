// Graphics pipelines of the device shader: one per distinct draw state (PipelineKey) and mods'
// shader variant, kept in the `Gpu`'s map and made on first use; the 75 standard keys made at
// start-up and whenever a setting every pipeline bakes in changes. Also the `Gpu`'s start-up
// formats, the release of the frame's render targets and of every GPU object at the end.
#pragma once
#include <array>
#include <optional>

#include "core/result.h"
#include "engine/kelvane/gpu/gpu_state.h"

namespace platform {
class Window;
}

namespace engine {

inline constexpr std::size_t standard_pipeline_count = 75;

// The 75 standard keys in the order they are made; `alpha` follows frame_alpha_holds_bloom.
std::array<PipelineKey, standard_pipeline_count> standardPipelineKeys(bool frame_alpha_holds_bloom);

// The key's pipeline, made and kept on first use. Errors: OutOfMemory, Sdl (logged).
Result<platform::gpu::GraphicsPipeline*> makeVariantPipelines(Gpu& gpu, const PipelineKey& key);
// The key's pipeline when the map has it; makes nothing.
platform::gpu::GraphicsPipeline* findPipeline(const PipelineMap& pipelines, const PipelineKey& key);
// Makes every standard key; a key that fails is left out (its failure was logged).
void makeStandardPipelines(Gpu& gpu);
// Releases every pipeline of the map and empties it.
void releasePipelines(Gpu& gpu);

// The largest of 1, 2, 4 or 8 samples, at most `wanted`, that both formats support.
platform::gpu::SampleCount supportedSampleCount(const Gpu& gpu, platform::gpu::TextureFormat colour,
                                                platform::gpu::TextureFormat depth, std::uint32_t wanted);

// The frame format with linear light: R16G16B16A16 float with the bloom (its first pass reads
// alpha), else R11G11B10 float where the device draws into it.
platform::gpu::TextureFormat linearFrameFormat(const Gpu& gpu, bool bloom);

// The formats, samples and flags of start-up steps 3, 4 and 7, from the settings.
void chooseGpuFormats(Gpu& gpu);

// Releases the frame's render targets when they are made, and forgets the last drawn frame.
void releaseRenderTargets(Gpu& gpu);
// A cube texture of six square faces (the reflections' cube). Sdl (logged) on failure.
Result<platform::gpu::Texture*> makeTargetTexture(platform::gpu::Device* device, platform::gpu::TextureFormat format,
                                                  std::uint32_t size, std::uint32_t levels, std::uint32_t usage);
// Releases every GPU object the `Gpu` holds, in teardown order, and sets `released`.
void releaseGpuResources(Gpu& gpu);
// The video's end, after releaseGpuResources: releases the window from the device, destroys the
// device, then the window, and quits SDL. Leaves both empty.
void shutDownVideo(platform::Window& window, platform::gpu::Device*& device);

}  // namespace engine
