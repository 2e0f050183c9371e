// A bound on what a shader's macros expand to, found before the compiler sees the text: a few
// hundred bytes of macros that double one another would otherwise expand to gigabytes inside the
// compiler. The bound takes every definition a name is ever given and every branch of every
// conditional, so it is never below what the compiler makes of the text. Macro uses it can't
// bound (token pasting, macros that reach themselves through others, a function-like macro named
// without being called) are refused with the reason, as are calls nested past a depth and macros
// of very many parameters.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shader_compiler {

inline constexpr std::uint64_t max_expanded_bytes = 4u << 20;
inline constexpr std::size_t max_macro_nesting = 256;
inline constexpr std::size_t max_macro_parameters = 64;

// Nothing when the text's macros expand to at most max_expanded_bytes of tokens, else why not.
std::optional<std::string> expansionRefusal(std::string_view text);

}  // namespace shader_compiler
