// Launching missiles from a ship's racks, following the player's missiles, and the aiming
// geometry of turrets and beams: where a turret must turn to face a point, whether it can fire
// at its target, whether a point lies in a muzzle's beam, whether two objects are closing.
#pragma once
#include <algorithm>
#include <cstdint>
#include <optional>

#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct SimContext;
struct World;
struct GunMount;

// What a launch is aimed at: a word kept as given, the object slot and the component (0xFFFF none).
struct TargetTriple {
    std::uint16_t word = 0;
    std::uint16_t slot = 0xFFFF;
    std::uint16_t component = 0xFFFF;
};

// The missile_launch record handlers see and change.
struct MissileLaunchRecord {
    std::uint64_t rack = 0;
    std::uint16_t launcher = 0;
    TargetTriple target;
};

// Launches a missile from the launcher's rack at the target, behind the missile_launch gate.
// Nothing leaves without a live launcher, a rack holding a missile and a free missile slot.
void missileLaunch(const SimContext& context, std::uint16_t launcher, std::uint64_t rack, TargetTriple target);

struct TrackedMissile {
    std::uint8_t slot = 0;
    std::uint32_t generation = 0;
};
// A live missile the player launched at `target` (not of missile kind 6).
std::optional<TrackedMissile> trackPlayersMissile(const World& world, std::uint16_t target);

// Whether the two objects come within their radii plus `margin` within `ticks` on their motion.
bool onCollisionCourse(const SimContext& context, std::uint16_t a, std::uint16_t b, float ticks, float margin);
// The same test on the second object's offset `p` and relative velocity `v` from the first, with
// `reach` their radii plus the margin.
inline bool onCollisionCourse(Vec3 p, Vec3 v, float reach, float ticks) {
    const float speed = dot(v, v);
    const float t = speed > 0 ? std::clamp(-dot(p, v) / speed, 0.0f, std::max(ticks, 0.0f)) : 0.0f;
    const Vec3 closest = p + v * t;
    return dot(closest, closest) <= reach * reach;
}

// Whether `point` lies ahead of the frame's origin along its forward axis and within `radius` of it.
bool insideBeamCylinder(const Pose& frame, Vec3 point, float radius);

struct TurretAim {
    float yaw = 0;
    float pitch = 0;
    std::uint8_t success = 0;
};
// The yaw and pitch that turn the turret (standing in `frame`) to face `point`, each in (-pi, pi];
// no success (and zero angles) outside the sectors between the turret's limits unless `open_sector`.
TurretAim aimTurretAt(const GunMount& gun, const Pose& frame, Vec3 point, bool open_sector);
// Whether the turret can fire at its target: a live object within `reach` that it can aim at.
bool turretCanFireAt(const World& world, const GunMount& gun, const Pose& frame, float reach, bool open_sector);

}  // namespace engine
