// The bloom and the screen pass: the two stages of bloom.glsl and the pipelines of its passes
// (the bright parts and the blur into frame-format targets, the finish into the output format).
// The frame presenter makes the targets and the screen pass's pipeline and draws the passes.
#pragma once
#include "core/result.h"
#include "engine/kelvane/gpu/gpu_state.h"

namespace engine {

// The uniform block `Frame` of bloom.glsl.
struct BloomFrame {
    float settings[4] = {};  // pass, texel across, texel down, threshold / amount / brightness
    float finish[4] = {};    // eased past white, dithered, alpha holds the light that mustn't bloom
};

inline constexpr float bloom_threshold = 0.35f;
inline constexpr float bloom_amount = 0.9f;

// Half the frame's size, rounded down, at least 1 each.
std::uint32_t bloomTargetSide(std::uint32_t frame_side);

// Makes whichever of the two stages is missing. Sdl (logged) on failure.
Result<void> makeBloomShaders(Gpu& gpu);
// The stages; the frame-format pipeline while the bloom is on; the output-format pipeline.
// What was made stays on failure. Sdl (logged).
Result<void> makeBloomPipelines(Gpu& gpu);
// A pipeline of bloom.glsl drawing into `format`. Sdl (logged).
Result<platform::gpu::GraphicsPipeline*> makeBloomPipeline(Gpu& gpu, platform::gpu::TextureFormat format);

}  // namespace engine
