#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/game/executor/mission_commands.h"
#include "engine/game/gameobj/objects.h"
#include "mission_vm_fixture.h"

using namespace vm_fixture;

namespace {

// Six ships, 0 to 3 in flight group 0, the player's ship in slot 0.
struct States {
    Machine m;
    States() {
        m.mission.flight_groups = {{0xFFFF, "Four"}};
        for (std::uint8_t g : {0, 0, 0, 0, 255, 255}) m.mission.ships.push_back(shipOf(0xFFFF, g));
        m.mission.ships[5].x = 10, m.mission.ships[5].y = 20, m.mission.ships[5].z = 30;
        m.build();
        m.world->player_ship_count = 1;
        m.world->mission_number = 3;
    }
    engine::GameObject& ship(std::size_t i) { return m.world->objects[i]; }
    void command(std::uint8_t command, std::uint32_t a, std::uint32_t b = 0) {
        engine::CommandCall call{m.vm.get(), {a, b}, formats::commandInfo(command)->parameter_count, 0};
        EXPECT_EQ(engine::mission_command_handlers[command](call), engine::command_result::run_on);
    }
    // Marks component `c` on the first operand, as a push of the ship with its component leaves it.
    void mark(std::uint8_t c) {
        m.vm->component_marks[0] = {0, c};
        m.vm->component_mark_count = 1;
    }
};

}  // namespace

TEST(ShipStateCommands, FlagCommandsSetAndClearTheirBitOnly) {
    struct Case {
        std::uint8_t command;
        std::uint32_t bit;
    };
    const Case cases[] = {{52, 0x20000}, {51, 0x10000}, {47, 0x8000}, {53, 0x40000}, {59, 0x80000}, {73, 0x100000}, {28, 0x400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.command));
        States s;
        for (std::size_t i = 0; i < 6; ++i) s.ship(i).flags = 0x3;
        s.command(c.command, s.m.flightGroup(0), 7);
        for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(s.ship(i).flags, i < 4 ? (0x3 | c.bit) : 0x3u) << i;
        s.command(c.command, s.m.ship(2), 0);
        EXPECT_EQ(s.ship(2).flags, 0x3u);
        s.command(c.command, 0, 1);  // names nothing
        EXPECT_EQ(s.ship(5).flags, 0x3u);
    }
}

TEST(ShipStateCommands, SidesTargetingAndPoints) {
    States s;
    s.command(54, s.m.ship(4), 5);
    EXPECT_EQ(s.ship(4).side, 1);
    s.command(54, s.m.ship(4), 0);
    EXPECT_EQ(s.ship(4).side, 0);

    // Targetable only where the type's record allows it.
    engine::ShipTypeStats can, cannot;
    can.type_flags = 1;
    s.ship(4).type_stats = &can;
    s.ship(5).type_stats = &cannot;
    s.command(34, s.m.ship(4), 1);
    s.command(34, s.m.ship(5), 1);
    EXPECT_EQ(s.ship(4).flags & 0x200, 0x200u);
    EXPECT_EQ(s.ship(5).flags & 0x200, 0u);

    s.command(48, s.m.ship(4), s.m.ship(5));
    s.command(49, s.m.ship(4), s.m.ship(1));
    EXPECT_EQ(s.ship(4).nav_point, 5);
    EXPECT_EQ(s.ship(4).escort_point, 1);
    s.command(48, s.m.ship(4), 0);
    EXPECT_EQ(s.ship(4).nav_point, -1);

    s.command(14, s.m.ship(3), 42);
    EXPECT_EQ(s.ship(3).pilot, 42);
}

