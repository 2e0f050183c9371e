#include "engine/kelvane/kvtexture/compression_jobs.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "engine/kelvane/kvtexture/bc5_encoder.h"
#include "engine/kelvane/kvtexture/bc7_encoder.h"
#include "engine/kelvane/kvtexture/bc7_subset_fit.h"
#include "engine/kelvane/kvtexture/compressed_cache.h"
#include "engine/kelvane/kvtexture/worker_pool.h"

namespace engine {
namespace {

std::once_flag block_compressor_ready;

struct CompressionJob {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    TextureFormat format = TextureFormat::rgba8;
    std::uint8_t* output = nullptr;
    CompressionKind kind = CompressionKind::colour;
};

std::uint32_t read16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] | (p[1] << 8)); }

void compressRows16(const CompressionJob& job, std::uint32_t first, std::uint32_t count) {
    const std::uint32_t across = (job.width + 3) / 4;
    for (std::uint32_t r = first; r < first + count; ++r) {
        for (std::uint32_t c = 0; c < across; ++c) {
            float red[16], green[16];
            for (std::uint32_t j = 0; j < 4; ++j) {
                const std::uint32_t y = std::min(4 * r + j, job.height - 1);
                for (std::uint32_t i = 0; i < 4; ++i) {
                    const std::uint32_t x = std::min(4 * c + i, job.width - 1);
                    const std::uint8_t* px = job.pixels + (static_cast<std::size_t>(y) * job.width + x) * 8;
                    red[4 * j + i] = static_cast<float>(read16(px)) / 65535.0f;
                    green[4 * j + i] = static_cast<float>(read16(px + 2)) / 65535.0f;
                }
            }
            std::uint8_t* out = job.output + (static_cast<std::size_t>(r) * across + c) * 16;
            encodeBc4Float(out, red);
            encodeBc4Float(out + 8, green);
        }
    }
}

void compressRows(const CompressionJob& job, std::uint32_t first, std::uint32_t count) {
    if (job.format == TextureFormat::rgba16) {
        compressRows16(job, first, count);
        return;
    }
    const std::int32_t kind = static_cast<std::int32_t>(job.kind) & 3;
    compressBlocks(job.pixels, job.width, job.height, first, count, kind == 3 ? 0 : kind, job.output);
}

}  // namespace

void initBlockCompressor() {
    std::call_once(block_compressor_ready, [] { initBc7Tables(); });
}

void compressBlocks(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height, std::uint32_t first,
                    std::uint32_t count, std::int32_t kind, std::uint8_t* output) {
    if (count == 0 || width == 0 || height == 0) return;
    const Bc7Settings settings = kind == 1 ? materialBc7Settings() : colourBc7Settings();
    const std::uint32_t across = (width + 3) / 4;
    for (std::uint32_t by = first; by < first + count; ++by) {
        for (std::uint32_t bx = 0; bx < across; ++bx) {
            std::uint8_t block[64];
            for (std::uint32_t j = 0; j < 4; ++j) {
                const std::uint32_t y = std::min(4 * by + j, height - 1);
                for (std::uint32_t i = 0; i < 4; ++i) {
                    const std::uint32_t x = std::min(4 * bx + i, width - 1);
                    const std::uint8_t* px = pixels + (static_cast<std::size_t>(y) * width + x) * 4;
                    std::copy(px, px + 4, block + 4 * (4 * j + i));
                }
            }
            std::uint8_t* out = output + (static_cast<std::size_t>(by) * across + bx) * 16;
            if (kind == 2) {
                encodeBc5Block(out, block, 0, 1, 4, 3, bc4_eight_values | bc4_six_values);
            } else {
                encodeBc7Block(out, block, settings);
            }
        }
    }
}

std::uint32_t compressionBandCount(std::uint32_t height, std::uint32_t processors) {
    std::uint32_t t = std::min(processors, 16u);
    t = std::min(t, static_cast<std::uint32_t>((static_cast<std::uint64_t>(height) + 3) / 64));
    return std::max(t, 1u);
}

Result<TextureLevel> compressTextureOnPool(WorkerPool& pool, const TextureLevel& source, CompressionKind kind) {
    if (source.format != TextureFormat::rgba8 && source.format != TextureFormat::rgba16) return Error::InvalidArgument;
    if (source.pixels.size() != textureLevelSize(source.width, source.height, source.format))
        return Error::InvalidArgument;
    const bool bc5 = (static_cast<std::uint8_t>(kind) & 3) == 2;
    // 16-bit levels are encoded from red and green only, which is BC5's content: labelling that
    // as BC7 would draw garbage.
    if (source.format == TextureFormat::rgba16 && !bc5) return Error::InvalidArgument;
    initBlockCompressor();

    TextureLevel result;
    result.width = source.width;
    result.height = source.height;
    result.format = bc5 ? TextureFormat::bc5 : TextureFormat::bc7;
    const std::uint64_t size = textureLevelSize(source.width, source.height, result.format);
    if (size > SIZE_MAX) return Error::OutOfMemory;
    try {
        result.pixels.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    } catch (const std::length_error&) {
        return Error::OutOfMemory;
    }
    if (size == 0) return result;

    const CompressionJob job{source.pixels.data(), source.width, source.height, source.format, result.pixels.data(), kind};
    const std::uint32_t rows = (source.height + 3) / 4;
    const std::uint32_t bands = compressionBandCount(source.height, pool.parallelism());
    const std::uint32_t per_band = (rows + bands - 1) / bands;
    const std::uint32_t used = (rows + per_band - 1) / per_band;
    pool.run(used, [&](std::uint32_t band) {
        const std::uint32_t first = band * per_band;
        compressRows(job, first, std::min(per_band, rows - first));
    });
    return result;
}

Result<TextureLevel> compressTextureOnThreads(const CompressionContext&, const TextureLevel& source,
                                              CompressionKind kind) {
    return compressTextureOnPool(WorkerPool::shared(), source, kind);
}

const CompressionJobs& compressionJobs() {
    static const CompressionJobs jobs{&compressTextureOnThreads, &readCachedTexture, &keepCompressedTexture};
    return jobs;
}

}  // namespace engine
