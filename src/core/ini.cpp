#include "core/ini.h"

#include <new>

namespace core {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    }
    return true;
}

bool holdsAnyOf(std::string_view s, std::string_view bytes) {
    return s.find_first_of(bytes) != std::string_view::npos;
}

const std::string_view line_breaks_and_nul("\r\n\0", 3);
const std::string_view line_breaks_nul_and_markup("\r\n\0=[]", 6);

}  // namespace

IniLookup findIniLine(std::string_view text, std::string_view section, std::string_view key) {
    IniLookup result;
    bool in_section = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t newline = text.find('\n', start);
        std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
        std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        while (end > start && text[end - 1] == '\r') --end;
        std::string_view line = text.substr(start, end - start);
        std::string_view trimmed = trimBlanks(line);
        if (!trimmed.empty()) {
            std::size_t close = trimmed.front() == '[' ? trimmed.find(']') : std::string_view::npos;
            if (trimmed.front() == '[' && close == std::string_view::npos) {
                // An unclosed header neither ends a section nor holds a key.
            } else if (trimmed.front() == '[') {
                if (in_section) return result;
                if (equalIgnoringAsciiCase(trimBlanks(trimmed.substr(1, close - 1)), section)) {
                    in_section = true;
                    result.section_found = true;
                    result.section_end = end;
                }
            } else if (in_section) {
                result.section_end = end;
                std::size_t equals = trimmed.find('=');
                if (!result.key_found && equals != std::string_view::npos &&
                    equalIgnoringAsciiCase(trimBlanks(trimmed.substr(0, equals)), key)) {
                    result.key_found = true;
                    result.key_line_start = start;
                    result.key_line_end = end;
                }
            }
        }
        start = next;
    }
    return result;
}

std::optional<std::string_view> iniValue(std::string_view text, std::string_view section,
                                         std::string_view key) {
    IniLookup found = findIniLine(text, section, key);
    if (!found.key_found) return std::nullopt;
    std::string_view line = text.substr(found.key_line_start, found.key_line_end - found.key_line_start);
    std::string_view value = trimBlanks(line.substr(line.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return value;
}

Result<void> setIniValue(IniFile& file, std::string_view section, std::string_view key,
                         std::string_view value) {
    // Whatever a mod or the network hands in, the edit stays one key=value line.
    if (holdsAnyOf(section, line_breaks_nul_and_markup)) return Error::InvalidIniSection;
    if (holdsAnyOf(key, line_breaks_nul_and_markup)) return Error::InvalidIniKey;
    if (holdsAnyOf(value, line_breaks_and_nul)) return Error::InvalidIniValue;

    const std::string_view text = file.text;
    IniLookup found = findIniLine(text, section, key);

    std::string_view line_ending = "\r\n";
    if (std::size_t newline = text.find('\n'); newline != std::string_view::npos) {
        line_ending = newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
    }

    try {
        std::string edited;
        if (found.key_found) {
            edited.reserve(text.size() - (found.key_line_end - found.key_line_start) + key.size() + 1 +
                           value.size());
            edited.append(text.substr(0, found.key_line_start));
            edited.append(key).append("=").append(value);
            edited.append(text.substr(found.key_line_end));
        } else if (found.section_found) {
            edited.reserve(text.size() + line_ending.size() + key.size() + 1 + value.size());
            edited.append(text.substr(0, found.section_end));
            edited.append(line_ending).append(key).append("=").append(value);
            edited.append(text.substr(found.section_end));
        } else {
            bool needs_ending = !text.empty() && text.back() != '\n';
            edited.reserve(text.size() + 4 * line_ending.size() + section.size() + key.size() +
                           value.size() + 3);
            edited.append(text);
            if (needs_ending) edited.append(line_ending);
            edited.append("[").append(section).append("]").append(line_ending);
            edited.append(key).append("=").append(value).append(line_ending);
        }
        file.text = std::move(edited);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    file.changed = true;
    ++file.edits;
    return {};
}

}  // namespace core
