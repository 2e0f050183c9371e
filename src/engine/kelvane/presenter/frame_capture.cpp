#include "engine/kelvane/presenter/frame_capture.h"

#include <cstring>
#include <new>

#include "core/log.h"

namespace engine {

namespace gpu = platform::gpu;

void logNoFrameToCapture() { core::logMessage(core::LogLevel::error, "gpu", "no frame drawn to capture"); }

Result<CapturedFrame> captureFrame(Gpu& g) {
    if (!g.targets_made) {
        logNoFrameToCapture();
        return Error::Sdl;
    }
    const std::uint32_t w = g.target_width, h = g.target_height;
    const std::uint64_t n = std::uint64_t(w) * h;
    if (n > 1073741823u) return Error::OutOfMemory;
    CapturedFrame frame;
    try {
        frame.pixels.resize(std::size_t(n) * 4);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    frame.width = w;
    frame.height = h;
    gpu::Texture* source = g.last_frame       ? g.last_frame
                           : g.finished_target ? g.finished_target
                           : g.resolve_target  ? g.resolve_target
                                               : g.scene_target;
    gpu::TextureCreateInfo info;
    info.format = gpu::TextureFormat::r8g8b8a8_unorm;
    info.usage = gpu::texture_usage_color_target;
    info.width = w;
    info.height = h;
    auto texture = gpu::createTexture(g.device, info);
    if (!texture) {
        logSdlError(texture.failure());
        return Error::Sdl;
    }
    gpu::TransferBuffer* transfer = nullptr;
    gpu::Fence* fence = nullptr;
    auto failed = [&](const gpu::GpuFailure& failure) -> Result<CapturedFrame> {
        logSdlError(failure);
        if (fence) gpu::releaseFence(g.device, fence);
        if (transfer) gpu::releaseTransferBuffer(g.device, transfer);
        gpu::releaseTexture(g.device, *texture);
        return Error::Sdl;
    };
    auto made = gpu::createTransferBuffer(g.device, {gpu::TransferBufferUsage::download, std::uint32_t(n * 4)});
    if (!made) return failed(made.failure());
    transfer = *made;
    auto cb = gpu::acquireCommandBuffer(g.device);
    if (!cb) return failed(cb.failure());
    gpu::BlitInfo blit;
    blit.source = {source, 0, 0, 0, 0, w, h};
    blit.destination = {*texture, 0, 0, 0, 0, w, h};
    blit.load_op = gpu::LoadOp::dont_care;
    blit.filter = gpu::Filter::nearest;
    gpu::blitTexture(*cb, blit);
    auto pass = gpu::beginCopyPass(*cb);
    if (!pass) {
        gpu::cancelCommandBuffer(*cb);
        return failed(pass.failure());
    }
    gpu::TextureRegion region;
    region.texture = *texture;
    region.w = w;
    region.h = h;
    gpu::downloadFromTexture(*pass, region, {transfer, 0, w, h});
    gpu::endCopyPass(*pass);
    auto submitted = gpu::submitCommandBufferAndAcquireFence(*cb);
    if (!submitted) return failed(submitted.failure());
    fence = *submitted;
    auto waited = gpu::waitForFences(g.device, true, {&fence, 1});
    if (!waited) return failed(waited.failure());
    auto mapped = gpu::mapTransferBuffer(g.device, transfer, false);
    if (!mapped) return failed(mapped.failure());
    std::memcpy(frame.pixels.data(), *mapped, frame.pixels.size());
    gpu::unmapTransferBuffer(g.device, transfer);
    gpu::releaseFence(g.device, fence);
    gpu::releaseTransferBuffer(g.device, transfer);
    gpu::releaseTexture(g.device, *texture);
    return frame;
}

}  // namespace engine
