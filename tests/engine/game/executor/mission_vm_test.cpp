#include <gtest/gtest.h>

#include "mission_vm_fixture.h"
#include "support/log_capture.h"

using namespace vm_fixture;

namespace {

struct Arithmetic {
    const char* what;
    O op;
    std::uint32_t a, b;
    std::int32_t expected;
};

// Code that ends its run and keeps its stack: InterruptTriggerCode waits for good.
Code& freeze(Code& c) { return c.emit(O::command, {23}); }

std::string endsAt(std::uint32_t pc, const char* error) { return "warning(vm): a script thread ends at " + std::to_string(pc) + ": " + error; }

}  // namespace

TEST(MissionVm, OpcodeArithmeticOnWords) {
    const Arithmetic cases[] = {
        {"greater compares unsigned", O::greater, 0xFFFFFFFF, 1, 1},
        {"less compares unsigned", O::less, 0xFFFFFFFF, 1, 0},
        {"greater_f compares as words too", O::greater_f, 0xFFFFFFFF, 1, 1},
        {"div is unsigned", O::div, 0xFFFFFFFE, 2, 2147483647},
        {"add wraps", O::add, 0xFFFFFFFF, 2, 1},
        {"add_f reads a signed", O::add_f, 0xFFFFFFFF, 1, 0},
        {"add_f reads b unsigned", O::add_f, 1, 0xFFFFFFFF, 0},
        {"mul_f rounds to single", O::mul_f, 3, 5, 15},
        {"sub_f cuts toward zero", O::sub_f, 0xFFFFFFF6, 0, -10},
        {"div_f by 0 gives 0 without an error", O::div_f, 5, 0, 0},
        {"logical_and", O::logical_and, 7, 0, 0},
        {"logical_or", O::logical_or, 7, 0, 1},
    };
    for (const Arithmetic& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.mission.globals = {{"g", 99}};
        Code code = storing();
        code.emit(O::push_constant, {0}).emit(O::push_constant, {1}).emit(c.op).emit(O::assign).emit(O::return_);
        const std::uint8_t part = m.addPart(code, {c.a, c.b});
        m.build();
        test_support::LogCapture log;
        m.run(part);
        EXPECT_EQ(m.global(0), c.expected);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(m.vm->running_count, 0);
    }
}

TEST(MissionVm, ErrorsEndOnlyTheirThreadWithTheirName) {
    struct Case {
        const char* what;
        Code code;
        std::uint32_t failing_at;  // in the code
        const char* error;
    };
    std::vector<Case> cases;
    {
        Code c;
        c.emit(O::push_byte, {4}).emit(O::push_byte, {0}).emit(O::div);
        cases.push_back({"div by 0", c, 4, "DivisionByZero"});
    }
    {
        Code c;
        c.emit(O::push_argument, {0});
        cases.push_back({"push_argument outside a call", c, 0, "NoFrame"});
    }
    {
        Code c;
        c.emit(O::push_byte, {4}).emit(O::push_byte, {1}).emit(O::assign);
        cases.push_back({"assign without a store", c, 4, "NoStore"});
    }
    {
        Code c;
        c.emit(O::push_local, {5});
        cases.push_back({"push_local past 4", c, 0, "OutOfRange"});
    }
    {
        Code c;
        c.emit(O::command, {95});
        cases.push_back({"a command past the table", c, 0, "OutOfRange"});
    }
    {
        Code c;
        c.emit(O::add);
        cases.push_back({"a pop from an empty stack", c, 0, "StackUnderflow"});
    }
    {
        Code c;
        for (int i = 0; i < 33; ++i) c.emit(O::push_null);
        cases.push_back({"a push on a full stack", c, 32, "StackOverflow"});
    }
    {
        Code c;
        c.raw(80);
        cases.push_back({"no opcode", c, 0, "UnknownOpcode"});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        Code waiting;
        freeze(waiting);
        const std::uint8_t waits = m.addPart(waiting);
        const std::uint8_t fails = m.addPart(c.code);
        m.build();
        test_support::LogCapture log;
        const auto other = m.run(waits);
        ASSERT_TRUE(other);
        const auto slot = m.run(fails);
        EXPECT_TRUE(slot);
        EXPECT_TRUE(log.hasLine(endsAt(m.bound.parts[fails].offset + 2 + c.failing_at, c.error))) << log.text();
        EXPECT_EQ(m.vm->running_count, 1);
        EXPECT_TRUE(m.vm->threads[*other].running);
    }
}

