#include "scripting/script_lists.h"

#include "core/ini.h"
#include "mods/mod_sources.h"

namespace scripting {

std::vector<std::string> scriptListItems(std::string_view value) {
    std::vector<std::string> items;
    while (true) {
        const std::size_t comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        const std::size_t first = item.find_first_not_of(" \t");
        if (first != std::string_view::npos) {
            item = item.substr(first, item.find_last_not_of(" \t") - first + 1);
            items.emplace_back(item);
        }
        if (comma == std::string_view::npos) return items;
        value.remove_prefix(comma + 1);
    }
}

std::vector<std::string> listedScripts(const mods::Mod& mod, std::string_view key) {
    const std::optional<std::string_view> value = core::iniValue(mod.mod_ini, "Scripts", key);
    return value ? scriptListItems(*value) : std::vector<std::string>{};
}

bool listsScripts(const mods::Mod& mod, std::string_view key) {
    return !listedScripts(mod, key).empty();
}

}  // namespace scripting
