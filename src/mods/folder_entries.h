// Listing a folder with the kinds of its entries, as the mods' loader and the game's name index
// walk them: only files, folders, links and other entries are told apart.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace formats {
class Folder;
}

namespace mods {

enum class EntryKind : std::uint8_t { file, folder, link, other, unknown };

struct FolderEntryKind {
    std::string name;
    EntryKind kind = EntryKind::unknown;
};

// The entries of `folder` without "." and "..", as the file system lists them; links are not
// followed, and an entry's kind is unknown only when the system can't tell it. Errors: those of opening or reading the folder, OutOfMemory.
Result<std::vector<FolderEntryKind>> listFolderKinds(const formats::Folder& folder);

// The kind of what `name` in `folder` leads to, following links: file, folder or other.
Result<EntryKind> entryKindFollowingLinks(const formats::Folder& folder, std::string_view name);

}  // namespace mods
