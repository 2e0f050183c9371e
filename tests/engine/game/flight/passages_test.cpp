// The passages: through a training hoop, and the player's ship through a model's trigger polygon.
#include "engine/game/flight/collisions.h"

#include <gtest/gtest.h>

#include "engine/game/gameobj/hook_gate.h"
#include "engine/game/gameobj/objects.h"
#include "mission_vm_fixture.h"
#include "model_fixture.h"

namespace {

using namespace vm_fixture;
using engine::vec3;
using model_fixture::putU32;
using model_fixture::putVec;

// Ship 0 (the hoop or the model) waits for condition 12, ship 1 (the player) for 28 and 29.
struct PassageWorld {
    Machine m;
    engine::HookGate gate;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> hooks;  // hook, first argument
    formats::ShpModel model;
    std::vector<engine::ModelNode> nodes{1};

    PassageWorld() {
        const std::uint16_t at = m.addBlock(storing().emit(O::return_));
        m.mission.globals = {{"g", 0}};
        m.mission.ships = {shipOf(0), shipOf(1)};
        m.mission.objects = {{0, 1, 0}, {0, 2, 1}};
        m.mission.triggers = {{12, 255, at}, {28, 255, at}, {29, 255, at}};
        m.build();
        gate.listener_context = this;
        gate.dispatch_hook = [](void* self, engine::HookCall& call) {
            auto& w = *static_cast<PassageWorld*>(self);
            w.hooks.emplace_back(call.hook, *static_cast<const std::uint16_t*>(call.arguments));
        };
        for (const std::uint16_t h : {154, 155, 159}) gate.enabled[h / 8] |= static_cast<std::uint8_t>(1u << (h % 8));
        m.world->hook_gate = &gate;
        m.world->object_count = 2;
    }
    engine::GameObject& object(std::uint16_t slot) { return m.world->objects[slot]; }
    std::vector<std::uint8_t> conditions() const {
        std::vector<std::uint8_t> out;
        for (std::uint64_t i = 0; i < m.events->count; ++i) out.push_back(m.events->events[i].condition);
        return out;
    }
    // The mover's previous and current positions.
    void move(std::uint16_t slot, engine::Vec3 from, engine::Vec3 to) {
        object(slot).previous.position = from;
        object(slot).current.position = to;
    }
};

TEST(TestHoop, FromBackToFrontThroughTheRingRaisesItsHookAndConditionOnce) {
    struct Case {
        const char* what;
        engine::Vec3 from, to;
        bool through;
    };
    const Case cases[] = {
        {"back to front", vec3(0, 0, -5), vec3(0, 0, 5), true},
        {"front to back", vec3(0, 0, 5), vec3(0, 0, -5), false},
        {"outside the ring", vec3(0, 60, -5), vec3(0, 60, 5), false},
        {"exactly on the ring", vec3(0, 50, -5), vec3(0, 50, 5), false},
        {"wide in x but within the height", vec3(70, 0, -5), vec3(70, 0, 5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PassageWorld w;
        w.object(0).bounds_min = vec3(-100, -50, -5);
        w.object(0).bounds_max = vec3(100, 50, 5);
        w.move(1, c.from, c.to);
        engine::testHoop(w.m.context, 0, 1);
        if (c.through) {
            ASSERT_EQ(w.hooks.size(), 1u);
            EXPECT_EQ(w.hooks[0], std::make_pair(std::uint16_t{159}, std::uint16_t{0}));
            EXPECT_EQ(w.conditions(), std::vector<std::uint8_t>{12});
        } else {
            EXPECT_TRUE(w.hooks.empty());
            EXPECT_TRUE(w.conditions().empty());
        }
    }
}

TEST(TestHoop, AHoopThatIsNoMissionShipRaisesNothing) {
    PassageWorld w;
    w.object(5).bounds_min = vec3(-100, -50, -5);
    w.object(5).bounds_max = vec3(100, 50, 5);
    w.move(1, vec3(0, 0, -5), vec3(0, 0, 5));
    engine::testHoop(w.m.context, 5, 1);
    EXPECT_TRUE(w.hooks.empty());
}

// Model 0 with one node whose part has a quad in the plane z = 0 facing +z, 20 wide.
void withPolygon(PassageWorld& w) {
    formats::ModelPart part;
    formats::ModelLod lod;
    const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
    for (const auto& c : corners) {
        formats::ShpVertex v;
        putVec(v, 0, c[0], c[1], 0);
        lod.vertices.push_back(v);
    }
    part.lods.push_back(lod);
    formats::ShpTriggerPolygon quad;
    for (int i = 0; i < 4; ++i) putU32(quad, 4 * static_cast<std::size_t>(i), static_cast<std::uint32_t>(i));
    formats::ShpTriggerPolygon bad;
    for (int i = 0; i < 4; ++i) putU32(bad, 4 * static_cast<std::size_t>(i), 9);
    part.trigger_polygons = {bad, quad};
    w.model.parts.push_back(part);
    engine::GameObject& o = w.object(0);
    o.instance.model = &w.model;
    o.instance.nodes = {w.nodes.data(), 1};
    o.has_instance = 1;
    o.ship_type = 69;
}

TEST(TestTriggerPolygons, InThenOutRaiseInsideThenOutside) {
    PassageWorld w;
    withPolygon(w);
    // Through the quad's second triangle, from its back: inside.
    w.move(1, vec3(5, 5, -3), vec3(5, 5, 3));
    engine::testTriggerPolygons(w.m.context, 0, 1);
    EXPECT_EQ(w.m.world->player_inside_stalag, 1);
    w.move(1, vec3(-5, -5, 3), vec3(-5, -5, -3));
    engine::testTriggerPolygons(w.m.context, 0, 1);
    EXPECT_EQ(w.m.world->player_inside_stalag, 0);
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> hooks = {{154, 1}, {155, 1}};
    EXPECT_EQ(w.hooks, hooks);
    EXPECT_EQ(w.conditions(), (std::vector<std::uint8_t>{28, 29}));
}

TEST(TestTriggerPolygons, OutsideItsEdgesOrShortOfItsPlaneNothing) {
    PassageWorld w;
    withPolygon(w);
    w.move(1, vec3(15, 0, -3), vec3(15, 0, 3));
    engine::testTriggerPolygons(w.m.context, 0, 1);
    w.move(1, vec3(0, 0, -3), vec3(0, 0, -1));
    engine::testTriggerPolygons(w.m.context, 0, 1);
    EXPECT_TRUE(w.hooks.empty());
    EXPECT_TRUE(w.conditions().empty());
}

}  // namespace

namespace {

TEST(CollideObjects, AHoopCrossingIsReportedOncePerStepThoughMorePassesRun) {
    PassageWorld w;
    engine::ShipTypeStats stats;
    stats.ship_class = 1;
    auto place = [&](std::uint16_t slot, engine::Vec3 at, float radius) {
        engine::GameObject& o = w.object(slot);
        o.type_stats = &stats;
        o.radius = radius;
        o.mass = 1;
        o.linked_slots = {-1, -1};
        o.previous.position = o.current.position = at;
    };
    place(0, vec3(0, 0, 0), 100);
    w.object(0).flags = 0x2;
    w.object(0).ship_type = 131;
    w.object(0).bounds_min = vec3(-100, -50, -5);
    w.object(0).bounds_max = vec3(100, 50, 5);
    place(1, vec3(0, 0, 5), 10);
    w.object(1).previous.position = vec3(0, 0, -5);
    // Two ships resting in contact far away keep the passes going.
    place(2, vec3(5000, 0, 0), 10);
    place(3, vec3(5015, 0, 0), 10);
    engine::World& world = *w.m.world;
    for (std::uint16_t s = 0; s < 4; ++s) {
        world.broad_phase[s] = engine::BroadPhaseEntry{w.object(s).radius, w.object(s).current.position.x + w.object(s).radius, s};
        world.broad_phase_order[s] = s;
    }
    world.broad_phase_count = 4;
    engine::collideObjects(w.m.context);
    EXPECT_EQ(w.hooks.size(), 1u);
    EXPECT_EQ(w.conditions(), std::vector<std::uint8_t>{12});
}

}  // namespace
