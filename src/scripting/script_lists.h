// The lists of scripts a mod's [Scripts] keys give: names separated by commas, each trimmed of
// blanks and tabs, empty items skipped. The names are copies, owned by whoever keeps them.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace mods {
struct Mod;
}

namespace scripting {

// The items of a script list, in order.
std::vector<std::string> scriptListItems(std::string_view value);
// The items the mod's [Scripts] key (any letter case) lists; none when the key is missing.
std::vector<std::string> listedScripts(const mods::Mod& mod, std::string_view key);
// Whether the key is there and lists at least one item.
bool listsScripts(const mods::Mod& mod, std::string_view key);

}  // namespace scripting
