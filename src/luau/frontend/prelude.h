// The Lua helpers that compiled Luau code calls (names start with the reserved prefix "__luau_"):
//   __luau_idiv(a, b)        floor division `//` (numbers, numeric strings, then __idiv)
//   __luau_iter(f, s, c)     generalized iteration: functions as they are, __iter on tables and
//                            userdata, plain tables like pairs; anything else raises Luau's error
//   __luau_tostring(v)       the parts of an interpolated string (the state's `tostring`)
//   __luau_cat(v)            an operand of `..` that may be a number: its Luau text (shortest form)
//   __luau_method(o, k, ...) a method call whose name LuaJIT reserves (`o:goto()`)
//   __luau_len(v)            `#`: strings and plain tables as LuaJIT does, else __len (a frozen
//                            table's length is its hidden store's) or Luau's error
//   __luau_gm, __luau_type   LuaJIT's own getmetatable and type, for the inline fast path of `#`
//   __luau_mm                the metamethod names a frozen table keeps in place (a set)
//   __luau_ro(o)             raises the read-only error when o is a frozen table: the check before
//                            a write whose key may be one of __luau_mm
// User names that start with "__luau_" are renamed by the compiler, so no script shadows these.
// The runtime runs this chunk once in each state, after the standard library (so the helpers
// capture the Luau `tostring` and the raw metatable reader). It returns the helpers, in the order
// of runtimeHelperNames(), and sets no global: the runtime keeps them out of every table a script
// can reach and hands them to each loaded chunk as upvalues of those names, which the chunk's
// first line caches as locals.
#pragma once
#include <string_view>

namespace luau {

// Lua 5.1 source of the helpers; load it with chunk name "=luau_prelude" and run it with no arguments.
std::string_view runtimePrelude();

// The helpers' names as the prelude returns them, comma-separated ("__luau_idiv, __luau_iter, ...").
std::string_view runtimeHelperNames();

}  // namespace luau
