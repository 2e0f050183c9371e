// The mods' load scripts at start-up: each mod's [Scripts] Load list runs in one load instance
// of a host made for them alone, in load order, over the game's records; the functions they
// return run after every mod's scripts, each undone when it fails. No host is made when no mod
// lists a load script.
#pragma once
#include <optional>
#include <span>
#include <string_view>

#include "core/result.h"
#include "scripting/script_host.h"

namespace mods {
struct Mod;
}

namespace scripting {

struct ScriptInstance;

// The game's records as the load scripts' callbacks reach them: a deep copy taken before each
// call, put back when it fails, freed after it.
struct RecordsCopies {
    virtual ~RecordsCopies() = default;
    virtual core::Result<void*> clone() = 0;  // OutOfMemory
    virtual void restore(void* copy) = 0;
    virtual void free(void* copy) = 0;
};

// Runs one load script by name in the instance over the records: the reference of the function
// it returned, if any, or an error that ends the run. A script that fails as a script is
// reported and gives nothing.
using LoadScriptRunner = core::Result<std::optional<int>> (*)(ScriptHost& host, ScriptInstance& instance,
                                                              std::string_view name);

// Runs the script through require and keeps what it returned when that is a function.
core::Result<std::optional<int>> requireLoadScript(ScriptHost& host, ScriptInstance& instance, std::string_view name);

// The start-up phase. Errors of the host, of making an instance or of running a script end it,
// the host destroyed first.
core::Result<void> runLoadScripts(std::span<const mods::Mod> mods, HostClock clock, const ScriptHostOptions& options,
                                  RecordsCopies& records, LoadScriptRunner runner = requireLoadScript);

}  // namespace scripting
