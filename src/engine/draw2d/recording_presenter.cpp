#include "engine/draw2d/recording_presenter.h"

namespace engine {

Result<void> RecordingPresenter::beginFrame() {
    ++frames_begun;
    return {};
}

Result<void> RecordingPresenter::presentFrame() {
    ++frames_presented;
    return {};
}

Result<void> RecordingPresenter::drawIndexedPrimitives(const DrawState& state, std::uint8_t primitive,
                                                       std::span<const ScreenVertex> vertices,
                                                       std::span<const std::uint16_t> indices) {
    RecordedDraw& draw = draws.emplace_back();
    draw.state = state;
    draw.primitive = primitive;
    draw.vertices.assign(vertices.begin(), vertices.end());
    draw.indices.assign(indices.begin(), indices.end());
    draw.handed = vertices.data();
    return {};
}

Result<void> RecordingPresenter::drawBehind() {
    ++behind_drawn;
    return {};
}

}  // namespace engine
