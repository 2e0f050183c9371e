#include "engine/draw2d/clipped_canvas.h"

#include <cmath>
#include <memory>
#include <new>

namespace engine {

namespace {

constexpr std::size_t stack_vertices = 256;

// The least (or greatest) of the two, a NaN already held giving way to the point.
float widenLow(float held, float p) { return std::isnan(held) || p < held ? p : held; }
float widenHigh(float held, float p) { return std::isnan(held) || p > held ? p : held; }

}  // namespace

Result<void> ClippedCanvas::drawIndexedPrimitives(const DrawState& state, std::uint8_t primitive,
                                                  std::span<const ScreenVertex> vertices,
                                                  std::span<const std::uint16_t> indices) {
    if (bounds != nullptr) {
        for (const ScreenVertex& v : vertices) {
            const float x = v.x + offset_x, y = v.y + offset_y;
            if (!bounds_set) {
                bounds->x0 = bounds->x1 = x;
                bounds->y0 = bounds->y1 = y;
                bounds_set = true;
                continue;
            }
            bounds->x0 = widenLow(bounds->x0, x);
            bounds->y0 = widenLow(bounds->y0, y);
            bounds->x1 = widenHigh(bounds->x1, x);
            bounds->y1 = widenHigh(bounds->y1, y);
        }
    }
    if (measure_only) return {};
    if (offset_x == 0.0f && offset_y == 0.0f) return inner_.drawIndexedPrimitives(state, primitive, vertices, indices);

    ScreenVertex on_stack[stack_vertices];
    std::unique_ptr<ScreenVertex[]> taken;
    ScreenVertex* moved = on_stack;
    if (vertices.size() > stack_vertices) {
        // A copy that can't be made drops this one draw; the frame goes on.
        taken.reset(new (std::nothrow) ScreenVertex[vertices.size()]);
        if (!taken) return {};
        moved = taken.get();
    }
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        moved[i] = vertices[i];
        moved[i].x += offset_x;
        moved[i].y += offset_y;
    }
    return inner_.drawIndexedPrimitives(state, primitive, std::span<const ScreenVertex>(moved, vertices.size()), indices);
}

}  // namespace engine
