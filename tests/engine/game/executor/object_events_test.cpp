#include "engine/game/executor/object_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>

#include "engine/game/gameobj/model_instance.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world_services.h"
#include "mission_vm_fixture.h"
#include "support/log_capture.h"

using namespace vm_fixture;

namespace {

// Ship 0 flies in flight group 0, which squad 0 holds; ship 1 is a member of squad 0 itself and
// ship 0 of squad 1; ship 2 belongs to nothing. Trigger 0 waits on ship 1 for condition 1.
void buildGroups(Machine& m) {
    m.mission.ships = {shipOf(0, 0), shipOf(1, 255), shipOf(5, 255)};
    m.mission.flight_groups = {{2, "fg"}};
    m.mission.squads = {{3, "sq"}, {4, "sq2"}};
    m.mission.objects = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 0, 0}, {2, 0, 0}, {0, 0, 0}};
    m.mission.triggers = {{1, 1, m.addBlock(Code().emit(O::return_))}};
    m.squad_members = {{1, 0}, {2, 0}, {0, 1}};
    m.squad_first = {0, 2};
    m.build();
}

struct Seen {
    bool flight_group;
    std::uint32_t index, members, first;
};

std::vector<Seen> walkOf(Machine& m, std::uint16_t ship) {
    std::vector<Seen> seen;
    engine::SquadEventWalk walk{ship};
    for (engine::SquadEventGroup g = engine::raiseSquadEvents(*m.vm, walk); g.found; g = engine::raiseSquadEvents(*m.vm, walk)) {
        seen.push_back({g.flight_group, g.index, g.member_count, g.first_member});
        EXPECT_EQ(g.record, g.flight_group ? m.flightGroup(g.index) : m.squad(g.index));
    }
    return seen;
}

}  // namespace

TEST(ObjectEvents, TheWalkYieldsTheShipsFlightGroupThenItsSquads) {
    Machine m;
    buildGroups(m);
    test_support::LogCapture log;
    struct Case {
        std::uint16_t ship;
        std::vector<std::array<std::uint32_t, 4>> expected;  // flight group?, index, members, first
    };
    const Case cases[] = {
        {0, {{1, 0, 1, 0}, {0, 0, 2, 0}, {0, 1, 1, 2}}},  // squad 0 through its flight group
        {1, {{0, 0, 2, 0}}},
        {2, {}},
        {3, {}},  // past the ships
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ship);
        const std::vector<Seen> seen = walkOf(m, c.ship);
        ASSERT_EQ(seen.size(), c.expected.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].flight_group, c.expected[i][0] != 0) << i;
            EXPECT_EQ(seen[i].index, c.expected[i][1]) << i;
            EXPECT_EQ(seen[i].members, c.expected[i][2]) << i;
            EXPECT_EQ(seen[i].first, c.expected[i][3]) << i;
        }
    }
    EXPECT_EQ(log.text(), "");
}

TEST(ObjectEvents, AnEventIsQueuedForTheShipsTriggersAndItsGroups) {
    Machine m;
    buildGroups(m);
    const std::uint32_t values[2] = {m.ship(1), m.ship(0)};
    struct Case {
        std::uint16_t ship;
        std::uint8_t condition;
        bool queued;
    };
    // Ship 1 for its own trigger and for its squad; ship 0 for its groups though it has no trigger;
    // ship 2 for nothing.
    for (const Case& c : {Case{1, 1, true}, Case{1, 2, true}, Case{0, 1, true}, Case{2, 1, false}, Case{9, 1, false}}) {
        SCOPED_TRACE(c.ship);
        m.events->count = 0;
        engine::raiseObjectEvent(*m.vm, c.ship, {values, 2, c.condition, 255});
        ASSERT_EQ(m.events->count, c.queued ? 1u : 0u);
        if (!c.queued) continue;
        const engine::MissionEvent& e = m.events->events[0];
        EXPECT_EQ(e.ship, c.ship);
        EXPECT_EQ(e.condition, c.condition);
        EXPECT_TRUE(e.to_squads);
        EXPECT_EQ(e.values[0], m.ship(1));
    }
}

namespace {

void setArmour(engine::GameObject& object, const engine::ShipTypeStats& stats, float left) {
    object.type_stats = &stats;
    object.armour.values = {left, left, left, left};
}

}  // namespace

TEST(ObjectEvents, AShipInNoGroupFiresOnlyItsOwnTriggers) {
    Machine m;
    m.mission.globals = {{"g", 0}};
    // Ship 0 is in squad 0 and has no trigger of its own; ship 1 belongs to nothing.
    m.mission.ships = {shipOf(0), shipOf(1)};
    m.mission.squads = {{2, "sq"}};
    m.mission.objects = {{0, 0, 0}, {0, 1, 0}, {2, 1, 1}};
    m.mission.triggers = {{2, 1, m.addBlock(adding(1))}, {2, 1, m.addBlock(adding(10))}};
    m.squad_members = {{0, 0}};
    m.squad_first = {0};
    m.build();
    const std::uint32_t values[1] = {m.ship(0)};
    engine::raiseObjectEvent(*m.vm, 1, {values, 1, 2, 255});
    m.drainEvents();
    EXPECT_EQ(m.global(0), 1);
    // The squad's member raises it on the squad alone.
    engine::raiseObjectEvent(*m.vm, 0, {values, 1, 2, 255});
    m.drainEvents();
    EXPECT_EQ(m.global(0), 11);
}

