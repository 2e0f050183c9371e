// Starting one script in an instance: its chunk runs, what it returns becomes an entry of a
// handler list, its interface is published for the scripts of its scope, and its first handlers
// are called (on_interface_override when it takes an earlier interface's place, on_init unless a
// saved game is being loaded, on_added for object scripts).
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "scripting/script_contract.h"

namespace scripting {

struct HandlerRegistry;
struct ScriptInstance;

struct StartedScript {
    std::size_t index = 0;  // the entry's position in its list
    bool made = false;      // clear: the script couldn't be required or its value was refused
};

// Starts `name` in the instance into `list` of the registry. `init_data` (a reference handed to
// on_init) belongs to the call and is released on every path. With `loading` set, on_init is
// left to the caller. OutOfMemory when the list or the offered interfaces can't grow.
core::Result<StartedScript> startScriptInstance(HandlerRegistry& registry, std::vector<EngineHandlers>& list,
                                                ScriptInstance& instance, std::string_view name, bool mission,
                                                std::optional<int> init_data, bool loading);

// Calls the entry's on_init with the value at `init_data` (nil without), under the time-out
// rule, with the registry's dispatch depth raised. Doesn't release `init_data`.
void callOnInit(HandlerRegistry& registry, std::vector<EngineHandlers>& list, std::size_t index,
                std::optional<int> init_data);

// A dispatch of the registry's handlers: list positions hold until the outermost one ends,
// whose end drops the entries removed meanwhile.
void raiseDispatch(HandlerRegistry& registry);
void lowerDispatch(HandlerRegistry& registry);

}  // namespace scripting
