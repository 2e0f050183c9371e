// The script assembler's blocks to the byte, the instruction-level emitters' refusals, the way back
// through the analysis and the decoder for generated statement trees, and the mission image's
// layout.
#include <gtest/gtest.h>

#include <random>
#include <fmt/format.h>

#include "formats/mission_file.h"
#include "tool/mission_image.h"
#include "tool/script_assembler.h"

namespace {

using formats::ScriptValue;
using formats::ScriptValueKind;
using formats::Statement;
using formats::StatementKind;
using tool::RoutineContext;

ScriptValue number(std::uint32_t n) {
    ScriptValue v;
    v.kind = ScriptValueKind::number;
    v.number = n;
    return v;
}
ScriptValue valueOf(ScriptValueKind kind, std::uint32_t n = 0) {
    ScriptValue v;
    v.kind = kind;
    v.number = n;
    return v;
}
ScriptValue operation(ScriptValue left, formats::ScriptOperator op, ScriptValue right) {
    ScriptValue v;
    v.kind = ScriptValueKind::operation;
    v.operation = std::make_shared<const formats::Operation>(formats::Operation{std::move(left), std::move(right), op});
    return v;
}
Statement returning(ScriptValue v) {
    Statement s;
    s.kind = StatementKind::return_;
    s.value = std::move(v);
    return s;
}
Statement randomOf(std::size_t arms) {
    Statement s;
    s.kind = StatementKind::random_choice;
    s.arms.resize(arms);
    for (std::size_t i = 0; i < arms; ++i) s.arms[i].threshold = static_cast<std::uint8_t>(10 * (i + 1));
    return s;
}

core::Bytes assemble(const std::vector<Statement>& statements, RoutineContext context = {}) {
    Result<core::Bytes> block = tool::assembleRoutine(statements, context);
    EXPECT_TRUE(block.ok()) << (block.ok() ? "" : errorName(block.error()));
    return block.ok() ? *block : core::Bytes{};
}

TEST(ScriptAssembler, SmallBlocksToTheByte) {
    EXPECT_EQ(assemble({}), (core::Bytes{0x04, 0x00, 0x00, 0x00}));
    EXPECT_EQ(assemble({returning(number(1))}), (core::Bytes{0x08, 0x00, 0x32, 0x01, 0x43, 0x00, 0x00, 0x00}));
    EXPECT_EQ(assemble({returning(number(300))}),
              (core::Bytes{0x08, 0x00, 0x28, 0x00, 0x43, 0x00, 0x00, 0x00, 0x2C, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
    Statement s;
    s.kind = StatementKind::if_;
    s.value = operation(valueOf(ScriptValueKind::global, 0), formats::ScriptOperator::equal, number(1));
    s.then_statements.push_back(returning(number(2)));
    EXPECT_EQ(assemble({s, returning(number(0))}),
              (core::Bytes{0x10, 0x00, 0x27, 0x00, 0x28, 0x00, 0x02, 0x23, 0x00, 0x05, 0x32, 0x02, 0x43, 0x32, 0x00, 0x43,
                           0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(ScriptAssembler, StatementOffsetsNameTheCarryingInstruction) {
    std::vector<tool::StatementOffset> offsets;
    Statement s;
    s.kind = StatementKind::if_;
    s.value = number(1);
    s.then_statements.push_back(returning(number(2)));
    const std::vector<Statement> list = {s, returning(number(3))};
    assemble(list, RoutineContext{{}, &offsets});
    ASSERT_EQ(offsets.size(), 3u);
    EXPECT_EQ(offsets[0].statement, &list[0]);
    EXPECT_EQ(offsets[0].offset, 2u);  // the branch, after the condition
    EXPECT_EQ(offsets[1].statement, &list[0].then_statements[0]);
    EXPECT_EQ(offsets[1].offset, 7u);
    EXPECT_EQ(offsets[2].offset, 10u);
}

TEST(ScriptAssembler, RandomChoicesKeepRoomForTenArms) {
    // Three arms without an else: 16 bytes of instruction, 28 of room; the third arm falls through.
    const core::Bytes three = assemble({randomOf(3)});
    ASSERT_EQ(three.size(), 52u);  // 50 bytes of code
    EXPECT_EQ(three[2], 81);
    EXPECT_EQ(three[3], 3);
    const auto at = [&](std::size_t code) { return (three[2 + code] << 8) | three[3 + code]; };
    EXPECT_EQ(at(2), 50);   // the default: the end
    EXPECT_EQ(at(4), 44);   // arm 1 right after the room
    EXPECT_EQ(three[2 + 6], 10);
    EXPECT_EQ(at(8), 47);   // arm 2 after arm 1's jump
    EXPECT_EQ(at(12), 50);  // arm 3 is empty and at the end
    for (std::size_t i = 16; i < 44; ++i) EXPECT_EQ(three[2 + i], 0) << i;
    EXPECT_EQ(three[2 + 44], 66);
    EXPECT_EQ(three[2 + 47], 66);

    const core::Bytes none = assemble({randomOf(0)});
    ASSERT_EQ(none.size(), 48u);
    EXPECT_EQ(none[2], 81);
    EXPECT_EQ(none[3], 0);
    EXPECT_EQ((none[4] << 8) | none[5], 44);
    for (std::size_t i = 6; i < 46; ++i) EXPECT_EQ(none[i], 0);
}

TEST(ScriptAssembler, OperandFormsByValue) {
    ScriptValue ship = valueOf(ScriptValueKind::ship, 255);
    EXPECT_EQ(assemble({returning(ship)})[2], 44);
    ship.number = 256;
    const core::Bytes wide = assemble({returning(ship)});
    EXPECT_EQ(core::Bytes(wide.begin() + 2, wide.begin() + 5), (core::Bytes{82, 1, 0}));

    ScriptValue text;
    text.kind = ScriptValueKind::text;
    text.text.assign(253, 'a');
    EXPECT_EQ(assemble({returning(text)})[3], 255);
    text.text.push_back('a');
    EXPECT_EQ(tool::assembleRoutine(std::vector<Statement>{returning(text)}, {}).error(), Error::InlineTooLong);

    // The 257th distinct number goes through the wide constant index.
    Statement command;
    command.kind = StatementKind::command;
    command.number = 200;
    for (std::uint32_t i = 0; i < 257; ++i) command.arguments.push_back(number(1000 + i));
    const core::Bytes many = assemble({command});
    const std::size_t last = 2 + 256 * 2;
    EXPECT_EQ(core::Bytes(many.begin() + last, many.begin() + last + 3), (core::Bytes{41, 1, 0}));

    // SetAI's mode is a named value (a byte); its third argument a plain number (a constant).
    Statement set_ai;
    set_ai.kind = StatementKind::command;
    set_ai.number = 11;
    set_ai.arguments = {valueOf(ScriptValueKind::ship, 0), number(5), number(5)};
    const core::Bytes ai = assemble({set_ai});
    EXPECT_EQ(core::Bytes(ai.begin() + 2, ai.begin() + 10), (core::Bytes{44, 0, 50, 5, 40, 0, 33, 11}));
}

TEST(ScriptAssembler, EmittersRefuseWhatTheirFormsDont) {
    tool::RoutineAssembler a;
    const std::uint8_t one[1] = {0};
    EXPECT_EQ(tool::emitInstruction(a, 81, {}).error(), Error::WrongOperands);
    EXPECT_EQ(tool::emitInstruction(a, 35, {}).error(), Error::WrongOperands);
    EXPECT_EQ(tool::emitInstruction(a, 67, one).error(), Error::WrongOperands);
    EXPECT_EQ(tool::emitInstruction(a, 1, {}).error(), Error::WrongOperands);
    EXPECT_EQ(tool::emitBranch(a, 67, 0).error(), Error::WrongOperands);
    EXPECT_EQ(tool::emitTextInstruction(a, 50, one).error(), Error::WrongOperands);
    std::vector<tool::ListArm> arms(256);
    EXPECT_EQ(tool::emitListInstruction(a, 0, arms, 10).error(), Error::WrongOperands);

    tool::RoutineAssembler unplaced;
    const std::uint32_t label = tool::newLabel(unplaced);
    ASSERT_TRUE(tool::emitBranch(unplaced, 66, label).ok());
    EXPECT_EQ(tool::finishAssembly(unplaced).error(), Error::UnplacedLabel);

    tool::RoutineAssembler backward;
    const std::uint32_t start = tool::newLabel(backward);
    tool::placeLabel(backward, start);
    ASSERT_TRUE(tool::emitBranch(backward, 66, start).ok());
    EXPECT_EQ(tool::finishAssembly(backward).error(), Error::BackwardBranch);

    tool::RoutineAssembler far;
    const std::uint32_t end = tool::newLabel(far);
    ASSERT_TRUE(tool::emitBranch(far, 66, end).ok());
    far.code.resize(far.code.size() + 65535);
    tool::placeLabel(far, end);
    EXPECT_EQ(tool::finishAssembly(far).error(), Error::BranchTooFar);

    tool::RoutineAssembler is_long;
    is_long.code.resize(65531);
    EXPECT_EQ(tool::finishAssembly(is_long).error(), Error::BlockTooLong);
    is_long.code.resize(65530);
    EXPECT_TRUE(tool::finishAssembly(is_long).ok());
}

// The statements as text, so that two trees compare with a readable difference.
void dumpValue(std::string& out, const ScriptValue& v) {
    out += fmt::format("{}:{}", static_cast<int>(v.kind), v.number);
    if (v.kind == ScriptValueKind::component) out += fmt::format("/{}", v.component);
    if (v.kind == ScriptValueKind::text) out += "'" + v.text + "'";
    if (v.kind == ScriptValueKind::last_event) out += fmt::format("<{},{},{}>", v.last_event[0], v.last_event[1], v.last_event[2]);
    if (v.kind == ScriptValueKind::operation) {
        out += fmt::format("({} ", static_cast<int>(v.operation->op));
        dumpValue(out, v.operation->left);
        out += " ";
        dumpValue(out, v.operation->right);
        out += ")";
    }
}
void dumpList(std::string& out, const std::vector<Statement>& list);
void dumpStatement(std::string& out, const Statement& s) {
    out += fmt::format("[{} #{} t{} o{} ", static_cast<int>(s.kind), s.number, s.target.word(), static_cast<int>(s.operation));
    for (const ScriptValue& v : s.arguments) dumpValue(out, v), out += ",";
    dumpValue(out, s.value);
    out += " then{";
    dumpList(out, s.then_statements);
    out += fmt::format("}} else{}{{", s.has_else);
    dumpList(out, s.else_statements);
    out += "} arms{";
    for (const formats::RandomArm& arm : s.arms) {
        out += fmt::format("{}/{}:", arm.threshold, arm.second);
        dumpList(out, arm.statements);
        out += ";";
    }
    out += "} default{";
    dumpList(out, s.default_statements);
    out += "}]";
}
void dumpList(std::string& out, const std::vector<Statement>& list) {
    for (const Statement& s : list) dumpStatement(out, s);
}

class TreeMaker {
public:
    explicit TreeMaker(unsigned seed) : random_(seed) {}

    std::vector<Statement> routine() {
        std::vector<Statement> list = statements(0);
        list.push_back(returning(value(0)));
        return list;
    }

private:
    unsigned pick(unsigned n) { return std::uniform_int_distribution<unsigned>(0, n - 1)(random_); }

    ScriptValue value(int depth) {
        ScriptValue v;
        switch (pick(depth < 3 ? 15 : 14)) {
        case 0: v = number(pick(2) ? pick(256) : static_cast<std::uint32_t>(random_())); break;
        case 1: v.kind = ScriptValueKind::text, v.text = std::string(pick(20), static_cast<char>('a' + pick(26))); break;
        case 2: v = valueOf(ScriptValueKind::ship, pick(2) ? pick(256) : pick(65536)); break;
        case 3: v = valueOf(ScriptValueKind::component, pick(256)), v.component = static_cast<std::uint8_t>(pick(256)); break;
        case 4: v = valueOf(ScriptValueKind::flight_group, pick(256)); break;
        case 5: v = valueOf(ScriptValueKind::squad, pick(256)); break;
        case 6: v = valueOf(ScriptValueKind::curve, pick(256)); break;
        case 7: v = valueOf(ScriptValueKind::none); break;
        case 8: v = valueOf(ScriptValueKind::global, pick(256)); break;
        case 9: v = valueOf(ScriptValueKind::game_variable, pick(38)); break;
        case 10: v = valueOf(ScriptValueKind::argument, pick(256)); break;
        case 11: v = valueOf(ScriptValueKind::event_value, pick(5)); break;
        case 12:
            v = valueOf(ScriptValueKind::last_event);
            for (std::uint8_t& b : v.last_event) b = static_cast<std::uint8_t>(pick(256));
            break;
        case 13: v = valueOf(ScriptValueKind::result); break;
        default:
            v = operation(value(depth + 1), static_cast<formats::ScriptOperator>(pick(formats::script_operator_count)), value(depth + 1));
        }
        return v;
    }

    std::vector<Statement> statements(int depth) {
        std::vector<Statement> list(pick(4));
        for (Statement& s : list) s = statement(depth);
        return list;
    }

    Statement statement(int depth) {
        Statement s;
        // A return only ends a list where the code after it is still reached: a whole routine, or
        // the then-part of an if without else; the machine's analysis never reads unreached code.
        switch (pick(depth < 3 ? 6 : 4)) {
        case 0:
        case 1:
        case 2:
            s.kind = static_cast<StatementKind>(pick(3));
            s.number = static_cast<std::uint8_t>(pick(256));
            for (unsigned i = pick(4); i > 0; --i) s.arguments.push_back(value(0));
            break;
        case 3:
            s.kind = StatementKind::assign;
            s.target = formats::AssignTarget{static_cast<std::uint8_t>(pick(3)), static_cast<std::uint8_t>(pick(256))};
            s.operation = static_cast<formats::AssignOperation>(pick(9));
            s.value = value(0);
            break;
        case 4:
            s.kind = StatementKind::if_;
            s.value = value(0);
            s.then_statements = statements(depth + 1);
            s.has_else = pick(2) != 0;
            if (s.has_else) {
                s.else_statements = statements(depth + 1);
            } else if (pick(3) == 0) {
                s.then_statements.push_back(returning(value(0)));
            }
            break;
        default:
            s.kind = StatementKind::random_choice;
            s.arms.resize(1 + pick(4));
            for (formats::RandomArm& arm : s.arms) {
                arm.threshold = static_cast<std::uint8_t>(pick(256));
                arm.second = static_cast<std::uint8_t>(pick(256));
                arm.statements = statements(depth + 1);
            }
            // An empty default is no else: the last arm then falls through.
            if (pick(2)) s.default_statements = statements(depth + 1);
            break;
        }
        return s;
    }

    std::mt19937 random_;
};

// A mission image whose script is the block, as the writer lays it out.
core::Bytes imageWithScript(const core::Bytes& block) {
    tool::SectionTable table{};
    table[static_cast<std::size_t>(formats::MissionSection::script)] = tool::SectionBytes{block, static_cast<std::uint16_t>(block.size() / 2)};
    return *tool::buildMissionImage(table, std::nullopt, tool::written_section_flags);
}

TEST(ScriptAssembler, GeneratedTreesComeBackThroughTheDecoder) {
    for (unsigned seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        const std::vector<Statement> tree = TreeMaker(seed).routine();
        const core::Bytes block = assemble(tree);
        const core::Bytes image = imageWithScript(block);
        const Result<formats::MissionFile> mission = formats::viewMissionFile(image);
        ASSERT_TRUE(mission.ok());
        std::string want, got;
        dumpList(want, tree);
        Result<std::vector<Statement>> back = tool::analyseScriptSection(*mission, 0);
        ASSERT_TRUE(back.ok()) << errorName(back.error()) << " for " << want;
        dumpList(got, *back);
        ASSERT_EQ(got, want);
    }
}

TEST(ScriptAssembler, AnalysingAScriptSectionNeedsABlock) {
    const core::Bytes image = imageWithScript({0x02, 0x00, 0x00, 0x00});
    EXPECT_EQ(tool::analyseScriptSection(*formats::viewMissionFile(image), 0).error(), Error::NoBlock);
    const core::Bytes bad = imageWithScript({0x08, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(tool::analyseScriptSection(*formats::viewMissionFile(bad), 0).error(), Error::Undecodable);
}

TEST(MissionImage, TheTemplateAndTheOwnName) {
    const tool::SectionTable empty{};
    const core::Bytes bare = *tool::buildMissionImage(empty, std::nullopt, 15);
    ASSERT_EQ(bare.size(), 850'919u);
    const formats::MissionFile view = *formats::viewMissionFile(bare);
    EXPECT_EQ(view.entry(0).offset, 1024u);
    EXPECT_EQ(view.entry(26).offset, 719'855u);
    EXPECT_EQ(view.entry(21).offset, 586'743u);
    EXPECT_EQ(view.entry(3).count, 0);
    EXPECT_EQ(*core::readU32le(bare, 27 * 8 + 4), 850'919u);
    EXPECT_EQ(*core::readU32le(bare, 100 * 8 + 4), 0xFFFFu);
    EXPECT_EQ(bare[3], 15);

    const core::Bytes named = *tool::buildMissionImage(empty, "ten bytes!", 15);
    ASSERT_EQ(named.size(), 850'938u);
    EXPECT_EQ(*core::readU32le(named, 27 * 8 + 4), 850'938u);
    const formats::MissionFile named_view = *formats::viewMissionFile(named);
    EXPECT_EQ(named_view.entry(21).offset, 850'919u);
    EXPECT_EQ(named_view.entry(21).count, 19);
    EXPECT_EQ(formats::missionOwnName(named_view), "ten bytes!");

    EXPECT_EQ(tool::buildMissionImage(empty, std::string(65'527, 'n'), 15).error(), Error::NameTooLong);
    EXPECT_TRUE(tool::buildMissionImage(empty, std::string(65'526, 'n'), 15).ok());
}

TEST(MissionImage, SectionsFitTheirRoomsAndReadBack) {
    tool::SectionTable table{};
    const core::Bytes script(65'536, 0x11);
    table[6] = tool::SectionBytes{script, 32'768};
    const core::Bytes image = *tool::buildMissionImage(table, std::nullopt, 15);
    const Result<tool::SectionTable> back = tool::buildSectionDirectory(*formats::viewMissionFile(image));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ((*back)[6].count, 32'768);
    EXPECT_TRUE(std::equal(script.begin(), script.end(), (*back)[6].bytes.begin(), (*back)[6].bytes.end()));
    EXPECT_TRUE((*back)[3].bytes.empty());
    const core::Bytes more(65'538, 0x11);
    table[6] = tool::SectionBytes{more, 32'769};
    EXPECT_EQ(tool::buildMissionImage(table, std::nullopt, 15).error(), Error::SectionTooLarge);

    core::Bytes twenty = image;
    twenty[20 * 8] = 1;  // a present section 20 has no unit
    EXPECT_EQ(tool::buildSectionDirectory(*formats::viewMissionFile(twenty)).error(), Error::UnknownStride);
    core::Bytes past = image;
    past[3 * 8] = 0xFF, past[3 * 8 + 1] = 0xFF;  // 65535 ships run past the file
    past[3 * 8 + 4] = 0x00, past[3 * 8 + 5] = 0xF0, past[3 * 8 + 6] = 0x0C;
    EXPECT_EQ(tool::buildSectionDirectory(*formats::viewMissionFile(past)).error(), Error::Truncated);
}

}  // namespace