TEST(ObjectEvents, ASquadsDamageEventCarriesItsMembersAverage) {
    Machine m;
    // Squad 0 holds ship 0 (0 %), ship 1 (50 %) and flight group 0, whose one ship is at 100 %.
    m.mission.ships = {shipOf(0), shipOf(1), shipOf(2, 0)};
    m.mission.flight_groups = {{3, "fg"}};
    m.mission.squads = {{4, "sq"}};
    m.mission.objects = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 1, 0}};
    m.mission.triggers = {{0, 1, m.addBlock(Code().emit(O::return_))}};
    m.squad_members = {{0, 0}, {1, 0}, {3, 0}};
    m.squad_first = {0};
    m.build();
    engine::ShipTypeStats stats;
    stats.armour_rating = 10;  // full armour 60
    setArmour(m.world->objects[0], stats, 60);
    setArmour(m.world->objects[1], stats, 30);
    setArmour(m.world->objects[2], stats, 0);
    struct Case {
        std::uint8_t count;
        std::array<std::uint32_t, 2> kept;  // on the squad's subject
    };
    for (const Case& c : {Case{1, {7, 0}}, Case{2, {50, 8}}, Case{3, {50, 50}}}) {
        SCOPED_TRACE(int{c.count});
        std::fill(m.vm->event_values.begin(), m.vm->event_values.end(), 0);
        const std::uint32_t values[3] = {7, 8, 9};
        engine::raiseObjectEvent(*m.vm, 1, {values, c.count, 0, 255});
        m.drainEvents();
        EXPECT_EQ(m.vm->event_values[4 * 10 + 0], c.kept[0]);
        EXPECT_EQ(m.vm->event_values[4 * 10 + 1], c.kept[1]);
        EXPECT_EQ(m.vm->event_values[1 * 10 + 0], 7u);  // the ship's own values stay as raised
    }
}

// Squad 0 holds ships 0 and 1 and flight group 0 (ships 2 and 3); squad 1 holds ship 4 and
// squad 0, and squad 0 names squad 1 back.
struct Squads {
    Machine m;
    std::array<engine::ShipTypeStats, 1> stats{};
    Squads() {
        m.mission.ships = {shipOf(0), shipOf(1), shipOf(2, 0), shipOf(3, 0), shipOf(4)};
        m.mission.flight_groups = {{5, "fg"}};
        m.mission.squads = {{6, "sq"}, {7, "sq2"}};
        m.mission.objects = {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 0, 0}};
        m.mission.triggers = {{0, 1, m.addBlock(Code().emit(O::return_))}};
        m.squad_members = {{0, 0}, {1, 0}, {5, 0}, {7, 0}, {4, 1}, {6, 1}};
        m.squad_first = {0, 4};
        m.build();
        stats[0].armour_rating = 10;  // full armour 60
        for (std::size_t s = 0; s < 5; ++s) setArmour(m.world->objects[s], stats[0], 60);
    }
    void flag(std::size_t ship, bool on) { m.bound.image[m.ship(ship) + 23] = on ? 1 : 0; }
};

TEST(ObjectEvents, AnAllFlaggedSquadHoldsOnlyWhenEveryMemberIsFlagged) {
    Squads s;
    struct Case {
        std::array<bool, 5> flags;
        bool holds;
    };
    const Case cases[] = {
        {{true, true, true, true, true}, true},
        {{true, true, true, false, true}, false},  // one of the flight group's ships
        {{true, true, true, true, false}, false},  // squad 1's own ship, reached through squad 0
        {{false, false, false, false, false}, false},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < 5; ++i) s.flag(i, c.flags[i]);
        const std::uint32_t values[2] = {s.m.ship(0), s.m.ship(0)};
        engine::raiseObjectEvent(*s.m.vm, 0, {values, 2, 1, 255});
        s.m.vm->squad_condition_holds = !c.holds;
        s.m.drainEvents();
        EXPECT_EQ(s.m.vm->squad_condition_holds, c.holds);
    }
}

