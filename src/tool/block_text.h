// The block text of Duskfleet's model and level files: a named block of comment lines
// ("// text"), call lines (key(arg, {a, b}, ...)) and nested named blocks, each body in "{" and
// "}" lines. Every text in the tree is a slice of the input, which must outlive it.
#pragma once
#include <string_view>
#include <vector>

#include "core/result.h"

namespace tool {

// Nesting deeper than this many blocks (the top level counts as one) is refused.
inline constexpr std::size_t max_block_depth = 256;

struct TextCall {
    std::string_view key;
    std::vector<std::string_view> args;
};

struct TextBlock {
    std::string_view name;
    std::vector<std::string_view> comments;
    std::vector<TextCall> calls;
    std::vector<TextBlock> children;
};

// The next non-blank line, trimmed of spaces, tabs and CRs; lines end at LF.
struct BlockLines {
    std::string_view rest;
    bool next(std::string_view& line);
};

// NotText for any breach of the grammar, OutOfMemory.
Result<TextBlock> parseBlockText(std::string_view text);
// The body of a block whose name line has been read: "{", its lines, "}".
Result<TextBlock> parseBlockBody(BlockLines& lines, std::string_view name, std::size_t depth = 1);

}  // namespace tool