TEST(MissionVm, SpawnOfAMissingPartKeepsOrDropsItsArguments) {
    Machine m;
    m.mission.parts.push_back({"missing", 0xFFFF, 0, 1, 0});
    m.parts_b.push_back({"missing_b", 0xFFFF, 0, 1, 0});
    Code a;
    freeze(a.emit(O::push_byte, {7}).emit(O::spawn_part, {0}));
    const std::uint8_t keeps = m.addPart(a);
    Code b;
    freeze(b.emit(O::push_byte, {7}).emit(O::spawn_part_b, {0}));
    const std::uint8_t drops = m.addPart(b);
    m.build();
    const auto first = m.run(keeps);
    const auto second = m.run(drops);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(m.vm->threads[*first].depth, 1);
    EXPECT_EQ(m.vm->threads[*first].stack[0], 7);
    EXPECT_EQ(m.vm->threads[*second].depth, 0);
    EXPECT_EQ(m.vm->running_count, 2);
}

TEST(MissionVm, ReturnAtDepthZeroWithValuesLeftEndsQuietly) {
    Machine m;
    Code c;
    c.emit(O::push_byte, {1}).emit(O::push_byte, {2}).emit(O::return_);
    const std::uint8_t part = m.addPart(c);
    m.build();
    test_support::LogCapture log;
    m.run(part);
    EXPECT_EQ(log.text(), "");
    EXPECT_EQ(m.vm->running_count, 0);
    EXPECT_TRUE(m.vm->returned_at_top);
    EXPECT_TRUE(m.vm->first_thread_ended);
}

TEST(MissionVm, CallsPassArgumentsAndReturnAValue) {
    Machine m;
    m.mission.globals = {{"g", 0}};
    Code callee;
    callee.emit(O::push_argument, {0}).emit(O::push_argument, {1}).emit(O::sub).emit(O::return_);
    const std::uint8_t sub = m.addPart(callee, {}, 0, 2);
    Code caller = storing();
    caller.emit(O::push_byte, {9}).emit(O::push_byte, {4}).emit(O::call_part, {sub}).emit(O::push_result).emit(O::assign).emit(O::return_);
    const std::uint8_t main = m.addPart(caller);
    m.build();
    m.run(main);
    EXPECT_EQ(m.global(0), 5);
    EXPECT_EQ(m.vm->running_count, 0);
}

TEST(MissionVm, ACommandThatReturnsZeroEndsTheRun) {
    Machine m;
    m.mission.globals = {{"g", 0}};
    Code c;
    c.emit(O::push_byte, {0}).emit(O::command, {5});  // Wait 0
    c.emit(O::select_global, {0}).emit(O::push_byte, {9}).emit(O::assign).emit(O::return_);
    const std::uint8_t part = m.addPart(c);
    m.build();
    const auto slot = m.run(part);
    ASSERT_TRUE(slot);
    EXPECT_EQ(m.global(0), 0);
    EXPECT_TRUE(m.vm->threads[*slot].running);
    EXPECT_EQ(m.vm->threads[*slot].result, 0);
    m.tick(1);  // Wait 0 in the mission's first second runs again at the next tick
    EXPECT_EQ(m.global(0), 9);
    EXPECT_EQ(m.vm->running_count, 0);
}

TEST(MissionVm, NoThirtySecondThreadRuns) {
    Machine m;
    Code c;
    freeze(c);
    const std::uint8_t part = m.addPart(c);
    m.build();
    for (int i = 0; i < 31; ++i) ASSERT_TRUE(m.run(part, true));
    EXPECT_EQ(m.vm->running_count, 31);
    EXPECT_FALSE(m.run(part, true));
    EXPECT_FALSE(m.vm->threads[31].running);
}

