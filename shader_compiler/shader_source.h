// Shader sources as pieces: the engine's shaders include the colour functions with one whole
// line, `#include "color.glsl"`, which is cut out and replaced by the colour piece, so that
// the compiler's messages name each piece's own file and lines.
#pragma once
#include <optional>
#include <string_view>
#include <vector>

#include "shader_compiler/shader_cache.h"

namespace shader_compiler {

inline constexpr std::string_view color_include_line = "#include \"color.glsl\"";

// The offset of the first occurrence of `line` that stands alone on a line of `text`: after the
// start or a line feed, before the end, a line feed or a carriage return; not even blanks beside.
std::optional<std::size_t> findWholeLine(std::string_view text, std::string_view line);

// Counts the line feeds of `text`.
std::uint32_t countLineFeeds(std::string_view text);

// `source` cut at its include line into three pieces (the text before, `color`, the text after
// with the include line's number), or `source` alone when it has no whole include line.
std::vector<ShaderPiece> cutAtColorInclude(const ShaderPiece& source, const ShaderPiece& color);

}  // namespace shader_compiler
