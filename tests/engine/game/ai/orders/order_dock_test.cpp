// Docking: which object and point the Dock start settles on, the points it finds in both models,
// its approach phase, and the update that brings the ship onto the point and holds it there.
#include <gtest/gtest.h>

#include <cmath>

#include "carrier_fixture.h"
#include "engine/game/ai/orders/order_dock.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_motion.h"
#include "engine/game/ai/orders/order_places.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/game/gameobj/objects.h"
#include "engine/run/game_clock.h"
#include "support/log_capture.h"

namespace {

using namespace engine;
using model_fixture::attachment;

constexpr Order dock = 109;

// A carrier with two dock points on its second part, and ships of the same model beside it.
struct DockWorld : carrier_fixture::Carrier {
    GameClock clock;
    std::vector<std::string> animations;
    FlightServices services;
    DockWorld()
        : Carrier([](formats::ShpModel& m) {
              m.parts[1].attachments = {attachment(formats::AttachmentKind::dock_point, 0, 0, 0, 0),
                                        attachment(formats::AttachmentKind::dock_point, 0, 10, 0, 0)};
          }) {
        object().current.position = object().drawn.position;
        t.context.clock = &clock;
        static DockWorld* self = nullptr;
        self = this;
        services.start_part_animation = [](const SimContext&, std::uint16_t slot, std::uint64_t node, const char* name, float speed) {
            self->animations.push_back(std::to_string(slot) + " " + std::to_string(node) + " " + name + " " + std::to_string(speed));
        };
        setFlightServices(&services);
    }
    ~DockWorld() { setFlightServices(nullptr); }
    std::uint16_t ship() { return *t.create(1); }
    GameObject& at(std::uint16_t s) { return t.world->objects[s]; }
    void give(std::uint16_t s, Target target) {
        setEntry(at(s).orders[0], dock, target, 0);
        at(s).order_count = 1;
        at(s).order_work = {};
    }
};

TEST(DockStart, TakesTheFirstFreePointOrObjectZeroPointZero) {
    DockWorld w;
    const std::uint16_t docking = w.ship(), other = w.ship(), third = w.ship();
    w.give(other, {target_object, w.slot, 0});
    w.give(docking, {target_object, w.slot, -1});
    orderDockInit(w.t.context, docking);
    EXPECT_EQ(entryTarget(w.at(docking).orders[0]), (Target{target_object, w.slot, 1}));

    // Both points taken, and a group of no ships: the dock falls back on object 0, point 0.
    w.give(third, {target_object, w.slot, 1});
    w.give(docking, {target_flight_group, 5, -1});
    orderDockInit(w.t.context, docking);
    EXPECT_EQ(entryTarget(w.at(docking).orders[0]), (Target{target_flight_group, 0, 0}));
}

TEST(DockStart, APointPastTheTargetsOrAShipWithoutOneIsWarnedOf) {
    DockWorld w;
    const std::uint16_t docking = w.ship();
    test_support::LogCapture log;
    w.give(docking, {target_object, w.slot, 7});
    orderDockInit(w.t.context, docking);
    EXPECT_EQ(workInt(w.at(docking), dock_word::phase), dock_phase::failed);
    EXPECT_TRUE(log.contains("the object in slot " + std::to_string(w.slot) + " has no docking point")) << log.text();

    w.at(docking).instance.nodes[1].destroyed = 1;  // its own points go with the node
    w.give(docking, {target_object, w.slot, 0});
    orderDockInit(w.t.context, docking);
    EXPECT_EQ(workInt(w.at(docking), dock_word::phase), dock_phase::failed);
    EXPECT_TRUE(log.contains("the object in slot " + std::to_string(docking) + " has no docking point")) << log.text();
}

TEST(DockStart, FindsBothPointsDeploysTheDockAndTakesTheApproachBySide) {
    struct Case {
        Vec3 from;  // right, down, forward of the dock point
        std::int32_t phase;
        std::int32_t side;
    };
    const Case cases[] = {{vec3(10000, 0, -150000), dock_phase::far_behind, 1},
                          {vec3(-40000, 0, -150000), dock_phase::far_aside, 0},
                          {vec3(500, 0, -5000), dock_phase::close_behind, 1},
                          {vec3(-500, 0, 5000), dock_phase::in_front, 0}};
    for (const Case& c : cases) {
        DockWorld w;
        const std::uint16_t docking = w.ship();
        w.give(docking, {target_object, w.slot, 1});
        orderDockInit(w.t.context, docking);  // the points, for the dock point's frame
        w.animations.clear();
        const Pose point = *dockPointTransform(w.t.context, docking);
        w.at(docking).current.position = frameToWorld(point, c.from);
        orderDockInit(w.t.context, docking);
        EXPECT_EQ(workInt(w.at(docking), dock_word::phase), c.phase);
        EXPECT_EQ(workInt(w.at(docking), dock_word::side), c.side);
        EXPECT_EQ(w.at(docking).linked_slots[0], w.slot);
        EXPECT_EQ(w.animations, std::vector<std::string>{std::to_string(w.slot) + " 1 deploy 4.000000"});
    }
}

TEST(DockUpdate, FliesTheApproachOntoThePointAndHoldsTheShipThere) {
    DockWorld w;
    const std::uint16_t docking = w.ship();
    w.t.tables->flight[1].top_speed = 400.0f;
    w.give(docking, {target_object, w.slot, 0});
    orderDockInit(w.t.context, docking);
    const Pose point = *dockPointTransform(w.t.context, docking);
    w.at(docking).current.position = frameToWorld(point, vec3(10000, 0, -150000));
    orderDockInit(w.t.context, docking);
    ASSERT_EQ(workInt(w.at(docking), dock_word::phase), dock_phase::far_behind);
    int steps = 0;
    for (; steps < 4000 && workInt(w.at(docking), dock_word::phase) != dock_phase::docked; ++steps) {
        ASSERT_FALSE(orderDock(w.t.context, docking));
        w.at(docking).pose_flags = 0;
        moveShip(w.t.context, docking);
        w.clock.world_ticks += 4;
    }
    EXPECT_LT(steps, 4000);
    const Pose hold = *dockHoldPose(w.t.context, docking);
    carrier_fixture::expectNear(w.at(docking).current.position, hold.position);
    EXPECT_EQ(w.at(docking).motion_mode, std::optional<std::uint8_t>(8));
    // Held on the point while the dock moves, and let go when it is gone.
    w.object().drawn.position = w.object().drawn.position + vec3(0, 0, 300);
    EXPECT_FALSE(orderDock(w.t.context, docking));
    w.at(docking).pose_flags = 0;
    moveShip(w.t.context, docking);
    carrier_fixture::expectNear(w.at(docking).current.position, hold.position + vec3(0, 0, 300));
    w.object().live = 0;
    EXPECT_TRUE(orderDock(w.t.context, docking));
    EXPECT_FALSE(w.at(docking).motion_mode.has_value());
}

}  // namespace
