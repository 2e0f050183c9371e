// A canvas in front of another that moves every vertex by an offset and widens a bounds
// rectangle to take in each moved vertex; it can measure without drawing. The HUD draws its
// moving displays through it and reads how far they reach.
#pragma once
#include "engine/draw2d/canvas.h"

namespace engine {

struct CanvasBounds {
    std::uint32_t tag = 0;  // the caller's; never touched here
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class ClippedCanvas final : public Canvas {
public:
    explicit ClippedCanvas(Canvas& inner) : inner_(inner) {}

    float offset_x = 0, offset_y = 0;
    CanvasBounds* bounds = nullptr;
    bool bounds_set = false;
    bool measure_only = false;

    Result<void> beginFrame() override { return inner_.beginFrame(); }
    Result<void> presentFrame() override { return inner_.presentFrame(); }
    Result<void> drawIndexedPrimitives(const DrawState& state, std::uint8_t primitive,
                                       std::span<const ScreenVertex> vertices,
                                       std::span<const std::uint16_t> indices) override;
    Result<void> drawBehind() override { return inner_.drawBehind(); }

private:
    Canvas& inner_;
};

}  // namespace engine
