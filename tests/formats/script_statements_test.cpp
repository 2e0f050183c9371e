#include <gtest/gtest.h>

#include "formats/script_analysis.h"
#include "formats/script_statements.h"
#include "mission_fixture.h"

using namespace formats;
using O = ScriptOpcode;
namespace mf = mission_fixture;

namespace {

struct Decoded {
    core::Bytes script;
    ScriptAnalysis analysis;
    Result<std::vector<Statement>> statements = Error::NotBuiltYet;
};

// Decodes the whole of one routine built from `code` and `constants`.
Decoded decode(const mf::Code& code, const std::vector<std::uint32_t>& constants = {}) {
    Decoded d;
    d.script = mf::block(code.bytes, constants);
    d.analysis = *analyseMissionScript(d.script, 0).value();
    StatementDecoder decoder = statementDecoder(d.script, 0, d.analysis.instructions);
    d.statements = decodeStatements(decoder, UINT64_MAX);
    return d;
}

Error failure(const mf::Code& code, const std::vector<std::uint32_t>& constants = {}) {
    Decoded d = decode(code, constants);
    return d.statements ? Error::NotBuiltYet : d.statements.error();
}

}  // namespace

TEST(ScriptStatements, EmptyListAndEndBelowTheFirstInstruction) {
    mf::Code c;
    c.emit(O::push_byte, {1}).emit(O::return_);
    Decoded d = decode(c);
    StatementDecoder decoder = statementDecoder(d.script, 0, d.analysis.instructions);
    EXPECT_TRUE(decodeStatements(decoder, 2)->empty());
    StatementDecoder none = statementDecoder(d.script, 0, {});
    EXPECT_TRUE(decodeStatements(none, UINT64_MAX)->empty());
}

TEST(ScriptStatements, ReturnOfAnOperation) {
    mf::Code c;
    c.emit(O::push_byte, {1}).emit(O::push_byte, {2}).emit(O::add).emit(O::return_);
    Decoded d = decode(c);
    ASSERT_TRUE(d.statements);
    ASSERT_EQ(d.statements->size(), 1u);
    const Statement& s = (*d.statements)[0];
    EXPECT_EQ(s.kind, StatementKind::return_);
    ASSERT_EQ(s.value.kind, ScriptValueKind::operation);
    EXPECT_EQ(s.value.operation->op, ScriptOperator::add);
    EXPECT_EQ(s.value.operation->left.number, 1u);
    EXPECT_EQ(s.value.operation->right.number, 2u);
}

TEST(ScriptStatements, AssignmentsCommandsAndValues) {
    mf::Code c;
    c.emit(O::select_global, {3}).emit(O::push_byte, {7}).emit(O::add_assign);
    c.emit(O::command, {23});
    c.emit(O::push_constant, {1}).emit(O::push_constant_wide, {0, 0}).text(O::push_string, "Hi").emit(O::push_ship_wide, {1, 2});
    c.emit(O::push_component, {4, 5}).emit(O::push_event_value, {1, 2, 3}).emit(O::push_local, {2}).emit(O::push_result);
    c.emit(O::push_null).emit(O::push_array, {9}).emit(O::call_part, {6});
    c.emit(O::push_flight_group, {1}).emit(O::push_squad, {2}).emit(O::push_curve, {3}).emit(O::push_global, {4});
    c.emit(O::push_argument, {5}).emit(O::push_byte_alt, {6}).emit(O::spawn_part, {2});
    c.emit(O::select_argument, {1}).emit(O::push_byte, {0}).emit(O::div_assign_f);
    c.emit(O::push_null).emit(O::return_alt);
    Decoded d = decode(c, {11, 22});
    ASSERT_TRUE(d.statements) << errorName(d.statements.error());
    const auto& list = *d.statements;
    ASSERT_EQ(list.size(), 6u);
    EXPECT_EQ(list[0].kind, StatementKind::assign);
    EXPECT_EQ(list[0].target.word(), 0x0300);
    EXPECT_EQ(list[0].operation, AssignOperation::add_assign);
    EXPECT_EQ(list[0].value.number, 7u);
    EXPECT_EQ(list[1].kind, StatementKind::command);
    EXPECT_EQ(list[1].number, 23u);
    EXPECT_TRUE(list[1].arguments.empty());
    const auto& args = list[2].arguments;
    EXPECT_EQ(list[2].kind, StatementKind::call_part);
    ASSERT_EQ(args.size(), 10u);
    EXPECT_EQ(args[0].number, 22u);
    EXPECT_EQ(args[1].number, 11u);
    EXPECT_EQ(args[2].text, "Hi");
    EXPECT_EQ(args[3].kind, ScriptValueKind::ship);
    EXPECT_EQ(args[3].number, 0x102u);
    EXPECT_EQ(args[4].kind, ScriptValueKind::component);
    EXPECT_EQ(args[4].component, 5u);
    EXPECT_EQ(args[5].kind, ScriptValueKind::last_event);
    EXPECT_EQ(args[5].last_event[2], 3u);
    EXPECT_EQ(args[6].kind, ScriptValueKind::event_value);
    EXPECT_EQ(args[7].kind, ScriptValueKind::result);
    EXPECT_EQ(args[8].kind, ScriptValueKind::none);
    EXPECT_EQ(args[9].kind, ScriptValueKind::game_variable);
    EXPECT_EQ(list[3].kind, StatementKind::spawn);
    EXPECT_EQ(list[3].arguments.size(), 6u);
    EXPECT_EQ(list[4].target.kind, 2u);
    EXPECT_EQ(list[4].operation, AssignOperation::div_assign_f);
    EXPECT_EQ(list[5].kind, StatementKind::return_);
}

