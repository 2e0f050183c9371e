// The last frame drawn, read back from the GPU as 8-bit RGBA pixels, rows from the top: what
// screenshots write. It waits for the GPU (the one place that does); main thread, between frames.
#pragma once
#include <cstdint>

#include "core/bytes.h"
#include "core/result.h"
#include "engine/kelvane/gpu/gpu_state.h"

namespace engine {

struct CapturedFrame {
    core::Bytes pixels;  // width x height x 4
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// error(gpu) "no frame drawn to capture".
void logNoFrameToCapture();

// The frame as shown before the brightness ramp, at the frame's size. Errors: Sdl (logged; also
// before any frame was drawn), OutOfMemory.
Result<CapturedFrame> captureFrame(Gpu& gpu);

}  // namespace engine
