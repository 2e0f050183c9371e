#include "engine/game/mission/mission_ships.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_targets.h"
#include "engine/game/effects/tunnel_colors.h"
#include "formats/mission_bind.h"
#include "mission_fixture.h"
#include "object_world.h"
#include "support/log_capture.h"

namespace {

using namespace engine;

struct ShipMission {
    object_world::TestWorld t;
    mission_fixture::Mission mission;
    formats::BoundMission bound;

    // Binds the mission, with each ship's bytes patched after the fixture wrote them.
    void bind(const std::function<void(core::Bytes&, std::uint32_t ships)>& patch = {}) {
        core::Bytes image = mission_fixture::buildMission(mission);
        if (patch) patch(image, mission_fixture::entryOffset(image, 3));
        auto b = formats::bindMissionFile(std::move(image));
        ASSERT_TRUE(b.ok()) << errorName(b.error());
        bound = std::move(*b);
        t.context.ship_tables = t.tables.get();
        t.context.random = &t.random;
    }
    void make(std::uint16_t index) {
        MissionShipExtras extras;
        extras.models = &t.source;
        createMissionShips(t.context, bound, index, extras);
    }
    GameObject& object(std::size_t slot) { return t.world->objects[slot]; }
};

mission_fixture::Ship ship(std::uint16_t type, std::uint8_t group = 255) {
    mission_fixture::Ship s;
    s.type = type;
    s.group = group;
    return s;
}

void expectAxes(const Mat3& m, const std::array<std::array<float, 3>, 3>& expected) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], expected[r][c], 1e-3) << r << "," << c;
}

TEST(MissionShipAxes, YawTurnsAboutYAndPitchAboutX) {
    expectAxes(missionShipAxes(90, 0, 0), {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}});
    expectAxes(missionShipAxes(0, 30, 0), {{{1, 0, 0}, {0, 0.866f, -0.5f}, {0, 0.5f, 0.866f}}});
    expectAxes(missionShipAxes(0, 0, 0), {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}});
}

TEST(CreateMissionShips, ShipTakesItsRecordsSlotPlaceTurnFirstOrderAndPilot) {
    ShipMission m;
    mission_fixture::Ship s = ship(12);
    s.x = 100, s.y = -20, s.z = 3000;
    s.yaw = 90;
    s.pilot = 7;
    m.mission.ships = {ship(12), ship(12), s};
    m.bind([](core::Bytes& image, std::uint32_t ships) { image[ships + 2 * 76 + 43] = 255; });
    m.make(2);
    GameObject& o = m.object(2);
    ASSERT_EQ(o.live, 1);
    EXPECT_EQ(o.ship_type, 12u);
    EXPECT_EQ(o.current.position, vec3(100, -20, 3000));
    expectAxes(o.current.axes, {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}});
    expectAxes(o.drawn.axes, {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}});
    EXPECT_EQ(o.pilot, 7);
    ASSERT_EQ(o.order_count, 1);
    EXPECT_EQ(entryOrder(o.orders[0]), 0);  // do_nothing: not a player's slot
    EXPECT_EQ(m.object(0).live, 0);
}

TEST(CreateMissionShips, PlayersShipTakesPlayerControlAndAnEmptyTarget) {
    ShipMission m;
    m.mission.ships = {ship(12), ship(12)};
    m.bind();
    m.t.world->player_slot = 1;
    m.t.world->player_ship_count = 2;
    TargetSelection selection;
    MissionShipExtras extras;
    extras.models = &m.t.source;
    extras.selection = &selection;
    createMissionShips(m.t.context, m.bound, 0, extras);
    createMissionShips(m.t.context, m.bound, 1, extras);
    ASSERT_EQ(m.object(0).order_count, 1);
    EXPECT_EQ(entryOrder(m.object(0).orders[0]), 101);  // another player's ship
    ASSERT_EQ(m.object(1).order_count, 1);
    EXPECT_EQ(entryOrder(m.object(1).orders[0]), 100);
    ASSERT_EQ(selection.change_count, 1u);
    EXPECT_EQ(selection.changes[0].ship, 1);
    EXPECT_EQ(selection.changes[0].target.index, 0xFFFF);
}

