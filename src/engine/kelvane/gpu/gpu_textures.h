// Textures on the GPU. Textures of one size, level count and format share a 2D texture array,
// each in a layer of its own, so that a batch binds one array and passes the layer in each
// vertex. A texture gets its layer (its GPU id: array index in the high 16 bits, layer in the
// low 16) on first draw and is queued for upload; a freed texture's layer comes back for reuse
// once the next frame begins.
#pragma once

#include "core/result.h"
#include "engine/kelvane/gpu/gpu_state.h"

namespace engine {

inline constexpr std::uint32_t max_array_layers = 256;

// The GPU format of a level: sRGB forms with linear light for rgba8, bc1, bc3 and bc7.
platform::gpu::TextureFormat gpuTextureFormat(TextureFormat format, bool linear_light);
// Whether the level's buffer is exactly as long as its size and format say.
bool levelIntact(const TextureLevel& level);

// The id a draw binds for the texture, registering and queuing it on first use and queuing it
// again when `resend` is set; none for a texture drawn untextured. Errors: OutOfMemory, Sdl.
Result<std::optional<std::uint32_t>> uploadTexture(Gpu& gpu, Texture& texture);
// Finds or makes the layer and queues the upload. Errors: OutOfMemory, Sdl (logged).
Result<std::uint32_t> createGpuTexture(Gpu& gpu, Texture& texture);
// uploadTexture ahead of the first draw, with a warning on failure.
void uploadTexturesAhead(Gpu& gpu, Texture& texture);
// Frees the pixels of every level, keeping the levels' sizes and formats.
void dropTexturePixels(Texture& texture);
// Runs the release hook when registered, then frees the pixels and the lists.
void deinitTexture(Texture& texture);
// The release hook: the id's layer waits in released_ids until the next frame begins.
void releaseTextureLayer(void* gpu, std::uint32_t gpu_id, Texture& texture);

// The default white texture: one opaque white rgba8 pixel, id 0 (array 0, layer 0), which
// default draws use; the caller keeps the returned texture alive for the run.
Result<std::uint32_t> makeDefaultTexture(Gpu& gpu);

// The frame's start: each released id's layer goes back to its array's free layers.
void returnReleasedLayers(Gpu& gpu);
// Grows the arrays that handed out more layers than they have and copies the queued textures'
// levels into their layers, then empties the queue; recorded in `commands`. Sdl (logged).
Result<void> uploadPendingTextures(Gpu& gpu, platform::gpu::CommandBuffer* commands);

}  // namespace engine
