// A presenter that keeps every draw it is given (state, vertices, indices), for the drawing's
// tests and benchmarks until the GPU presenter takes them. Its optional operations are off until
// a test switches them on and sets their answers; with `tracing` on it notes each call in order.
#pragma once
#include <string>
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

struct PresenterSlots {
    bool set_lights = false;
    bool shadow_settings = false;
    bool set_shadow_boxes = false;
    bool set_brightness = false;
    bool shades_materials = false;
    bool reflection_faces = false;
};

class RecordingPresenter final : public FramePresenter {
public:
    std::vector<RecordedDraw> draws;
    int frames_begun = 0, frames_presented = 0, behind_drawn = 0;

    PresenterSlots slots;
    bool tracing = false;
    std::vector<std::string> trace;
    // Answers of the optional operations.
    std::uint64_t lights_to_take = 64;
    std::optional<ShadowSettings> settings_answer;
    bool materials_shaded = false;
    std::vector<std::optional<std::uint32_t>> face_sizes;  // by face; none past the end
    // What they were given.
    std::vector<Light> lights;
    const ShadowFrame* shadow_frame = nullptr;
    float brightness = 0;

    Result<void> beginFrame() override;
    Result<void> presentFrame() override;
    Result<void> drawIndexedPrimitives(const DrawState& state, std::uint8_t primitive,
                                       std::span<const ScreenVertex> vertices,
                                       std::span<const std::uint16_t> indices) override;
    Result<void> drawBehind() override;
    std::uint64_t setLights(std::span<const Light> lights, const SceneView& view) override;
    std::optional<ShadowSettings> shadowSettings() override;
    void setShadowBoxes(const ShadowFrame& frame) override;
    void setBrightness(float brightness) override;
    bool shadesMaterials() override;
    bool hasReflectionFaces() const override { return slots.reflection_faces; }
    std::optional<std::uint32_t> beginReflectionFace(std::optional<std::uint8_t> face) override;

    // Forgets the draws but keeps their buffers for the next ones, so a benchmark's frames
    // measure the drawing rather than the recorder's allocations.
    void startOver();

private:
    void note(std::string call);
    std::vector<RecordedDraw> spare_;
};

}  // namespace engine