TEST(CreateMissionShips, MarkBecomesATurnedMarkerWithoutOrder) {
    ShipMission m;
    mission_fixture::Ship s = ship(997);
    s.yaw = 90;
    s.pilot = 3;
    m.mission.ships = {s};
    m.bind();
    m.make(0);
    GameObject& o = m.object(0);
    ASSERT_EQ(o.live, 1);
    EXPECT_EQ(o.ship_type, 1000u);
    EXPECT_EQ(o.order_count, 0);
    EXPECT_NE(o.pilot, 3);
    expectAxes(o.current.axes, {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}});
}

TEST(CreateMissionShips, PlayersWingFliesTwinsFromMission14AndTheKamovIn25) {
    struct Case {
        std::uint16_t mission;
        std::uint8_t second_part;
        std::uint8_t group;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {14, 0, 0, 248},  // coyote's twin t_coyote
        {13, 0, 0, 4},
        {14, 0, 255, 4},  // in no flight group
        {25, 0, 0, 45},
        {25, 1, 0, 248},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mission " << c.mission << " part " << int(c.second_part) << " group " << int(c.group));
        ShipMission m;
        m.mission.flight_groups = {{0xFFFF, "Alpha"}};  // wing byte 0: the player's
        m.mission.ships = {ship(4, c.group)};
        m.bind();
        m.t.world->mission_number = c.mission;
        m.t.world->second_part = c.second_part;
        m.make(0);
        EXPECT_EQ(m.object(0).ship_type, c.expected);
    }
}

TEST(CreateMissionShips, NothingForAShipPastTheRecordsOrWhenLoadingIsOff) {
    ShipMission m;
    m.mission.ships = {ship(12)};
    m.bind();
    test_support::LogCapture log;
    m.make(1);
    m.t.context.can_load = 0;
    m.make(0);
    EXPECT_EQ(m.object(0).live, 0);
    EXPECT_EQ(m.object(1).live, 0);
    EXPECT_EQ(log.text(), "");
}

TEST(CreateMissionShips, SecondMakingOfTheSameShipIsWarnedOf) {
    ShipMission m;
    m.mission.ships = {ship(12), ship(12), ship(12), ship(12), ship(12), ship(12)};
    m.bind();
    m.make(5);
    test_support::LogCapture log;
    m.make(5);
    EXPECT_TRUE(log.hasLine("warning(mission): mission ship 5 is not made: CreatedTwice")) << log.text();
}

TEST(CreateMissionShips, LaunchAimsAtTheFirstRecordOfTheCarrierType) {
    ShipMission m;
    m.mission.ships = {ship(3), ship(40), ship(40), ship(12), ship(12)};
    m.bind([](core::Bytes& image, std::uint32_t ships) {
        for (std::size_t s = 0; s < 5; ++s) image[ships + s * 76 + 43] = 255;
        for (std::size_t s : {3, 4}) {
            image[ships + s * 76 + 40] = s == 3 ? 40 : 41;  // ship 4 names a type no record has
            image[ships + s * 76 + 43] = 2;
        }
    });
    m.make(1);
    m.make(2);
    m.make(3);
    m.make(4);
    const GameObject& launched = m.object(3);
    bool aims_at_carrier = false;
    for (std::int16_t e = 0; e < launched.order_count; ++e)
        aims_at_carrier |= entryOrder(launched.orders[e]) == 104 && entryTarget(launched.orders[e]).index == 1 &&
                           entryTarget(launched.orders[e]).component == 2;
    bool pending_launch = false;
    for (std::uint16_t p = 0; p < launched.pending_order_count; ++p)
        pending_launch |= launched.pending_orders[p].words[0] == 104 && launched.pending_orders[p].words[2] == 1;
    EXPECT_TRUE(aims_at_carrier || pending_launch);
    const GameObject& stays = m.object(4);
    for (std::int16_t e = 0; e < stays.order_count; ++e) EXPECT_NE(entryOrder(stays.orders[e]), 104);
}

