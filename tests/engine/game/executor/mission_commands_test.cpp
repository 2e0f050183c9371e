#include <gtest/gtest.h>

#include "engine/game/executor/mission_commands.h"
#include "mission_vm_fixture.h"
#include "support/log_capture.h"

using namespace vm_fixture;

namespace {

// The hook gate as the script host will offer it: records each call and does what it is told.
class HooksDouble : public engine::MissionHooks {
public:
    enum class Mode { stop, hold, run };
    Mode mode = Mode::run;
    std::vector<engine::VmCommandArguments> calls;
    bool hookEnabled(std::uint8_t hook) const override { return hook == engine::vm_command_hook; }
    void dispatchHook(engine::MissionHookCall& call) override {
        calls.push_back(*call.arguments);
        switch (mode) {
        case Mode::stop: break;
        case Mode::hold: *call.result = engine::command_result::hold; break;
        case Mode::run: call.continuation(call); break;
        }
    }
};

struct Reached {
    std::vector<std::uint16_t> slots;
    std::vector<int> marks;  // the component of the mark held during each call, -1 none
};
Reached* reached = nullptr;
void recordShip(const engine::CommandCall& call, const engine::SimContext&, engine::GameObject&, std::uint16_t slot) {
    reached->slots.push_back(slot);
    reached->marks.push_back(call.vm->component_mark_count ? call.vm->component_marks[call.vm->component_mark_count - 1].component : -1);
}

}  // namespace

TEST(MissionCommands, AGateThatStopsTheCommandLeavesRunOn) {
    Machine m;
    m.mission.globals = {{"g", 0}};
    Code c = storing();
    c.emit(O::push_byte, {4}).emit(O::command, {2}).emit(O::push_result).emit(O::assign).emit(O::return_);
    const std::uint8_t part = m.addPart(c);
    m.build();
    HooksDouble hooks;
    hooks.mode = HooksDouble::Mode::stop;
    m.vm->hooks = &hooks;
    m.run(part);
    ASSERT_EQ(hooks.calls.size(), 1u);
    EXPECT_EQ(hooks.calls[0].command, 2u);
    EXPECT_EQ(hooks.calls[0].arguments[0], 4u);
    EXPECT_EQ(m.global(0), 1);
}

TEST(MissionCommands, AHeldCommandRunsAgainWithItsOperands) {
    Machine m;
    Code c;
    c.emit(O::push_byte, {7}).emit(O::push_byte, {1}).emit(O::push_byte, {2}).emit(O::push_byte, {0}).emit(O::command, {1}).emit(O::return_);
    const std::uint8_t part = m.addPart(c);
    m.build();
    HooksDouble hooks;
    hooks.mode = HooksDouble::Mode::hold;
    m.vm->hooks = &hooks;
    const auto slot = m.run(part);
    ASSERT_TRUE(slot);
    EXPECT_TRUE(m.vm->threads[*slot].running);
    EXPECT_EQ(m.vm->threads[*slot].depth, 4);
    EXPECT_EQ(m.vm->timer_count, 0);
    hooks.mode = HooksDouble::Mode::run;
    m.tick(1);
    ASSERT_EQ(hooks.calls.size(), 2u);
    for (const engine::VmCommandArguments& a : hooks.calls) {
        EXPECT_EQ(a.command, 1u);
        EXPECT_EQ(a.arguments, (std::array<std::uint32_t, 5>{7, 1, 2, 0, 0}));
    }
    EXPECT_EQ(m.vm->timer_count, 1);
    EXPECT_EQ(m.vm->running_count, 0);
    EXPECT_FALSE(hooks.continuation_running);
}

TEST(MissionCommands, ARewrittenCommandOutsideTheTableRunsNothing) {
    Machine m;
    m.build();
    HooksDouble hooks;
    m.vm->hooks = &hooks;
    engine::VmCommandArguments arguments{200, {}};
    std::uint32_t result = 77;
    engine::MissionHookCall call{&hooks, &arguments, &result, &engine::vmCommandContinue, engine::vm_command_hook, m.vm.get(), 0};
    EXPECT_EQ(engine::vmCommandContinue(call), 77u);
    arguments.command = 1;
    call.slot = 32;
    EXPECT_EQ(engine::vmCommandContinue(call), 77u);
    EXPECT_EQ(m.vm->timer_count, 0);
}

