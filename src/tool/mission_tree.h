// Mission source's syntax tree: the Luau layer's parser reads the text, and one walk over its tree
// keeps what mission source uses as flat nodes in post-order (every child before its parent, the
// root block last). Constructs mission source doesn't use become `rejected` nodes where they stood,
// so the tree keeps its shape and the compiler reports the first one it meets. Positions are the
// parser's: 0-based lines and byte columns.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "tool/dte_source.h"

namespace tool {

enum class SyntaxKind : std::uint8_t {
    block = 0,
    if_statement = 1,
    return_statement = 2,
    call_statement = 3,
    local_statement = 4,
    assignment = 5,
    compound_assignment = 6,
    nil_value = 20,
    boolean_value = 21,
    number_value = 22,
    string_value = 23,
    local_name = 24,
    global_name = 25,
    field_index = 26,
    value_index = 27,
    call = 28,
    function = 29,
    table = 30,
    table_item = 31,
    unary = 32,
    binary = 33,
    local_binding = 34,
    rejected = 40,
};

// The sub of a `table_item`.
enum class TableItemKind : std::uint8_t { positional = 0, named = 1, keyed = 2 };

inline constexpr std::uint32_t max_statement_names = 255;  // locals, targets and parameters

struct SyntaxNode {
    SyntaxKind kind = SyntaxKind::block;
    std::uint8_t sub = 0;  // an operator, a count, an item kind or a boolean
    SourcePosition position;
    std::uint32_t first_child = 0;  // into the tree's child indices
    std::uint32_t child_count = 0;
    std::uint32_t text_offset = 0;
    std::uint32_t text_length = 0;
    double number = 0;  // a constant's value, a local's number
};

struct MissionTree {
    std::vector<SyntaxNode> nodes;
    std::vector<std::uint32_t> children;
    std::string text;  // the nodes' texts in node order (names, decoded strings, rejections' messages)
    std::vector<SourceError> errors;  // the parser's, in order
    std::uint32_t root = 0;

    std::span<const std::uint32_t> childrenOf(std::uint32_t node) const {
        const SyntaxNode& n = nodes[node];
        return std::span<const std::uint32_t>(children).subspan(n.first_child, n.child_count);
    }
    std::string_view textOf(std::uint32_t node) const {
        const SyntaxNode& n = nodes[node];
        return std::string_view(text).substr(n.text_offset, n.text_length);
    }
};

// One node decoded by its kind. Which fields are set depends on the kind:
//   block, return_statement, table: `list` (the children);
//   if_statement: `first` condition, `second` then-block, `third` else part when `has_third`;
//   call_statement: `first` the expression;
//   local_statement, assignment: `list` the names or targets, `values` the values;
//   compound_assignment: `sub` the operator, `first` target, `second` value;
//   boolean_value: `sub` (nonzero for true); number_value: `number`;
//   string_value, global_name, rejected: `text`;
//   local_name, local_binding: `text` the name and `local` its number;
//   field_index: `first` the object, `text` the field's name; value_index: `first` object, `second` index;
//   call: `first` the callee, `list` the arguments;
//   function: `list` the parameters, `first` the body;
//   table_item: `sub` the item kind; positional: `first` the value; named: `text` the name and
//     `second` the value (`first` the key's node); keyed: `first` key, `second` value;
//   unary, binary: `sub` the operator, `first` operand or left, `second` right.
struct SourceNode {
    SyntaxKind kind = SyntaxKind::block;
    std::uint8_t sub = 0;
    SourcePosition position;
    std::span<const std::uint32_t> list;
    std::span<const std::uint32_t> values;
    std::uint32_t first = 0;
    std::uint32_t second = 0;
    std::uint32_t third = 0;
    bool has_third = false;
    std::string_view text;
    double number = 0;
    std::uint32_t local = 0;
};

// Parses mission source. Parse errors are not a failure: they come back in the tree's errors beside
// what the parser built before them. Fails only with OutOfMemory.
Result<MissionTree> parseMissionText(std::string_view source);
// Decodes one node of the tree; `index` must be a node of it.
SourceNode astNode(const MissionTree& tree, std::uint32_t index);

}  // namespace tool
