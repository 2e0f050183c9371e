// The script assembler: the one place that knows how a routine's statements and values become the
// mission script's bytecode. `assembleRoutine` lowers a statement list into one block (size word,
// code, padding, constants); the instruction-level emitters serve callers that re-encode decoded
// instructions one by one. `analyseScriptSection` is the way back, from a mission's script section
// to a routine's statements. Branches only go forward; every failure is a named error and leaves
// no block behind.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "formats/script_opcodes.h"
#include "formats/script_statements.h"

namespace formats {
struct MissionFile;
}

namespace tool {

// Where the instruction that carries out a statement begins, in the routine's code.
struct StatementOffset {
    const formats::Statement* statement = nullptr;
    std::uint32_t offset = 0;
};

struct RoutineContext {
    // The routine's local value descriptors: a trigger routine's condition's event values.
    std::span<const formats::CommandParameter> locals;
    std::vector<StatementOffset>* offsets = nullptr;  // filled when given
};

struct Label {
    std::uint64_t position = 0;
    bool placed = false;
};
struct BranchFixup {
    std::uint64_t position = 0;  // of the 2-byte field
    std::uint64_t base = 0;
    std::uint32_t label = 0;
};

struct RoutineAssembler {
    core::Bytes code;
    std::vector<std::int32_t> constants;  // in the order of first use
    std::vector<Label> labels;
    std::vector<BranchFixup> fixups;
};

// One arm of a random_branch: its target and the two bytes of its entry.
struct ListArm {
    std::uint32_t label = 0;
    std::uint8_t threshold = 0;
    std::uint8_t second = 0;
};

// The room the statement lowering asks of a random_branch, in arms.
inline constexpr std::size_t random_branch_room = 10;

std::uint32_t newLabel(RoutineAssembler& a);
void placeLabel(RoutineAssembler& a, std::uint32_t label);
// A plain or control instruction other than random_branch, with exactly its row's operand bytes.
Result<void> emitInstruction(RoutineAssembler& a, std::uint8_t opcode, core::ByteSpan operands);
// A branch-form opcode whose 2-byte field is resolved to the label by `finishAssembly`.
Result<void> emitBranch(RoutineAssembler& a, std::uint8_t opcode, std::uint32_t label);
// push_string or push_string_alt with its length byte; `bytes` carries the text's NUL.
Result<void> emitTextInstruction(RoutineAssembler& a, std::uint8_t opcode, core::ByteSpan bytes);
// random_branch with its default target, the arms, and zero entries up to `room` arms.
Result<void> emitListInstruction(RoutineAssembler& a, std::uint32_t default_label, std::span<const ListArm> arms, std::size_t room);

Result<void> assembleStatements(RoutineAssembler& a, std::span<const formats::Statement> statements, const RoutineContext& context);
// One value, pushed as the place it fills wants it (`kind_word`, a parameter's kind).
Result<void> assembleExpression(RoutineAssembler& a, const formats::ScriptValue& value, std::uint64_t kind_word,
                                const RoutineContext& context);
// Resolves the branches and lays the block out: size word, code, zero padding to a multiple of 4,
// the constants, zero padding to a multiple of 8.
Result<core::Bytes> finishAssembly(RoutineAssembler& a);
Result<core::Bytes> assembleRoutine(std::span<const formats::Statement> statements, const RoutineContext& context);

// The statements of the routine whose block begins at `routine_offset` of the script section.
// Truncated, NoBlock, Undecodable and the decoder's errors.
Result<std::vector<formats::Statement>> analyseScriptSection(const formats::MissionFile& mission, std::uint64_t routine_offset);

}  // namespace tool