TEST(ShipStateCommands, InvulnerabilitySparesThePlayersShipsOutsideTraining) {
    struct Case {
        const char* what;
        std::uint16_t mode_word, mission;
        std::uint8_t expected;
    };
    const Case cases[] = {
        {"campaign", 0, 3, 0}, {"training by mode", 0x101, 3, 2}, {"mission 30", 0, 30, 2}, {"mission 35", 0, 35, 2}, {"mission 36", 0, 36, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        States s;
        s.m.world->mode_word = c.mode_word;
        s.m.world->mission_number = c.mission;
        s.command(26, s.m.flightGroup(0), 0x302);
        EXPECT_EQ(s.ship(0).invulnerability, c.expected);
        EXPECT_EQ(s.ship(1).invulnerability, 2);  // not a player's ship: always
    }
    // A marked component takes the level as its own; one past the 60 changes nothing at all.
    States s;
    s.mark(3);
    s.command(26, s.m.ship(4), 0x302);
    EXPECT_EQ(s.ship(4).component_modes[3].protection, 0x302);
    EXPECT_EQ(s.ship(4).invulnerability, 0);
    s.mark(60);
    s.command(26, s.m.ship(4), 1);
    EXPECT_EQ(s.ship(4).invulnerability, 0);
}

TEST(ShipStateCommands, MarkedComponentsTakeTargetingAndTurretsInsteadOfTheShip) {
    States s;
    engine::ModelNode node;
    node.component_id = 1;
    engine::GameObject& ship = s.ship(4);
    ship.components[2] = &node;
    ship.component_count = 3;
    s.mark(2);
    s.command(34, s.m.ship(4), 0);
    EXPECT_EQ(node.targetable, 0);
    s.mark(2);
    s.command(34, s.m.ship(4), 1);
    EXPECT_EQ(node.targetable, 1);
    EXPECT_EQ(ship.flags & 0x200, 0u);  // the ship itself is left as it was
    // A component the ship doesn't have: the whole ship, whose type can't be targeted.
    ship.flags = 0x200;
    s.mark(7);
    s.command(34, s.m.ship(4), 1);
    EXPECT_EQ(ship.flags & 0x200, 0u);
}

TEST(ShipStateCommands, FaceShipTurnsTheFirstTowardTheSecond) {
    States s;
    s.ship(4).current.position = engine::vec3(1, 2, 3);
    s.ship(5).current.position = engine::vec3(1, 7, 3);
    s.command(94, s.m.ship(4), s.m.ship(5));
    const engine::Mat3& a = s.ship(4).current.axes;
    // Straight up: the forward axis (the third column) is +y.
    EXPECT_NEAR(a.m[0][2], 0, 1e-6);
    EXPECT_NEAR(a.m[1][2], 1, 1e-6);
    EXPECT_NEAR(a.m[2][2], 0, 1e-6);
    EXPECT_EQ(s.ship(4).previous.axes.m[1][2], a.m[1][2]);
    EXPECT_EQ(s.ship(4).current.position, engine::vec3(1, 2, 3));

    s.ship(5).current.position = engine::vec3(11, 2, 3);
    s.command(94, s.m.ship(4), s.m.ship(5));
    EXPECT_NEAR(a.m[0][2], 1, 1e-6);  // along +x
    EXPECT_NEAR(a.m[0][0], 0, 1e-6);
    EXPECT_NEAR(a.m[2][0], -1, 1e-6);
}

TEST(ShipStateCommands, PositionRelativeFollowsTheMarkersMove) {
    States s;
    // Ship 5's placement is (10, 20, 30); it stands 1 further along x; ship 4's record at (1, 1, 1).
    s.ship(5).previous.position = engine::vec3(11, 20, 30);
    const float at[3] = {1, 1, 1};
    std::memcpy(s.m.bound.image.data() + s.m.ship(4) + 8, at, 12);
    s.command(29, s.m.ship(4), s.m.ship(5));
    EXPECT_EQ(s.ship(4).current.position, engine::vec3(2, 1, 1));
    EXPECT_EQ(s.ship(4).drawn.position, engine::vec3(2, 1, 1));
    float written[3];
    std::memcpy(written, s.m.bound.image.data() + s.m.ship(4) + 8, 12);
    EXPECT_EQ(written[0], 2.0f);
}

TEST(ShipStateCommands, ReleaseShipClearsItsRecordFlagAndEjection) {
    States s;
    s.m.bound.image[s.m.ship(4) + 23] = 0x3;
    s.ship(4).flags = 0x800 | 0x1;
    s.command(90, s.m.ship(4));
    EXPECT_EQ(s.m.bound.image[s.m.ship(4) + 23], 0x2);
    EXPECT_EQ(s.ship(4).flags, 0x1u);
    EXPECT_EQ(s.ship(4).random_percent, 100);
}

TEST(MissionRuleCommands, PlayerQuestionsSyncDebugTextAndFriendlyFire) {
    States s;
    s.m.world->player_slot = 2;
    struct Case {
        const char* what;
        std::uint32_t ship;
        bool runs;
        std::uint32_t result;
    };
    const Case cases[] = {
        {"the player's ship", s.m.ship(2), true, 1},
        {"another ship", s.m.ship(3), true, 2},
        {"no ship", 0, true, 2},
        {"the player's ship while the mission doesn't run", s.m.ship(2), false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s.m.vm->mission_runs = c.runs;
        engine::CommandCall call{s.m.vm.get(), {c.ship}, 1, 0};
        EXPECT_EQ(engine::mission_command_handlers[69](call), c.result);
    }
    s.m.vm->mission_runs = false;
    engine::CommandCall sync{s.m.vm.get(), {}, 0, 0};
    EXPECT_EQ(engine::mission_command_handlers[45](sync), engine::command_result::wait);
    s.m.vm->mission_runs = true;
    s.command(87, 0);
    EXPECT_EQ(s.ship(2).friendly_fire_state, 1);
    EXPECT_EQ(s.ship(3).friendly_fire_state, 0);
}
