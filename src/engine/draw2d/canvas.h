// What the 2D drawing hands its quads to: the presenter's first four operations. The GPU
// presenter and the clipped canvas implement it; the recording presenter keeps what it is given.
// The 3D scene draws through the whole presenter: those four and six optional ones.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "core/result.h"
#include "engine/kelvane/kvtexture/texture_level.h"
#include "engine/kelvane/scene/kvlight.h"
#include "engine/kelvane/scene/scene_view.h"
#include "engine/kelvane/scene/surface_use.h"
#include "formats/texture_slot.h"

namespace engine {

// A picture the 2D drawing samples: its levels on the CPU until the presenter has sent them.
struct DrawTexture : formats::SlotTexture {
    TextureLevels levels;
    std::uint8_t magnify = 0;  // 3: the pixels are coverage, magnified as such
    bool uploaded = false;
    bool resend = false;  // the pixels changed after they were sent
    bool has_material_map = false;
    SurfaceUse surface;
    // Its copy on the GPU: the presenter makes it on the first draw; it goes with the picture.
    class GpuCopy {
    public:
        virtual ~GpuCopy() = default;
    };
    mutable std::unique_ptr<GpuCopy> gpu_copy;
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
    // The drawn object in the camera's frame: its position, then its three axes, four floats each.
    float leading[16] = {};
    const DrawTexture* texture = nullptr;
    std::uint32_t source_blend = 0;
    std::uint32_t destination_blend = 0;
    bool blended = false;
    SurfaceUse surface;  // the draw's own surface function; in use, it wins over the texture's
    std::uint8_t depth_test = 0;
    std::uint8_t depth_write = 0;
    std::uint8_t receives = 0;  // the shadows its pixels take: 0 none, 1 the cascades, 2 the cockpit's map
    std::uint8_t soft_terminator = 0;
    std::uint8_t hologram = 0;
    std::uint8_t see_through = 0;
    std::uint8_t adds_linearly = 0;
    std::uint8_t clamps = 0;  // the texture is sampled clamped to its edges
};

inline constexpr std::uint8_t primitive_points = 0;
inline constexpr std::uint8_t primitive_lines = 1;
inline constexpr std::uint8_t primitive_triangles = 2;
inline constexpr std::uint8_t primitive_strip = 3;
inline constexpr std::uint8_t primitive_fan = 4;
inline constexpr std::uint8_t primitive_quad = 4;

struct ShadowFrame;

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

// The whole presenter. Each optional operation's default is what its absence means: no lights
// taken per pixel, no shadows, no brightness change, materials not shaded, no reflections.
class FramePresenter : public Canvas {
public:
    // How many of the lights the GPU lights pixels with.
    virtual std::uint64_t setLights(std::span<const Light>, const SceneView&) { return 0; }
    virtual std::optional<ShadowSettings> shadowSettings() { return std::nullopt; }
    virtual void setShadowBoxes(const ShadowFrame&) {}
    virtual void setBrightness(float) {}
    virtual bool shadesMaterials() { return false; }
    virtual bool hasReflectionFaces() const { return false; }
    // The face's size in pixels, or none when the reflections are unavailable; no face returns
    // drawing to the frame itself.
    virtual std::optional<std::uint32_t> beginReflectionFace(std::optional<std::uint8_t>) { return std::nullopt; }
};

}  // namespace engine
