// Targets: the player's view-and-target selection and its changes, the ring of a ship's recent
// target changes, and where on an object a targeted component lies. Tick side, under the TickLock.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/game/ai/orders/orders.h"
#include "engine/game/camera/camera_view.h"

namespace engine {

// The view and target in force, with its lock.
struct TargetChoice {
    View view = view_cockpit;
    CameraObject target;
    std::uint8_t locked = 0;
    std::int32_t since = 0;
    bool operator==(const TargetChoice&) const = default;
};

// One recorded target change: who changed to what.
struct TargetChange {
    std::uint16_t kind = 0;
    std::uint16_t ship = 0;
    Target target;
    std::uint8_t flag = 0;
};

struct TargetSelection {
    TargetChoice current;
    std::uint8_t mode = 0;
    std::optional<Vec3> aim_point;
    std::array<TargetChange, 16> changes{};
    std::uint32_t change_count = 0;
};

struct TargetChangeResult {
    TargetChoice previous;
    TargetChoice next;
    std::uint32_t control = 0;  // byte 1: the view of the change
    std::uint8_t changed = 0;
};

// Changes the selection to `target` in the view of `kind`'s low byte. While the selection is
// locked and no override is given nothing changes. View 12 clears the aim point; the missile view
// needs a live missile of the target's among `missiles`.
TargetChangeResult changeTarget(TargetSelection& selection, std::uint32_t kind, CameraObject target, bool lock,
                                bool override_lock, std::int32_t tick, std::span<const MissileSlot> missiles);

// Records a ship's change of target in the selection's ring, where the HUD and the scripts take
// it from; gives the changes recorded so far.
std::uint32_t changeTargetQueued(TargetSelection& selection, std::uint16_t kind, std::uint16_t ship, Target target);

// Where a targeted component lies: the world frame of its node from the object's drawn pose.
struct TargetPart {
    Pose frame;
    const ModelNode* node = nullptr;
    std::uint16_t slot = 0;
};
std::optional<TargetPart> targetPartPosition(World& world, Target target);

}  // namespace engine
