#include "tool/block_text.h"

#include <algorithm>
#include <new>

namespace tool {

namespace {

bool isIdentifier(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
}

std::string_view trim(std::string_view s, std::string_view blanks) {
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return s.substr(s.size());
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

Result<TextCall> parseCall(std::string_view line) {
    const std::size_t open = line.find('(');
    if (open == std::string_view::npos || line.back() != ')' || open == line.size() - 1) return Error::NotText;
    TextCall call;
    call.key = line.substr(0, open);
    if (!isIdentifier(call.key)) return Error::NotText;
    const std::string_view text = line.substr(open + 1, line.size() - open - 2);
    if (text.empty()) return call;
    std::size_t depth = 0, start = 0;
    auto take = [&](std::size_t end) {
        std::string_view arg = trim(text.substr(start, end - start), " \t");
        if (arg.size() >= 2 && arg.front() == '{' && arg.back() == '}') arg = arg.substr(1, arg.size() - 2);
        call.args.push_back(arg);
        start = end + 1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '{') {
            ++depth;
        } else if (text[i] == '}') {
            if (depth == 0) return Error::NotText;
            --depth;
        } else if (text[i] == ',' && depth == 0) {
            take(i);
        }
    }
    if (depth != 0) return Error::NotText;
    take(text.size());
    return call;
}

}  // namespace

bool BlockLines::next(std::string_view& line) {
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        line = trim(rest.substr(0, end), " \t\r");
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (!line.empty()) return true;
    }
    return false;
}

Result<TextBlock> parseBlockBody(BlockLines& lines, std::string_view name, std::size_t depth) try {
    if (depth > max_block_depth) return Error::NotText;
    std::string_view line;
    if (!lines.next(line) || line != "{") return Error::NotText;
    TextBlock block;
    block.name = name;
    for (;;) {
        if (!lines.next(line)) return Error::NotText;
        if (line == "}") return block;
        if (line.size() >= 2 && line.starts_with("//")) {
            block.comments.push_back(trim(line.substr(2), " "));
        } else if (isIdentifier(line)) {
            OBR_TRY(TextBlock child, parseBlockBody(lines, line, depth + 1));
            block.children.push_back(std::move(child));
        } else {
            OBR_TRY(TextCall call, parseCall(line));
            block.calls.push_back(std::move(call));
        }
    }
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<TextBlock> parseBlockText(std::string_view text) {
    BlockLines lines{text};
    std::string_view name;
    if (!lines.next(name) || !isIdentifier(name)) return Error::NotText;
    OBR_TRY(TextBlock block, parseBlockBody(lines, name));
    std::string_view after;
    if (lines.next(after)) return Error::NotText;
    return block;
}

}  // namespace tool
