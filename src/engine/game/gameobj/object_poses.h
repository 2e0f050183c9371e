// Object poses between ticks: objects move in steps of four ticks but are drawn every frame, so
// each keeps the frame before the last step and the frame after it, and draws a blend of the two
// by the phase within the step. Nodes of its instance blend the same way; a ship wobbles while its
// cloak fades; a ship that rides a carrier while it launches or lands follows its host.
#pragma once
#include <cstdint>
#include <span>

#include "engine/game/gameobj/world.h"
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct EulerAngles {
    float alpha = 0, beta = 0, gamma = 0;
};

// The blend of two frames at t (0 gives a, 1 gives b), turning through the relative rotation's
// angles.
Pose blendFrames(const Pose& a, const Pose& b, float t);
// (α, β, γ) of m = Rx(α) Ry(β) Rz(γ); γ is 0 where β is within a hair of ±90°.
EulerAngles eulerFromAxes(const Mat3& m);
Pose framePose(const ObjectFrame& frame);

struct DrawOffset {
    Vec3 offset;
    std::uint8_t valid = 0;
};

void syncObjectPose(GameObject& object, float phase);
// `mod_ship_bases` gives the base type of each mods' ship type (256 on).
void syncObjectPoseInScene(GameObject& object, float phase, const DrawOffset& offset, std::int32_t tick,
                           std::span<const std::uint32_t> mod_ship_bases = {});
void syncNodePoses(ModelInstance& instance, float phase);
// Places a ship riding its host while it launches or lands; true when it placed it.
bool placeLaunchingShip(World& world, std::uint16_t slot);
// A pose at `position` whose z axis points at `target`, with no roll.
Pose lookAtFrame(Vec3 position, Vec3 target);

}  // namespace engine
