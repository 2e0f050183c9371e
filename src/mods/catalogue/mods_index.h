// A repository's mods index (mods.json) read into the catalogue of downloadable mods. The whole
// text is parsed before the first entry is added: a text that is not an index refuses it whole
// and adds nothing; a mod that fails a check is skipped with a warning and the rest are read.
// Ids are outside text: one that could not name a file in the mods folder, or a bare line of the
// settings file, is skipped, and every outside text is escaped before it reaches the log.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace mods {

// One mod of the catalogue. Texts are decoded from the index's JSON escapes.
struct CatalogueEntry {
    std::string id;  // 1 to 200 bytes; the archive in the mods folder is <id>.hog
    std::optional<std::string> name;
    std::optional<std::string> category;  // the screen splits it at slashes
    std::optional<std::string> version;
    std::optional<std::string> author;
    std::optional<std::string> description;
    std::optional<std::string> obrynth;  // the engine version the mod needs, as written
    std::optional<std::string> updated;
    std::uint64_t size = 0;  // the archive's exact length, at most 4294967295
    std::string archive;     // the link the archive is downloaded from
    std::optional<std::string> thumbnail;
    std::optional<std::string> url;
    std::string repository;  // the name of the repository whose index listed it
    std::array<std::uint8_t, 32> sha256{};
    bool local_repository = false;  // the index came from a host on this computer
};

// The downloadable mods, in the order their indexes listed them; no limit on their number.
struct Catalogue {
    std::vector<CatalogueEntry> entries;
};

// A repository: its name in [ObrynthModRepositories] and the link of its index.
struct Repository {
    std::string name;
    std::string link;
};

inline constexpr std::size_t largest_archive_size = 4294967295;
inline constexpr std::size_t longest_mod_id = 200;

// Appends the index's mods that pass the checks to `catalogue`. Errors: Malformed (not an index),
// NewerFormat ("format" above 1), UnknownFormat ("format" 0), none of which adds an entry;
// OutOfMemory, which keeps the entries appended so far.
Result<void> readModsIndex(Catalogue& catalogue, const Repository& repository, std::string_view text);

// Whether `text` can stand as a bare line of a settings section: not empty, not opening with
// "[", no "=", no line break anywhere, no blank or tab at either end.
bool isBareIniLine(std::string_view text);

// Whether `id` can name a mod in the mods folder (a portable file name whose <id>.hog is a bare
// settings line).
bool isModId(std::string_view id);

// Appends `text` to `out` so that it can't break a log line or fake other text: control bytes,
// quotes, backslashes, invalid UTF-8 and the invisible line and word breaks become escapes.
void writeEscapedText(std::string& out, std::string_view text);
std::string escapedText(std::string_view text);

// <id>.hog, when it fits `capacity` bytes; else NameTooLong.
Result<std::string> hogFileName(std::string_view id, std::size_t capacity);

}  // namespace mods
