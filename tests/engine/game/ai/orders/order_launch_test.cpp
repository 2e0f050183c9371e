#include "engine/game/ai/orders/order_launch.h"

#include <gtest/gtest.h>

#include "carrier_fixture.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/run/game_clock.h"
#include "engine/run/sound_queue.h"
#include "support/log_capture.h"

namespace {

using namespace engine;
using carrier_fixture::box;
using carrier_fixture::Carrier;
using carrier_fixture::expectNear;
using formats::AttachmentKind;
using model_fixture::attachment;

constexpr std::uint16_t ship_slot = 20;
constexpr Order launch = 104, fly = 6;

// A carrier with launch points 0 at (0, 5, 0) on node 2 and 1 at (0, 0, 9) on node 3, a bay box
// on node 4 and tube boxes on nodes 0 and 6; the ship in slot 20 has Launch on top, aimed at it.
struct LaunchWorld : Carrier {
    GameClock clock;
    DrawingCueQueue cues;
    LaunchWorld()
        : Carrier([](formats::ShpModel& m) {
              m.parts[2].attachments = {attachment(AttachmentKind::launch_point, 0, 0, 5, 0)};
              m.parts[3].attachments = {attachment(AttachmentKind::launch_point, 0, 0, 0, 9)};
              m.parts[4].tree_nodes = {box(0, 20, 0)};
              m.parts[0].tree_nodes = {box(0, 0, 0)};
              m.parts[6].tree_nodes = {box(0, 0, 0)};
          }) {
        t.context.clock = &clock;
        t.context.cues = &cues;
        t.world->object_count = 30;
        ship().current.position = vec3(-1, -1, -1);
        ship().linked_slots[0] = slot;
    }
    GameObject& ship() { return t.world->objects[ship_slot]; }
    void aim(std::int16_t component) { orderPush(t.context, ship_slot, launch, {0, slot, component}); }
    void pushStartedFly() {
        orderPush(t.context, ship_slot, fly, {});
        ship().order_starting = 0;
    }
    Order top() { return entryOrder(ship().orders[0]); }
};

TEST(LaunchSetups, EachKindPlacesTheShipAndMountsItOnItsCarrier) {
    struct Case {
        const char* what;
        void (*setup)(const SimContext&, std::uint16_t, std::uint16_t);
        std::int16_t component;
        Vec3 position;
        LaunchMount mount;
    };
    const Case cases[] = {
        {"in place", setupLaunchInPlace, 0, vec3(-1, -1, -1), {0, 0, 0, 1}},
        {"hangar", setupHangarLaunch, 1, vec3(1000, 0, 309), {3, 1, 0, 1}},
        {"bay", setupBayLaunch, -1, vec3(1000, 20, 400), {0, 0, 0, 1}},
        {"tube", setupTubeLaunch, 0, vec3(1000, 0, 300), {0, 0, 0, 1}},
        {"kind 4", setupLaunchKind4, -1, vec3(1000, 5, 200), {2, 1, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaunchWorld w;
        w.aim(c.component);
        c.setup(w.t.context, ship_slot, w.slot);
        expectNear(w.ship().current.position, c.position);
        EXPECT_EQ(w.ship().launch_mount.node, c.mount.node);
        EXPECT_EQ(w.ship().launch_mount.on_node, c.mount.on_node);
        EXPECT_EQ(w.ship().launch_mount.holder, w.slot);
        EXPECT_EQ(w.ship().launch_mount.valid, 1);
        EXPECT_EQ(w.ship().drawn.position.z, 0);  // only the pose that motion advances moves
    }
}

TEST(LaunchSetups, KindThreeMarksTheShipAndKindsEightAndNineMoveEveryPose) {
    LaunchWorld w;
    w.aim(0);
    setupLaunchKind3(w.t.context, ship_slot, w.slot);
    EXPECT_EQ(w.ship().flags & 0x4u, 0x4u);
    for (auto setup : {setupLaunchKind8, setupLaunchKind9}) {
        LaunchWorld v;
        v.aim(1);
        setup(v.t.context, ship_slot, v.slot);
        expectNear(v.ship().current.position, vec3(1000, 0, 309));
        expectNear(v.ship().previous.position, vec3(1000, 0, 309));
        expectNear(v.ship().drawn.position, vec3(1000, 0, 309));
    }
}

TEST(LaunchSetups, ACarrierWithoutThePlaceIsWarnedOfAndTheShipStays) {
    LaunchWorld w;
    test_support::LogCapture log;
    w.aim(2);
    EXPECT_FALSE(placeAtLaunchPoint(w.t.context, ship_slot, w.slot));
    setupTubeLaunch(w.t.context, ship_slot, w.slot);  // node 2 has no box, nor has node 8
    // A carrier without a box on node 4 has no bay.
    w.t.world->objects[w.slot].instance.nodes[4].destroyed = 1;
    setupBayLaunch(w.t.context, ship_slot, w.slot);
    EXPECT_TRUE(log.contains("object 20 cannot launch from object 0: it has no launch point 2")) << log.text();
    EXPECT_TRUE(log.contains("object 20 cannot launch from object 0: it has no bay 2")) << log.text();
    EXPECT_TRUE(log.contains("object 20 cannot launch from object 0: it has no launch tube 2")) << log.text();
    expectNear(w.ship().current.position, vec3(-1, -1, -1));
    EXPECT_EQ(w.ship().launch_mount.valid, 0);
}

TEST(OrderLaunch, WaitsForTheGoThenItsDrawnWaitThenLeavesItsCarrierAndEnds) {
    LaunchWorld w;
    w.pushStartedFly();
    w.ship().random_seed = 1;  // its first draw: 41 ticks
    w.aim(1);
    setupHangarLaunch(w.t.context, ship_slot, w.slot);
    // Held 50 units ahead of its launch point's node.
    setWorkVec3(w.ship(), 3, vec3(0, 0, 50));
    setWorkMat3(w.ship(), 6, Mat3{});
    w.ship().order_work[15] = 1;

    objectOrders(w.t.context, nullptr, ship_slot);
    objectOrders(w.t.context, nullptr, ship_slot);
    EXPECT_EQ(w.top(), launch);
    EXPECT_EQ(workInt(w.ship(), 2), 0);
    // The carrier moves; the ship rides its mount.
    w.object().drawn.position = vec3(2000, 0, 0);
    w.ship().orders[0].words[5] = 1;  // the go
    objectOrders(w.t.context, nullptr, ship_slot);
    expectNear(w.ship().current.position, vec3(2000, 0, 350));
    EXPECT_EQ(workInt(w.ship(), 2), 1);
    EXPECT_EQ(workInt(w.ship(), 16), 41);

    w.clock.world_ticks = 41;
    objectOrders(w.t.context, nullptr, ship_slot);
    EXPECT_EQ(w.top(), launch);
    w.clock.world_ticks = 42;
    objectOrders(w.t.context, nullptr, ship_slot);
    EXPECT_EQ(w.top(), fly);
    EXPECT_EQ(w.ship().linked_slots[0], -1);
    EXPECT_EQ(w.ship().launch_mount.valid, 0);
    ASSERT_EQ(w.cues.cues.length, 1u);
    EXPECT_EQ(std::get<TrailStartedCue>(w.cues.cues.items[0]).trail_kind, 9);
}

}  // namespace
