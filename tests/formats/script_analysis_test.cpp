#include <gtest/gtest.h>

#include "formats/script_analysis.h"
#include "formats/script_opcodes.h"
#include "mission_fixture.h"

using namespace formats;
using O = ScriptOpcode;
namespace mf = mission_fixture;

namespace {

// A script that holds one block at `start` (zeros before it): the size word, then `code` as is.
core::Bytes scriptWith(std::uint16_t size, const core::Bytes& code, std::size_t start = 0) {
    core::Bytes s(start, 0);
    s.push_back(static_cast<std::uint8_t>(size));
    s.push_back(static_cast<std::uint8_t>(size >> 8));
    s.insert(s.end(), code.begin(), code.end());
    return s;
}
core::Bytes exact(const core::Bytes& code, std::size_t start = 0) {
    return scriptWith(static_cast<std::uint16_t>(code.size() + 2), code, start);
}

std::vector<std::uint64_t> offsets(const ScriptAnalysis& a) {
    std::vector<std::uint64_t> out;
    for (const ScriptInstruction& in : a.instructions) out.push_back(in.offset);
    return out;
}

}  // namespace

TEST(ScriptOpcodes, TableAndLookups) {
    EXPECT_EQ(scriptOpcodeTable().size(), 71u);
    for (int op : {0, 1, 8, 19, 80, 86, 255}) {
        SCOPED_TRACE(op);
        EXPECT_EQ(opcodeInfo(static_cast<std::uint8_t>(op)), nullptr);
        EXPECT_FALSE(opcodeName(static_cast<std::uint8_t>(op)));
    }
    EXPECT_EQ(*opcodeName(67), "return");
    EXPECT_EQ(opcodeInfo(74)->goes_on, 0);
    EXPECT_EQ(operatorByName("add"), ScriptOperator::add);
    EXPECT_EQ(operatorByName("not_in_flight_group"), ScriptOperator::not_in_flight_group);
    EXPECT_EQ(static_cast<int>(*operatorByName("not_in_flight_group")), 21);
    for (const char* none : {"Add", "ad", "command"}) EXPECT_FALSE(operatorByName(none)) << none;
    EXPECT_EQ(operatorOfOpcode(70), ScriptOperator::not_in_squad);
    EXPECT_FALSE(operatorOfOpcode(22));
    EXPECT_EQ(*orderName(3), "launch_jack_hammer");
    EXPECT_FALSE(orderName(46));
    EXPECT_FALSE(orderName(200));
    EXPECT_EQ(orderDisplayName(3)->name, "");
    EXPECT_EQ(orderDisplayName(200)->position, 69u);
    EXPECT_EQ(orderDisplayName(40)->name, "Jump In");
    EXPECT_EQ(orderDisplayName(106)->name, "Eject");
    EXPECT_FALSE(orderDisplayName(46));
    EXPECT_EQ(*commandName(11), "SetAI");
    EXPECT_EQ(*commandName(94), "FaceShip");
    EXPECT_FALSE(commandName(95));
    EXPECT_EQ(commandInfo(11)->parameters[1].label, "AI Mode");
    EXPECT_EQ(conditionInfo(23)->name, "player_l1_l2_r1_r2_pressed");
    EXPECT_TRUE(conditionInfo(3)->event_values.empty());
    EXPECT_EQ(conditionInfo(35), nullptr);
}

TEST(ScriptDecoding, InstructionLengthsAndTargets) {
    core::Bytes b(120, 0);
    b[100] = mf::op(O::jump), b[101] = 0x00, b[102] = 0x10;
    EXPECT_EQ(decodeInstruction(b, b.size(), 100)->flow.target, 117u);
    b[100] = mf::op(O::random_branch), b[101] = 0, b[102] = 0x00, b[103] = 0x10;
    auto r = decodeInstruction(b, b.size(), 100);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->operands.size(), 3u);  // 4 bytes with its opcode
    RandomTargets t = r->flow.random;
    EXPECT_EQ(nextRandomTarget(t), 116u);
    EXPECT_FALSE(nextRandomTarget(t));

    const core::Bytes text = {42, 5, 'a', 'b', 'c', 0, 42, 0};
    auto s = decodeInstruction(text, text.size(), 0);
    EXPECT_EQ(s->operands.size(), 5u);
    EXPECT_EQ(s->flow.text.size(), 4u);
    auto empty = decodeInstruction(text, text.size(), 6);
    EXPECT_EQ(empty->operands.size(), 1u);
    EXPECT_TRUE(empty->flow.text.empty());
    EXPECT_FALSE(decodeInstruction(text, 7, 6));  // the count byte lies at the limit

    const core::Bytes wide = {41, 1, 2};
    EXPECT_TRUE(decodeInstruction(wide, 3, 0));   // ends exactly at the limit
    EXPECT_FALSE(decodeInstruction(wide, 2, 0));  // one byte more than the limit allows
    EXPECT_FALSE(decodeInstruction(wide, 3, 3));
    const core::Bytes unknown = {8, 80, 2};
    EXPECT_FALSE(decodeInstruction(unknown, 3, 0));
    EXPECT_FALSE(decodeInstruction(unknown, 3, 1));
    EXPECT_TRUE(decodeInstruction(unknown, 3, 2));
    // A limit past the bytes is cut to them.
    EXPECT_FALSE(decodeInstruction(wide, 100, 1));
}