TEST(ScriptStatements, IfWithAndWithoutElse) {
    mf::Code c;
    c.emit(O::push_global, {0});
    const int skip = c.branch(O::branch_if_zero);
    c.emit(O::command, {7}).emit(O::command, {9});
    c.place(skip);
    c.emit(O::push_global, {1});
    const int otherwise = c.branch(O::branch_if_zero_alt);
    c.emit(O::command, {1});
    const int done = c.branch(O::jump);
    c.place(otherwise).place(done);  // an empty else part
    c.emit(O::push_null).emit(O::return_);
    Decoded d = decode(c);
    ASSERT_TRUE(d.statements) << errorName(d.statements.error());
    const auto& list = *d.statements;
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].kind, StatementKind::if_);
    EXPECT_EQ(list[0].then_statements.size(), 2u);
    EXPECT_FALSE(list[0].has_else);
    EXPECT_EQ(list[1].then_statements.size(), 1u);
    EXPECT_TRUE(list[1].has_else);
    EXPECT_TRUE(list[1].else_statements.empty());
}

TEST(ScriptStatements, RandomChoices) {
    mf::Code c;
    const std::vector<int> roll = c.random({30, 60});
    c.place(roll[1]).emit(O::command, {1});
    const int j1 = c.branch(O::jump);
    c.place(roll[2]).emit(O::command, {2});
    const int j2 = c.branch(O::jump);
    c.place(roll[0]).emit(O::command, {3}).emit(O::command, {4});
    c.place(j1).place(j2).emit(O::push_null).emit(O::return_);
    Decoded d = decode(c);
    ASSERT_TRUE(d.statements) << errorName(d.statements.error());
    const Statement& s = (*d.statements)[0];
    EXPECT_EQ(s.kind, StatementKind::random_choice);
    ASSERT_EQ(s.arms.size(), 2u);
    EXPECT_EQ(s.arms[1].threshold, 60);
    EXPECT_EQ(s.arms[1].statements[0].number, 2u);
    EXPECT_EQ(s.default_statements.size(), 2u);

    // The last arm may run into the default target when there is no default code.
    mf::Code plain;
    const std::vector<int> r2 = plain.random({50});
    plain.place(r2[1]).emit(O::command, {1}).place(r2[0]).emit(O::push_null).emit(O::return_);
    Decoded p = decode(plain);
    ASSERT_TRUE(p.statements) << errorName(p.statements.error());
    EXPECT_TRUE((*p.statements)[0].default_statements.empty());
}

