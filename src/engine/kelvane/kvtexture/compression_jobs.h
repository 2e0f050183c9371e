// Block compression of texture levels and the service through which the texture import reaches
// it and the compressed texture cache. A level is cut into bands of whole 4x4 block rows that the
// run's worker pool encodes at once; bands never overlap, so the encoders take no lock.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/result.h"
#include "engine/kelvane/kvtexture/texture_level.h"

namespace formats {
class Folder;
}

namespace engine {

class WorkerPool;

// What a list of levels is compressed as; only the low 2 bits count.
enum class CompressionKind : std::uint8_t {
    colour = 0,       // the picture and the emissive map: BC7, perceptual
    material = 1,     // the material map: BC7, equal weights, plain error
    two_channel = 2,  // the normal map: BC5 from red and green
};

struct CompressionContext {
    const formats::Folder* folder = nullptr;  // the game folder; cache paths are relative to it
    bool enabled = false;                     // clear: the cache reads nothing and keeps nothing
    std::uint8_t compressed_formats = 0;      // bit n: the device samples TextureFormat n
};

// The three operations of the compression service, in this order.
struct CompressionJobs {
    Result<TextureLevel> (*compress_texture_on_threads)(const CompressionContext&, const TextureLevel&,
                                                        CompressionKind) = nullptr;
    Result<std::optional<TextureImage>> (*read_cached_texture)(const CompressionContext&, std::string_view name,
                                                               std::uint64_t source_hash) = nullptr;
    void (*keep_compressed_texture)(const CompressionContext&, std::string_view name, std::uint64_t source_hash,
                                    const TextureImage&) = nullptr;
};

// The run's table: compressTextureOnThreads, readCachedTexture, keepCompressedTexture.
const CompressionJobs& compressionJobs();

// The texture import's reference to the service; `present` is clear when it isn't installed.
struct CompressionService {
    const CompressionContext* context = nullptr;
    const CompressionJobs* jobs = nullptr;
    std::uint8_t compressed_formats = 0;
    bool present = false;
};

// Builds the encoders' tables; runs once per process, later and concurrent callers wait for it.
void initBlockCompressor();

// Encodes block rows first .. first + count - 1 of an RGBA8 picture into `output`, the start of
// the whole level's block array: block (row r, column c) at (r x ceil(width / 4) + c) x 16.
// Partial blocks repeat the last column and row. Kind 2 encodes BC5, any other BC7.
void compressBlocks(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t first,
                    std::uint32_t count, std::int32_t kind, std::uint8_t* output);

// Compresses one rgba8 or rgba16 level (16-bit levels always to BC5 from their first two channels)
// into a new level of the same size: bc5 for kind 2, bc7 otherwise. Errors: OutOfMemory;
// InvalidArgument for a level in another format, whose buffer doesn't match its size, or a
// 16-bit level with a kind other than two_channel.
Result<TextureLevel> compressTextureOnThreads(const CompressionContext& context, const TextureLevel& source,
                                              CompressionKind kind);
// The same on a given pool (tests compare pools of different sizes).
Result<TextureLevel> compressTextureOnPool(WorkerPool& pool, const TextureLevel& source, CompressionKind kind);

// Bands a level of `height` pixels is cut into on `processors` threads: at most 16, at most one
// per full 16 block rows, at least 1.
std::uint32_t compressionBandCount(std::uint32_t height, std::uint32_t processors);

}  // namespace engine
