#include "mods/mod_ini.h"

#include "core/ini.h"
#include "formats/names.h"

namespace mods {
namespace {

constexpr std::string_view blanks = " \t";

std::string_view trim(std::string_view s, std::string_view chars) {
    const std::size_t first = s.find_first_not_of(chars);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

// A [Mod] key's value; an absent key and an empty one mean the same.
std::string_view modKey(std::string_view mod_ini, std::string_view key) {
    return core::iniValue(mod_ini, "Mod", key).value_or(std::string_view());
}

// A header's name with every blank and tab inside the brackets dropped.
std::string headerName(std::string_view line) {
    std::string name;
    const std::size_t close = line.find(']');
    for (char c : line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1))
        if (c != ' ' && c != '\t') name += c;
    return name;
}

}  // namespace

std::string modTitle(std::string_view entry_name, std::string_view mod_ini) {
    const std::string_view name = modKey(mod_ini, "Name");
    const std::string_view version = modKey(mod_ini, "Version");
    const std::string_view author = modKey(mod_ini, "Author");
    std::string title(name.empty() ? entry_name : name);
    if (!version.empty()) title.append(" ").append(version);
    if (!author.empty()) title.append(", by ").append(author);
    if (!name.empty()) title.append(" (").append(entry_name).append(")");
    return title;
}

std::vector<std::string_view> requiredMods(std::string_view mod_ini) {
    std::vector<std::string_view> items;
    std::string_view rest = modKey(mod_ini, "Requires");
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = trim(rest.substr(0, comma), blanks);
        if (!item.empty()) items.push_back(item);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return items;
}

bool requirementNames(std::string_view item, std::string_view entry_name) {
    if (formats::equalsIgnoringAsciiCase(item, entry_name)) return true;
    if (entry_name.size() < 5 || !formats::equalsIgnoringAsciiCase(entry_name.substr(entry_name.size() - 4), ".hog"))
        return false;
    return formats::equalsIgnoringAsciiCase(item, entry_name.substr(0, entry_name.size() - 4));
}

namespace {

// The keys of the first section named `section`. [ObrynthMods] headers lose every blank inside
// their brackets; mod.ini list headers are only trimmed, and one without "]" is no header there.
std::vector<std::string_view> sectionKeys(std::string_view text, std::string_view section, bool list_headers) {
    std::vector<std::string_view> keys;
    bool inside = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = trim(text.substr(start, end - start), " \t\r");
        start = end + 1;
        if (!line.empty() && line[0] == '[') {
            const std::size_t close = line.find(']');
            if (list_headers && close == std::string_view::npos) continue;
            if (inside) break;
            inside = list_headers ? formats::equalsIgnoringAsciiCase(trim(line.substr(1, close - 1), blanks), section)
                                  : formats::equalsIgnoringAsciiCase(headerName(line), section);
            continue;
        }
        if (!inside) continue;
        const std::size_t eq = line.find('=');
        if (eq != std::string_view::npos) keys.push_back(trim(line.substr(0, eq), blanks));
    }
    return keys;
}

}  // namespace

std::vector<std::string_view> iniSectionKeys(std::string_view text, std::string_view section) {
    return sectionKeys(text, section, false);
}

std::vector<std::string_view> iniListKeys(std::string_view text, std::string_view section) {
    return sectionKeys(text, section, true);
}

}  // namespace mods
