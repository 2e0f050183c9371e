#include "tool/script_assembler.h"

#include <algorithm>
#include <new>
#include <optional>

#include "formats/mission_file.h"
#include "formats/script_analysis.h"

namespace tool {
namespace {

using formats::ScriptOpcode;
using formats::ScriptValue;
using formats::ScriptValueKind;
using formats::Statement;
using formats::StatementKind;

constexpr std::uint8_t op(ScriptOpcode o) { return static_cast<std::uint8_t>(o); }

// The kind bits that make a small number a push_byte; a return's value carries bit 32.
constexpr std::uint64_t byte_kinds = (1ull << 32) | formats::parameter_kind::part | formats::parameter_kind::named_value |
                                     formats::parameter_kind::condition;
constexpr std::uint64_t text_alt_kind = 0x200;

Result<void> emitByte(RoutineAssembler& a, ScriptOpcode o, std::uint8_t operand) {
    const std::uint8_t bytes[1] = {operand};
    return emitInstruction(a, op(o), bytes);
}

Result<void> pushConstant(RoutineAssembler& a, std::int32_t v) {
    const auto found = std::find(a.constants.begin(), a.constants.end(), v);
    const std::size_t index = static_cast<std::size_t>(found - a.constants.begin());
    if (found == a.constants.end()) {
        if (a.constants.size() >= 65536) return Error::TooManyConstants;
        a.constants.push_back(v);
    }
    if (index <= 255) return emitByte(a, ScriptOpcode::push_constant, static_cast<std::uint8_t>(index));
    const std::uint8_t wide[2] = {static_cast<std::uint8_t>(index >> 8), static_cast<std::uint8_t>(index)};
    return emitInstruction(a, op(ScriptOpcode::push_constant_wide), wide);
}

// The kind word that one side of an operation lends the other.
std::uint64_t lentKindWord(const ScriptValue& side, const RoutineContext& context) {
    if (side.kind == ScriptValueKind::event_value) {
        return side.number < context.locals.size() ? context.locals[side.number].kind & 0xFFFFFFFFu : 0;
    }
    if (side.kind == ScriptValueKind::last_event) {
        const formats::ConditionInfo* condition = formats::conditionInfo(side.last_event[0]);
        if (condition && side.last_event[1] < condition->event_values.size()) {
            return condition->event_values[side.last_event[1]].kind & 0xFFFFFFFFu;
        }
    }
    return 0;
}

void noteStatementOffset(RoutineAssembler& a, const Statement& s, const RoutineContext& context) {
    if (context.offsets) context.offsets->push_back(StatementOffset{&s, static_cast<std::uint32_t>(a.code.size())});
}

Result<void> assembleValues(RoutineAssembler& a, std::span<const ScriptValue> values, const RoutineContext& context) {
    for (const ScriptValue& v : values) OBR_TRY_VOID(assembleExpression(a, v, 0, context));
    return {};
}

Result<void> assembleRandom(RoutineAssembler& a, const Statement& s, const RoutineContext& context) {
    noteStatementOffset(a, s, context);
    const std::uint32_t end = newLabel(a);
    const bool has_else = !s.default_statements.empty();
    const std::uint32_t otherwise = has_else ? newLabel(a) : end;
    std::vector<ListArm> arms;
    arms.reserve(s.arms.size());
    for (const formats::RandomArm& arm : s.arms) arms.push_back(ListArm{newLabel(a), arm.threshold, arm.second});
    OBR_TRY_VOID(emitListInstruction(a, otherwise, arms, random_branch_room));
    for (std::size_t i = 0; i < s.arms.size(); ++i) {
        placeLabel(a, arms[i].label);
        OBR_TRY_VOID(assembleStatements(a, s.arms[i].statements, context));
        if (i + 1 < s.arms.size() || has_else) OBR_TRY_VOID(emitBranch(a, op(ScriptOpcode::jump), end));
    }
    if (has_else) {
        placeLabel(a, otherwise);
        OBR_TRY_VOID(assembleStatements(a, s.default_statements, context));
    }
    placeLabel(a, end);
    return {};
}

Result<void> assembleStatement(RoutineAssembler& a, const Statement& s, const RoutineContext& context) {
    switch (s.kind) {
    case StatementKind::command: {
        const formats::MissionCommandInfo* info = formats::commandInfo(s.number);
        for (std::size_t i = 0; i < s.arguments.size(); ++i) {
            const std::uint64_t kind = info && i < info->parameters.size() ? info->parameters[i].kind & 0xFFFFFFFFu : 0;
            OBR_TRY_VOID(assembleExpression(a, s.arguments[i], kind, context));
        }
        noteStatementOffset(a, s, context);
        return emitByte(a, ScriptOpcode::command, s.number);
    }
    case StatementKind::call_part:
    case StatementKind::spawn:
        OBR_TRY_VOID(assembleValues(a, s.arguments, context));
        noteStatementOffset(a, s, context);
        return emitByte(a, s.kind == StatementKind::call_part ? ScriptOpcode::call_part : ScriptOpcode::spawn_part, s.number);
    case StatementKind::assign: {
        static constexpr ScriptOpcode selectors[] = {ScriptOpcode::select_global, ScriptOpcode::select_array, ScriptOpcode::select_argument};
        const std::uint8_t store = s.target.kind & 3;
        if (store == 3) return Error::WrongOperands;
        OBR_TRY_VOID(emitByte(a, selectors[store], s.target.number));
        OBR_TRY_VOID(assembleExpression(a, s.value, 0, context));
        noteStatementOffset(a, s, context);
        static constexpr ScriptOpcode operations[] = {
            ScriptOpcode::assign,       ScriptOpcode::add_assign,   ScriptOpcode::sub_assign,
            ScriptOpcode::mul_assign,   ScriptOpcode::div_assign,   ScriptOpcode::add_assign_f,
            ScriptOpcode::sub_assign_f, ScriptOpcode::mul_assign_f, ScriptOpcode::div_assign_f,
        };
        const auto operation = static_cast<std::size_t>(s.operation);
        if (operation >= std::size(operations)) return Error::WrongOperands;
        return emitInstruction(a, op(operations[operation]), {});
    }
    case StatementKind::if_: {
        OBR_TRY_VOID(assembleExpression(a, s.value, 0, context));
        const std::uint32_t after_then = newLabel(a);
        if (!s.has_else) {
            noteStatementOffset(a, s, context);
            OBR_TRY_VOID(emitBranch(a, op(ScriptOpcode::branch_if_zero), after_then));
            OBR_TRY_VOID(assembleStatements(a, s.then_statements, context));
            placeLabel(a, after_then);
            return {};
        }
        const std::uint32_t end = newLabel(a);
        noteStatementOffset(a, s, context);
        OBR_TRY_VOID(emitBranch(a, op(ScriptOpcode::branch_if_zero_alt), after_then));
        OBR_TRY_VOID(assembleStatements(a, s.then_statements, context));
        OBR_TRY_VOID(emitBranch(a, op(ScriptOpcode::jump), end));
        placeLabel(a, after_then);
        OBR_TRY_VOID(assembleStatements(a, s.else_statements, context));
        placeLabel(a, end);
        return {};
    }
    case StatementKind::random_choice: return assembleRandom(a, s, context);
    case StatementKind::return_:
        OBR_TRY_VOID(assembleExpression(a, s.value, 1ull << 32, context));
        noteStatementOffset(a, s, context);
        return emitInstruction(a, op(ScriptOpcode::return_), {});
    }
    return Error::WrongOperands;
}

}  // namespace

std::uint32_t newLabel(RoutineAssembler& a) {
    a.labels.push_back(Label{});
    return static_cast<std::uint32_t>(a.labels.size() - 1);
}

void placeLabel(RoutineAssembler& a, std::uint32_t label) {
    a.labels[label] = Label{a.code.size(), true};
}

Result<void> emitInstruction(RoutineAssembler& a, std::uint8_t opcode, core::ByteSpan operands) {
    const formats::ScriptOpcodeInfo* info = formats::opcodeInfo(opcode);
    if (!info || opcode == op(ScriptOpcode::random_branch)) return Error::WrongOperands;
    if (info->operand_form != formats::OperandForm::plain && info->operand_form != formats::OperandForm::control) {
        return Error::WrongOperands;
    }
    if (operands.size() != info->operand_bytes) return Error::WrongOperands;
    a.code.push_back(opcode);
    a.code.insert(a.code.end(), operands.begin(), operands.end());
    return {};
}

Result<void> emitBranch(RoutineAssembler& a, std::uint8_t opcode, std::uint32_t label) {
    const formats::ScriptOpcodeInfo* info = formats::opcodeInfo(opcode);
    if (!info || info->operand_form != formats::OperandForm::branch) return Error::WrongOperands;
    a.code.push_back(opcode);
    const std::uint64_t field = a.code.size();
    a.code.push_back(0);
    a.code.push_back(0);
    a.fixups.push_back(BranchFixup{field, field, label});
    return {};
}

Result<void> emitTextInstruction(RoutineAssembler& a, std::uint8_t opcode, core::ByteSpan bytes) {
    if (opcode != op(ScriptOpcode::push_string) && opcode != op(ScriptOpcode::push_string_alt)) return Error::WrongOperands;
    if (bytes.size() > 254) return Error::InlineTooLong;
    a.code.push_back(opcode);
    a.code.push_back(static_cast<std::uint8_t>(bytes.size() + 1));
    a.code.insert(a.code.end(), bytes.begin(), bytes.end());
    return {};
}

Result<void> emitListInstruction(RoutineAssembler& a, std::uint32_t default_label, std::span<const ListArm> arms, std::size_t room) {
    if (arms.size() > 255) return Error::WrongOperands;
    const std::uint64_t origin = a.code.size();
    a.code.push_back(op(ScriptOpcode::random_branch));
    a.code.push_back(static_cast<std::uint8_t>(arms.size()));
    auto target = [&](std::uint32_t label) {
        a.fixups.push_back(BranchFixup{a.code.size(), origin, label});
        a.code.push_back(0);
        a.code.push_back(0);
    };
    target(default_label);
    for (const ListArm& arm : arms) {
        target(arm.label);
        a.code.push_back(arm.threshold);
        a.code.push_back(arm.second);
    }
    if (arms.size() < room) a.code.insert(a.code.end(), (room - arms.size()) * 4, 0);
    return {};
}

Result<void> assembleStatements(RoutineAssembler& a, std::span<const Statement> statements, const RoutineContext& context) {
    for (const Statement& s : statements) OBR_TRY_VOID(assembleStatement(a, s, context));
    return {};
}

Result<void> assembleExpression(RoutineAssembler& a, const ScriptValue& value, std::uint64_t kind_word, const RoutineContext& context) {
    const auto byte = static_cast<std::uint8_t>(value.number);
    switch (value.kind) {
    case ScriptValueKind::number:
        if (value.number < 256 && (kind_word & byte_kinds)) return emitByte(a, ScriptOpcode::push_byte, byte);
        if (value.number < 256 && (kind_word & formats::parameter_kind::amount)) return emitByte(a, ScriptOpcode::push_byte_alt, byte);
        return pushConstant(a, static_cast<std::int32_t>(value.number));
    case ScriptValueKind::text: {
        core::Bytes text(value.text.begin(), value.text.end());
        text.push_back(0);
        return emitTextInstruction(a, op((kind_word & text_alt_kind) ? ScriptOpcode::push_string_alt : ScriptOpcode::push_string), text);
    }
    case ScriptValueKind::ship:
        if (value.number <= 255) return emitByte(a, ScriptOpcode::push_ship, byte);
        {
            const std::uint8_t wide[2] = {static_cast<std::uint8_t>(value.number >> 8), byte};
            return emitInstruction(a, op(ScriptOpcode::push_ship_wide), wide);
        }
    case ScriptValueKind::component: {
        const std::uint8_t operands[2] = {byte, value.component};
        return emitInstruction(a, op(ScriptOpcode::push_component), operands);
    }
    case ScriptValueKind::flight_group: return emitByte(a, ScriptOpcode::push_flight_group, byte);
    case ScriptValueKind::squad: return emitByte(a, ScriptOpcode::push_squad, byte);
    case ScriptValueKind::curve: return emitByte(a, ScriptOpcode::push_curve, byte);
    case ScriptValueKind::global: return emitByte(a, ScriptOpcode::push_global, byte);
    case ScriptValueKind::game_variable: return emitByte(a, ScriptOpcode::push_array, byte);
    case ScriptValueKind::argument: return emitByte(a, ScriptOpcode::push_argument, byte);
    case ScriptValueKind::event_value: return emitByte(a, ScriptOpcode::push_local, byte);
    case ScriptValueKind::none: return emitInstruction(a, op(ScriptOpcode::push_null), {});
    case ScriptValueKind::result: return emitInstruction(a, op(ScriptOpcode::push_result), {});
    case ScriptValueKind::last_event: return emitInstruction(a, op(ScriptOpcode::push_event_value), value.last_event);
    case ScriptValueKind::operation: {
        if (!value.operation) return Error::WrongOperands;
        const formats::Operation& o = *value.operation;
        OBR_TRY_VOID(assembleExpression(a, o.left, lentKindWord(o.right, context), context));
        OBR_TRY_VOID(assembleExpression(a, o.right, lentKindWord(o.left, context), context));
        return emitInstruction(a, formats::opcodeOfOperator(o.op), {});
    }
    }
    return Error::WrongOperands;
}

Result<core::Bytes> finishAssembly(RoutineAssembler& a) {
    for (const BranchFixup& f : a.fixups) {
        if (f.label >= a.labels.size() || !a.labels[f.label].placed) return Error::UnplacedLabel;
        const std::uint64_t to = a.labels[f.label].position;
        if (to < f.base) return Error::BackwardBranch;
        if (to - f.base > 65535) return Error::BranchTooFar;
        a.code[f.position] = static_cast<std::uint8_t>((to - f.base) >> 8);
        a.code[f.position + 1] = static_cast<std::uint8_t>(to - f.base);
    }
    if (a.code.size() + 5 > 65535) return Error::BlockTooLong;
    const std::size_t constants_at = (a.code.size() + 5) & ~std::size_t{3};
    const std::size_t constant_bytes = (a.constants.size() * 4 + 7) & ~std::size_t{7};
    core::Bytes block(constants_at + constant_bytes, 0);
    block[0] = static_cast<std::uint8_t>(constants_at);
    block[1] = static_cast<std::uint8_t>(constants_at >> 8);
    std::copy(a.code.begin(), a.code.end(), block.begin() + 2);
    for (std::size_t i = 0; i < a.constants.size(); ++i) {
        const auto v = static_cast<std::uint32_t>(a.constants[i]);
        for (std::size_t k = 0; k < 4; ++k) block[constants_at + 4 * i + k] = static_cast<std::uint8_t>(v >> (8 * k));
    }
    return block;
}

Result<core::Bytes> assembleRoutine(std::span<const Statement> statements, const RoutineContext& context) try {
    RoutineAssembler a;
    OBR_TRY_VOID(assembleStatements(a, statements, context));
    return finishAssembly(a);
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<std::vector<Statement>> analyseScriptSection(const formats::MissionFile& mission, std::uint64_t routine_offset) {
    core::ByteSpan script;
    if (mission.directory_count >= 7) {
        OBR_TRY(script, formats::scriptSection(mission));
    }
    OBR_TRY(std::optional<formats::ScriptAnalysis> analysis, formats::analyseMissionScript(script, routine_offset));
    if (!analysis) return Error::NoBlock;
    if (analysis->instructions.empty() || analysis->undecodable) return Error::Undecodable;
    const std::uint64_t n = script.size() - routine_offset;
    const std::uint16_t word = static_cast<std::uint16_t>(script[routine_offset] | (script[routine_offset + 1] << 8));
    const std::uint64_t code = word >= 3 ? std::min<std::uint64_t>(word - 2, n - 2) : 0;
    formats::StatementDecoder decoder = formats::statementDecoder(script, routine_offset, analysis->instructions);
    return formats::decodeStatements(decoder, routine_offset + 2 + code);
}

}  // namespace tool
