// The values of mission source's script: what each expression in a part's or trigger's code is as
// a `ScriptValue`, and the readers the compiler's other steps share (whole numbers in their ranges,
// the game's variables and named values, objects by their numbers, assignment targets, a command's
// arguments against its parameters, a trigger's event values). Each reports at the node it reads.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formats/script_opcodes.h"
#include "formats/script_statements.h"
#include "tool/mission_compile.h"

namespace tool {

// What the code of one routine shares while it is compiled.
struct RoutineScope {
    CompileContext& context;
    std::span<const std::uint32_t> parameters;  // the function's `local_binding` nodes
    bool part = false;                          // a part's routine; else a trigger's
};

enum class GameValueKind : std::uint8_t { ship_type = 0, pilot = 1, order = 2, condition = 3, head_movement = 4, environment_effect = 6 };

// The game's variables by number; an empty or underscored name is read by number only.
std::span<const std::string_view> gameVariableNames();

Result<formats::ScriptValue> compileValue(RoutineScope& scope, std::uint32_t node);
Result<std::uint8_t> readWholeByte(CompileContext& context, std::uint32_t node);
Result<std::uint16_t> readWholeHalfword(CompileContext& context, std::uint32_t node);
Result<std::uint8_t> readGameVariable(CompileContext& context, std::uint32_t node);
Result<std::uint8_t> parameterValue(RoutineScope& scope, std::uint32_t node);
// The object number of a ship, marker, flight group or squad, or `object_index(n)` (which raises
// the object count past n).
Result<std::uint32_t> entityObject(CompileContext& context, std::uint32_t node);
Result<std::uint32_t> gameValueNumber(CompileContext& context, std::uint32_t node, GameValueKind kind);
// Luau's binary operator's text: "+", "-", ... "and", "or".
std::string_view operatorText(std::uint8_t op);

// The number of `arg<digits>` up to 255; none for any other name.
std::optional<std::uint8_t> argumentName(std::string_view name);

Result<formats::AssignTarget> readAssignmentTarget(RoutineScope& scope, std::uint32_t node);
Result<std::vector<formats::ScriptValue>> compileValueList(RoutineScope& scope, std::span<const std::uint32_t> nodes);
Result<std::vector<formats::ScriptValue>> compileCommandArguments(RoutineScope& scope, std::uint8_t command,
                                                                  std::span<const std::uint32_t> nodes);

// A value given for one of a condition's event values, before it is stored in a trigger record.
struct EventValue {
    enum class Kind : std::uint8_t { none, number, any_ship, ship, flight_group, squad, raw };
    std::uint32_t payload = 0;
    Kind kind = Kind::none;
};
// The 32-bit word a trigger record holds for the value.
std::uint32_t eventValueWord(const EventValue& value);
// The value unchanged when its word reads back as itself under `kind_word`.
Result<EventValue> checkEventValue(CompileContext& context, std::uint32_t node, const EventValue& value, std::uint64_t kind_word);

Error raiseNotAStatement(CompileContext& context, std::uint32_t node, ValueKind kind);
Error raiseComponentArguments(CompileContext& context, std::uint32_t node);
Error raiseResultArguments(CompileContext& context, std::uint32_t node);
Error raiseNoOperator(CompileContext& context, std::uint32_t node, std::string_view op);
Error raiseSpawnArguments(CompileContext& context, std::uint32_t node);
Error raiseCommandArguments(CompileContext& context, std::uint32_t node);
Error raiseRandomArm(CompileContext& context, std::uint32_t node, std::string_view roll);
Error raiseRandomRoll(CompileContext& context, std::uint32_t node);
Error raiseRandomIf(CompileContext& context, std::uint32_t node);
Error raiseTriggerValue(CompileContext& context, std::uint32_t node);

}  // namespace tool
