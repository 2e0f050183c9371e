// Which mods a run uses and in which order: the entries of the game's mods folder (or, for one
// run, the --mods list), ordered by [ObrynthMods], each opened and checked, filed into exactly one
// list: the mods that load, those the player turned off, archives whose checksum check failed,
// and mods whose required mod doesn't load before them. Mods that need a newer engine are dropped.
// The mods that load are then mapped, so that a game file read by name finds a mod's copy first.
#pragma once
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "formats/mod_source.h"
#include "mods/file_map.h"
#include "mods/mod_sources.h"
#include "mods/version.h"

namespace mods {

// A list of mods. Their sources stand side by side, since the game-file layer reads the loaded
// ones as one span; mod i is sources[i] (named sources[i].name), mod_inis[i], checks[i] and
// places[i].
struct ModGroup {
    std::vector<formats::ModSource> sources;
    std::vector<std::string> mod_inis;
    std::vector<ChecksumCheck> checks;
    std::vector<std::filesystem::path> places;

    std::size_t size() const { return sources.size(); }
    bool empty() const { return sources.empty(); }
    const std::string& name(std::size_t i) const { return sources[i].name; }
    void add(Mod&& mod);
};

// The result of loading the mods. It is the game-file layer's view of the mods' files: hand it
// to formats::GameFiles as `mods` and keep it in place while that reads through it.
class ModList final : public formats::ModFileMap {
public:
    ModGroup loaded;  // in load order: a later mod's file replaces an earlier one's
    ModGroup turned_off;
    ModGroup failed_check;
    ModGroup unmet_requirement;
    mods::ModFileMap file_map;  // over `loaded`

    std::span<const formats::ModSource> sources() const override { return loaded.sources; }
    std::optional<formats::ModFileLocation> findModFile(std::string_view name) const override {
        return file_map.find(name);
    }
};

// Loads the mods of `game_folder`'s mods folder. `engine` is the version the mods' Obrynth key
// is checked against (none: no check); `settings` the text of orvessa.ini; `index_content` asks
// for the log of what each mod adds or replaces. No mods folder, or one that can't be read, gives
// an empty list. Errors: OutOfMemory, and then nothing is kept.
Result<ModList> loadMods(const std::filesystem::path& game_folder, const std::optional<ModVersion>& engine,
                         std::string_view settings, bool index_content);

// The load order's comparison: keys of [ObrynthMods] first, in the section's order; then the
// rest by name, ASCII case aside.
bool modLoadOrder(std::string_view settings, std::string_view a, std::string_view b);

// Files one scanned mod into a list of `list`, or drops it when it needs a newer engine or a mod
// of its name (ASCII case aside, as the mods folder finds names) already loads.
Result<void> readModIni(ModList& list, Mod&& mod, bool enabled, const std::optional<ModVersion>& engine);

// Closes every mod's source and empties the list and its map now rather than when the list goes;
// a second call does nothing.
void deinitModList(ModList& list);

// The mods phase of the start-up: none when `use_mods` is off (--no-mods), the --mods list when
// one is given (every listed mod on, in the list's order), else the mods folder. The engine's own
// version is checked and the content is reported.
Result<ModList> loadRunMods(const std::filesystem::path& game_folder, std::string_view settings, bool use_mods,
                            std::optional<std::string_view> mods_option);

// The names of a --mods value: split at commas, blanks around each dropped, empty ones skipped,
// at most 64.
std::vector<std::string_view> splitModsOption(std::string_view value);

}  // namespace mods
