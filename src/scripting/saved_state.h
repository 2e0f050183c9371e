// Putting back the scripts' state kept with a saved game: the game sections of the mods'
// storage, each listed script's own state (handed to its on_load) and the scripts' timers. The
// state is read one record at a time from the bytes left, so no count read from it sizes
// anything; a damaged state stops the reading there, keeps what was put back and is no error.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "scripting/handler_registry.h"
#include "scripting/script_contract.h"

namespace scripting {

struct ScriptInstance;
struct ScriptStorage;
enum class ScriptKind : std::uint8_t;

inline constexpr char saved_state_id[4] = {'O', 'B', 'S', 'V'};
inline constexpr std::uint16_t saved_state_version = 1;

// One handler list as the state reaches it: the global scripts of a game or the player scripts.
struct StateTarget {
    ScriptHost* host = nullptr;                   // null: the list isn't there
    std::vector<EngineHandlers>* list = nullptr;
    ScriptKind kind{};                            // the kind of the records it takes
    std::vector<std::uint8_t> got_state;          // one flag per entry there when reading began
    // The list's registry: its dispatch depth, raised around on_load, and its timers.
    void* registry = nullptr;
    void (*raise)(void* registry) = nullptr;
    void (*lower)(void* registry) = nullptr;
    core::Result<void> (*add_timer)(void* registry, ScriptInstance& instance, double seconds_left, int data_ref,
                                    std::string_view name) = nullptr;
};

// Sizes the target's flags to its list as it stands.
void coverEntries(StateTarget& target);

// Reads the state into `storage` (a temporary one when null) and the two lists, calling on_load
// of each entry that gets a state, and warns once when it is damaged or memory runs out; then
// gives on_init to every covered live entry of each list, of its kind and not a mission's, that
// got no state. The lists' dispatch depth stays raised throughout, so positions hold.
void putBackSavedState(core::ByteSpan saved, ScriptStorage* storage, StateTarget& global, StateTarget& player);

// Calls `body` with the host's call-timing state set aside, so a push outside a script's call
// isn't charged to a call; gives lua_cpcall's status.
int protectedOutsideCalls(ScriptHost& host, int (*body)(lua_State*), void* argument);

}  // namespace scripting