TEST(MissionCommands, CommandsNotPortedYetSaySoOnceAMission) {
    Machine m;
    Code c;
    c.emit(O::command, {55}).emit(O::command, {55}).emit(O::command, {56}).emit(O::return_);
    const std::uint8_t part = m.addPart(c);
    m.build();
    test_support::LogCapture log;
    m.run(part);
    m.run(part);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "info(vm): the script command ResetToSpawnPositions is not ported yet: it does nothing",
                               "info(vm): the script command UpdateEnvironmentFXState is not ported yet: it does nothing",
                           }));
    engine::prepareMissionVm(*m.vm, m.bound, &m.random);
    m.run(part);
    EXPECT_EQ(log.lines().size(), 4u);
}

TEST(MissionCommands, OperandMaskSetsTheCommandFlag) {
    // Section 24 gives command 58 a mask with bit 0 clear; the built-in mask has it set.
    for (const bool from_section : {false, true}) {
        SCOPED_TRACE(from_section);
        Machine m;
        if (from_section) {
            m.command_flags = core::Bytes(2 * 95, 1);
            (*m.command_flags)[2 * 58] = 0;
        }
        Code c;
        c.emit(O::push_null).emit(O::command, {58}).emit(O::return_);
        const std::uint8_t part = m.addPart(c);
        m.build();
        m.run(part);
        EXPECT_EQ(m.vm->command_flag, from_section);
    }
    EXPECT_EQ(formats::commandOperandMask(1), 15);
    EXPECT_EQ(formats::commandOperandMask(12), 0);
    EXPECT_EQ(formats::commandOperandMask(79), 0);
    EXPECT_EQ(formats::commandOperandMask(7), 0);
}

TEST(CommandShips, AFlightGroupWalkPassesThePlayersShipsWhileTheFlagIsSet) {
    for (const bool flag : {false, true}) {
        SCOPED_TRACE(flag);
        Machine m;
        for (int i = 0; i < 3; ++i) m.mission.ships.push_back(shipOf(0xFFFF, 0));
        m.mission.flight_groups = {{0xFFFF, "Red"}};
        m.build();
        m.world->player_ship_count = 1;
        m.vm->command_flag = flag;
        Reached r;
        reached = &r;
        engine::forEachCommandShip({m.vm.get(), {m.flightGroup(0)}, 1, 0}, &recordShip);
        EXPECT_EQ(r.slots, flag ? (std::vector<std::uint16_t>{1, 2}) : (std::vector<std::uint16_t>{0, 1, 2}));
        EXPECT_EQ(m.vm->walk_first, flag ? 1 : 0);
        EXPECT_EQ(m.vm->walk_groups[2], 0xFF000000u | (flag ? 1u : 0u));
    }
}

TEST(CommandShips, OperandsThatNameNothingReachNoShip) {
    Machine m;
    m.mission.ships.push_back(shipOf(0xFFFF, 255));
    m.build();
    Reached r;
    reached = &r;
    for (std::uint32_t v : {0u, 0xFFFFFFFFu, 0xFFFFu, 12u}) engine::forEachCommandShip({m.vm.get(), {v}, 1, 0}, &recordShip);
    EXPECT_TRUE(r.slots.empty());
    engine::forEachCommandShip({m.vm.get(), {m.ship(0)}, 1, 0}, &recordShip);
    EXPECT_EQ(r.slots, std::vector<std::uint16_t>{0});
    EXPECT_EQ(m.vm->walk_groups[0], 0xFF00FFFFu);
}

