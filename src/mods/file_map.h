// The mods' file map: for every file name the loaded mods carry, which mod's copy wins (the mod
// that loads last; within one mod, the first entry of a name). Every read of a game file by name
// asks it first. Built once per loading of the mods and never changed, so readers on any thread
// take no lock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/result.h"
#include "formats/mod_source.h"

namespace mods {

class ModList;

// Where the winning copy is: `source` indexes the ModList's `loaded` mods (load order), `file`
// the entries of that mod's source, in the order the source lists them.
using ModFileRef = formats::ModFileLocation;

// Longest name the map holds or finds, in bytes.
inline constexpr std::size_t max_mod_file_name = 260;

class ModFileMap {
public:
    // The winning copy of `name` (A-Z folded, nothing else); a longer name than 260 bytes is
    // never found. No path handling: "textures\ship.png" doesn't find "ship.png".
    std::optional<ModFileRef> find(std::string_view name) const;
    std::size_t size() const { return map_.size(); }
    void clear() { map_.clear(); }

private:
    friend Result<void> buildModFileMap(ModList& list, const std::filesystem::path& game_folder, bool report);
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const;
    };
    std::unordered_map<std::string, ModFileRef, Hash, std::equal_to<>> map_;
};

// `name` with A-Z lowered and every other byte (UTF-8 included) unchanged: the form of the keys.
std::string foldedName(std::string_view name);

// mod.ini, mod.png, license.txt, and files ending in .luau, .frag, .glsl or .md (ASCII case
// aside): a mod's own description and scripts, never game files.
bool isModOwnFile(std::string_view name);

// Maps the files of `list.loaded`; with `report`, logs what each mod adds or replaces in the game
// found in `game_folder`. Fails only with OutOfMemory, and then leaves `list` empty.
Result<void> buildModFileMap(ModList& list, const std::filesystem::path& game_folder, bool report);

// The winning copy of `name` among the list's loaded mods.
std::optional<ModFileRef> findModFile(const ModList& list, std::string_view name);

}  // namespace mods
