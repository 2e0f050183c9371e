// The main thread's camera: where the frame is drawn from. Once a frame, while a mission is shown
// and the tick lock is held, the camera takes the view changes the ticks queued, works out the
// frame's shake and letterbox and places itself for the view in force from the player's ship, the
// view's object and its own smoothing state. It also keeps the ring of target requests that the
// scripts' camera calls write and the highlight of a targeted component's nodes.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "core/allocator.h"
#include "engine/game/camera/camera_view.h"
#include "engine/kelvane/kvcore/kvcore.h"
#include "engine/kelvane/kvcore/random_state.h"

namespace engine {

// A view change asked of the camera from the main thread (scripts, the run, the scripts' end).
struct TargetRequest {
    std::uint32_t mode = 0;
    std::int32_t target = -1;
    View view = 0;
    std::uint8_t view_lock = 0;
    std::uint8_t lock_override = 0;
    std::uint8_t mark = 0;       // bit 0
    std::uint8_t apply_now = 0;  // bit 0: the camera already took it
};

// A node's look as a highlight replaced it, to be given back.
struct SavedNodeLook {
    std::uint32_t draw_flags = 0;
    std::uint32_t draw_mode = 0;
    std::uint32_t alpha = 0;
    std::span<const Mesh> meshes;
    void* replacement = nullptr;  // the highlight's own block, freed when the look goes back
    std::size_t replacement_size = 0;
};

struct DeferredBlock {
    void* block = nullptr;
    std::size_t size = 0;
};

struct ComponentHighlight {
    std::array<SavedNodeLook, 10> saved{};
    std::uint32_t saved_count = 0;
    std::uint32_t generation = 0;
    std::int16_t slot = -1;  // none
    std::uint16_t component = 0;
    // While a frame still draws the replaced blocks they wait here for the frame's end.
    std::array<DeferredBlock, 16> deferred{};
    std::uint32_t deferred_count = 0;
    std::uint8_t defer = 0;
};

struct Camera {
    Pose pose;
    Vec3 look;  // the offset a view keeps from its start
    std::array<Pose, 2> cockpit_pose{};  // the cockpit model from the eye, its inner part from the model
    bool cockpit_pose_set = false;
    float view_blend = 0;         // the letterbox: 0 to 0.1 of the view's height
    float view_blend_target = 0;  // its rate per thousand ticks
    float chase_distance = 1500;
    std::array<float, 3> orbit{};  // pitch, yaw and roll lags of the chase and missile views
    float shake = 0;
    float kick = 0;
    ComponentHighlight highlight;
    World* highlight_world = nullptr;
    std::uint8_t has_highlight = 0;
    std::uint32_t camera_requests_taken = 0;
    std::uint8_t view_changed = 0;
    std::array<TargetRequest, 16> target_requests{};
    std::uint32_t target_request_count = 0;
};

// The part of the camera record that the camera reads from the tick side.
struct CameraControl {
    struct Director {
        Vec3 reference;
        float start_yaw = 0, end_yaw = 0, start_pitch = 0, end_pitch = 0;  // degrees
        std::uint32_t elapsed = 0, duration = 0;
        std::uint16_t curve = 0;
        std::uint8_t follow_curve = 0;
        std::uint16_t followed = 0;
        std::uint8_t follows = 0;
        std::uint16_t tracked = 0;
        std::uint8_t tracks = 0;
        std::uint16_t moved_ship = 0;
        std::uint8_t moves_ship = 0;
    } director;
    std::uint32_t view_start = 0;
    struct Orbit {
        float yaw = 0, pitch = 0;  // degrees
        float extra_a = 0, extra_b = 0;
        float distance = 0;
    } orbit;
    View view = view_cockpit;
    std::uint8_t missile_slot = 0;
    bool missile_hold = false;
    std::uint8_t cockpit_form = 0;  // 2: the cockpit view is placed as the chase view
};

// A mission curve: two points and their tangents.
struct CameraCurve {
    Vec3 p0, p1, t0, t1;
};

struct CockpitSwayRecord {
    Vec3 eye;         // the cockpit model's eye point
    Vec3 inner_rest;  // where its moving inner part rests
    Vec3 inner_pivot; // about which that part turns
    float pitch_share = 0, yaw_share = 0, roll_share = 0;
    float speed_share = 0;
};

struct CameraInputs {
    Vec3 ship_position;
    Vec3 eye_offset;
    Mat3 ship_axes;
    float ship_size = 0;
    std::uint32_t ship_type = 0;  // a mod's type already mapped to its base
    bool ship_type_valid = true;  // false for a mod's type without a base
    float throttle = 0;
    float pitch_rate = 0, yaw_rate = 0, roll_rate = 0;
    bool afterburner = false;
    Vec3 object_position;
    Mat3 object_axes;
    float object_size = 0;
    bool growing = false;
    bool target_present = false;
    Vec3 target_position;
    float target_size = 0;
    bool marker_present = false;
    Vec3 marker_point;
    bool sway_present = false;
    CockpitSwayRecord sway;
    Pose landing;
    Vec3 bay_a, bay_b;
    std::int32_t landing_start = 0;
    std::uint8_t landing_kind = 0;
    bool landing_present = false;
    RandomState* random = nullptr;
    // What the view rules read of the world, filled by the run from the ticks' records.
    std::span<const CameraCurve> curves;
    std::span<const Vec3> ship_starts;  // the mission's ship records' start positions
    const World* world = nullptr;
    bool player_tunnel_found = false;   // the player's ship rides a tunnel (warp_arrive)
    Pose player_tunnel;
    std::uint64_t tunnel_count = 0;
    bool warp_frame_present = false;    // the player's ship runs the warp-out order
    Mat3 warp_frame;
    bool launch_holds_axes = false;     // the launch keeps zeruvu_beside on the ship's axes
    std::span<const MissileSlot> missiles;
    bool world_shown = false;
    bool turning = false;
    CameraControl* control = nullptr;
    CameraState* requests = nullptr;    // the tick side's ring of camera requests
    std::uint32_t frame_ticks = 0;
    std::uint32_t world_ticks = 0;
    float fraction = 0;
    float view_shake = 0;
};

void updateCamera(Camera& camera, CameraInputs& inputs);

// The view changes the ticks queued since the camera last took them (at most the newest 16).
void applyCameraRequests(Camera& camera, const CameraState& state, CameraControl* control);

// Gives the highlighted component's nodes their own looks back and lets the replaced blocks go.
void clearComponentHighlight(ComponentHighlight& highlight, World& world);
// Frees a highlight's replaced block, or keeps it for the frame's end while `defer` is set.
void releaseOrDefer(ComponentHighlight& owner, core::Allocator& allocator, void* block, std::size_t size);
// Frees what waited for the frame's end.
void releaseDeferredBlocks(ComponentHighlight& owner, core::Allocator& allocator);

// The player's target highlight, as the target code applies it again; a double until that code
// comes. Set once by whoever brings the target code in.
using PlayerControlTargetFn = void (*)(ComponentHighlight& highlight, World* world);
void setPlayerControlTarget(PlayerControlTargetFn fn);
PlayerControlTargetFn playerControlTarget();

// The view rules, each a pure function but for the state it is given.
struct ChaseState {
    float distance = 0;
    float pitch_lag = 0, yaw_lag = 0, roll_lag = 0;
};
Pose cockpitViewPose(View view, Vec3 position, const Mat3& axes, Vec3 eye);
Pose chaseFrame(const ChaseState& state, Vec3 position, const Mat3& axes, float height);
Pose chaseCamera(ChaseState& state, const CameraInputs& inputs);
Pose missileCamera(ChaseState& state, float speed, float pitch, float yaw, float roll, Vec3 position, const Mat3& axes);
Pose orbitView(const CameraControl::Orbit& request, View view, Vec3 centre, float size);
Pose landingBayView(const Pose& landing, Vec3 a, Vec3 b, float time, Vec3 face);
Mat3 shakeRotation(float amplitude, RandomState* random);
void cockpitSway(const CockpitSwayRecord& sway, float& kick, float amplitude, RandomState* random,
                 std::array<Pose, 2>& out);
// Axes at `from` whose z axis points at `to`, with no roll.
Mat3 lookAt(Vec3 from, Vec3 to);
// The view table's scripted-view flag; false from 44 up.
bool scriptedView(View view);
// The four views from the ship's own cockpit: ahead, left, right and behind.
inline bool cockpitView(View view) { return view <= 3; }

}  // namespace engine
