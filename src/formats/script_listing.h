// Script instructions as text: the pieces every listing of mission script shares (the byte
// column, text operands, branch targets, numbers with the names of globals, parts and ships) and
// the debugger's line body for one instruction. Text is appended to a string; nothing here
// fails, and names that cannot be found are left out.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "core/bytes.h"

namespace formats {

struct MissionFile;
struct ScriptInstruction;

// The opcode and at most three operand bytes in lower-case hexadecimal, padded to 11 characters.
std::string instructionByteColumn(const ScriptInstruction& in);
// The text of a push_string: three spaces and the text in double quotes when it is printable
// and ends with its only NUL, otherwise two spaces and each byte in hexadecimal.
void appendTextOperand(std::string& out, core::ByteSpan text);
// "   -> " and the targets of a branch or random_branch (" if zero" for a conditional branch).
void appendTargets(std::string& out, const ScriptInstruction& in);

// "order " and the number read as a signed 16-bit value.
void writeOrderNumber(std::string& out, std::uint16_t order);
// The order's snake_case name, or what writeOrderNumber writes for a number without a name.
void writeOrderName(std::string& out, std::uint16_t order);
// Two spaces, then writeOrderName.
void writeOrderNameAfter(std::string& out, std::uint16_t order);

// Which part calls are written with the part's name: the debugger names call_part and
// spawn_part, the tool's listing call_part and call_part_b.
enum class PartNaming : std::uint8_t { debugger, listing };

// Writes the number an instruction carries and, for globals, parts and ships, the record's name.
// For push_component and push_component_alt with a ship of the ships section, gives that ship's
// record, so that a caller can describe the component.
std::optional<core::ByteSpan> appendNumericOperand(std::string& out, const MissionFile& mission, const ScriptInstruction& in,
                                                   PartNaming naming);

// The debugger's operand text of a plain or call instruction that writeInstruction does not
// write itself.
void writeOperands(std::string& out, const MissionFile& mission, const ScriptInstruction& in);

// The debugger's line body for one instruction (no prefix, no line end): offset, bytes, name and
// operands, with the routine's constants for push_constant.
void writeInstruction(std::string& out, const MissionFile& mission, const ScriptInstruction& in,
                           std::span<const std::uint32_t> constants);

}  // namespace formats
