#include "engine/game/camera/camera_view.h"

#include "engine/run/tick_lock.h"

namespace engine {
namespace {

constexpr std::uint32_t flag_absent = 0x200000;

// The next live missile fired by `launcher`, searched from the slot after the cursor round to it.
std::optional<std::uint16_t> findLaunchedMissile(std::span<const MissileSlot> missiles, std::uint16_t cursor,
                                                 std::uint16_t launcher) {
    const std::size_t count = missiles.size();
    if (count == 0) return std::nullopt;
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t slot = (cursor + step) % count;
        const MissileSlot& missile = missiles[slot];
        if ((missile.live & 1) && missile.launcher_slot == launcher) return static_cast<std::uint16_t>(slot);
    }
    return std::nullopt;
}

void setAbsent(World* world, const HeldShips& ships, bool absent) {
    if (!world) return;
    for (std::size_t slot = 0; slot < ships.size(); ++slot) {
        if (!ships[slot]) continue;
        std::uint32_t& flags = world->objects[slot].flags;
        flags = absent ? flags | flag_absent : flags & ~flag_absent;
    }
}

}  // namespace

bool TickLockHeld::held() const { return lock_->word() != 0; }

std::optional<CameraRequest> switchCameraView(const TickLockHeld& lock, CameraState& camera, View view,
                                              CameraObject object, bool locked, bool force, std::int32_t tick,
                                              const CameraSearch& search) {
    if (!lock.held()) return std::nullopt;
    if (search.hold_flag && *search.hold_flag) return std::nullopt;
    if (camera.view_locked && !force) return std::nullopt;
    if (view == view_missile) {
        if (!object.present) return std::nullopt;
        const std::optional<std::uint16_t> found = findLaunchedMissile(search.missiles, camera.missile_cursor, object.slot);
        if (!found) return std::nullopt;
        camera.missile_cursor = *found;
    }
    const CameraRequest request{0, camera.view_object, object, camera.view, view,
                                static_cast<std::uint8_t>(camera.view_mode & 3), 0, {}, {}, {}, {}, 0, 0, 0};
    const View old_view = camera.view;
    const HeldShips old_held = camera.active_held;
    camera.view = view;
    camera.view_object = object;
    camera.view_locked = locked ? 1 : 0;
    camera.view_time = tick;
    camera.view_held = 0;
    if (view == view_director) camera.active_held = camera.pending_held;
    if (old_view == view_director) setAbsent(search.world, old_held, false);
    if (view == view_director) setAbsent(search.world, camera.active_held, true);
    return request;
}

bool requestCameraView(const TickLockHeld& lock, CameraState& camera, View view, std::uint16_t slot, bool locked,
                       bool force, std::int32_t tick, const CameraSearch& search) {
    const std::optional<CameraRequest> request =
        switchCameraView(lock, camera, view, CameraObject{slot, 1}, locked, force, tick, search);
    if (!request) return false;
    CameraRequest& entry = camera.requests[camera.request_count % camera.requests.size()];
    entry = *request;
    entry.applied = 0;
    ++camera.request_count;
    return true;
}

bool applyCameraViewChange(const TickLockHeld& lock, CameraState& camera, const CameraViewRequest& request,
                           std::span<const MissileSlot> missiles) {
    if (!lock.held()) return false;
    if (camera.view_locked && !request.force) return false;
    if (request.view == view_missile) {
        if (missiles.empty() || !request.object.present) return false;
        const std::optional<std::uint16_t> found = findLaunchedMissile(missiles, camera.missile_cursor, request.object.slot);
        if (!found) return false;
        camera.missile_cursor = *found;
        camera.missile_gone = 0;
    }
    camera.view = request.view;
    camera.view_object = request.object;
    camera.view_locked = request.lock;
    camera.view_time = request.started;
    camera.view_held = 0;
    if (request.view == view_target || request.view == view_external) camera.orbit_words = {};
    if (request.view == view_director) camera.active_held = camera.pending_held;
    if (request.hold) camera.view_held = 1;
    return true;
}

}  // namespace engine
