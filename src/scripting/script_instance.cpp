#include "scripting/script_instance.h"

#include <new>

#include "luau/runtime/lua.h"
#include "luau/runtime/lualib.h"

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
