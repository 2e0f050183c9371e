// The engine's calls of a started script's handlers with at most one argument: the handler's
// call under the time-out rule (on_init, on_load, on_interface_override) and the plain call of a
// function reference with no argument.
#pragma once
#include <cstddef>
#include <optional>
#include <vector>

#include "scripting/script_contract.h"
#include "scripting/timed_call.h"

namespace scripting {

// Calls the entry's handler, when the entry is live and defines it, with the value at
// `argument_ref` (nil without one), then applies the time-out rule to it. A stopped instance or
// a stack without room counts as a failed call. The entry is found again by its index after the
// call, since the handler may add entries to the list.
void callEntryHandler(ScriptHost& host, std::vector<EngineHandlers>& list, std::size_t index, EngineHandler handler,
                      std::optional<int> argument_ref);

// Calls the function at `ref` in the instance's thread with no argument, reporting a failure.
CallOutcome callRef(ScriptHost& host, ScriptInstance& instance, int ref);

}  // namespace scripting
