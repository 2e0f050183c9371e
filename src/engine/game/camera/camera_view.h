// The player's camera view as the tick side keeps it: which view is in force, on which object,
// locked or not, since when; the director view's held ships; the search for the missile that the
// missile view follows; and the ring of 16 camera requests that the main thread's camera takes.
// Every change to a CameraState is made while the TickLock is held: each routine here takes the
// held lock as its proof and changes nothing without it.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/game/gameobj/world.h"

namespace engine {

class TickLock;

using View = std::uint8_t;
inline constexpr View view_cockpit = 0;
inline constexpr View view_target = 6;
inline constexpr View view_external = 12;
inline constexpr View view_director = 13;
inline constexpr View view_missile = 18;
inline constexpr View view_jump_out = 39;

struct CameraObject {
    std::uint16_t slot = 0;
    std::uint8_t present = 0;
    bool operator==(const CameraObject&) const = default;
};

// The ships the director view holds out of the picture: one bit per object slot.
using HeldShips = std::bitset<object_slot_count>;

// One entry of the camera's request ring: a view change from one view and object to another.
struct CameraRequest {
    std::uint8_t kind = 0;  // 0 a view change
    CameraObject previous_object;
    CameraObject new_object;
    View previous_view = 0;
    View new_view = 0;
    std::uint8_t mode = 0;  // the old view mode's low two bits
    std::uint8_t applied = 0;
    // Kinds 2 to 5: a look direction or a placement for one of the scripted views.
    Vec3 base;           // the object's or the point's position
    Mat3 axes;           // the object's axes
    Vec3 point;          // a second position
    Mat3 second_frame;   // the axes of a second frame
    std::uint8_t side = 0;
    View view = 0;       // the view the look or placement is for
    View sub_view = 0;   // kind 4's view
    bool operator==(const CameraRequest&) const = default;
};

struct CameraState {
    View view = view_cockpit;
    CameraObject view_object;
    std::uint8_t view_locked = 0;
    std::uint8_t view_held = 0;  // a timed view doesn't end by its time
    std::int32_t view_time = 0;
    std::uint32_t view_mode = 0;
    std::uint16_t missile_cursor = 0;
    std::uint8_t missile_gone = 0;
    std::array<std::uint32_t, 5> orbit_words{};  // kept by the target and external views
    HeldShips active_held;
    HeldShips pending_held;  // the director's next set, taken when the view starts
    std::array<CameraRequest, 16> requests{};
    std::uint32_t request_count = 0;
    // What the world update reads and keeps beside the view.
    View previous_view = view_cockpit;  // the view at the end of the last update
    std::uint8_t ending = 0;            // 0 while the mission plays
    std::uint32_t mission_over = 0;
    std::uint8_t hangar = 0;            // 3 while landing
    std::uint8_t target_mark = 0;
    std::uint8_t match_speed = 0;
    std::uint16_t home_ship = 0;
    std::uint8_t home_ship_known = 0;
    std::array<float, 2> shield_absorbers{};  // fore, aft
    // The main thread's side: what it handed over and what it took of the camera's target ring.
    Pose override_pose;
    std::uint8_t override_present = 0;
    std::uint32_t target_requests_taken = 0;
};

// Proof that the caller holds the TickLock.
class TickLockHeld {
public:
    explicit TickLockHeld(const TickLock& lock) : lock_(&lock) {}
    bool held() const;

private:
    const TickLock* lock_;
};

// What the view switch searches: the camera hold flag (the warp effects' player_in_ride; none is
// not held), the missile slots and the World whose ships the director holds.
struct CameraSearch {
    const std::uint8_t* hold_flag = nullptr;
    std::span<const MissileSlot> missiles;
    World* world = nullptr;
};

// Puts `view` in force on `object`: refused while the camera is held, while the view in force is
// locked and `force` is not given, and for the missile view when the object has no live missile
// in flight. Gives the request that tells the main thread's camera of the change.
std::optional<CameraRequest> switchCameraView(const TickLockHeld& lock, CameraState& camera, View view,
                                              CameraObject object, bool locked, bool force, std::int32_t tick,
                                              const CameraSearch& search);
// switchCameraView, and its request written to the ring. True when the view changed.
bool requestCameraView(const TickLockHeld& lock, CameraState& camera, View view, std::uint16_t slot, bool locked,
                       bool force, std::int32_t tick, const CameraSearch& search);

// A view request from the main thread's queue, as the tick applies it.
struct CameraViewRequest {
    std::int32_t started = 0;
    CameraObject object;
    View view = 0;
    std::uint8_t lock = 0;
    std::uint8_t force = 0;
    std::uint8_t hold = 0;
    std::uint8_t cut = 0;
};
// The tick's side of a queued view request: the same refusals, the missile search and the
// director's set. True when it applied the request.
bool applyCameraViewChange(const TickLockHeld& lock, CameraState& camera, const CameraViewRequest& request,
                           std::span<const MissileSlot> missiles);

}  // namespace engine
