#include <gtest/gtest.h>

#include "engine/game/executor/mission_commands.h"
#include "mission_vm_fixture.h"
#include "support/log_capture.h"

using namespace vm_fixture;

namespace {

// One push as the order stack was asked for it, with the serial the walk had given it.
struct Push {
    std::uint16_t slot = 0;
    std::uint16_t order = 0;
    engine::CommandTarget target;
    std::optional<std::uint32_t> serial;
    bool operator==(const Push&) const = default;
};
std::vector<Push>* pushes = nullptr;
std::uint32_t push_outcome = engine::order_push::taken;
std::uint32_t recordPush(const engine::SimContext& sim, std::uint16_t slot, std::uint16_t order, engine::CommandTarget target) {
    pushes->push_back({slot, order, target, sim.world->order_serial});
    // The real stack numbers each push it takes from the serial.
    if (sim.world->order_serial) ++*sim.world->order_serial;
    if (push_outcome == engine::order_push::taken) {
        engine::GameObject& ship = sim.world->objects[slot];
        ship.orders[0].words = {};
        ship.orders[0].words[0] = order;
        ship.order_count = std::max<std::int16_t>(ship.order_count, 1);
    }
    return push_outcome;
}
Result<bool> make_way_result = true;
Result<bool> makeWay(const engine::SimContext&, std::uint16_t) { return make_way_result; }

// Six ships: 0 to 3 in flight group 0, 4 and 5 alone; squad 0 holds ship 4 and flight group 0;
// a patrol route of two waypoints (ships of type 997) in group 1.
struct World6 {
    Machine m;
    std::vector<Push> log;
    World6() {
        m.mission.flight_groups = {{0xFFFF, "Four"}, {0xFFFF, "Route"}};
        m.mission.squads = {{0xFFFF, "Squad"}};
        for (std::uint8_t g : {0, 0, 0, 0, 255, 255}) m.mission.ships.push_back(shipOf(0xFFFF, g));
        for (int w = 0; w < 2; ++w) {
            mission_fixture::Ship waypoint = shipOf(0xFFFF, 1);
            waypoint.type = 997;
            m.mission.ships.push_back(waypoint);
        }
        // Objects: 0 to 7 the ships, 8 the flight group, 9 the squad.
        m.mission.objects.resize(10);
        for (std::uint16_t s = 0; s < 8; ++s) m.mission.ships[s].object = s;
        for (std::uint16_t s = 0; s < 8; ++s) m.mission.objects[s] = {0, 0, 0};
        m.mission.flight_groups[0].object = 8;
        m.mission.objects[8] = {1, 0, 0};
        m.mission.squads[0].object = 9;
        m.mission.objects[9] = {2, 0, 0};
        m.squad_members = {{4, 0}, {8, 0}};
        m.squad_first = {0};
        m.build();
        m.vm->services.push_order = &recordPush;
        m.vm->services.make_way = &makeWay;
        pushes = &log;
        push_outcome = engine::order_push::taken;
        make_way_result = true;
    }
    void command(std::uint8_t command, std::array<std::uint32_t, 5> operands) {
        engine::CommandCall call{m.vm.get(), operands, formats::commandInfo(command)->parameter_count, 0};
        EXPECT_EQ(engine::mission_command_handlers[command](call), engine::command_result::run_on);
    }
};

}  // namespace

