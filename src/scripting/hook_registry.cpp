#include "scripting/hook_registry.h"

#include <algorithm>
#include <new>
#include <string>

#include "core/log.h"
#include "luau/runtime/lua.h"
#include "luau/runtime/lualib.h"
#include "scripting/script_instance.h"

namespace scripting {
namespace {

void releaseRefOf(HookRegistry& registry, int ref) {
    if (registry.release.release) {
        registry.release.release(registry.release.context, ref);
    } else if (registry.host && registry.host->lua) {
        lua_unref(registry.host->lua, ref);
    }
}

void setGateBit(HookRegistry& registry, Hook hook, bool on) {
    if (!registry.gate_enabled) return;
    const auto mask = std::uint8_t(1u << (hook % 8));
    std::uint8_t& byte = registry.gate_enabled[hook / 8];
    byte = on ? std::uint8_t(byte | mask) : std::uint8_t(byte & ~mask);
}

bool alwaysOn(const HookRegistry& registry, Hook hook) {
    return registry.always_on[hook / 64] >> (hook % 64) & 1;
}

std::string_view modNameOf(const HookRegistry& registry, const HookHandler& handler) {
    if (!registry.host || !handler.instance) return "?";
    return modName(*registry.host, handler.instance->mod_index);
}

// Marks `predicate`'s handlers removed wherever they stand; applies at once outside a dispatch.
template <typename Predicate>
bool markRemoved(HookRegistry& registry, Predicate predicate, std::span<std::vector<HookHandler>> lists) {
    bool found = false;
    for (std::vector<HookHandler>& list : lists) {
        for (HookHandler& handler : list) {
            if (!handler.removed && predicate(handler)) handler.removed = 1, found = true;
        }
    }
    for (PendingHookHandler& entry : registry.pending) {
        if (!entry.handler.removed && predicate(entry.handler)) entry.handler.removed = 1, found = true;
    }
    if (!found) return false;
    registry.changed = 1;
    if (registry.dispatch_depth == 0) applyHookChanges(registry);
    return true;
}

}  // namespace

core::Result<void> insertHookHandler(HookRegistry& registry, Hook hook, const HookHandler& handler) {
    std::vector<HookHandler>& list = registry.lists[hook];
    const std::uint16_t mod_index = handler.instance ? handler.instance->mod_index : 0;
    const auto place = std::find_if(list.begin(), list.end(), [&](const HookHandler& other) {
        return (other.instance ? other.instance->mod_index : 0) < mod_index;
    });
    try {
        list.insert(place, handler);
    } catch (const std::bad_alloc&) {
        return core::Error::OutOfMemory;
    }
    return {};
}

core::Result<void> attachHookHandler(HookRegistry& registry, Hook hook, const HookHandler& handler) {
    if (registry.dispatch_depth == 0) {
        OBR_TRY_VOID(insertHookHandler(registry, hook, handler));
        setGateBit(registry, hook, true);
        return {};
    }
    try {
        registry.pending.push_back({handler, hook});
    } catch (const std::bad_alloc&) {
        return core::Error::OutOfMemory;
    }
    return {};
}

bool removeHookHandler(HookRegistry& registry, Hook hook, std::uint32_t id) {
    // Ids are unique in the registry, so only the hook's own list and the pending additions can
    // hold it.
    return markRemoved(registry, [&](const HookHandler& handler) { return handler.id == id; },
                       std::span(&registry.lists[hook], 1));
}

void releaseHookHandler(HookRegistry& registry, HookHandler& handler) {
    releaseRefOf(registry, handler.function);
    if (handler.filter_function.valid) releaseRefOf(registry, handler.filter_function.ref);
    handler.filter_function = {};
}

void applyHookChanges(HookRegistry& registry) {
    if (registry.changed) {
        for (std::vector<HookHandler>& list : registry.lists) {
            std::erase_if(list, [&](HookHandler& handler) {
                if (handler.removed) releaseHookHandler(registry, handler);
                return handler.removed != 0;
            });
        }
        registry.changed = 0;
    } else if (registry.pending.empty()) {
        return;
    }
    for (PendingHookHandler& entry : registry.pending) {
        if (entry.handler.removed) {
            releaseHookHandler(registry, entry.handler);
        } else if (!insertHookHandler(registry, entry.hook, entry.handler)) {
            std::string message(modNameOf(registry, entry.handler));
            message += ": no memory to add a handler of ";
            message += hookName(entry.hook);
            core::logMessage(core::LogLevel::warning, "scripts", message);
            releaseHookHandler(registry, entry.handler);
        }
    }
    registry.pending.clear();
    for (std::size_t n = 0; n < hook_count; ++n) {
        const Hook hook = Hook(n);
        setGateBit(registry, hook, !registry.lists[n].empty() || alwaysOn(registry, hook));
    }
}

void setAlwaysOnHook(HookRegistry& registry, Hook hook) {
    registry.always_on[hook / 64] |= std::uint64_t(1) << (hook % 64);
    setGateBit(registry, hook, true);
}

bool hookGateEnabled(const HookRegistry& registry, Hook hook) {
    return registry.gate_enabled && (registry.gate_enabled[hook / 8] >> (hook % 8) & 1);
}

void dropInstanceHookHandlers(HookRegistry& registry, const ScriptInstance& instance) {
    markRemoved(registry, [&](const HookHandler& handler) { return handler.instance == &instance; }, registry.lists);
}

void beginHookDispatch(HookRegistry& registry) { ++registry.dispatch_depth; }

void endHookDispatch(HookRegistry& registry) {
    if (registry.dispatch_depth > 0 && --registry.dispatch_depth == 0) applyHookChanges(registry);
}

void freeHookRegistry(HookRegistry& registry) {
    for (std::vector<HookHandler>& list : registry.lists) {
        for (HookHandler& handler : list) releaseHookHandler(registry, handler);
        list = {};
    }
    for (PendingHookHandler& entry : registry.pending) releaseHookHandler(registry, entry.handler);
    registry.pending = {};
    registry.changed = 0;
}

void pushHookHandle(lua_State* L, HookRegistry& registry, std::uint32_t id, Hook hook) {
    auto* data = static_cast<HookHandleData*>(lua_newuserdatatagged(L, sizeof(HookHandleData), int(UserdataTag::hook_handle)));
    *data = {&registry, id, hook};
}

namespace {

HookHandleData& handleAt(lua_State* L, int index) {
    auto* data = static_cast<HookHandleData*>(lua_touserdatatagged(L, index, int(UserdataTag::hook_handle)));
    if (!data) raiseExpected(L, "a hook handle", typeName(L, index));
    return *data;
}

int hookHandleRemove(lua_State* L) {
    HookHandleData& handle = handleAt(L, 1);
    lua_pushboolean(L, removeHookHandler(*handle.registry, handle.hook, handle.id));
    return 1;
}

}  // namespace

int hookHandleIndex(lua_State* L) {
    handleAt(L, 1);
    const std::optional<std::string_view> key = optString(L, 2);
    if (key && *key == "remove") {
        lua_pushcfunction(L, hookHandleRemove, "remove");
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int hookHandleToString(lua_State* L) {
    const HookHandleData& handle = handleAt(L, 1);
    std::string text = "handler of ";
    text += hookName(handle.hook);
    pushString(L, text);
    return 1;
}

void registerHookHandleType(lua_State* L) {
    static constexpr Metamethod methods[] = {{"__index", hookHandleIndex}, {"__tostring", hookHandleToString}};
    registerUserdataType(L, UserdataTag::hook_handle, "hook_handle", methods);
}

}  // namespace scripting
