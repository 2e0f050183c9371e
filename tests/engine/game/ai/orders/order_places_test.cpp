#include <gtest/gtest.h>

#include "engine/game/gameobj/objects.h"
#include "engine/game/ai/orders/order_places.h"
#include "engine/game/ai/orders/order_work.h"
#include "carrier_fixture.h"

namespace {

using namespace engine;
using formats::AttachmentKind;
using carrier_fixture::box;
using carrier_fixture::Carrier;
using carrier_fixture::expectNear;
using model_fixture::attachment;

TEST(OrderPlaces, LaunchPointsCountLaunchPointsAndFreePodPointsOfIntactNodesInOrder) {
    Carrier c([](formats::ShpModel& m) {
        m.parts[0].attachments = {attachment(AttachmentKind::pod, 0, 1, 0, 0),  // carries a pod
                                  attachment(AttachmentKind::launch_point, 0, 10, 0, 0)};
        m.parts[2].attachments = {attachment(AttachmentKind::launch_point, 0, 0, 5, 0),
                                  attachment(AttachmentKind::gun, 0, 0, 6, 0),
                                  attachment(AttachmentKind::pod, 0, 0, 7, 0)};
        m.parts[3].attachments = {attachment(AttachmentKind::launch_point, 0, 0, 0, 9)};
    });
    c.object().instance.nodes[3].destroyed = 1;
    EXPECT_EQ(launchPointCount(c.object()), 3);
    expectNear(objectNodeTransform(*c.t.world, c.slot, 0)->position, vec3(1010, 0, 0));
    expectNear(objectNodeTransform(*c.t.world, c.slot, 1)->position, vec3(1000, 5, 200));
    expectNear(objectNodeTransform(*c.t.world, c.slot, 2)->position, vec3(1000, 7, 200));
    EXPECT_FALSE(objectNodeTransform(*c.t.world, c.slot, 3));
    EXPECT_FALSE(objectNodeTransform(*c.t.world, c.slot, -1));
    EXPECT_FALSE(objectNodeTransform(*c.t.world, 7, 0));  // an empty slot has no model
}

TEST(OrderPlaces, CarrierBayLiesAtTheCentreOfNodeFoursBox) {
    Carrier c([](formats::ShpModel& m) { m.parts[4].tree_nodes = {box(0, 20, 0)}; });
    expectNear(carrierBayPosition(c.object(), 0)->position, vec3(1000, 20, 400));
    EXPECT_FALSE(carrierBayPosition(c.object(), -1));
    c.object().instance.nodes[4].destroyed = 1;
    EXPECT_FALSE(carrierBayPosition(c.object(), 0));

    Carrier boxless;
    EXPECT_FALSE(carrierBayPosition(boxless.object(), 0));
    GameObject unbuilt;
    EXPECT_FALSE(carrierBayPosition(unbuilt, 0));
}

TEST(OrderPlaces, TubePointLiesBetweenANodesBoxAndTheBoxSixNodesOn) {
    Carrier c([](formats::ShpModel& m) {
        m.parts[0].tree_nodes = {box(0, 0, 0)};
        m.parts[6].tree_nodes = {box(0, 0, 0)};
    });
    expectNear(*nodePointWorld(c.object(), 0, 0), vec3(1000, 0, 300));
    expectNear(*nodePointWorld(c.object(), 0, 50), vec3(1000, 0, 350));
    EXPECT_FALSE(nodePointWorld(c.object(), 1, 0));  // neither node 1 nor node 7 has a box
    c.object().instance.nodes[6].destroyed = 1;
    EXPECT_FALSE(nodePointWorld(c.object(), 0, 0));
}

TEST(OrderPlaces, DockPointIsTheStoredPointOnTheLinkedObjectsNode) {
    Carrier c;
    GameObject& ship = c.t.world->objects[20];
    ship.linked_slots[0] = c.slot;
    ship.order_work[8] = 2;
    setWorkVec3(ship, 9, vec3(0, -10, 5));
    Mat3 turned;  // a quarter turn about y
    turned.m[0][0] = 0, turned.m[0][2] = 1, turned.m[2][0] = -1, turned.m[2][2] = 0;
    setWorkMat3(ship, 12, turned);
    const std::optional<Pose> dock = dockPointTransform(c.t.context, 20);
    ASSERT_TRUE(dock);
    expectNear(dock->position, vec3(1000, -10, 205));
    EXPECT_EQ(dock->axes, turned);

    ship.linked_slots[0] = -1;
    EXPECT_FALSE(dockPointTransform(c.t.context, 20));
    ship.linked_slots[0] = 400;
    EXPECT_FALSE(dockPointTransform(c.t.context, 20));
    ship.linked_slots[0] = c.slot;
    ship.order_work[8] = 7;  // past the carrier's nodes
    EXPECT_FALSE(dockPointTransform(c.t.context, 20));
}

TEST(OrderPlaces, LaunchPointKindsByCarrierTypeWithModsTypesThroughTheirBase) {
    const std::uint8_t kinds[] = {1, 6};
    const CarrierLaunchPoints carriers[] = {{55, kinds}};
    ShipTables tables;
    ModShipRules mod;
    mod.base = 55;
    const ModShipRules mods[] = {mod};
    tables.mod_ship_types = mods;
    EXPECT_EQ(launchPointKind(carriers, nullptr, 55, 1), 6);
    EXPECT_EQ(launchPointKind(carriers, &tables, 256, 0), 1);
    EXPECT_FALSE(launchPointKind(carriers, nullptr, 256, 0));
    EXPECT_FALSE(launchPointKind(carriers, nullptr, 55, 2));
    EXPECT_FALSE(launchPointKind(carriers, nullptr, 55, -1));
    EXPECT_FALSE(launchPointKind(carriers, nullptr, 17, 0));
}

}  // namespace
