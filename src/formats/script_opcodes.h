// The mission script's constant tables, shared by the engine and qvtool: the 71 opcodes with
// their operand layout, the operators, the order names, the mission commands' catalogue and the
// conditions' catalogue. Every reader and writer of script code looks them up here; nothing
// keeps a second copy.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace formats {

enum class ScriptOpcode : std::uint8_t {
    equal = 2, not_equal = 3, greater = 4, greater_equal = 5, less = 6, less_equal = 7,
    in_flight_group = 20, not_in_flight_group = 21,
    assign = 22, add_assign = 23, sub_assign = 24, mul_assign = 25, div_assign = 26,
    add = 27, sub = 28, mul = 29, div = 30, logical_and = 31, logical_or = 32,
    command = 33, call_part = 34, branch_if_zero = 35, branch_if_zero_alt = 36, return_alt = 37,
    push_array = 38, push_global = 39, push_constant = 40, push_constant_wide = 41,
    push_string = 42, push_string_alt = 43, push_ship = 44, push_flight_group = 45,
    push_byte_alt = 46, push_percent = 47, push_local = 48, push_argument = 49, push_byte = 50,
    greater_f = 51, greater_equal_f = 52, less_f = 53, less_equal_f = 54,
    add_assign_f = 55, sub_assign_f = 56, mul_assign_f = 57, div_assign_f = 58,
    add_f = 59, sub_f = 60, mul_f = 61, div_f = 62,
    select_array = 63, select_global = 64, select_argument = 65, jump = 66, return_ = 67,
    push_squad = 68, in_squad = 69, not_in_squad = 70, push_component = 71, push_null = 72,
    push_curve = 73, call_part_b = 74, push_event_value = 75, push_result = 76,
    spawn_part = 77, spawn_part_b = 78, command_b = 79, random_branch = 81,
    push_ship_wide = 82, nop = 83, push_section_19 = 84, push_component_alt = 85,
};

// How an opcode's operands are read.
enum class OperandForm : std::uint8_t {
    plain = 0,    // exactly operand_bytes bytes
    branch = 1,   // a big-endian u16 distance from the first operand byte
    text = 2,     // a length byte L counting itself, then L - 1 text bytes (0 reads as 1)
    control = 3,  // calls, returns and random_branch, told apart by opcode
};

struct ScriptOpcodeInfo {
    std::uint8_t opcode;
    std::string_view name;
    std::uint8_t operand_bytes;  // for text, the length byte only; 0 for random_branch
    OperandForm operand_form;
    std::uint8_t goes_on;        // read for branches only: 1 makes the branch conditional
    bool ends_statement;
};

// The 71 rows, sorted by opcode.
std::span<const ScriptOpcodeInfo> scriptOpcodeTable();
// The row of an opcode; none for 0, 1, 8 to 19, 80 and 86 to 255.
const ScriptOpcodeInfo* opcodeInfo(std::uint8_t opcode);
std::optional<std::string_view> opcodeName(std::uint8_t opcode);

// The 24 operators that decoded statements and the compiler build on, by their opcode's name.
enum class ScriptOperator : std::uint8_t {
    equal, not_equal, greater, greater_equal, less, less_equal,
    greater_f, greater_equal_f, less_f, less_equal_f,
    add, sub, mul, div, add_f, sub_f, mul_f, div_f,
    logical_and, logical_or, in_flight_group, not_in_flight_group, in_squad, not_in_squad,
};
inline constexpr std::size_t script_operator_count = 24;
std::optional<ScriptOperator> operatorByName(std::string_view name);
std::optional<ScriptOperator> operatorOfOpcode(std::uint8_t opcode);
std::uint8_t opcodeOfOperator(ScriptOperator op);
std::string_view operatorName(ScriptOperator op);

// The snake_case name of an order number, or none (46 to 99, 123 and up).
std::optional<std::string_view> orderName(std::uint16_t order);
// The first record of the order table (70 records: orders 0 to 45, 100 to 122, then 200) with
// this number: its position and display name (empty for orders 3 and 200).
struct OrderDisplay {
    std::size_t position;
    std::string_view name;
};
std::optional<OrderDisplay> orderDisplayName(std::uint16_t order);

// One parameter of a command, or one event value of a condition.
struct CommandParameter {
    std::string_view label;
    std::uint64_t kind;
};
namespace parameter_kind {
inline constexpr std::uint64_t number = 0x80;
inline constexpr std::uint64_t ship = 0x400;
inline constexpr std::uint64_t amount = 0x1000;
inline constexpr std::uint64_t part = 0x4000;
inline constexpr std::uint64_t named_value = 0x80000;
inline constexpr std::uint64_t condition = 0x200000;
inline constexpr std::uint64_t filterable = 1ull << 40;
}  // namespace parameter_kind

inline constexpr std::size_t mission_command_count = 95;
// A command of the catalogue: its name, how many operands it pops and the parameters whose
// labels and kinds the tool reads (SetAI's; the list is empty where the tool reads none).
struct MissionCommandInfo {
    std::string_view name;
    std::uint8_t parameter_count;
    std::span<const CommandParameter> parameters;
};
const MissionCommandInfo* commandInfo(std::uint8_t command);
std::optional<std::string_view> commandName(std::uint8_t command);

// The built-in operand mask of a command: one bit per operand, except the six commands whose mask
// is 0. The machine sets its command flag when bit 0 is clear.
std::uint16_t commandOperandMask(std::uint8_t command);

inline constexpr std::size_t condition_count = 35;
struct ConditionInfo {
    std::string_view name;
    std::span<const CommandParameter> event_values;
};
const ConditionInfo* conditionInfo(std::uint8_t condition);
// What a condition's events leave on their subject, and the variant byte that the generic trigger
// pass asks of a trigger (255 for the conditions without one).
struct ConditionKeeping {
    bool keeps = false;
    std::uint8_t slot = 0;  // of the two five-word slots
    std::uint8_t variant = 255;
};
ConditionKeeping conditionKeeping(std::uint8_t condition);

}  // namespace formats
