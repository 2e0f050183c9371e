#include "engine/draw2d/recording_presenter.h"

#include <algorithm>

namespace engine {

void RecordingPresenter::note(std::string call) {
    if (tracing) trace.push_back(std::move(call));
}

Result<void> RecordingPresenter::beginFrame() {
    ++frames_begun;
    note("beginFrame");
    return {};
}

Result<void> RecordingPresenter::presentFrame() {
    ++frames_presented;
    note("presentFrame");
    return {};
}

Result<void> RecordingPresenter::drawIndexedPrimitives(const DrawState& state, std::uint8_t primitive,
                                                       std::span<const ScreenVertex> vertices,
                                                       std::span<const std::uint16_t> indices) {
    if (spare_.empty()) {
        draws.emplace_back();
    } else {
        draws.push_back(std::move(spare_.back()));
        spare_.pop_back();
    }
    RecordedDraw& draw = draws.back();
    draw.state = state;
    draw.primitive = primitive;
    draw.vertices.assign(vertices.begin(), vertices.end());
    draw.indices.assign(indices.begin(), indices.end());
    draw.handed = vertices.data();
    if (tracing) note("draw " + std::to_string(primitive) + " " + std::to_string(vertices.size()));
    return {};
}

void RecordingPresenter::startOver() {
    for (RecordedDraw& draw : draws) spare_.push_back(std::move(draw));
    draws.clear();
}

Result<void> RecordingPresenter::drawBehind() {
    ++behind_drawn;
    note("drawBehind");
    return {};
}

std::uint64_t RecordingPresenter::setLights(std::span<const Light> given, const SceneView&) {
    if (!slots.set_lights) return FramePresenter::setLights(given, {});
    lights.assign(given.begin(), given.end());
    const std::uint64_t taken = std::min<std::uint64_t>(given.size(), lights_to_take);
    note("setLights " + std::to_string(given.size()) + " took " + std::to_string(taken));
    return taken;
}

std::optional<ShadowSettings> RecordingPresenter::shadowSettings() {
    if (!slots.shadow_settings) return std::nullopt;
    note("shadowSettings");
    return settings_answer;
}

void RecordingPresenter::setShadowBoxes(const ShadowFrame& frame) {
    if (!slots.set_shadow_boxes) return;
    note("setShadowBoxes");
    shadow_frame = &frame;
}

void RecordingPresenter::setBrightness(float value) {
    if (!slots.set_brightness) return;
    note("setBrightness");
    brightness = value;
}

bool RecordingPresenter::shadesMaterials() { return slots.shades_materials && materials_shaded; }

std::optional<std::uint32_t> RecordingPresenter::beginReflectionFace(std::optional<std::uint8_t> face) {
    if (!slots.reflection_faces) return std::nullopt;
    if (!face) {
        note("reflectionFace none");
        return std::nullopt;
    }
    note("reflectionFace " + std::to_string(*face));
    return *face < face_sizes.size() ? face_sizes[*face] : std::nullopt;
}

}  // namespace engine