TEST(ObjectEvents, NestedSquadsAreWalkedOnce) {
    Squads s;
    test_support::LogCapture log;
    engine::SquadTally tally = engine::squadTallyFor(0);
    setArmour(s.m.world->objects[4], s.stats[0], 0);
    engine::sumSquadMembers(tally, *s.m.vm, 0);
    // Ships 0 and 1, the flight group's two, then squad 1 with ship 4; squad 0 is not entered again.
    EXPECT_EQ(tally.member_count, 5u);
    EXPECT_EQ(tally.damage_sum, 100);
    tally = engine::squadTallyFor(0);
    engine::sumSquadMembers(tally, *s.m.vm, 2);  // no such squad
    EXPECT_EQ(tally.member_count, 0u);
    EXPECT_EQ(log.text(), "");
}

TEST(ObjectEvents, AMembersDamageIsMeasuredAgainstItsFullArmourOrHitPoints) {
    auto world = std::make_unique<engine::World>();
    engine::ShipTypeStats stats;
    stats.armour_rating = 10;
    engine::GameObject& ship = world->objects[0];
    setArmour(ship, stats, 45);
    ship.armour.values[2] = 20;  // the weakest quadrant counts
    engine::ModelNode node;
    node.full_hit_points = 40;
    node.hit_points = 10;
    ship.components[3] = &node;
    EXPECT_EQ(engine::memberDamagePercent(*world, 0, 255), 66);
    EXPECT_EQ(engine::memberDamagePercent(*world, 0, 3), 75);
    node.hit_points = -1;
    EXPECT_EQ(engine::memberDamagePercent(*world, 0, 3), 100);
    EXPECT_EQ(engine::memberDamagePercent(*world, 0, 4), 0);  // no such component
    ship.type_stats = nullptr;  // nothing to measure against
    EXPECT_EQ(engine::memberDamagePercent(*world, 0, 255), 0);
    EXPECT_EQ(engine::memberDamagePercent(*world, 400, 255), 0);
}

TEST(ObjectEvents, TheTriggerServicesRaiseTheWorldsEventsOnTheMissionsShips) {
    Machine m;
    // Ship 1 waits for its end, for the end of its component 2 and for the camera.
    const std::uint16_t code = m.addBlock(Code().emit(O::return_));
    m.mission.ships = {shipOf(0), shipOf(1)};
    m.mission.objects = {{0, 0, 0}, {0, 3, 0}};
    mission_fixture::Trigger part{1, 1, code};
    part.component = 2;
    m.mission.triggers = {{1, 1, code}, part, {3, 1, code}};
    m.build();
    engine::WorldServices services;
    engine::fillTriggerServices(services);
    engine::ModelNode node;
    node.buffers.name = "Engine";
    engine::GameObject& ship = m.world->objects[1];
    ship.components[2] = &node;
    ship.component_count = 3;

    constexpr std::uint32_t none = 0xFFFFFFFF;
    struct Case {
        const char* what;
        std::function<void(const engine::SimContext&)> raise;
        std::int32_t last_attacker;
        bool queued;
        std::uint8_t condition, component;
        std::array<std::uint32_t, 2> values;  // killer, victim
    };
    const std::uint32_t s0 = m.ship(0), s1 = m.ship(1);
    const Case cases[] = {
        {"the whole ship", [&](auto& c) { services.raise_destroyed_event_named(c, 1, ""); }, 0, true, 1, 255, {s0, s1}},
        {"nobody hit it", [&](auto& c) { services.raise_destroyed_event_named(c, 1, ""); }, -1, true, 1, 255, {none, s1}},
        {"its component by name", [&](auto& c) { services.raise_destroyed_event_named(c, 1, "ENGINE"); }, 0, true, 1, 2, {s0, s1}},
        {"a component it doesn't list", [&](auto& c) { services.raise_destroyed_event_named(c, 1, "wing"); }, 0, false, 0, 0, {}},
        {"a slot past the objects", [&](auto& c) { services.raise_destroyed_event_named(c, 400, ""); }, 0, false, 0, 0, {}},
        {"the camera reached it", [&](auto& c) { services.raise_camera_reached_event(c, 1); }, 0, true, 3, 255, {0, 0}},
        {"the camera reached a ship without triggers", [&](auto& c) { services.raise_camera_reached_event(c, 0); }, 0, false, 0, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.events->count = 0;
        ship.last_attacker = c.last_attacker;
        c.raise(m.context);
        ASSERT_EQ(m.events->count, c.queued ? 1u : 0u);
        if (!c.queued) continue;
        const engine::MissionEvent& e = m.events->events[0];
        EXPECT_EQ(e.ship, 1);
        EXPECT_EQ(e.condition, c.condition);
        EXPECT_EQ(e.component, c.component);
        EXPECT_EQ(e.values[0], c.values[0]);
        EXPECT_EQ(e.values[1], c.values[1]);

        // Without a running mission nothing is raised.
        m.events->count = 0;
        engine::SimContext alone = m.context;
        alone.mission = nullptr;
        c.raise(alone);
        EXPECT_EQ(m.events->count, 0u);
    }
    EXPECT_FALSE(services.shot_at_muted(m.context));
    m.vm->mute_shot_at = 1;
    EXPECT_TRUE(services.shot_at_muted(m.context));
}