// A part that moves its return place back onto the call: the caller calls it for ever.
inline std::uint8_t endlessLoop(Machine& m) {
    Code back;
    back.emit(O::select_argument, {1}).emit(O::push_byte, {2}).emit(O::sub_assign).emit(O::push_null).emit(O::return_);
    const std::uint8_t looped = m.addPart(back);
    Code caller;
    caller.emit(O::call_part, {looped});
    return m.addPart(caller);
}

TEST(MissionVm, AnEndlessLoopEndsAfterAMillionInstructionsAndOthersRunOn) {
    Machine m;
    m.mission.globals = {{"g", 0}};
    const std::uint8_t loop = endlessLoop(m);
    // The store is the machine's, so the waiting thread selects its global after its wait.
    Code other;
    other.emit(O::push_byte, {1}).emit(O::command, {5}).emit(O::select_global, {0}).emit(O::push_byte, {3}).emit(O::assign).emit(O::return_);
    const std::uint8_t waits = m.addPart(other);
    m.build();
    m.run(waits);
    m.run(loop, true);
    test_support::LogCapture log;
    m.tick(100);
    // The millionth instruction is the fifth of the loop's six: the looped part's push_null.
    EXPECT_TRUE(log.hasLine(endsAt(m.bound.parts[loop - 1].offset + 2 + 5, "RunsTooLong"))) << log.text();
    EXPECT_EQ(m.vm->running_count, 1);
    m.tick(200);
    EXPECT_EQ(m.global(0), 3);
    EXPECT_EQ(m.vm->running_count, 0);
}

TEST(MissionVm, AResumedBreakpointDoesNotStopAgain) {
    Machine m;
    m.mission.globals = {{"g", 0}};
    m.script_flags = true;
    Code c = storing();
    c.emit(O::push_byte, {6}).emit(O::assign).emit(O::return_);
    const std::uint8_t part = m.addPart(c);
    m.build();
    const std::uint32_t assign_at = m.bound.parts[part].offset + 2 + 4;
    m.bound.image[m.section(10) + (assign_at - m.section(6))] = 1;
    m.vm->debugging = true;
    const auto slot = m.run(part);
    ASSERT_TRUE(slot);
    EXPECT_EQ(m.vm->stop_state, 1);
    EXPECT_TRUE(m.vm->has_stopped_thread);
    EXPECT_EQ(m.vm->threads[*slot].pc, assign_at);
    m.tick(1);  // stopped: nothing runs
    EXPECT_EQ(m.global(0), 0);
    m.vm->stop_state = 255;
    m.vm->step_mode = 1;
    m.tick(2);
    EXPECT_EQ(m.global(0), 6);
    EXPECT_EQ(m.vm->running_count, 0);
    EXPECT_EQ(m.vm->stop_state, 0);
}

TEST(MissionVm, ABlockOutsideTheImageStartsNothingAndWarnsOnce) {
    Machine m;
    m.build();
    test_support::LogCapture log;
    const auto outside = static_cast<std::uint32_t>(m.bound.image.size());
    EXPECT_FALSE(engine::startScriptThread(*m.vm, outside, true, std::nullopt, false, std::nullopt, {}));
    EXPECT_FALSE(engine::startScriptThread(*m.vm, outside, true, std::nullopt, false, std::nullopt, {}));
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", outside);
    EXPECT_EQ(log.lines(), std::vector<std::string>{std::string("warning(vm): the script block at 0x") + hex +
                                                    " lies outside the mission's file, so no thread starts on it: OutsideImage"});
}

TEST(MissionVm, PartsMarkedToRunAtStartRunThen) {
    Machine m;
    m.mission.globals = {{"g", 0}};
    Code c = storing();
    c.emit(O::push_byte, {1}).emit(O::add_assign).emit(O::return_);
    m.addPart(c, {}, 1);
    m.addPart(c, {}, 2);  // another bit: not at the start
    m.addPart(c, {}, 3);
    m.build();
    EXPECT_TRUE(engine::partRunsAtStart(m.bound, 0));
    EXPECT_FALSE(engine::partRunsAtStart(m.bound, 1));
    engine::startMissionScripts(*m.vm);
    EXPECT_EQ(m.global(0), 2);
    EXPECT_TRUE(m.vm->mission_started);
}