TEST(CommandShips, SquadsThatNameEachOtherAreEnteredOnce) {
    Machine m;
    m.mission.ships = {shipOf(0, 255), shipOf(1, 255)};
    m.mission.squads = {{2, "s"}, {3, "t"}};
    m.mission.objects = {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {2, 0, 0}};
    // Squad 0: squad 1, ship a (component 3); squad 1: squad 0, ship b.
    m.squad_members = {{3, 0}, {0, 0, 3}, {2, 1}, {1, 1}};
    m.squad_first = {0, 2};
    m.build();
    test_support::LogCapture log;
    Reached r;
    reached = &r;
    engine::forEachCommandShip({m.vm.get(), {m.squad(0)}, 1, 0}, &recordShip);
    EXPECT_EQ(r.slots, (std::vector<std::uint16_t>{1, 0}));
    EXPECT_EQ(r.marks, (std::vector<int>{-1, 3}));
    EXPECT_EQ(m.vm->component_mark_count, 0);
    EXPECT_EQ(m.vm->walk_count, 2);
    EXPECT_EQ(log.text(), "");

    const std::uint32_t in_squad[][4] = {{0, 0, 255, 0}, {0, 0, 3, 1}, {1, 0, 255, 1}, {1, 1, 255, 1}};
    for (const auto& q : in_squad) {
        const Result<bool> member = engine::walkSquadMembers(*m.vm, m.squad(q[1]), m.ship(q[0]), static_cast<std::uint8_t>(q[2]));
        ASSERT_TRUE(member.ok());
        EXPECT_EQ(*member, q[3] != 0) << q[0] << " in " << q[1];
    }
}

TEST(CommandShips, AChainOfSquadsStopsAfter4096AndWarnsOnceAMission) {
    Machine m;
    constexpr std::uint16_t squads = 4099;
    m.mission.ships = {shipOf(squads, 255)};
    for (std::uint16_t i = 0; i < squads; ++i) {
        m.mission.squads.push_back({i, ""});
        m.mission.objects.push_back({2, 0, 0});
        // A first member whose low byte is 255 reads as none: such places hold no squad's member.
        if ((m.squad_members.size() & 0xFF) == 0xFF) m.squad_members.push_back({0, 0xFFFF});
        m.squad_first.push_back(static_cast<std::uint16_t>(m.squad_members.size()));
        m.squad_members.push_back({static_cast<std::uint16_t>(i + 1), i});
    }
    m.mission.objects.push_back({0, 0, 0});
    m.build();
    test_support::LogCapture log;
    Reached r;
    reached = &r;
    const std::string warning =
        "warning(mission): a walk of a squad's members stops after 4096 squads: the mission's squads name one another too many times";
    engine::forEachCommandShip({m.vm.get(), {m.squad(0)}, 1, 0}, &recordShip);
    engine::forEachCommandShip({m.vm.get(), {m.squad(0)}, 1, 0}, &recordShip);
    EXPECT_EQ(log.lines(), std::vector<std::string>{warning});
    EXPECT_TRUE(r.slots.empty());
    // From squad 2 the ship is 4097 squads down: 4096 entered ones reach it.
    engine::forEachCommandShip({m.vm.get(), {m.squad(2)}, 1, 0}, &recordShip);
    EXPECT_EQ(r.slots, std::vector<std::uint16_t>{0});
    engine::prepareMissionVm(*m.vm, m.bound, &m.random);
    m.vm->mission_runs = true;
    engine::forEachCommandShip({m.vm.get(), {m.squad(0)}, 1, 0}, &recordShip);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{warning, warning}));
}

TEST(MissionTimers, TimersCountSecondsAndRunTheirPart) {
    Machine m;
    m.mission.globals = {{"g", 0}};
    Code body = storing();
    body.emit(O::push_byte, {1}).emit(O::add_assign).emit(O::return_);
    const std::uint8_t counted = m.addPart(body);
    m.build();
    auto create = [&](std::uint32_t key, std::uint32_t period, std::uint32_t repeats) {
        return engine::vmCommand(*m.vm, 0, 1, {key, counted, period, repeats, 0});
    };
    // Period 1 runs after two second boundaries, then every second.
    EXPECT_EQ(create(9, 1, 0), engine::command_result::run_on);
    std::vector<std::int32_t> seen;
    for (std::uint32_t second = 1; second <= 4; ++second) {
        m.tick(second * 100);
        m.tick(second * 100 + 50);
        seen.push_back(m.global(0));
    }
    EXPECT_EQ(seen, (std::vector<std::int32_t>{0, 1, 2, 3}));
    // Repeats 2 runs twice and frees every timer of its key.
    Machine n;
    n.mission.globals = {{"g", 0}};
    n.addPart(body);
    n.build();
    engine::vmCommand(*n.vm, 0, 1, {4, 0, 2, 2, 0});
    engine::vmCommand(*n.vm, 0, 1, {5, 0, 100, 0, 0});
    n.vm->timers[1].function = 4;  // a second timer of the same key
    for (std::uint32_t second = 1; second <= 6; ++second) n.tick(second * 100);
    EXPECT_EQ(n.global(0), 2);
    EXPECT_EQ(n.vm->timer_count, 0);
}

