#include "engine/game/frame/target_requests.h"

#include <algorithm>

namespace engine {

namespace {

CameraObject targetObject(std::int32_t word) {
    if (word == -1 || !(word & 0x10000)) return {};
    return {static_cast<std::uint16_t>(word & 0xFFFF), 1};
}

}  // namespace

void queueCameraView(Camera& camera, const TargetRequest& request) {
    camera.target_requests[camera.target_request_count % camera.target_requests.size()] = request;
    ++camera.target_request_count;
}

void applyTargetRequests(ViewInputs& inputs, const TargetRequestContext& context) {
    if (inputs.camera && context.state && context.selection) {
        Camera& camera = *inputs.camera;
        CameraState& state = *context.state;
        const std::uint32_t w = camera.target_request_count, r = state.target_requests_taken;
        const std::uint32_t n = std::min(w - r, w);
        const std::uint32_t take = std::min<std::uint32_t>(n, 16);
        for (std::uint32_t i = w - take; i != w; ++i) {
            const TargetRequest& request = camera.target_requests[i % 16];
            const TargetChangeResult change =
                changeTarget(*context.selection, request.mode, targetObject(request.target), request.view_lock != 0,
                             request.lock_override != 0, context.tick, context.missiles);
            if (!change.changed) continue;
            if (request.apply_now & 1) {
                if (camera.has_highlight) {
                    const View view = static_cast<View>((change.control >> 8) & 0xFF);
                    if (view == view_cockpit) {
                        if (auto* fn = playerControlTarget()) fn(camera.highlight, camera.highlight_world);
                    } else if (camera.highlight_world) {
                        clearComponentHighlight(camera.highlight, *camera.highlight_world);
                    }
                }
            } else {
                CameraRequest entry;
                entry.previous_object = change.previous.target;
                entry.new_object = change.next.target;
                entry.previous_view = change.previous.view;
                entry.new_view = static_cast<View>((change.control >> 8) & 0xFF);
                entry.mode = static_cast<std::uint8_t>((change.control >> 16) & 0xFF);
                state.requests[state.request_count % state.requests.size()] = entry;
                ++state.request_count;
            }
            if (request.mark & 1) state.target_mark = 1;
        }
        if (n != 0) state.target_requests_taken = w;
        if (inputs.pose_present) {
            state.override_pose = inputs.pose;
            state.override_present = 1;
        }
    }
    if (context.hud && inputs.hud_present) *context.hud = {inputs.hud_word, inputs.hud_short};
    inputs.pose = {};
    inputs.pose_present = 0;
    inputs.hud_word = 0;
    inputs.hud_short = 0;
    inputs.hud_present = 0;
}

}  // namespace engine