TEST(SetUpPlanetObject, PlanetIsFlaggedAndItsRootMeshesCentred) {
    object_world::TestWorld t;
    t.specs = {{"planet", -1, 0, 0, 0, 2, 10.0f}};
    t.model = model_fixture::makeModel(t.specs);
    ASSERT_TRUE(t.create(12, {3, true}).ok());
    GameObject& o = t.world->objects[3];
    ASSERT_TRUE(o.has_instance & 1);
    auto& mesh = const_cast<ModelRenderData&>(*o.instance.render_data).parts[0].meshes[0];
    for (Vec3& p : mesh.positions) p = p + vec3(100, 0, 0);

    setUpPlanetObject(*t.world, t.tables.get(), 3);  // type 12 is no planet
    EXPECT_EQ(o.flags & 0x16, 0u);
    std::array<std::uint32_t, 1> planets{12};
    setUpPlanetObject(*t.world, t.tables.get(), 3, planets);
    EXPECT_EQ(o.flags & 0x16, 0x16u);
    EXPECT_EQ(o.instance.nodes[0].draw_mode, 127u);
    EXPECT_EQ(o.instance.nodes[0].draw_flags, 0x101100u);
    Vec3 sum;
    for (const Vec3& p : mesh.positions) sum = sum + p;
    EXPECT_NEAR(sum.x, 0, 1e-3);
    EXPECT_NEAR(o.instance.nodes[0].far_distance, mesh.radius, 1e-6);
    EXPECT_NEAR(mesh.radius, std::sqrt(3.0f) * 10.0f, 1e-3);
}

}  // namespace

namespace {

struct TunnelCall {
    std::uint16_t slot = 0;
    std::int32_t kind = 0;
    Vec3 centre;
};
std::vector<TunnelCall> tunnel_calls;
Result<void> recordTunnel(WarpEffects&, const SimContext&, std::uint16_t slot, std::int32_t kind, Vec3 centre) {
    tunnel_calls.push_back({slot, kind, centre});
    return Error::OutOfMemory;
}

formats::AnimationClip clip(std::string_view name) {
    formats::AnimationClip c;
    model_fixture::putU32(c.clip, 0, 10);
    c.clip.bytes[4] = 2;  // loops
    std::memcpy(c.clip.bytes.data() + 6, name.data(), name.size());
    return c;
}

// A proto gate: node 1 holds a kind 0 point list of `points` points and the "Rotate End" ring.
void protoGateModel(object_world::TestWorld& t, std::size_t points) {
    t.specs = {{"frame", -1, 0, 0, 0, 1}, {"ring", 0, 0, 0, 100, 1}};
    t.model = model_fixture::makeModel(t.specs);
    formats::PointList list;
    list.kind = 0;
    for (std::size_t p = 0; p < points; ++p) {
        formats::ShpPoint point;
        model_fixture::putVec(point, 8, p == 0 ? -50.0f : 50.0f, 10, 0);
        list.points.push_back(point);
    }
    t.model.parts[1].point_lists.push_back(list);
    t.model.parts[1].animation_clips.push_back(clip("Rotate End"));
}

TEST(SetUpProtogate, GateOpensItsTunnelAtItsCentreAndTurnsItsRing) {
    for (std::size_t points : {2, 1}) {
        SCOPED_TRACE(points);
        tunnel_calls.clear();
        object_world::TestWorld t;
        protoGateModel(t, points);
        ASSERT_TRUE(t.create(109, {4, true}).ok());
        WarpEffects warp;
        t.context.warp = &warp;
        t.context.ship_tables = t.tables.get();
        test_support::LogCapture log;
        setUpProtogate(t.context, 4, &recordTunnel);
        const ModelNode& ring = t.world->objects[4].instance.nodes[1];
        if (points == 1) {
            EXPECT_TRUE(tunnel_calls.empty());
            EXPECT_EQ(ring.play_mode, 0);
            continue;
        }
        ASSERT_EQ(tunnel_calls.size(), 1u);
        EXPECT_EQ(tunnel_calls[0].kind, 1);
        EXPECT_NEAR(tunnel_calls[0].centre.y, 10, 1e-3);
        EXPECT_NEAR(tunnel_calls[0].centre.x, 0, 1e-3);
        EXPECT_TRUE(log.hasLine("warning: the gate in slot 4 opens no tunnel: OutOfMemory")) << log.text();
        EXPECT_EQ(ring.play_mode, 2);
        EXPECT_EQ(ring.play_speed, 1.0f);
        EXPECT_EQ(ring.animated, 1);
    }
}

}  // namespace
