#include "scripting/handler_calls.h"

#include "luau/runtime/lua.h"
#include "scripting/handler_registry.h"
#include "scripting/script_instance.h"

namespace scripting {

void callEntryHandler(ScriptHost& host, std::vector<EngineHandlers>& list, std::size_t index, EngineHandler handler,
                      std::optional<int> argument_ref) {
    if (index >= list.size() || list[index].removed) return;
    const OptionalRef called = list[index].contract.engine_handlers[std::size_t(handler)];
    if (!called.valid) return;
    ScriptInstance& instance = *list[index].instance;
    CallOutcome outcome = CallOutcome::failed;
    if (!(instance.stopped & 1) && lua_checkstack(instance.thread, 4)) {
        lua_getref(instance.thread, called.ref);
        outcome = callWithOptionalRef(host, instance, argument_ref ? OptionalRef{*argument_ref, true} : OptionalRef{});
    }
    if (index < list.size()) applyHandlerOutcome(list[index], handler, called.ref, outcome);
}

CallOutcome callRef(ScriptHost& host, ScriptInstance& instance, int ref) {
    if ((instance.stopped & 1) || !lua_checkstack(instance.thread, 3)) return CallOutcome::failed;
    lua_getref(instance.thread, ref);
    const CallResult result = callProtected(host, instance, 0);
    if (result.status != 0) {
        reportScriptError(host, instance.mod_index, instance.thread);
        return result.timed_out ? CallOutcome::timed_out : CallOutcome::failed;
    }
    return outcomeOfResult(instance.thread);
}

}  // namespace scripting
