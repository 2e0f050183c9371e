// The readers of mission source's constants and record references: each takes a node, gives the
// value at its field's width, or stores a diagnostic at the node that says what belongs there and
// gives Invalid.
#pragma once
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "tool/mission_compile.h"

namespace tool {

// A number constant, a negated number or a quotient of two numbers; else "a number goes here".
Result<double> readNumber(CompileContext& context, std::uint32_t node);
// The name's declaration; else "`<name>` is not declared".
Result<Declaration> lookupDeclared(CompileContext& context, std::uint32_t node, std::string_view name);

Result<std::uint32_t> readUnsignedWord(CompileContext& context, std::uint32_t node);  // 0 to 4294967295
Result<std::uint32_t> readWord(CompileContext& context, std::uint32_t node);  // -2147483648 to 4294967295, two's complement
Result<std::int16_t> readHalfword(CompileContext& context, std::uint32_t node);
Result<float> readFloat(CompileContext& context, std::uint32_t node);
Result<bool> readBoolean(CompileContext& context, std::uint32_t node);
// The value nodes of a table of positional items.
Result<std::vector<std::uint32_t>> readList(CompileContext& context, std::uint32_t node);
Result<std::array<float, 3>> readPlace(CompileContext& context, std::uint32_t node);
// The name's offset in the string pool, adding it when the pool doesn't hold it yet.
Result<std::uint16_t> readPoolName(CompileContext& context, std::uint32_t node);
Result<std::uint32_t> takeSingleValue(CompileContext& context, std::uint32_t node, std::span<const std::uint32_t> values);
Error raiseComponentIndexRange(CompileContext& context, std::uint32_t node);

// The group's word in messages ("flight group", "ship", ...).
std::string_view groupWord(DeclarationGroup group);
// A declared name of the group, or the group's index function called with a whole number.
Result<std::uint32_t> readRecordReference(CompileContext& context, std::uint32_t node, DeclarationGroup group);
// The reference as a byte, for the global, flight group, object, part and handler groups.
Result<std::uint8_t> readRecordOperand(CompileContext& context, std::uint32_t node, DeclarationGroup group);
Result<std::uint8_t> readPartOperand(CompileContext& context, std::uint32_t node);

}  // namespace tool
