// The statement model of a routine (commands, calls, spawns, assignments, ifs, random choices,
// returns, and the values they take) and the decoder that rebuilds it from a routine's analysed
// instructions. The decoder refuses what it cannot turn back into statements with Undecodable,
// Unstructured or Unrepresentable; it never guesses. Its nesting is bounded, so no block can
// exhaust the stack.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "formats/script_opcodes.h"

namespace formats {

struct ScriptInstruction;

enum class ScriptValueKind : std::uint8_t {
    number = 0, text = 1, ship = 2, component = 3, flight_group = 4, squad = 5, curve = 6, none = 7,
    global = 8, game_variable = 9, argument = 10, event_value = 11, last_event = 12, result = 13,
    operation = 14,
};

struct Operation;

struct ScriptValue {
    ScriptValueKind kind = ScriptValueKind::none;
    // number: the 32-bit word; ship, flight_group, squad, curve, global, game_variable, argument,
    // event_value: the index or number; component: the ship.
    std::uint32_t number = 0;
    std::uint8_t component = 0;             // component
    std::uint8_t last_event[3] = {0, 0, 0};  // last_event: condition, place, object
    std::string text;                       // text, without its NUL
    std::shared_ptr<const Operation> operation;
};

struct Operation {
    ScriptValue left;
    ScriptValue right;
    ScriptOperator op = ScriptOperator::equal;
};

// What an assignment writes to: kind in the low byte (0 global, 1 game_variable, 2 argument),
// number in the high byte.
struct AssignTarget {
    std::uint8_t kind = 0;
    std::uint8_t number = 0;
    std::uint16_t word() const { return static_cast<std::uint16_t>(kind | (number << 8)); }
};

enum class AssignOperation : std::uint8_t {
    assign, add_assign, sub_assign, mul_assign, div_assign, add_assign_f, sub_assign_f, mul_assign_f, div_assign_f,
};

enum class StatementKind : std::uint8_t { command = 0, call_part = 1, spawn = 2, assign = 3, if_ = 4, random_choice = 5, return_ = 6 };

struct Statement;

struct RandomArm {
    std::uint8_t threshold = 0;
    std::uint8_t second = 0;  // the entry's last byte, which the machine doesn't read; kept as found
    std::vector<Statement> statements;
};

struct Statement {
    StatementKind kind = StatementKind::command;
    std::uint8_t number = 0;              // command: the command's byte; call_part, spawn: the part
    std::vector<ScriptValue> arguments;   // command, call_part, spawn
    AssignTarget target;                  // assign
    AssignOperation operation = AssignOperation::assign;
    ScriptValue value;                    // assign, return, and the condition of an if
    std::vector<Statement> then_statements;
    bool has_else = false;                // if: whether the code has an else part (possibly empty)
    std::vector<Statement> else_statements;
    std::vector<RandomArm> arms;          // random_choice
    std::vector<Statement> default_statements;
};

// The state one decoding shares with its nested lists.
struct StatementDecoder {
    core::ByteSpan script;                           // the script section the analysis was given
    std::span<const ScriptInstruction> instructions;  // ascending by offset
    std::uint64_t constants_start = 0;               // the end of the routine's block
    std::size_t next = 0;                            // the next instruction to decode
};

// A decoder for the analysed block at `start` of `script`.
StatementDecoder statementDecoder(core::ByteSpan script, std::uint64_t start, std::span<const ScriptInstruction> instructions);

// Decodes statements from `next` on while the next statement starts below `end`.
Result<std::vector<Statement>> decodeStatements(StatementDecoder& decoder, std::uint64_t end);

}  // namespace formats
