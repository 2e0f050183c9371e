#include "tool/mission_operands.h"

#include <cmath>
#include <limits>
#include <fmt/format.h>

namespace tool {
namespace {

enum UnaryOperator : std::uint8_t { unary_not, unary_minus, unary_length };
constexpr std::uint8_t binary_divide = 3;

Result<double> readWhole(CompileContext& context, std::uint32_t node, std::int64_t lower, std::int64_t upper) {
    OBR_TRY(const double n, readNumber(context, node));
    if (n >= static_cast<double>(lower) && n <= static_cast<double>(upper) && n == std::trunc(n)) return n;
    return reportAt(context, node, fmt::format("a whole number from {} to {} goes here", lower, upper));
}

struct GroupInfo {
    std::string_view word;
    std::optional<ValueKind> index_function;
};
constexpr GroupInfo group_info[declaration_group_count] = {
    {"global", ValueKind::global_index},       {"flight group", ValueKind::flight_group_index},
    {"ship", ValueKind::ship_index},           {"squad", ValueKind::squad_index},
    {"formation", ValueKind::formation_index}, {"curve", ValueKind::curve_index},
    {"part", ValueKind::part_index},           {"handler", std::nullopt},
};

}  // namespace

Result<double> readNumber(CompileContext& context, std::uint32_t node) {
    const SourceNode n = astNode(context.tree, node);
    if (n.kind == SyntaxKind::number_value) return n.number;
    if (n.kind == SyntaxKind::unary && n.sub == unary_minus) {
        OBR_TRY(const double operand, readNumber(context, n.first));
        return -operand;
    }
    if (n.kind == SyntaxKind::binary && n.sub == binary_divide) {
        OBR_TRY(const double left, readNumber(context, n.first));
        OBR_TRY(const double right, readNumber(context, n.second));
        return left / right;
    }
    return reportAt(context, node, "a number goes here");
}

Result<Declaration> lookupDeclared(CompileContext& context, std::uint32_t node, std::string_view name) {
    const auto found = context.declarations.find(name);
    if (found == context.declarations.end()) return reportAt(context, node, fmt::format("`{}` is not declared", name));
    return found->second;
}

Result<std::uint32_t> readUnsignedWord(CompileContext& context, std::uint32_t node) {
    OBR_TRY(const double n, readWhole(context, node, 0, 4294967295));
    return static_cast<std::uint32_t>(n);
}

Result<std::uint32_t> readWord(CompileContext& context, std::uint32_t node) {
    OBR_TRY(const double n, readWhole(context, node, -2147483648, 4294967295));
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(n));
}

Result<std::int16_t> readHalfword(CompileContext& context, std::uint32_t node) {
    OBR_TRY(const double n, readWhole(context, node, -32768, 32767));
    return static_cast<std::int16_t>(n);
}

Result<float> readFloat(CompileContext& context, std::uint32_t node) {
    OBR_TRY(const double n, readNumber(context, node));
    if (std::isfinite(n) && std::fabs(n) > static_cast<double>(std::numeric_limits<float>::max())) {
        return reportAt(context, node, "this number is too large for 32 bits");
    }
    return static_cast<float>(n);
}

Result<bool> readBoolean(CompileContext& context, std::uint32_t node) {
    const SyntaxNode& n = context.tree.nodes[node];
    if (n.kind != SyntaxKind::boolean_value) return reportAt(context, node, "`true` or `false` goes here");
    return n.sub != 0;
}

Result<std::vector<std::uint32_t>> readList(CompileContext& context, std::uint32_t node) {
    const SourceNode table = astNode(context.tree, node);
    if (table.kind != SyntaxKind::table) return reportAt(context, node, "a list goes here: `{ a, b }`");
    std::vector<std::uint32_t> values;
    values.reserve(table.list.size());
    for (const std::uint32_t item_node : table.list) {
        const SourceNode item = astNode(context.tree, item_node);
        if (item.sub != static_cast<std::uint8_t>(TableItemKind::positional)) {
            return reportAt(context, item_node, "a list holds values alone, without names");
        }
        values.push_back(item.first);
    }
    return values;
}

Result<std::array<float, 3>> readPlace(CompileContext& context, std::uint32_t node) {
    OBR_TRY(const std::vector<std::uint32_t> values, readList(context, node));
    if (values.size() != 3) return reportAt(context, node, "a place is three numbers: `{ x, y, z }`");
    std::array<float, 3> place{};
    for (std::size_t i = 0; i < 3; ++i) {
        OBR_TRY(place[i], readFloat(context, values[i]));
    }
    return place;
}

Result<std::uint16_t> readPoolName(CompileContext& context, std::uint32_t node) {
    OBR_TRY(const std::string_view text, readText(context, node));
    if (text.find('\0') != std::string_view::npos) return reportAt(context, node, "a name can't hold a NUL");
    if (const auto found = context.pool_offsets.find(text); found != context.pool_offsets.end()) return found->second;
    if (context.string_pool.size() >= 65536) return reportAt(context, node, "the names fill the string pool, which counts 65535 bytes");
    const auto offset = static_cast<std::uint16_t>(context.string_pool.size());
    context.string_pool.append(text);
    context.string_pool.push_back('\0');
    context.pool_offsets.emplace(std::string(text), offset);
    return offset;
}

Result<std::uint32_t> takeSingleValue(CompileContext& context, std::uint32_t node, std::span<const std::uint32_t> values) {
    if (values.size() != 1) return reportAt(context, node, "this takes the value's place");
    return values[0];
}

Error raiseComponentIndexRange(CompileContext& context, std::uint32_t node) {
    return reportAt(context, node, "a component's index is from 0 to 254");
}

std::string_view groupWord(DeclarationGroup group) { return group_info[static_cast<std::size_t>(group) & 7].word; }

Result<std::uint32_t> readRecordReference(CompileContext& context, std::uint32_t node, DeclarationGroup group) {
    const GroupInfo& wanted = group_info[static_cast<std::size_t>(group) & 7];
    const SourceNode n = astNode(context.tree, node);
    if (n.kind == SyntaxKind::global_name) {
        OBR_TRY(const Declaration declaration, lookupDeclared(context, node, n.text));
        if (declaration.group == group) return declaration.index;
        return reportAt(context, node, fmt::format("`{}` is a {}, not a {}", n.text, groupWord(declaration.group), wanted.word));
    }
    if (n.kind == SyntaxKind::call && wanted.index_function) {
        const std::string_view callee = context.tree.nodes[n.first].kind == SyntaxKind::global_name ? context.tree.textOf(n.first) : std::string_view{};
        if (sourceWordKind(callee) == wanted.index_function) {
            if (n.list.size() != 1) return reportAt(context, node, fmt::format("`{}(...)` takes the record's index", callee));
            return readUnsignedWord(context, n.list[0]);
        }
    }
    return reportAt(context, node, fmt::format("a {} goes here", wanted.word));
}

Result<std::uint8_t> readRecordOperand(CompileContext& context, std::uint32_t node, DeclarationGroup group) {
    OBR_TRY(const std::uint32_t index, readRecordReference(context, node, group));
    return checkByte(context, node, index, groupWord(group));
}

Result<std::uint8_t> readPartOperand(CompileContext& context, std::uint32_t node) {
    return readRecordOperand(context, node, DeclarationGroup::part);
}

}  // namespace tool