TEST(MissionVm, OpcodesThatReadTheMission) {
    struct Case {
        const char* what;
        Code code;  // leaves the value to store on top
        std::int32_t expected;
    };
    auto code = [] { return storing(); };
    std::vector<Case> cases;
    cases.push_back({"a ship in its flight group", code().emit(O::push_ship, {0}).emit(O::push_flight_group, {0}).emit(O::in_flight_group), 1});
    cases.push_back({"a ship in none", code().emit(O::push_ship, {1}).emit(O::push_flight_group, {0}).emit(O::in_flight_group), 0});
    cases.push_back({"no ship is in no group", code().emit(O::push_byte, {0}).emit(O::push_flight_group, {0}).emit(O::not_in_flight_group), 1});
    cases.push_back({"push_percent keeps the value below", code().emit(O::push_byte, {200}).emit(O::push_percent, {50}).emit(O::add), 300});
    cases.push_back({"command_b pops Test_AI_Function's two and gives 1",
                     code().emit(O::push_byte, {5}).emit(O::push_byte, {6}).emit(O::command_b, {0}).emit(O::push_result), 1});
    cases.push_back({"the event value kept on the subject", code().emit(O::push_event_value, {1, 1, 0}), 77});
    cases.push_back({"a global", code().emit(O::push_global, {1}), 42});
    {
        Code c;
        c.emit(O::select_array, {3}).emit(O::push_byte, {4}).emit(O::add_assign).emit(O::select_global, {0}).emit(O::push_array, {3});
        cases.push_back({"a game variable", c, 4});
    }
    cases.push_back({"a text's offset lies after its length byte",
                     [] {
                         Code c = storing();
                         c.text(O::push_string, "ab").emit(O::push_string_alt, {0}).emit(O::sub);
                         return c;
                     }(),
                     -5});
    {
        Code c = storing();
        const std::vector<int> labels = c.random({0, 100});
        c.place(labels[0]).emit(O::push_byte, {1});
        const int out = c.branch(O::jump);
        c.place(labels[1]).emit(O::push_byte, {2});
        const int out2 = c.branch(O::jump);
        c.place(labels[2]).emit(O::push_byte, {3});
        c.place(out).place(out2);
        cases.push_back({"random_branch takes the first arm over the roll", c, 3});
    }
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        Machine m;
        m.mission.globals = {{"g", 0}, {"h", 42}};
        m.mission.ships = {shipOf(0, 0), shipOf(0xFFFF)};
        m.mission.flight_groups = {{0xFFFF, "fg"}};
        m.mission.objects = {{0, 0, 0}};
        const std::uint8_t part = m.addPart(c.code.emit(O::assign).emit(O::return_));
        m.build();
        m.vm->event_values[6] = 77;
        test_support::LogCapture log;
        m.run(part);
        EXPECT_EQ(log.text(), "");
        EXPECT_EQ(m.global(0), c.expected);
    }
}

TEST(MissionVm, SteppingIntoStopsBeforeEachStatementsLastInstruction) {
    Machine m;
    m.script_flags = true;
    Code c;
    c.emit(O::push_null).emit(O::command, {86}).emit(O::push_null).emit(O::command, {86}).emit(O::return_);
    const std::uint8_t part = m.addPart(c);
    m.build();
    const std::uint32_t code = m.bound.parts[part].offset + 2;
    m.bound.image[m.section(10) + (code - m.section(6))] = 1;
    m.vm->debugging = true;
    const auto slot = m.run(part);
    ASSERT_TRUE(slot);
    std::vector<std::uint32_t> stops{m.vm->threads[*slot].pc - code};
    for (int i = 0; i < 3 && m.vm->running_count; ++i) {
        m.vm->stop_state = 255;
        m.vm->step_mode = 2;
        m.tick(static_cast<std::uint32_t>(i));
        if (m.vm->running_count) stops.push_back(m.vm->threads[*slot].pc - code);
    }
    EXPECT_EQ(stops, (std::vector<std::uint32_t>{0, 1, 4}));
    EXPECT_EQ(m.vm->running_count, 0);
}
