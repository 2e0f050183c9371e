#include "scripting/script_start.h"

#include <cstring>
#include <new>

#include "core/log.h"
#include "luau/runtime/lua.h"
#include "scripting/built_in_interfaces.h"
#include "scripting/handler_calls.h"
#include "scripting/handler_registry.h"
#include "scripting/script_instance.h"

namespace scripting {
namespace {

void releaseRef(ScriptHost& host, std::optional<int> ref) {
    if (ref) lua_unref(host.lua, *ref);
}

// The interface the new one takes the place of: the newest of its name and scope, else the
// built-in one of that name when its kind sees it.
std::optional<int> interfaceReplaced(ScriptInterfaces& interfaces, const ScriptInstance& instance,
                                     std::string_view name) {
    const bool owned = instance.kind == ScriptKind::object;
    for (auto offer = interfaces.offered.rbegin(); offer != interfaces.offered.rend(); ++offer) {
        if (bool(offer->has_owner) != owned || offer->nameView() != name) continue;
        if (owned && !sameOwner(offer->owner, instance.owner)) continue;
        return offer->ref;
    }
    return builtInInterface(interfaces, instance.kind, name);
}

// Publishes the new entry's interface and calls its first handlers, the dispatch raised.
core::Result<void> callFirstHandlers(HandlerRegistry& registry, std::vector<EngineHandlers>& list, std::size_t index,
                                     ScriptInstance& instance, const ScriptContract& contract,
                                     std::optional<int> init_data, bool loading) {
    ScriptHost& host = *registry.host;
    if (contract.interface.valid) {
        const std::string_view offered_name = contract.interfaceName();
        const std::optional<int> replaced = interfaceReplaced(registry.interfaces, instance, offered_name);
        OfferedInterface offer;
        offer.instance = &instance;
        offer.has_owner = instance.kind == ScriptKind::object;
        if (offer.has_owner) offer.owner = instance.owner;
        offer.ref = contract.interface.ref;
        std::memcpy(offer.name.data(), offered_name.data(), offered_name.size());
        offer.name_length = std::uint8_t(offered_name.size());
        try {
            registry.interfaces.offered.push_back(offer);
        } catch (const std::bad_alloc&) {
            return core::Error::OutOfMemory;
        }
        if (replaced) callEntryHandler(host, list, index, EngineHandler::on_interface_override, *replaced);
    }
    if (!loading) callOnInit(registry, list, index, init_data);
    if (instance.kind == ScriptKind::object) {
        EngineHandlers& entry = list[index];
        const OptionalRef on_added = entry.contract.engine_handlers[std::size_t(EngineHandler::on_added)];
        if (!entry.removed && on_added.valid) {
            const CallOutcome outcome = callRef(host, instance, on_added.ref);
            applyHandlerOutcome(list[index], EngineHandler::on_added, on_added.ref, outcome);
        }
    }
    return {};
}

}  // namespace

core::Result<StartedScript> startScriptInstance(HandlerRegistry& registry, std::vector<EngineHandlers>& list,
                                                ScriptInstance& instance, std::string_view name, bool mission,
                                                std::optional<int> init_data, bool loading) {
    ScriptHost& host = *registry.host;
    const std::optional<int> chunk = requireForInstance(host, instance, name);
    if (!chunk) {
        releaseRef(host, init_data);
        return StartedScript{};
    }
    std::optional<ScriptContract> contract = installScriptContract(instance, name, *chunk);
    if (!contract) {
        releaseRef(host, chunk);
        releaseRef(host, init_data);
        return StartedScript{};
    }
    try {
        EngineHandlers entry;
        entry.instance = &instance;
        entry.script_name = name;
        entry.contract = *contract;
        entry.mission = mission;
        list.push_back(std::move(entry));
    } catch (const std::bad_alloc&) {
        releaseContract(host, *contract);
        releaseRef(host, chunk);
        releaseRef(host, init_data);
        return core::Error::OutOfMemory;
    }
    const std::size_t index = list.size() - 1;
    core::logMessage(core::LogLevel::info, "scripts",
                     modName(host, instance.mod_index) + ": started " + std::string(name));
    // The first handlers may end scripts; the list keeps its positions until they are all called.
    raiseDispatch(registry);
    const core::Result<void> called = callFirstHandlers(registry, list, index, instance, *contract, init_data, loading);
    lowerDispatch(registry);
    releaseRef(host, chunk);
    releaseRef(host, init_data);
    if (!called) return called.error();
    return StartedScript{index, true};
}

void raiseDispatch(HandlerRegistry& registry) { ++registry.raising_depth; }

void lowerDispatch(HandlerRegistry& registry) {
    if (registry.raising_depth > 0) --registry.raising_depth;
    if (registry.raising_depth == 0 && registry.compact_pending) compactHandlerLists(registry);
}

void callOnInit(HandlerRegistry& registry, std::vector<EngineHandlers>& list, std::size_t index,
                std::optional<int> init_data) {
    raiseDispatch(registry);
    callEntryHandler(*registry.host, list, index, EngineHandler::on_init, init_data);
    lowerDispatch(registry);
}

}  // namespace scripting