TEST(AiCommands, SetAIAimsEachShipOfItsEntityAndNumbersThePushes) {
    World6 w;
    const std::uint32_t group = w.m.flightGroup(0), squad = w.m.squad(0), ship4 = w.m.ship(4);
    struct Case {
        const char* what;
        std::uint32_t entity, aimed;
        std::vector<std::uint16_t> slots;
        engine::CommandTarget target;
    };
    const Case cases[] = {
        {"a group at a ship", group, ship4, {0, 1, 2, 3}, {0, 4, -1}},
        {"a ship at a squad", ship4, squad, {4}, {2, 0, -1}},
        {"a ship at a group", ship4, group, {4}, {1, 0, -1}},
        {"a squad at nothing", squad, 0, {4, 0, 1, 2, 3}, {0, 0xFFFF, -1}},
        {"nothing", 0, ship4, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Twice: each SetAI numbers its pushes from 0 and leaves no serial behind.
        for (int again = 0; again < 2; ++again) {
            w.log.clear();
            w.command(11, {c.entity, 0x10009, 1, c.aimed});
            std::vector<Push> expected;
            for (std::size_t i = 0; i < c.slots.size(); ++i) expected.push_back({c.slots[i], 9, c.target, std::uint32_t(i)});
            EXPECT_EQ(w.log, expected);
            EXPECT_FALSE(w.m.world->order_serial.has_value());
        }
    }
}

TEST(AiCommands, SetAIAtAMarkedShipAimsAtItsComponent) {
    World6 w;
    Code c;
    c.emit(O::push_ship, {4}).emit(O::push_byte, {7}).emit(O::push_byte, {1}).emit(O::push_component, {0, 3});
    c.emit(O::command, {11}).emit(O::return_);
    const std::uint8_t part = w.m.addPart(c);
    w.m.build();
    w.m.vm->services.push_order = &recordPush;
    w.m.run(part);
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_EQ(w.log[0].target, (engine::CommandTarget{0, 0, 3}));
    EXPECT_EQ(w.log[0].slot, 4);
}

TEST(AiCommands, ClearAIDropsTheOrdersWhereTheyGiveWay) {
    struct Case {
        const char* what;
        std::uint16_t players;
        Result<bool> way;
        std::int16_t count_after;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"the order gives way", 0, true, 0, {}},
        {"the ship takes no orders", 0, false, 3, {}},
        {"a started dock holds", 0, Error::OrderConflict, 3, {"warning(mission): mission ship 5 keeps its orders: OrderConflict"}},
        {"a player's ship", 6, true, 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World6 w;
        w.m.world->player_ship_count = c.players;
        w.m.world->objects[5].order_count = 3;
        make_way_result = c.way;
        test_support::LogCapture log;
        w.command(12, {w.m.ship(5)});
        EXPECT_EQ(w.m.world->objects[5].order_count, c.count_after);
        EXPECT_EQ(log.lines(), c.log);
    }
}

TEST(AiCommands, PatrolRouteFlyAndResetCodePriority) {
    World6 w;
    // The route of group 1 starts at the first waypoint of the mission's route list.
    w.command(13, {w.m.ship(5), w.m.flightGroup(1)});
    w.command(13, {w.m.ship(5), w.m.flightGroup(0)});  // a group that defines no route
    w.command(13, {w.m.ship(5), 0});
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_EQ(w.log[0].order, 15);
    EXPECT_EQ(w.log[0].target, (engine::CommandTarget{0, 0, -1}));

    w.log.clear();
    w.command(40, {w.m.ship(5), w.m.ship(4), 300});
    ASSERT_EQ(w.log.size(), 1u);
    EXPECT_EQ(w.log[0].order, 6);
    EXPECT_EQ(w.log[0].target, (engine::CommandTarget{0, 4, -1}));
    const engine::OrderStackEntry& top = w.m.world->objects[5].orders[0];
    EXPECT_EQ(top.words[5] | top.words[6] << 16, 300);
    w.command(40, {w.m.ship(5), 0, 0});  // toward nothing, at the default speed
    EXPECT_EQ(w.log.back().target, (engine::CommandTarget{0, 0xFFFF, -1}));
    EXPECT_EQ(top.words[5] | top.words[6] << 16, 0);
    // A refused push leaves the speed alone.
    w.m.world->objects[5].orders[0].words[5] = 77;
    push_outcome = engine::order_push::refused;
    w.command(40, {w.m.ship(5), w.m.ship(4), 500});
    EXPECT_EQ(top.words[5], 77);

    w.log.clear();
    const auto before = w.m.world->objects[0].orders;
    w.command(22, {w.m.flightGroup(0)});
    EXPECT_TRUE(w.log.empty());
    EXPECT_EQ(w.m.world->objects[0].orders[0].words, before[0].words);
}

TEST(AiCommands, SetupLaunchTakesConsecutivePositionsAndStartLaunchLetsTheFirstGo) {
    World6 w;
    w.command(19, {w.m.flightGroup(0), w.m.ship(5), 2});
    ASSERT_EQ(w.log.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(w.log[i].order, 104);
        EXPECT_EQ(w.log[i].target, (engine::CommandTarget{0, 5, static_cast<std::int16_t>(2 + i)}));
        EXPECT_EQ(w.log[i].serial, i);
    }
    EXPECT_FALSE(w.m.world->order_serial.has_value());

    // Ship 0's launch lies under another order; ship 1 has none.
    engine::GameObject& zero = w.m.world->objects[0];
    zero.order_count = 2;
    zero.orders[0].words = {};
    zero.orders[0].words[0] = 9;
    zero.orders[1].words = {};
    zero.orders[1].words[0] = 104;
    zero.orders[1].words[5] = 0x4200;
    engine::GameObject& one = w.m.world->objects[1];
    one.order_count = 1;
    one.orders[0].words = {};
    one.orders[0].words[0] = 9;
    w.command(20, {w.m.flightGroup(0)});
    EXPECT_EQ(zero.orders[1].words[5], 0x4201);
    EXPECT_EQ(zero.orders[0].words[5], 0);
    EXPECT_EQ(one.orders[0].words[5], 0);
}

namespace {
std::uint32_t stateWord(const engine::OrderStackEntry& entry, std::size_t i) {
    return entry.words[5 + 2 * i] | std::uint32_t{entry.words[6 + 2 * i]} << 16;
}
}  // namespace

TEST(MovementCommands, CurveOrdersCarryTheirCurveDurationAndOffsetShip) {
    struct Case {
        const char* what;
        std::uint8_t command;
        std::uint32_t curve, offset;
        std::uint16_t order;
        std::uint32_t curve_index, offset_ship;
    };
    World6 probe;
    // The mission has no curves section: a curve operand counts from 0xFFFF, unchecked.
    const Case cases[] = {
        {"a curve that names nothing", 18, 0, 0, 17, 0xFFFFFFFF, 0xFFFFFFFF},
        {"a curve past the absent section", 18, 0xFFFF + 68 * 3, probe.m.ship(4), 17, 3, 0xFFFFFFFF},
        {"moving, offset by ship 4", 27, 0, probe.m.ship(4), 17, 0xFFFFFFFF, 4},
        {"backwards, no offset ship", 75, 0, 0xFFFF, 119, 0xFFFFFFFF, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World6 w;
        w.command(c.command, {w.m.flightGroup(0), c.curve, 1234, c.offset});
        ASSERT_EQ(w.log.size(), 4u);
        for (std::uint16_t s = 0; s < 4; ++s) {
            EXPECT_EQ(w.log[s].order, c.order);
            EXPECT_EQ(w.log[s].target, engine::CommandTarget{});
            const engine::OrderStackEntry& top = w.m.world->objects[s].orders[0];
            EXPECT_EQ(stateWord(top, 0), c.curve_index);
            EXPECT_EQ(stateWord(top, 1), 1234u);
            EXPECT_EQ(stateWord(top, 2), c.offset_ship);
        }
    }
    // A refused push leaves the ship's state alone.
    World6 w;
    push_outcome = engine::order_push::refused;
    w.m.world->objects[0].orders[0].words[5] = 9;
    w.command(18, {w.m.ship(0), 0, 5, 0});
    EXPECT_EQ(w.m.world->objects[0].orders[0].words[5], 9);
}

TEST(MovementCommands, DockAimsAtThePortOrTheGroup) {
    World6 w;
    w.command(38, {w.m.ship(5), w.m.ship(4), 0x10002});
    w.command(38, {w.m.ship(5), w.m.flightGroup(0), 3});
    w.command(38, {0, w.m.ship(4), 3});  // names no ship
    ASSERT_EQ(w.log.size(), 2u);
    EXPECT_EQ(w.log[0].order, 109);
    EXPECT_EQ(w.log[0].target, (engine::CommandTarget{0, 4, 2}));
    EXPECT_EQ(w.log[1].target, (engine::CommandTarget{1, 0, -1}));
}

TEST(MovementCommands, SnapToPointPlacesTheShipAtRestUnlessItTakesNoOrders) {
    for (const std::uint32_t flags : {0u, 0x40u, 0x800u, 0x10000000u}) {
        SCOPED_TRACE(flags);
        World6 w;
        engine::GameObject& ship = w.m.world->objects[5];
        engine::GameObject& point = w.m.world->objects[4];
        ship.flags = flags;
        ship.velocity = engine::vec3(1, 2, 3);
        ship.throttle = 0.5f;
        point.current.position = engine::vec3(7, 8, 9);
        point.current.axes.m[0][1] = 0.25f;
        w.command(62, {w.m.ship(5), w.m.ship(4)});
        const bool moves = flags == 0;
        EXPECT_EQ(ship.current.position == point.current.position, moves);
        EXPECT_EQ(ship.drawn.position == point.current.position, moves);
        EXPECT_EQ(ship.previous.axes.m[0][1] == 0.25f, moves);
        EXPECT_EQ(ship.velocity == engine::Vec3{}, moves);
        EXPECT_EQ(ship.throttle == 0, moves);
    }
}
