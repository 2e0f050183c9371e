// A mod's description, the [Mod] section of its mod.ini: the title every message names it by,
// the mods it requires and the lowest engine version it runs on. Also the reading of a section's
// keys in file order, which the load order takes from [ObrynthMods].
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace mods {

// The mod's title for messages: Name (else the entry's name), " " Version, ", by " Author, and
// " (" entry ")" when Name was given; "Lasers 1.2, by Lasercraft (lasers.hog)".
std::string modTitle(std::string_view entry_name, std::string_view mod_ini);

// [Mod] Requires split at commas, blanks and tabs around each item dropped, empty items skipped.
std::vector<std::string_view> requiredMods(std::string_view mod_ini);

// Whether a Requires item names the mod `entry_name`: ASCII case aside, and a final ".hog" of
// the entry's name left off (only from names of 5 bytes or more).
bool requirementNames(std::string_view item, std::string_view entry_name);

// The keys of the first section named `section` (ASCII case aside), in file order: lines cut at
// line feeds and trimmed of blanks, tabs and carriage returns; each line holding "=" gives the
// text before it, trimmed; the next section header ends them.
std::vector<std::string_view> iniSectionKeys(std::string_view text, std::string_view section);
// The same for a mod.ini list section: a header's name is trimmed of blanks and tabs (not emptied
// of them), and a line beginning "[" without "]" is skipped.
std::vector<std::string_view> iniListKeys(std::string_view text, std::string_view section);

}  // namespace mods
