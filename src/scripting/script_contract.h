// The script contract: what a script's chunk returns when its instance starts. The value is
// checked against the instance's kind and turned into registry references of its engine
// handlers and of private copies of its event-handler table and its interface; a value that
// breaks a rule is refused whole, with one warning, and leaves nothing held.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "scripting/script_host.h"
#include "scripting/timed_call.h"

namespace scripting {

struct ScriptInstance;
enum class ScriptKind : std::uint8_t;

// The engine handlers a script may define, by code.
enum class EngineHandler : std::uint8_t {
    on_init, on_save, on_load, on_records_loaded, on_update, on_step, on_frame, on_mission_start,
    on_mission_end, on_object_added, on_object_removed, on_added, on_removed, on_key_press,
    on_key_release, on_action, on_console_command, on_window_resized, on_room_changed,
    on_music_changed, on_interface_override, on_option_changed,
};
inline constexpr std::size_t engine_handler_count = 22;
inline constexpr std::size_t interface_name_limit = 64;
inline constexpr std::size_t event_name_limit = 64;

std::string_view engineHandlerName(EngineHandler handler);
// The handler of a name, byte for byte; none for any other name.
std::optional<EngineHandler> engineHandlerNamed(std::string_view name);
// Whether scripts of `kind` may define the handler.
bool engineHandlerAllowed(EngineHandler handler, ScriptKind kind);

struct ScriptContract {
    std::array<OptionalRef, engine_handler_count> engine_handlers{};
    OptionalRef event_handlers;  // a copy of the returned table: name to function
    OptionalRef interface;       // a read-only shallow copy of the returned table
    std::array<char, interface_name_limit + 1> interface_name{};  // NUL after the bytes
    std::uint8_t interface_name_length = 0;

    std::string_view interfaceName() const { return {interface_name.data(), interface_name_length}; }
};

// One started script's entry in a handler list; it owns its contract's references.
struct EngineHandlers {
    ScriptInstance* instance = nullptr;
    std::string script_name;  // an owned copy: the <script> of the handlers' messages
    ScriptContract contract;
    std::uint8_t mission = 0;
    std::uint8_t removed = 0;
    std::array<std::uint8_t, engine_handler_count> timeouts_in_a_row{};
};

// Checks the value that `value_ref` holds (what the instance's chunk returned) and gives its
// contract, or nothing after one warning "<mod>: <script>...". Never releases `value_ref`.
std::optional<ScriptContract> installScriptContract(ScriptInstance& instance, std::string_view script_name, int value_ref);

// Releases every reference of the contract on the host's main state and clears it.
void releaseContract(ScriptHost& host, ScriptContract& contract);

// What a handler's call did to it under the time-out rule.
enum class HandlerFate : std::uint8_t { kept, dropped };

// The time-out rule after a call of the entry's handler `handler`, which held `called_ref`: a
// finished call resets its count of time-outs in a row; a time-out counts one and the third in a
// row drops it; a failure, or a stopped instance, drops it at once. Dropping warns, releases the
// reference and clears the slot, when the slot still holds the reference that was called.
HandlerFate applyHandlerOutcome(EngineHandlers& entry, EngineHandler handler, int called_ref, CallOutcome outcome);

}  // namespace scripting
