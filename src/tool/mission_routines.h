// The code of parts and triggers: a Luau function of mission source becomes a statement list
// (statements, the random choice that spans two of them) and then, through the script assembler,
// one routine appended to the mission's script.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "formats/script_opcodes.h"
#include "formats/script_statements.h"
#include "tool/mission_values.h"

namespace tool {

// A script may not pass this many halfwords, so that routine starts and lengths keep to 16 bits.
inline constexpr std::uint32_t script_halfword_limit = 65534;

// Compiles the function at `function` and appends its routine to `script`; gives its start in
// halfwords. `locals` are the event values of a trigger's condition (none for a part).
Result<std::uint16_t> compileRoutine(CompileContext& context, core::Bytes& script, std::uint32_t function, bool part,
                                     std::span<const formats::CommandParameter> locals);
Result<std::vector<formats::Statement>> compileBlock(RoutineScope& scope, std::uint32_t block);
Result<formats::Statement> compileStatement(RoutineScope& scope, std::uint32_t node);

// The message of a script that would outgrow its room: "a mission file has room for 32768
// halfwords of script, and this one has <n>".
std::string scriptRoomMessage(std::uint64_t halfwords);

}  // namespace tool