TEST(ScriptAnalysis, NoBlock) {
    const core::Bytes s = exact({67});
    for (std::uint16_t size : {0, 1, 2}) EXPECT_FALSE(analyseMissionScript(scriptWith(size, {67, 67}), 0).value()) << size;
    EXPECT_FALSE(analyseMissionScript(s, s.size()).value());
    EXPECT_FALSE(analyseMissionScript(s, s.size() - 1).value());
    EXPECT_FALSE(walkScriptBlocks(scriptWith(2, {67}), 0)->present);
    // A size word in the script's last two bytes: a block with no code.
    auto last = analyseMissionScript(scriptWith(9, {}), 0).value();
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->instructions.empty());
    EXPECT_FALSE(last->undecodable);
    EXPECT_EQ(last->unreached_bytes, 0u);
}

TEST(ScriptAnalysis, PathsAndSummary) {
    struct Case {
        const char* what;
        core::Bytes script;
        std::vector<std::uint64_t> offsets;
        std::uint64_t unreached;
        bool undecodable;
    };
    const std::uint8_t jump = mf::op(O::jump), ret = mf::op(O::return_), bz = mf::op(O::branch_if_zero);
    const std::uint8_t push = mf::op(O::push_byte), rnd = mf::op(O::random_branch);
    const std::vector<Case> cases = {
        {"one return", exact({ret}), {2}, 0, false},
        {"jump over ten bytes", exact({jump, 0, 12, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, ret}), {2, 15}, 10, false},
        {"jump over two bytes", exact({jump, 0, 4, 1, 1, ret}), {2, 7}, 0, false},
        {"branch to the next instruction", exact({push, 0, bz, 0, 2, ret}), {2, 4, 7}, 0, false},
        {"text that looks like code", exact({42, 4, jump, 0, 0, ret}), {2, 7}, 0, false},
        {"opcode 80 on one path", exact({bz, 0, 6, 80, 9, 9, 9, ret}), {2, 9}, 4, true},
        {"arms that meet", exact({rnd, 2, 0, 12, 0, 12, 50, 0, 0, 12, 50, 0, ret}), {2, 14}, 0, false},
        {"random with no arms", exact({rnd, 0, 0, 4, ret}), {2, 6}, 0, false},
        {"random arm 0xFFFF and target 0", exact({rnd, 1, 0, 0, 0xFF, 0xFF, 1, 0, ret}), {2}, 0, false},
        {"body starts with no opcode", exact({9, 9, 9, 9, 9}), {}, 5, true},
        {"cut by the end of the script", scriptWith(40, {push, 1, 41, 0}), {2}, 0, true},
        {"string as the last byte", exact({push, 1, 42}), {2}, 0, true},
        {"call goes on", exact({34, 3, ret}), {2, 4}, 0, false},
        {"branch into operands", exact({bz, 0, 4, 41, 0, ret, ret}), {2, 5, 7, 8}, 1, false},
        // Overlapping instructions whose lengths sum to less than the body: never clean.
        {"branch into operands with padding", exact({bz, 0, 4, 41, 0, ret, ret, 0, 0, 0}), {2, 5, 7, 8}, 2, false},
        {"block at 100", exact({ret}, 100), {102}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::uint64_t start = c.offsets.empty() || c.offsets[0] < 100 ? 0 : 100;
        auto a = analyseMissionScript(c.script, start).value();
        ASSERT_TRUE(a);
        EXPECT_EQ(offsets(*a), c.offsets);
        EXPECT_EQ(a->unreached_bytes, c.unreached);
        EXPECT_EQ(a->undecodable, c.undecodable);
        const RoutineWalk walk = *walkScriptBlocks(c.script, start);
        EXPECT_TRUE(walk.present);
        EXPECT_EQ(walk.bad_code, c.undecodable);
        EXPECT_EQ(walk.instructions.size(), c.offsets.size());
    }
}

TEST(ScriptAnalysis, RandomBranchOperands) {
    core::Bytes code(20, mf::op(O::return_));
    const core::Bytes arms = {mf::op(O::random_branch), 2, 0, 12, 0, 13, 10, 0, 0, 14, 20, 0};
    std::copy(arms.begin(), arms.end(), code.begin());
    // The analysis views the script, which must outlive it.
    const core::Bytes script = exact(code, 198);
    auto a = analyseMissionScript(script, 198).value();
    ASSERT_TRUE(a);
    const ScriptInstruction& r = a->instructions[0];
    EXPECT_EQ(r.offset, 200u);
    EXPECT_EQ(r.operands.size(), 11u);
    RandomTargets t = r.flow.random;
    EXPECT_EQ(nextRandomTarget(t), 212u);
    EXPECT_EQ(nextRandomTarget(t), 213u);
    EXPECT_EQ(nextRandomTarget(t), 214u);
    EXPECT_FALSE(nextRandomTarget(t));
    EXPECT_EQ(offsets(*a), (std::vector<std::uint64_t>{200, 212, 213, 214}));
    // Operands that hold fewer arms than the count says give the default alone.
    RandomTargets cut{0, r.operands.first(5), 0};
    EXPECT_EQ(nextRandomTarget(cut), 12u);
    EXPECT_FALSE(nextRandomTarget(cut));
}

TEST(ScriptAnalysis, Constants) {
    // Size word 6: code push_byte 1 and return, one padding byte; then two constants.
    core::Bytes s = scriptWith(6, {50, 1, 67, 0, 7, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 9});
    EXPECT_EQ(routineConstants(s, 0, 15), (std::vector<std::uint32_t>{7, 0xFFFFFFFF}));
    EXPECT_EQ(routineConstants(s, 0, 12), (std::vector<std::uint32_t>{7}));
    EXPECT_TRUE(routineConstants(s, 0, 9).empty());
    EXPECT_EQ(routineConstants(s, 0, 1000).size(), 2u);  // bounded by the bytes
    EXPECT_TRUE(routineConstants(scriptWith(2, {1, 2, 3, 4, 5, 6}), 0, 8).empty());
    EXPECT_TRUE(routineConstants(scriptWith(200, {1, 2, 3, 4, 5, 6}), 0, 200).empty());
}