TEST(ScriptStatements, RefusedCode) {
    struct Case {
        const char* what;
        mf::Code code;
        std::vector<std::uint32_t> constants;
        Error expected;
    };
    std::vector<Case> cases;
    auto add = [&](const char* what, Error e, auto build, std::vector<std::uint32_t> constants = {}) {
        mf::Code c;
        build(c);
        cases.push_back({what, c, constants, e});
    };
    add("two values for return", Error::Unrepresentable,
        [](mf::Code& c) { c.emit(O::push_byte, {1}).emit(O::push_byte, {1}).emit(O::push_byte, {2}).emit(O::add).emit(O::return_); });
    add("value below target", Error::Unrepresentable,
        [](mf::Code& c) { c.emit(O::push_byte, {7}).emit(O::select_global, {3}).emit(O::assign).emit(O::push_null).emit(O::return_); });
    add("command after a target", Error::Unrepresentable,
        [](mf::Code& c) { c.emit(O::select_global, {3}).emit(O::command, {1}); });
    add("text without NUL", Error::Unrepresentable, [](mf::Code& c) { c.text(O::push_string, "Hi", false).emit(O::return_); });
    add("empty text", Error::Unrepresentable, [](mf::Code& c) { c.text(O::push_string, "", false).emit(O::return_); });
    add("operator on one value", Error::Unrepresentable, [](mf::Code& c) { c.emit(O::push_byte, {1}).emit(O::add).emit(O::return_); });
    add("ends on a pending value", Error::Unrepresentable, [](mf::Code& c) { c.emit(O::push_byte, {1}); });
    add("a bare jump", Error::Unstructured, [](mf::Code& c) {
        const int l = c.branch(O::jump);
        c.place(l).emit(O::push_null).emit(O::return_);
    });
    add("branch into an instruction", Error::Unstructured, [](mf::Code& c) {
        c.emit(O::push_byte, {1}).emit(O::branch_if_zero, {0, 3}).emit(O::push_constant_wide, {0, 0}).emit(O::return_);
    }, {0});
    add("else without a jump", Error::Unstructured, [](mf::Code& c) {
        c.emit(O::push_byte, {1});
        const int l = c.branch(O::branch_if_zero_alt);
        c.emit(O::command, {1}).place(l).emit(O::push_null).emit(O::return_);
    });
    add("constant past the script", Error::Undecodable, [](mf::Code& c) { c.emit(O::push_constant, {5}).emit(O::return_); });
    add("random with no arms", Error::Unrepresentable, [](mf::Code& c) {
        const std::vector<int> r = c.random({});
        c.place(r[0]).emit(O::push_null).emit(O::return_);
    });
    add("random with a value pending", Error::Unrepresentable, [](mf::Code& c) {
        c.emit(O::push_byte, {1});
        const std::vector<int> r = c.random({5});
        c.place(r[1]).place(r[0]).emit(O::return_);
    });
    add("arms with different joins", Error::Unstructured, [](mf::Code& c) {
        const std::vector<int> r = c.random({30, 60});
        c.place(r[1]).emit(O::command, {1});
        const int j1 = c.branch(O::jump);
        c.place(r[2]).emit(O::command, {2});
        const int j2 = c.branch(O::jump);
        c.place(r[0]).emit(O::command, {3}).place(j1).emit(O::command, {4}).place(j2).emit(O::push_null).emit(O::return_);
    });
    for (O op : {O::nop, O::command_b, O::call_part_b, O::spawn_part_b, O::push_percent, O::push_section_19}) {
        add("an opcode without a statement", Error::Unrepresentable, [op](mf::Code& c) {
            if (opcodeInfo(mf::op(op))->operand_bytes == 1) c.emit(op, {0});
            else c.emit(op);
            c.emit(O::push_null).emit(O::return_);
        });
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(failure(c.code, c.constants), c.expected);
    }
}

TEST(ScriptStatements, ConstantsPastTheRoutineAreRead) {
    mf::Code c;
    c.emit(O::push_constant, {1}).emit(O::return_);
    Decoded d = decode(c, {0});
    d.script.insert(d.script.end(), {9, 0, 0, 0});  // the next routine's bytes
    StatementDecoder decoder = statementDecoder(d.script, 0, d.analysis.instructions);
    auto list = decodeStatements(decoder, UINT64_MAX);
    ASSERT_TRUE(list);
    EXPECT_EQ((*list)[0].value.number, 9u);
}

TEST(ScriptStatements, DeepNestingIsRefusedNotOverflowed) {
    mf::Code ifs;
    std::vector<int> labels;
    for (int i = 0; i < 5000; ++i) {
        ifs.emit(O::push_byte, {1});
        labels.push_back(ifs.branch(O::branch_if_zero));
    }
    for (auto it = labels.rbegin(); it != labels.rend(); ++it) ifs.place(*it);
    ifs.emit(O::push_null).emit(O::return_);
    // Distances are relative to each branch, so they stay small whatever the block's size.
    EXPECT_EQ(failure(ifs), Error::Unrepresentable);

    mf::Code sums;
    sums.emit(O::push_byte, {1});
    for (int i = 0; i < 5000; ++i) sums.emit(O::push_byte, {1}).emit(O::add);
    sums.emit(O::return_);
    EXPECT_EQ(failure(sums), Error::Unrepresentable);
}
