#include "engine/game/executor/object_events.h"

#include <gtest/gtest.h>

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
