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
// The layers an array that handed out `needed` grows to: the next power of two, at most 256.
std::uint32_t grownLayers(std::uint32_t needed);
// Records in the open copy pass: the arrays that handed out more layers than they have grown (the
// new textures made first and swapped in only once all are made), the map textures the queued
// uploads bring made, and every queued upload's levels copied into its layer. Gives how many
// uploads were recorded; they stay queued until finishTextureUploads. On failure the textures
// made here are let go and nothing changed. Errors: OutOfMemory, Sdl (logged).
Result<std::uint64_t> recordTextureUploads(Gpu& gpu, platform::gpu::CopyPass* pass);
// After the submit that carried them: the first `done` queued uploads are marked uploaded and
// leave the queue.
void finishTextureUploads(Gpu& gpu, std::uint64_t done);
// recordTextureUploads in a copy pass of its own in `commands`, then finishTextureUploads.
Result<void> uploadPendingTextures(Gpu& gpu, platform::gpu::CommandBuffer* commands);

}  // namespace engine
