#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <memory>

#include "engine/game/executor/mission_commands.h"
#include "engine/game/gameobj/objects.h"
#include "mission_vm_fixture.h"
#include "support/log_capture.h"

using namespace vm_fixture;
using mission_fixture::reference;

namespace {

// Two ships with triggers (objects 0 and 1), a flight group and a squad; trigger 0 belongs to
// ship 0 and runs `code`.
Machine& withTriggers(Machine& m, const Code& code, std::vector<mission_fixture::Trigger> triggers) {
    m.mission.globals = {{"g", 0}};
    const std::uint16_t at = m.addBlock(code);
    for (auto& t : triggers) t.code = at;
    m.mission.ships = {shipOf(0, 0), shipOf(1, 255), shipOf(0xFFFF, 255)};
    m.mission.flight_groups = {{2, "fg"}};
    m.mission.squads = {{3, "sq"}};
    m.mission.objects = {{0, static_cast<std::uint8_t>(triggers.size()), 0}, {0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    m.mission.triggers = std::move(triggers);
    m.build();
    return m;
}

Code counting() {
    Code c = storing();
    c.emit(O::push_byte, {1}).emit(O::add_assign).emit(O::return_);
    return c;
}

// Ship 0 with one trigger that waits for `condition` with `values` and counts in global 0 each
// time it fires; `ships` ship records in all, one object each.
void waitingShip(Machine& m, std::size_t ships, std::uint8_t condition, std::array<std::uint32_t, 5> values) {
    for (std::uint32_t i = 0; i < ships; ++i) {
        m.mission.ships.push_back(shipOf(i, 255));
        m.mission.objects.push_back({0, static_cast<std::uint8_t>(i == 0 ? 1 : 0), 0});
    }
    mission_fixture::Trigger waiting;
    waiting.condition = condition;
    waiting.repeat = 1;
    waiting.values = values;
    waiting.code = m.addBlock(counting());
    m.mission.triggers = {waiting};
    m.mission.globals = {{"g", 0}};
}

bool matches(Machine& m, std::uint8_t condition, std::vector<std::uint32_t> values) {
    engine::TriggerIterator it = engine::storeEventValues(*m.vm, 0, {values.data(), values.size(), condition, 255});
    return engine::fireTriggers(it).has_value();
}

}  // namespace

TEST(MissionEvents, TheThousandAndFirstEventOfAFrameIsLost) {
    Machine m;
    withTriggers(m, counting(), {{1, 1}});
    test_support::LogCapture log;
    const std::uint32_t values[2] = {m.ship(1), m.ship(0)};
    for (int i = 0; i < 1002; ++i) engine::raiseEventOnShip(*m.events, 0, {values, 2, 1, 255});
    EXPECT_EQ(m.events->count, 1000u);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning(mission): more than 1000 events in a frame; the rest are passed over"});
    engine::raiseEventOnShip(*m.events, 2, {values, 2, 1, 255});  // a ship without triggers
    engine::raiseEventOnShip(*m.events, 9, {values, 2, 1, 255});  // past the ships
    EXPECT_EQ(m.events->count, 1000u);
}

TEST(MissionEvents, TriggerFilters) {
    struct Case {
        const char* what;
        std::uint8_t condition;
        std::uint32_t filter;  // on the first filterable value
        std::size_t at;        // which value it filters
        std::vector<std::uint32_t> values;  // the ship offsets are filled in below by index
        bool fires;
    };
    Machine m;
    withTriggers(m, counting(), {{6}});
    const std::uint32_t a = m.ship(0), b = m.ship(1);
    const Case cases[] = {
        {"proximity within the distance", 6, 500, 1, {b, 500}, true},
        {"proximity past the distance", 6, 500, 1, {b, 501}, false},
        {"close proximity within the distance", 5, 20, 1, {b, 20}, true},
        {"a ship by index", 2, reference(0, 1), 0, {b}, true},
        {"another ship", 2, reference(0, 1), 0, {a}, false},
        {"a flight group", 2, reference(1, 0), 0, {m.flightGroup(0)}, true},
        {"a squad", 2, reference(0x16, 0), 0, {m.squad(0)}, true},
        {"a squad named as a flight group", 2, reference(1, 0), 0, {m.squad(0)}, false},
        {"the players' ships", 2, 0xFF002000 | 0x1234, 0, {a}, true},
        {"not a player's ship", 2, 0xFF002000 | 0x1234, 0, {b}, false},
        {"the wildcard", 2, 0x1234FFFF, 0, {b}, true},
        {"no values: no filter", 3, reference(0, 1), 0, {}, true},
    };
    m.world->player_ship_count = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint8_t* t = m.trigger(0);
        t[0] = c.condition;
        for (int i = 0; i < 5; ++i) {
            const std::uint32_t f = i == static_cast<int>(c.at) ? c.filter : 0xFFFF;
            std::memcpy(t + 28 + 4 * i, &f, 4);
        }
        EXPECT_EQ(matches(m, c.condition, c.values), c.fires);
    }
    // An unknown kind fails and is reported once a mission.
    test_support::LogCapture log;
    std::uint8_t* t = m.trigger(0);
    t[0] = 2;
    const std::uint32_t f = reference(5, 1);
    std::memcpy(t + 28, &f, 4);
    EXPECT_FALSE(matches(m, 2, {b}));
    EXPECT_FALSE(matches(m, 2, {b}));
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning(vm): a trigger's operand names no ship, flight group or squad: 0xFF050001"});
}

TEST(MissionEvents, ACountedTriggerFiresItsCountThenStops) {
    Machine m;
    withTriggers(m, counting(), {{1, 2}});
    m.trigger(0)[25] = 3;
    m.trigger(0)[26] = 3;
    const std::uint32_t values[2] = {m.ship(1), m.ship(0)};
    for (int i = 0; i < 4; ++i) {
        engine::raiseEventOnShip(*m.events, 0, {values, 2, 1, 255});
        m.drainEvents();
        m.tick(10 * i);
    }
    EXPECT_EQ(m.global(0), 3);
    EXPECT_EQ(m.trigger(0)[20], 0);
    // The destroyed event kept its values on the ship's subject.
    EXPECT_EQ(m.vm->event_values[5], m.ship(1));
    EXPECT_EQ(m.vm->event_values[6], m.ship(0));
    // SetTriggerState makes it count again from its first count.
    engine::vmCommand(*m.vm, 0, 15, {m.ship(0), 1, 1, 0, 0});
    EXPECT_EQ(m.trigger(0)[20], 1);
    EXPECT_EQ(m.trigger(0)[25], 3);
}

TEST(MissionEvents, SetAnyTriggerStateChangesOnlyTheNthOfItsCondition) {
    Machine m;
    Code c;
    c.emit(O::push_ship, {0}).emit(O::push_byte, {1}).emit(O::push_byte, {0}).emit(O::push_byte, {1}).emit(O::command, {79}).emit(O::return_);
    const std::uint8_t part = m.addPart(c);
    withTriggers(m, counting(), {{1, 1}, {2, 1}, {1, 1}});
    m.run(part);
    EXPECT_EQ(m.trigger(0)[20], 1);
    EXPECT_EQ(m.trigger(1)[20], 1);
    EXPECT_EQ(m.trigger(2)[20], 0);
}

TEST(MissionEvents, AFiringWhileItsThreadRunsWakesIt) {
    Machine m;
    Code c = storing();
    c.emit(O::command, {23}).emit(O::push_byte, {1}).emit(O::add_assign).emit(O::return_);
    withTriggers(m, c, {{4, 1}});
    const std::uint32_t values[1] = {m.ship(1)};
    engine::raiseEventOnShip(*m.events, 0, {values, 1, 4, 255});
    m.drainEvents();
    EXPECT_EQ(m.vm->running_count, 1);
    EXPECT_TRUE(m.vm->threads[0].interrupted);
    EXPECT_EQ(m.vm->threads[0].locals[0], static_cast<std::int32_t>(m.ship(1)));
    m.tick(100);
    EXPECT_EQ(m.global(0), 0);
    engine::raiseEventOnShip(*m.events, 0, {values, 1, 4, 255});
    m.drainEvents();
    EXPECT_EQ(m.vm->running_count, 1);
    EXPECT_FALSE(m.vm->threads[0].interrupted);
    m.tick(200);
    EXPECT_EQ(m.global(0), 1);
    EXPECT_EQ(m.vm->running_count, 0);
}

TEST(MissionEvents, WhenPlayerLastJumped) {
    Machine m;
    m.build();
    const std::uint32_t cases[][3] = {{5, 5, 1}, {4, 5, 65535}, {10, 3, 7}};
    for (const auto& c : cases) {
        m.vm->now = c[0];
        m.vm->last_jump = c[1];
        EXPECT_EQ(engine::vmCommand(*m.vm, 0, 30, {}), c[2]);
    }
}

TEST(MissionEvents, LinkEventsKeepTheLast512) {
    Machine m;
    m.build();
    engine::LinkedMission linked;
    linked.vm = m.vm.get();
    m.vm->start_tick = 100;
    m.clock.world_ticks = 150;
    m.vm->context_valid = true;
    for (std::uint32_t i = 0; i < 600; ++i) engine::recordLinkEvent(linked, i, engine::link_event_kind::command);
    EXPECT_EQ(linked.event_count, 512u);
    EXPECT_EQ(linked.dropped, 88u);
    EXPECT_EQ(linked.events[0].value, 88u);
    EXPECT_EQ(linked.events[511].value, 599u);
    EXPECT_EQ(linked.events[0].time, 500u);
    m.clock.world_ticks = 100 + 429'496'730u;
    engine::recordLinkEvent(linked, 1, engine::link_event_kind::trigger);
    EXPECT_EQ(linked.events[511].time, 0xFFFFFFFFu);
    m.clock.world_ticks = 100 + 429'496'729u;
    engine::recordLinkEvent(linked, 1, engine::link_event_kind::trigger);
    EXPECT_EQ(linked.events[511].time, 4'294'967'290u);
}

TEST(MissionTick, ShipsAreWrittenBackWithTheirHeadingAndPitch) {
    Machine m;
    m.build();
    std::vector<std::uint8_t> records(401 * 76, 0xAB);
    m.world->objects[0].current.position = engine::vec3(1, 2, 3);
    // Turned about y to face backwards.
    m.world->objects[1].current.axes.m[0][0] = -1;
    m.world->objects[1].current.axes.m[2][2] = -1;
    engine::writeShipPositionsToMission(*m.world, records, 401);
    auto i16 = [&](std::size_t record, std::size_t at) {
        std::int16_t v;
        std::memcpy(&v, records.data() + 76 * record + at, 2);
        return v;
    };
    float x;
    std::memcpy(&x, records.data() + 8, 4);
    EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(i16(0, 44), 0);
    EXPECT_EQ(i16(0, 56), 0);
    EXPECT_EQ(i16(1, 44), 180);
    EXPECT_EQ(i16(1, 56), 0);
    EXPECT_EQ(i16(399, 44), 0);
    EXPECT_EQ(records[76 * 400 + 44], 0xAB);
}

TEST(MissionTick, ProximityIsTestedOnceASecondAndNotWhilePaused) {
    Machine m;
    waitingShip(m, 2, 6, {0xFFFF, 3, 0xFFFF, 0xFFFF, 0xFFFF});
    m.build();
    m.vm->proximity[1].push_back({0, true, 0, 1});
    m.world->objects[0].radius = 10;
    m.world->objects[1].current.position = engine::vec3(25, 0, 0);
    m.tick(100);
    EXPECT_EQ(m.events->count, 1u);
    EXPECT_EQ(m.events->events[0].values[0], m.ship(1));
    EXPECT_EQ(m.events->events[0].values[1], 2u);
    m.tick(150);
    EXPECT_EQ(m.events->count, 1u);
    m.vm->stop_state = 1;
    m.tick(200);
    EXPECT_EQ(m.events->count, 1u);
    m.vm->stop_state = 0;
    m.tick(210);
    EXPECT_EQ(m.events->count, 2u);
    m.drainEvents();
    EXPECT_EQ(m.global(0), 2);
}

namespace {

// The hook gate of the proximity events: records each dispatch.
class ProximityHooks : public engine::MissionHooks {
public:
    struct Seen {
        std::uint8_t hook;
        float distance;
        std::uint16_t ship, other;
        bool operator==(const Seen&) const = default;
    };
    bool enabled = true;
    std::vector<Seen> seen;
    bool hookEnabled(std::uint8_t hook) const override {
        return enabled && (hook == engine::proximity_close_hook || hook == engine::proximity_general_hook);
    }
    void dispatchHook(engine::MissionHookCall& call) override {
        ASSERT_NE(call.proximity, nullptr);
        seen.push_back({call.hook, call.proximity->distance, call.proximity->ship, call.proximity->other});
    }
};

}  // namespace

// Ship 0 (object 0, radius 10) owns the entries; ship 1 stands 150 away, ship 2 out of every reach.
TEST(MissionTick, ProximityListsRaiseTheirConditionsOnTheShipsTheyLookAt) {
    using Seen = ProximityHooks::Seen;
    struct Case {
        const char* what;
        std::size_t list = 0;
        int entries = 1;
        std::uint16_t record_type = 0;  // the subject's, in its ship record
        std::uint8_t subject_flags = 0, neighbour_flags = 0;
        std::uint32_t subject_type = 0, neighbour_type = 0;  // the objects'; 256 is the mod's
        std::uint32_t mod_base = 0;                          // the mod's type's base
        bool hooks_on = true;
        std::uint8_t condition = 0;  // 0: nothing raised
        bool close_hook = false;     // its hook dispatched, with 15 radii from ship 0 to ship 1
    };
    const Seen close{engine::proximity_close_hook, 15.0f, 0, 1};
    const Case cases[] = {
        {.what = "close proximity", .condition = 5, .close_hook = true},
        {.what = "close proximity with two entries for the ship", .entries = 2, .condition = 5, .close_hook = true},
        {.what = "close proximity, its hook not watched", .hooks_on = false, .condition = 5},
        {.what = "ship reached by a type 997", .list = 2, .record_type = 997, .condition = 4},
        {.what = "ship reached by a type 999", .list = 2, .record_type = 999, .condition = 4},
        {.what = "ship reached by another type", .list = 2, .record_type = 998},
        {.what = "the subject left out by its flags bit", .subject_flags = 1},
        {.what = "the neighbour left out by its flags bit", .neighbour_flags = 1},
        {.what = "the neighbour a stand-in", .neighbour_type = 1001},
        {.what = "the neighbour a mod's stand-in", .neighbour_type = 256, .mod_base = 1001},
        {.what = "the neighbour a mod's fighter", .neighbour_type = 256, .mod_base = 5, .condition = 5, .close_hook = true},
        {.what = "the subject a mod's stand-in", .list = 2, .record_type = 997, .subject_type = 256, .mod_base = 1001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        // Ship 0's trigger waits for the list's condition with any values.
        waitingShip(m, 3, c.list == 0 ? 5 : 4, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF});
        m.mission.ships[0].type = c.record_type;
        m.mission.ships[0].flags = c.subject_flags;
        m.mission.ships[1].flags = c.neighbour_flags;
        m.build();
        ProximityHooks hooks;
        hooks.enabled = c.hooks_on;
        m.vm->hooks = &hooks;
        auto tables = std::make_unique<engine::ShipTables>();
        engine::ModShipRules mod;
        mod.base = c.mod_base;
        tables->mod_ship_types = {&mod, 1};
        m.context.ship_tables = tables.get();
        m.world->objects[0].radius = 10;
        m.world->objects[1].current.position = engine::vec3(150, 0, 0);
        m.world->objects[0].ship_type = c.subject_type;
        m.world->objects[1].ship_type = c.neighbour_type;
        m.world->objects[2].current.position = engine::vec3(90000, 0, 0);
        for (int i = 0; i < c.entries; ++i) m.vm->proximity[c.list].push_back({0, true, 0, 1});
        m.tick(100);
        if (c.condition == 0) {
            EXPECT_EQ(m.events->count, 0u);
        } else {
            ASSERT_EQ(m.events->count, 1u);
            const engine::MissionEvent& e = m.events->events[0];
            EXPECT_EQ(e.ship, 0);
            EXPECT_EQ(e.condition, c.condition);
            EXPECT_EQ(e.values[0], m.ship(1));
            EXPECT_EQ(e.count, c.condition == 4 ? 1u : 2u);
            if (c.condition != 4) {
                EXPECT_EQ(e.values[1], 15u);
            }
        }
        EXPECT_EQ(hooks.seen, c.close_hook ? std::vector<Seen>{close} : std::vector<Seen>{});
    }
}

TEST(MissionTick, ProximityHooksNameTheListThatRaised) {
    Machine m;
    waitingShip(m, 2, 6, {0xFFFF, 30, 0xFFFF, 0xFFFF, 0xFFFF});  // within 30 radii
    m.build();
    ProximityHooks hooks;
    m.vm->hooks = &hooks;
    m.vm->proximity[1].push_back({0, true, 0, 1});
    m.world->objects[0].radius = 10;
    m.world->objects[1].current.position = engine::vec3(0, 0, 125);
    m.tick(100);
    EXPECT_EQ(hooks.seen, (std::vector<ProximityHooks::Seen>{{engine::proximity_general_hook, 12.5f, 0, 1}}));
    ASSERT_EQ(m.events->count, 1u);
    EXPECT_EQ(m.events->events[0].condition, 6);
    EXPECT_EQ(m.events->events[0].values[1], 12u);
}

TEST(MissionRun, TriggersWaitsAndTimersRunOnASmallWorld) {
    Machine m;
    m.mission.globals = {{"g", 0}};
    Code start;
    start.emit(O::push_byte, {1}).emit(O::push_byte, {1}).emit(O::push_byte, {2}).emit(O::push_byte, {2}).emit(O::command, {1});
    start.emit(O::push_byte, {1}).emit(O::command, {5});
    start.emit(O::select_global, {0}).emit(O::push_byte, {1}).emit(O::add_assign).emit(O::return_);
    m.addPart(start, {}, 1);
    Code timed = storing();
    timed.emit(O::push_byte, {10}).emit(O::add_assign).emit(O::return_);
    m.addPart(timed);
    Code fired = storing();
    fired.emit(O::push_byte, {100}).emit(O::add_assign).emit(O::return_);
    withTriggers(m, fired, {{1, 0}});  // destroyed, once

    engine::startMissionScripts(*m.vm);
    const std::uint32_t values[2] = {m.ship(1), m.ship(0)};
    std::vector<std::int32_t> seen;
    for (std::uint32_t tick = 0; tick <= 700; tick += 10) {
        if (tick == 350 || tick == 450) engine::raiseEventOnShip(*m.events, 0, {values, 2, 1, 255});
        m.drainEvents();
        m.tick(tick);
        if (tick % 50 == 0 && tick >= 150) seen.push_back(m.global(0));
    }
    // Wait 1 runs in second 2; the timer runs in seconds 2 and 4, a tick after each; the trigger once.
    EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 11, 11, 111, 111, 121, 121, 121, 121, 121, 121}));
    EXPECT_EQ(m.vm->timer_count, 0);
    EXPECT_EQ(m.vm->running_count, 0);
}

TEST(MissionEvents, TheLinkHearsOfFiredTriggersAndRunCommandsWhileDebugging) {
    struct Link : engine::MissionLinkNotices {
        std::vector<std::pair<std::uint32_t, std::uint8_t>> notices;
        void threadStopped(std::uint8_t) override {}
        void eventNotice(std::uint32_t number, std::uint8_t kind) override { notices.emplace_back(number, kind); }
    } link;
    Machine m;
    Code c;
    c.emit(O::command, {30}).emit(O::return_);
    withTriggers(m, c, {{2, 1}, {4, 1}});
    m.vm->link = &link;
    m.vm->link_wanted = true;
    const std::uint32_t values[1] = {m.ship(1)};
    engine::raiseEventOnShip(*m.events, 0, {values, 1, 4, 255});
    m.drainEvents();
    EXPECT_TRUE(link.notices.empty());
    m.vm->debugging = true;
    engine::raiseEventOnShip(*m.events, 0, {values, 1, 4, 255});
    m.drainEvents();
    using Notice = std::pair<std::uint32_t, std::uint8_t>;
    EXPECT_EQ(link.notices, (std::vector<Notice>{{1, engine::link_event_kind::trigger}, {30, engine::link_event_kind::command}}));
}
