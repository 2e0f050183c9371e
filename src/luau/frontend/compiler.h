// Luau source to Lua 5.1 source for LuaJIT. Every statement stays on its source line, so that
// LuaJIT's errors and tracebacks name the script's own lines. Types and attributes leave no code;
// `continue` becomes a goto, and `//`, generalized `for ... in`, interpolation and method names
// LuaJIT reserves call the `__luau_` helpers of prelude.h, which every state must have loaded.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace luau {

struct CompileError {
    int line = 0;    // 0-based, as Luau reports positions
    int column = 0;  // 0-based
    std::string message;  // Luau's wording, e.g. "Expected 'end' (to close 'function' at line 1), got <eof>"
};

struct CompileOutput {
    std::string lua_source;             // empty when `error` is set
    std::optional<CompileError> error;
};

CompileOutput compileToLua(std::string_view source);

}  // namespace luau
