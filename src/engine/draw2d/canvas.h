// What the 2D drawing hands its quads to: the presenter's first four operations. The GPU
// presenter and the clipped canvas implement it; the recording presenter keeps what it is given.
#pragma once
#include <cstdint>
#include <span>

#include "core/result.h"
#include "engine/kelvane/texture_level.h"
#include "formats/texture_slot.h"

namespace engine {

// A picture the 2D drawing samples: its levels on the CPU until the presenter has sent them.
struct DrawTexture : formats::SlotTexture {
    TextureLevels levels;
    std::uint8_t magnify = 0;  // 3: the pixels are coverage, magnified as such
    bool uploaded = false;
    bool resend = false;  // the pixels changed after they were sent
};

struct ScreenVertex {
    float x = 0, y = 0;
    float depth = 0;
    float one_over_distance = 0;
    std::uint32_t color = 0;
    std::uint32_t second_color = 0;
    float u = 0, v = 0;
    float view[3] = {0, 0, 0};
    float normal[3] = {0, 0, 0};
    std::uint32_t light_mask = 0;
};

struct DrawState {
    float leading[16] = {};
    const DrawTexture* texture = nullptr;
    std::uint32_t source_blend = 0;
    std::uint32_t destination_blend = 0;
    bool blended = false;
};

inline constexpr std::uint8_t primitive_quad = 4;

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual Result<void> beginFrame() = 0;
    virtual Result<void> presentFrame() = 0;
    // Queues one draw; fails only when memory runs out.
    virtual Result<void> drawIndexedPrimitives(const DrawState& state, std::uint8_t primitive,
                                               std::span<const ScreenVertex> vertices,
                                               std::span<const std::uint16_t> indices) = 0;
    virtual Result<void> drawBehind() = 0;
};

}  // namespace engine
