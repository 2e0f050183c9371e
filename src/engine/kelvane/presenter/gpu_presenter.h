// The frame presenter on the GPU: what the scene pipeline and the 2D drawing hand over as Direct3D 7
// screen vertices is queued in the `Gpu`'s frame lists (draws merged into as few batches as their
// state allows), with the frame's lights, shadow boxes, brightness and reflection faces; at the
// frame's end one command buffer records the uploads, the shadow maps, the reflections, the scene,
// the bloom and finishing, the mods' post effects, the interface over the scene and the frame's way
// to the window. Failures never stop the run: a frame that can't be drawn is not shown, with one
// error(gpu) "the frame is not shown: <error>". Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "engine/draw2d/canvas.h"
#include "engine/kelvane/gpu/gpu_state.h"

namespace engine {

// A picture's copy on the GPU, kept with the picture and let go with it.
class PresenterTexture;

// The frame's size for the setting and the window's size in pixels: a fixed size, or the
// percentage of the window's (each side of a window below 2 taken as 1), rounded half up, at
// least 1.
std::pair<std::uint32_t, std::uint32_t> presentedFrameSize(const FrameSize& setting, std::uint32_t window_width,
                                                           std::uint32_t window_height);
// The bytes each geometry buffer holds for `need` bytes: the next power of two, at least 64 KiB;
// none when it would reach 2 GiB.
std::optional<std::uint32_t> geometryCapacity(std::uint64_t need);
// The `Shadows` block's tap step for a shadow level (1 low, 2 high).
float shadowStep(std::uint8_t level);

class GpuPresenter final : public FramePresenter, public PresenterObjects {
public:
    // `window_pixels` gives the window's size in pixels each frame; `seconds` the time the
    // shaders animate by (empty: since the presenter was made).
    GpuPresenter(Gpu& gpu, std::function<std::pair<std::uint32_t, std::uint32_t>()> window_pixels,
                 std::function<float()> seconds = {});
    ~GpuPresenter() override;
    GpuPresenter(const GpuPresenter&) = delete;
    GpuPresenter& operator=(const GpuPresenter&) = delete;

    Gpu& gpu() { return gpu_; }

    // Canvas
    Result<void> beginFrame() override;
    Result<void> presentFrame() override;
    Result<void> drawIndexedPrimitives(const DrawState& state, std::uint8_t primitive,
                                       std::span<const ScreenVertex> vertices,
                                       std::span<const std::uint16_t> indices) override;
    Result<void> drawBehind() override;
    // FramePresenter
    std::uint64_t setLights(std::span<const Light> lights, const SceneView& view) override;
    std::optional<ShadowSettings> shadowSettings() override;
    void setShadowBoxes(const ShadowFrame& frame) override;
    void setBrightness(float brightness) override;
    bool shadesMaterials() override;
    bool hasReflectionFaces() const override { return true; }
    std::optional<std::uint32_t> beginReflectionFace(std::optional<std::uint8_t> face) override;
    // PresenterObjects
    void releaseTextures(platform::gpu::Device* device) override;
    void freeLists() override;
    void releaseEffects(platform::gpu::Device* device) override;

    // Drops the frame with one message the first time in it.
    void dropFrame(Error error);

private:
    Result<std::optional<std::uint32_t>> textureId(const DrawTexture& texture);
    float seconds() const;

    Gpu& gpu_;
    std::function<std::pair<std::uint32_t, std::uint32_t>()> window_pixels_;
    std::function<float()> seconds_;
    bool warned_bad_indices_ = false;
    std::uint64_t started_ns_ = 0;
    friend class PresenterTexture;
};

}  // namespace engine
