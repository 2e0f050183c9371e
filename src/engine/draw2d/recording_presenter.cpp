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
    return {};
}

void RecordingPresenter::startOver() {
    for (RecordedDraw& draw : draws) spare_.push_back(std::move(draw));
    draws.clear();
}

Result<void> RecordingPresenter::drawBehind() {
    ++behind_drawn;
    return {};
}

}  // namespace engine
