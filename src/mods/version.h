// Versions as mods write them: Semantic Versioning 2.0.0, where "1.2" is read as 1.2.0.
// Mods name the lowest engine version they run on; the loader compares it with the engine's.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mods {

struct ModVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // without its "-"; empty when there is none
    std::string build;        // without its "+"; ignored by the order
};

// The version `text` spells, or nothing when it breaks the syntax. A text with exactly one "."
// gets ".0" appended first (such a text over 62 bytes is no version).
std::optional<ModVersion> parseModVersion(std::string_view text);
// Precedence: negative when a comes before b, 0 when equal (builds aside), positive after.
int compareModVersions(const ModVersion& a, const ModVersion& b);
// "1.2.0", "1.0.2-rc.1", "1.0.2+build5".
std::string formatModVersion(const ModVersion& v);
// The engine's own version (1.0.2), which mods are checked against.
const ModVersion& engineVersion();

}  // namespace mods
