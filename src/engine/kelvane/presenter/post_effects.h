// The frame's full-screen passes after the scene: the bloom and finishing into 8 bits a channel,
// the mods' post effects before and after the interface is drawn over the frame, and the way to
// the window, through the brightness ramp or by a blit. One triangle over the target each, with
// the bloom shader or a mod's fragment shader.
#pragma once
#include <functional>

#include "core/result.h"
#include "engine/kelvane/gpu/bloom.h"
#include "engine/kelvane/gpu/gpu_state.h"

namespace engine {

// One pass over `target` (not loaded, stored): samplers 0 `source` and 1 `frame_image`, the 32
// bytes of `uniforms` in the fragment stage's first block. Sdl (logged) when it can't begin.
Result<void> drawFullScreenPass(platform::gpu::CommandBuffer* commands, platform::gpu::Texture* target,
                                platform::gpu::GraphicsPipeline* pipeline, platform::gpu::Sampler* sampler,
                                platform::gpu::Texture* source, platform::gpu::Texture* frame_image,
                                const BloomFrame& uniforms);

// Bloom and finishing when the frame has a finished target: the texture that holds the frame
// (finished, else resolved, else the scene). Sdl when a pass can't begin.
Result<platform::gpu::Texture*> finishFrame(Gpu& gpu, platform::gpu::CommandBuffer* commands);

// The kept requests of one stage, each a pass from the texture so far into the other ping-pong
// texture; the texture that holds the result (`input` when none ran).
platform::gpu::Texture* runPostEffects(Gpu& gpu, platform::gpu::CommandBuffer* commands, std::uint8_t stage,
                                       platform::gpu::Texture* input, platform::gpu::Texture* frame);

// The before-interface post effects on `frame`, `overlay` into their result, then the after-
// interface ones: the texture that holds the frame as shown before the brightness. With the post
// effects set up, the frame's requests are asked for first. Errors: the overlay's, and Sdl when
// the shaders the effects need can't be made.
Result<platform::gpu::Texture*> effectsAndOverlay(Gpu& gpu, platform::gpu::CommandBuffer* commands,
                                                  platform::gpu::Texture* frame, float seconds,
                                                  const std::function<Result<void>(platform::gpu::Texture*)>& overlay);

// The frame `shown` onto the window's texture: blitted at brightness 1 (or once the ramp was left
// out), else through the brightness pass. Sdl when the pass can't begin.
Result<void> presentToWindow(Gpu& gpu, platform::gpu::CommandBuffer* commands, platform::gpu::Texture* shown,
                             platform::gpu::Texture* window, std::uint32_t window_width, std::uint32_t window_height);

}  // namespace engine
