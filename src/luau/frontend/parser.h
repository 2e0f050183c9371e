// Luau parser: source text to the syntax tree of ast.h, for the whole Luau syntax (type
// annotations and declarations, generics, casts, compound assignment, `continue`, if-expressions,
// string interpolation, attributes). Errors use Luau's wording and positions. Parsing stops at the
// first error; the result then holds the error and the top-level statements completed before it.
// Nesting is bounded (Luau's limit of 1000 levels), so deep input is an error, never a stack overflow;
// parsing and compiling the deepest accepted input takes under 512 KiB of stack.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "luau/frontend/ast.h"

namespace luau {

struct ParseError {
    Location location;
    std::string message;
};

struct ParseResult {
    AstStatBlock* root = nullptr;  // never null
    std::vector<ParseError> errors;
};

struct ParseOptions {
    // Definition-file syntax: `declare name: T`, `declare function f(...): T`, `declare class ... end`.
    bool allow_declarations = false;
};

// Parses `source` as a chunk; the tree is allocated in `arena` and stays valid as long as it.
ParseResult parseChunk(std::string_view source, Arena& arena, const ParseOptions& options = {});

}  // namespace luau
