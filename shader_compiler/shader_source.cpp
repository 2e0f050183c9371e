#include "shader_compiler/shader_source.h"

#include <algorithm>

namespace shader_compiler {

std::optional<std::size_t> findWholeLine(std::string_view text, std::string_view line) {
    if (line.empty()) return std::nullopt;
    std::size_t from = 0;
    while (from <= text.size()) {
        const std::size_t at = text.find(line, from);
        if (at == std::string_view::npos) return std::nullopt;
        const std::size_t end = at + line.size();
        const bool starts = at == 0 || text[at - 1] == '\n';
        const bool ends = end == text.size() || text[end] == '\n' || text[end] == '\r';
        if (starts && ends) return at;
        from = end;
    }
    return std::nullopt;
}

std::uint32_t countLineFeeds(std::string_view text) {
    return std::uint32_t(std::count(text.begin(), text.end(), '\n'));
}

std::vector<ShaderPiece> cutAtColorInclude(const ShaderPiece& source, const ShaderPiece& color) {
    const auto at = findWholeLine(source.text, color_include_line);
    if (!at) return {source};
    const std::string_view before = source.text.substr(0, *at);
    return {ShaderPiece{source.name, before, source.first_line}, color,
            ShaderPiece{source.name, source.text.substr(*at + color_include_line.size()),
                        source.first_line + countLineFeeds(before)}};
}

}  // namespace shader_compiler
