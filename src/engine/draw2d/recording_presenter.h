// A presenter that keeps every draw it is given (state, vertices, indices), for the drawing's
// tests and benchmarks until the GPU presenter takes the 2D quads.
#pragma once
#include <vector>

#include "engine/draw2d/canvas.h"

namespace engine {

struct RecordedDraw {
    DrawState state;
    std::uint8_t primitive = 0;
    std::vector<ScreenVertex> vertices;
    std::vector<std::uint16_t> indices;
    const ScreenVertex* handed = nullptr;  // the caller's vertex memory, to tell a copy from a pass-through
};

class RecordingPresenter final : public Canvas {
public:
    std::vector<RecordedDraw> draws;
    int frames_begun = 0, frames_presented = 0, behind_drawn = 0;

    Result<void> beginFrame() override;
    Result<void> presentFrame() override;
    Result<void> drawIndexedPrimitives(const DrawState& state, std::uint8_t primitive,
                                       std::span<const ScreenVertex> vertices,
                                       std::span<const std::uint16_t> indices) override;
    Result<void> drawBehind() override;

    // Forgets the draws but keeps their buffers for the next ones, so a benchmark's frames
    // measure the drawing rather than the recorder's allocations.
    void startOver();

private:
    std::vector<RecordedDraw> spare_;
};

}  // namespace engine
