// Opening one entry of the mods folder as a mod: a folder whose files lie directly in it, or a
// .hog archive, checked against the .sha256 file beside it when there is one. What is no mod is
// refused with a message; a folder mod's files whose names could climb out of it are left out. A mod
// holds only names and an open archive: its files are read later, through the file map.
#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/result.h"
#include "formats/mod_source.h"
#include "mods/folder_entries.h"

namespace formats {
class Folder;
}

namespace mods {

enum class CheckStatus : std::uint8_t { none, verified, failed };

struct ChecksumCheck {
    CheckStatus status = CheckStatus::none;
    std::string reason;  // why a failed check failed
};

// One opened mod entry. `source.name` is the entry's name as listed (an archive's keeps .hog).
struct Mod {
    formats::ModSource source;
    std::string mod_ini;  // the whole mod.ini; empty when there is none, it can't be read or is 1 MiB or more
    ChecksumCheck check;
    std::filesystem::path place;  // the folder or archive it was found as

    const std::string& name() const { return source.name; }
};

using Sha256Digest = std::array<std::uint8_t, 32>;

// The place that holds a mod entry: the open folder and its path (sources keep the path).
struct HoldingFolder {
    const formats::Folder& folder;
    std::filesystem::path path;
};

// Opens the entry `name` of `holder` as a mod. Gives no mod for an entry it refused (logged);
// only OutOfMemory is an error. An enabled archive is checked against its checksum file; one that
// `installed` says the mods screen put there must have that file.
Result<std::optional<Mod>> scanModSource(const HoldingFolder& holder, std::string_view name, EntryKind kind,
                                         bool enabled, bool installed);

// Closes the mod's archive and frees its names; the source is empty afterwards.
void closeModSource(formats::ModSource& source);

// Whether the base name of `path` (after its last "/" or "\", trailing ones ignored) ends in
// ".hog", ASCII case aside, with something before the dot.
bool isHogFileName(std::string_view path);

// The SHA-256 of everything the open file `fd` reads from its position on, read in 1 MiB blocks.
Result<Sha256Digest> hashFile(int fd);

// The digest a checksum file's text gives for `archive_name`, or the reason it gives none.
std::variant<Sha256Digest, std::string_view> findArchiveDigest(std::string_view text, std::string_view archive_name);

// `name` with control bytes written as \xNN, so that a name can't break a log line; past 260
// bytes it is cut (at a character's start) and ends in "...".
std::string printableName(std::string_view name);

}  // namespace mods
