// The scripts' start-up phases of a game run: the records the scripts see, the mods' storage,
// the check of the mods' [Scripts] keys, the load scripts and the menu scripts' host, with the
// run's end of what they made.
#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "mods/mod_sources.h"

namespace engine {
struct RunContext;
struct ScriptsFrameState;
}
namespace mods {
class ModList;
struct ModGroup;
}

namespace startup {

struct ScriptsRun;

// The scripts' view of the loaded mods: each mod's name, mod.ini and files, its archive read
// through the list's own (the list outlives the view).
std::vector<mods::Mod> scriptModsOf(const mods::ModGroup& loaded);

// Fills the phases records, mods_storage, script_keys, load_scripts and menu_scripts and the
// releases of what they make. `state` keeps it for the run; `mod_list` is the mods phase's.
void installScriptsPhases(engine::RunContext& run, ScriptsRun& state, const std::filesystem::path& game_folder,
                          const std::optional<mods::ModList>& mod_list);

// What the scripts' phases hold for the run.
std::unique_ptr<ScriptsRun, void (*)(ScriptsRun*)> makeScriptsRun();
// The menu and player scripts' state, once the menu scripts' phase made it; none without them.
engine::ScriptsFrameState* scriptsFrameState(const ScriptsRun& state);

}  // namespace startup
