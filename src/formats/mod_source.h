// What the readers need of the mods' file overlay: each mod's files (a folder or an opened
// archive) and the lookup of the latest mod's copy of a name. The mods' scan builds and owns
// them; the readers here only read through them.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/hog.h"

namespace formats {

struct ModSource {
    enum class Kind : std::uint8_t { folder, archive };
    std::string name;  // the mod's name, as the mods' definitions name their owner
    Kind kind = Kind::folder;
    std::filesystem::path folder;         // folder sources: the open folder
    std::vector<std::string> file_names;  // folder sources: names relative to it, indexed in order
    HogArchive archive;                   // archive sources: entries indexed in directory order

    std::size_t fileCount() const { return kind == Kind::folder ? file_names.size() : archive.entries.size(); }
};

struct ModFileLocation {
    std::size_t source = 0;  // index into sources()
    std::size_t file = 0;    // index of the file in that source
};

class ModFileMap {
public:
    virtual ~ModFileMap() = default;
    virtual std::span<const ModSource> sources() const = 0;
    // The latest mod's copy of `name` (A-Z folded); names over 260 bytes are never found.
    virtual std::optional<ModFileLocation> findModFile(std::string_view name) const = 0;
};

// File `index` of `source`; unless `raw`, RefPack data is expanded. A loose file that only looks
// like RefPack comes as it is.
Result<Bytes> readSourceEntry(const ModSource& source, std::size_t index, bool raw);
// File `index` of `source`, expanded, when it is shorter than `cap` bytes stored and expanded; a
// longer one is StreamTooLong, refused before it is read.
Result<Bytes> readSourceEntryUnder(const ModSource& source, std::size_t index, std::uint64_t cap);
// The first file of `source` named `name` (A-Z folded), expanded; nothing when it has none.
Result<std::optional<Bytes>> readSourceFile(const ModSource& source, std::string_view name);

}  // namespace formats
