#include "engine/game/camera/camera_view.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/run/tick_lock.h"
#include "object_world.h"

namespace {

using namespace engine;

struct CameraWorld {
    std::unique_ptr<World> world = std::make_unique<World>();
    CameraState camera;
    TickLock tick_lock;
    std::uint8_t hold = 0;
    CameraWorld() { tick_lock.tryLock(); }  // a free lock is taken at once
    CameraSearch search() { return {&hold, world->missiles, world.get()}; }
    std::optional<CameraRequest> to(View view, std::uint16_t slot, bool locked = false, bool force = false) {
        return switchCameraView(TickLockHeld(tick_lock), camera, view, {slot, 1}, locked, force, 77, search());
    }
    void fire(std::uint16_t missile, std::uint16_t launcher) {
        world->missiles[missile].live = 1;
        world->missiles[missile].launcher_slot = launcher;
    }
};

TEST(SwitchCameraView, TakesTheViewAndGivesTheChange) {
    CameraWorld c;
    c.camera.view_mode = 6;
    c.camera.view_object = {1, 1};
    const std::optional<CameraRequest> request = c.to(4, 5, true);
    ASSERT_TRUE(request);
    EXPECT_EQ(*request, (CameraRequest{0, {1, 1}, {5, 1}, view_cockpit, 4, 2, 0, {}, {}, {}, {}, 0, 0, 0}));
    EXPECT_EQ(c.camera.view, 4);
    EXPECT_EQ(c.camera.view_object, (CameraObject{5, 1}));
    EXPECT_EQ(c.camera.view_locked, 1);
    EXPECT_EQ(c.camera.view_time, 77);
}

TEST(SwitchCameraView, RefusedWhileHeldOrLockedWithoutForceOrWithoutTheTickLock) {
    CameraWorld c;
    c.hold = 1;
    EXPECT_FALSE(c.to(4, 5));
    c.hold = 0;
    ASSERT_TRUE(c.to(4, 5, true));
    EXPECT_FALSE(c.to(0, 5));
    EXPECT_EQ(c.camera.view, 4);
    // Force takes it and puts its own lock in force.
    ASSERT_TRUE(c.to(0, 5, false, true));
    EXPECT_EQ(c.camera.view_locked, 0);

    TickLock free_lock;
    EXPECT_FALSE(switchCameraView(TickLockHeld(free_lock), c.camera, 6, {5, 1}, false, true, 1, c.search()));
    EXPECT_EQ(c.camera.view, 0);
}

TEST(SwitchCameraView, MissileViewSearchesOnFromTheLastMissileWrappingAt199) {
    CameraWorld c;
    c.fire(0, 5);
    c.fire(150, 5);
    c.fire(160, 6);
    c.camera.missile_cursor = 120;
    ASSERT_TRUE(c.to(view_missile, 5));
    EXPECT_EQ(c.camera.missile_cursor, 150);
    ASSERT_TRUE(c.to(view_missile, 5));
    EXPECT_EQ(c.camera.missile_cursor, 0);
    c.camera.missile_cursor = 199;
    ASSERT_TRUE(c.to(view_missile, 5));
    EXPECT_EQ(c.camera.missile_cursor, 0);

    EXPECT_FALSE(c.to(view_missile, 7));  // no missile of its own
    EXPECT_FALSE(switchCameraView(TickLockHeld(c.tick_lock), c.camera, view_missile, {5, 0}, false, false, 1, c.search()));
}

TEST(SwitchCameraView, TheDirectorHoldsItsShipsOutOfThePictureWhileInForce) {
    CameraWorld c;
    c.camera.pending_held.set(3);
    c.camera.pending_held.set(4);
    ASSERT_TRUE(c.to(view_director, 0));
    EXPECT_EQ(c.camera.active_held, c.camera.pending_held);
    EXPECT_EQ(c.world->objects[3].flags, 0x200000u);
    EXPECT_EQ(c.world->objects[4].flags, 0x200000u);
    EXPECT_EQ(c.world->objects[5].flags, 0u);
    c.camera.pending_held.reset();
    ASSERT_TRUE(c.to(view_cockpit, 0));
    EXPECT_EQ(c.world->objects[3].flags, 0u);
    EXPECT_EQ(c.world->objects[4].flags, 0u);
}

TEST(RequestCameraView, WritesTheChangeToTheRing) {
    CameraWorld c;
    c.camera.request_count = 31;
    c.camera.requests[15].applied = 1;
    EXPECT_TRUE(requestCameraView(TickLockHeld(c.tick_lock), c.camera, view_jump_out, 9, false, false, 5, c.search()));
    EXPECT_EQ(c.camera.request_count, 32u);
    EXPECT_EQ(c.camera.requests[15], (CameraRequest{0, {0, 0}, {9, 1}, view_cockpit, view_jump_out, 0, 0, {}, {}, {}, {}, 0, 0, 0}));
    c.hold = 1;
    EXPECT_FALSE(requestCameraView(TickLockHeld(c.tick_lock), c.camera, 4, 9, false, false, 5, c.search()));
    EXPECT_EQ(c.camera.request_count, 32u);
}

TEST(ApplyCameraViewChange, TheTicksTwinOfTheQueuedRequest) {
    CameraWorld c;
    const TickLockHeld held(c.tick_lock);
    c.camera.orbit_words = {1, 2, 3, 4, 5};
    EXPECT_TRUE(applyCameraViewChange(held, c.camera, {40, {5, 1}, view_target, 1, 0, 1, 0}, c.world->missiles));
    EXPECT_EQ(c.camera.orbit_words, (std::array<std::uint32_t, 5>{}));
    EXPECT_EQ(c.camera.view_held, 1);
    EXPECT_EQ(c.camera.view_time, 40);
    EXPECT_FALSE(applyCameraViewChange(held, c.camera, {41, {5, 1}, view_cockpit, 0, 0, 0, 0}, c.world->missiles));
    EXPECT_TRUE(applyCameraViewChange(held, c.camera, {41, {5, 1}, view_cockpit, 0, 1, 0, 0}, c.world->missiles));
    EXPECT_EQ(c.camera.view_held, 0);

    c.fire(199, 5);
    c.camera.missile_gone = 1;
    EXPECT_FALSE(applyCameraViewChange(held, c.camera, {42, {5, 1}, view_missile, 0, 0, 0, 0}, {}));
    EXPECT_TRUE(applyCameraViewChange(held, c.camera, {42, {5, 1}, view_missile, 0, 0, 0, 0}, c.world->missiles));
    EXPECT_EQ(c.camera.missile_cursor, 199);
    EXPECT_EQ(c.camera.missile_gone, 0);
}

}  // namespace
