#include "scripting/script_instance.h"

#include <new>

#include "luau/runtime/lua.h"
#include "luau/runtime/lualib.h"
#include "scripting/glue.h"
#include "scripting/timed_call.h"

namespace scripting {

std::string_view scriptKindName(ScriptKind kind) {
    switch (kind) {
    case ScriptKind::load: return "load";
    case ScriptKind::global: return "global";
    case ScriptKind::object: return "object";
    case ScriptKind::player: return "player";
    case ScriptKind::menu: return "menu";
    }
    return "load";
}

std::uint8_t modMemoryCategory(std::uint16_t mod_index) {
    return mod_index >= 254 ? 255 : std::uint8_t(mod_index + 1);
}

core::Result<ScriptInstance*> makeScriptInstance(ScriptHost& host, std::uint16_t mod_index, ScriptKind kind,
                                                 ScriptOwner owner) {
    auto* instance = new (std::nothrow) ScriptInstance();
    if (!instance) return Error::OutOfMemory;
    lua_State* L = host.lua;
    instance->host = &host;
    instance->owner = owner;
    instance->mod_index = mod_index;
    instance->kind = kind;
    lua_State* thread = lua_newthread(L);
    lua_setthreaddata(thread, instance);
    lua_setmemcat(thread, modMemoryCategory(mod_index));
    instance->thread = thread;
    instance->thread_ref = lua_ref(L, -1);
    lua_pop(L, 1);
    lua_createtable(L, 0, 0);
    instance->modules_ref = lua_ref(L, -1);
    lua_pop(L, 1);
    host.instances.push_back(instance);
    return instance;
}

std::optional<int> requireForInstance(ScriptHost& host, ScriptInstance& instance, std::string_view script_name) {
    if (instance.stopped & 1) return std::nullopt;
    std::uint64_t marks[registration_list_count] = {};
    for (std::size_t i = 0; i < registration_list_count; ++i) {
        if (host.registrations[i]) marks[i] = host.registrations[i]->mark();
    }
    lua_State* L = instance.thread;
    lua_getglobal(L, "require");
    pushString(L, script_name);
    const CallResult result = callProtected(host, instance, 1);
    if (result.status == LUA_OK) {
        const int ref = lua_ref(L, -1);
        lua_pop(L, 1);
        return ref;
    }
    // Hook handlers, timers, interfaces and events are kept by the handler records and go when
    // the instance is dropped; only the host's own lists are taken back here.
    for (std::size_t i = 0; i < registration_list_count; ++i) {
        if (host.registrations[i]) host.registrations[i]->takeBack(instance, marks[i]);
    }
    reportScriptError(host, instance.mod_index, L);
    return std::nullopt;
}

void releaseInstanceRefs(ScriptInstance& instance) {
    lua_State* L = instance.host->lua;
    lua_unref(L, instance.thread_ref);
    lua_unref(L, instance.modules_ref);
    if (instance.timers_ref.valid) lua_unref(L, instance.timers_ref.ref);
    if (instance.console_ref.valid) lua_unref(L, instance.console_ref.ref);
    instance.timers_ref = {};
    instance.console_ref = {};
}

}  // namespace scripting
