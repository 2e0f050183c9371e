// The view requests that the main thread's side (the scripts' camera calls, the run, the end of
// the mission scripts) queues in the camera's ring of target requests, taken once a frame while
// the tick lock is held: each changes the player's view-and-target selection and either refreshes
// the targeted component's highlight at once or becomes a camera request for the camera to take.
#pragma once
#include <cstdint>
#include <span>

#include "engine/game/ai/orders/order_targets.h"
#include "engine/game/camera/camera_update.h"

namespace engine {

// The main loop's record of a pending camera pose and HUD selection, emptied each frame.
struct ViewInputs {
    Pose pose;
    std::uint8_t pose_present = 0;
    Camera* camera = nullptr;
    std::uint32_t hud_word = 0;
    std::uint16_t hud_short = 0;
    std::uint8_t hud_present = 0;
};

// The HUD's selection as the target requests hand it over.
struct HudSelection {
    std::uint32_t word = 0;
    std::uint16_t short_word = 0;
};

struct TargetRequestContext {
    CameraState* state = nullptr;          // the tick side's camera record and its request ring
    TargetSelection* selection = nullptr;  // the player's view and target
    std::span<const MissileSlot> missiles;
    std::int32_t tick = 0;
    HudSelection* hud = nullptr;           // none until the HUD is made
};

// Queues a view request in the camera's ring (the scripts' camera calls; a stand-in until the
// scripts' camera interface writes it).
void queueCameraView(Camera& camera, const TargetRequest& request);

// Takes the target requests the camera's ring holds that the tick side hasn't taken yet, then
// hands the inputs' pose and HUD selection over and empties the inputs.
void applyTargetRequests(ViewInputs& inputs, const TargetRequestContext& context);

}  // namespace engine