TEST(MissionTimers, TheSeventeenthTimerIsRefusedAndAKeyIsReplaced) {
    Machine m;
    m.build();
    for (std::uint32_t key = 0; key < 17; ++key) engine::vmCommand(*m.vm, 0, 1, {key, 0, 5, 0, 0});
    EXPECT_EQ(m.vm->timer_count, 16);
    for (const engine::ScriptTimer& t : m.vm->timers) EXPECT_NE(t.function, 16);
    engine::vmCommand(*m.vm, 0, 1, {3, 0, 7, 0, 0});
    EXPECT_EQ(m.vm->timer_count, 16);
    EXPECT_EQ(m.vm->timers[3].period, 7);
    engine::vmCommand(*m.vm, 0, 2, {3, 0, 0, 0, 0});
    EXPECT_EQ(m.vm->timer_count, 15);
}

TEST(MissionTimers, WaitsRunAfterTheirSecondHasPassed) {
    Machine m;
    m.mission.globals = {{"g", 0}};
    Code c = storing();
    c.emit(O::push_byte, {0}).emit(O::command, {5}).emit(O::push_byte, {1}).emit(O::add_assign);
    c.emit(O::select_global, {0}).emit(O::push_byte, {2}).emit(O::command, {5}).emit(O::push_byte, {10}).emit(O::add_assign).emit(O::return_);
    const std::uint8_t part = m.addPart(c);
    m.build();
    m.tick(150);  // second 1
    const auto slot = m.run(part);
    ASSERT_TRUE(slot);
    EXPECT_EQ(m.vm->threads[*slot].wake, 1u);
    m.tick(180);  // a wake equal to the clock waits
    EXPECT_EQ(m.global(0), 0);
    m.tick(200);
    EXPECT_EQ(m.global(0), 1);
    EXPECT_EQ(m.vm->threads[*slot].wake, 4u);
    m.tick(400);
    EXPECT_EQ(m.global(0), 1);
    m.tick(500);
    EXPECT_EQ(m.global(0), 11);
}

TEST(MissionTimers, KillAllEndsEveryOtherThread) {
    Machine m;
    Code waiting;
    waiting.emit(O::push_byte, {50}).emit(O::command, {5}).emit(O::return_);
    const std::uint8_t waits = m.addPart(waiting);
    Code interrupted;
    interrupted.emit(O::command, {23});
    const std::uint8_t stops = m.addPart(interrupted);
    Code killer;
    killer.emit(O::push_byte, {50}).emit(O::command, {5}).emit(O::command, {81}).emit(O::command, {23});
    const std::uint8_t kills = m.addPart(killer);
    m.build();
    for (int i = 0; i < 5; ++i) m.run(i % 2 ? waits : stops);
    ASSERT_EQ(m.run(kills), std::optional<std::uint8_t>{5});
    m.run(waits);
    m.run(stops, true);
    EXPECT_EQ(m.vm->running_count, 8);
    m.vm->threads[5].wake = 0;
    m.tick(10);
    EXPECT_EQ(m.vm->running_count, 1);
    for (std::uint8_t i = 0; i < 32; ++i) EXPECT_EQ(m.vm->threads[i].running, i == 5) << int(i);
}

TEST(MissionCommands, WaitForSpeechAsksTheRadioAgainEachRun) {
    struct Radio : engine::MissionRadio {
        std::uint32_t until = 0;
        bool speechPlaying(std::uint32_t tick) const override { return tick < until; }
        bool filmPlaying(std::uint32_t) const override { return false; }
    } radio;
    Machine m;
    m.mission.globals = {{"g", 0}};
    Code c = storing();
    c.emit(O::command, {7}).emit(O::command, {9}).emit(O::push_byte, {1}).emit(O::assign).emit(O::return_);
    const std::uint8_t part = m.addPart(c);
    m.build();
    m.vm->radio = &radio;
    radio.until = 30;
    m.tick(10);
    m.run(part);
    m.tick(20);
    EXPECT_EQ(m.global(0), 0);
    EXPECT_EQ(m.vm->running_count, 1);
    m.tick(30);
    EXPECT_EQ(m.global(0), 1);
}
