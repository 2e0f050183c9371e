#include <gtest/gtest.h>

#include "engine/game/executor/mission_commands.h"
#include "engine/run/sound_queue.h"
#include "mission_vm_fixture.h"

using namespace vm_fixture;

namespace {

// What the services were asked, in order: "make <index>" and "remove <slot>".
std::vector<std::string>* asked = nullptr;
void makeShip(void*, const engine::SimContext& sim, const formats::BoundMission&, std::uint16_t index) {
    asked->push_back("make " + std::to_string(index));
    if (index < engine::object_slot_count) sim.world->objects[index].live = 1;
}
void removeShip(const engine::SimContext&, std::uint16_t slot) { asked->push_back("remove " + std::to_string(slot)); }

// Six ships: 0 and 1 in group 0 (wing 1), 2 to 4 in group 1 (the player's wing), 5 in group 2
// (wing 0 again, later in the file), group 3 of no wing and no ships.
struct Groups {
    Machine m;
    std::vector<std::string> log;
    Groups() {
        m.mission.flight_groups = {{0xFFFF, "Blue", 1}, {0xFFFF, "Alpha", 0}, {0xFFFF, "Late", 0}, {0xFFFF, "None", 7}};
        for (std::uint8_t g : {0, 0, 1, 1, 1, 2}) m.mission.ships.push_back(shipOf(0xFFFF, g));
        m.build();
        m.vm->services.create_mission_ship = &makeShip;
        m.vm->services.remove_object = &removeShip;
        asked = &log;
    }
    void command(std::uint8_t command, std::uint32_t operand) {
        engine::CommandCall call{m.vm.get(), {operand}, 1, 0};
        engine::mission_command_handlers[command](call);
    }
};

}  // namespace

TEST(FlightGroupCommands, CreateMakesTheGroupsShipsThenRebuildsTheWings) {
    struct Case {
        const char* what;
        std::uint32_t group;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"a group of wing 1", 0, {"make 0", "make 1"}},
        {"the player's wing", 1, {"make 2", "make 3", "make 4"}},
        {"a group without ships", 3, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Groups g;
        g.command(3, g.m.flightGroup(c.group));
        EXPECT_EQ(g.log, c.asked);
        // Whichever group came in, the wings are the mission's: the last group of wing 0 holds the
        // table, each ship of wings 0 to 2 has its group's wing, the others none.
        const engine::World& world = *g.m.world;
        EXPECT_EQ(world.wingmen[0].slot, 5);
        EXPECT_EQ(world.wingmen[0].present, 1);
        for (std::size_t i = 1; i < world.wingmen.size(); ++i) EXPECT_EQ(world.wingmen[i].present, 0) << i;
        const std::uint16_t wings[] = {1, 1, 0, 0, 0, 0};
        for (std::size_t s = 0; s < 6; ++s) EXPECT_EQ(world.objects[s].wing, wings[s]) << s;
    }
}

TEST(FlightGroupCommands, DestroyTakesEachShipOutAfterItsPlanetGoneCue) {
    Groups g;
    engine::DrawingCueQueue cues;
    g.m.vm->context.cues = &cues;
    g.command(4, g.m.flightGroup(1));
    EXPECT_EQ(g.log, (std::vector<std::string>{"remove 2", "remove 3", "remove 4"}));
    std::vector<std::uint16_t> gone;
    for (std::size_t i = 0; i < cues.cues.length; ++i)
        if (const auto* planet = std::get_if<engine::PlanetGoneCue>(&cues.cues.items[i])) gone.push_back(planet->slot);
    EXPECT_EQ(gone, (std::vector<std::uint16_t>{2, 3, 4}));
}

TEST(FlightGroupCommands, OperandsNamingNoGroupOrAStoppedMissionDoNothing) {
    struct Case {
        const char* what;
        std::uint32_t operand;
        bool runs;
    };
    Groups probe;
    const std::uint32_t ship = probe.m.ship(0);
    const std::uint32_t past = probe.m.flightGroup(4);
    const Case cases[] = {
        {"a ship", ship, true},
        {"past the last group", past, true},
        {"no value", 0, true},
        {"a group while the mission doesn't run", probe.m.flightGroup(1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::uint8_t command : {3, 4}) {
            Groups g;
            g.m.world->wingmen[3] = engine::SlotRef{9, 1};
            g.m.vm->mission_runs = c.runs;
            g.command(command, c.operand);
            EXPECT_TRUE(g.log.empty());
            EXPECT_EQ(g.m.world->wingmen[3].slot, 9);  // the wings aren't rebuilt either
        }
    }
}
