#include "scripting/require.h"

#include <string>

#include "luau/runtime/lua.h"
#include "luau/runtime/lualib.h"
#include "scripting/glue.h"
#include "scripting/mod_scripts.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"
#include "scripting/storage.h"

namespace scripting {
namespace {

constexpr std::string_view package_prefix = "obrynth.";

struct PackageEntry {
    std::string_view name;
    std::uint8_t kinds;  // bit per ScriptKind
};

constexpr std::uint8_t load = 1, global = 2, object = 4, player = 8, menu = 16;
constexpr std::uint8_t all = load | global | object | player | menu;

constexpr std::array<PackageEntry, package_count> packages = {{
    {"core", all},
    {"records", all},
    {"hooks", global | object},
    {"world", global},
    {"self", object | player},
    {"nearby", object | player},
    {"orders", global | object},
    {"radio", global | object},
    {"hud", player},
    {"ui", player | menu},
    {"input", player | menu},
    {"camera", player},
    {"audio", player | menu},
    {"postprocessing", player},
    {"shaders", player},
    {"storage", all},
    {"async", all & ~load},
    {"interfaces", all & ~load},
    {"util", all},
    {"vfs", all},
    {"options", all},
    {"debug", player},
    {"rooms", player | menu},
}};

// The value of a module still loading: one address of our own, unique to the engine.
char loading_marker;

// An owner's own handle; for any other script the player's ship, kept once made.
void pushSelf(lua_State* L, ScriptInstance& instance) {
    ScriptHost& host = *instance.host;
    const ScriptOwner& owner = instance.owner;
    if (owner.present) {
        switch (owner.kind) {
        case 1: return pushMissileHandle(L, std::uint8_t(owner.slot));
        case 2: return pushTurretHandle(L, owner.slot, owner.turret_index);
        default: return pushObject(L, owner.slot);
        }
    }
    if (host.player_object.valid) {
        lua_getref(L, host.player_object.ref);
        return;
    }
    if (!host.world) return lua_pushnil(L);
    const std::uint16_t slot = host.world->playerSlot();
    *static_cast<ObjectHandle*>(lua_newuserdatatagged(L, sizeof(ObjectHandle), int(UserdataTag::object))) =
        ObjectHandle{host.world->objectGeneration(slot), slot};
    host.player_object = OptionalRef{lua_ref(L, -1), true};
}

int requirePackage(lua_State* L, ScriptInstance& instance, std::string_view name, PackageId package) {
    if (!packageAllowed(package, instance.kind)) {
        raiseMessage(L, {name, " is not available to ", scriptKindName(instance.kind), " scripts"});
    }
    ScriptHost& host = *instance.host;
    if (package == PackageId::self) {
        pushSelf(L, instance);
        return 1;
    }
    const OptionalRef& table = host.packages[std::size_t(package)];
    if (!table.valid) raiseMessage(L, {name, " is not available here"});
    lua_getref(L, table.ref);
    return 1;
}

int requireModule(lua_State* L, ScriptInstance& instance, std::string_view name) {
    std::optional<std::string> script_name = scriptNameOf(name);
    if (!script_name) raiseMessage(L, {"require: the name ", name, " is too long"});
    lua_getref(L, instance.modules_ref);
    const int modules = lua_gettop(L);
    pushString(L, *script_name);
    lua_rawget(L, modules);
    if (lua_tolightuserdatatagged(L, -1, 0) == &loading_marker) {
        raiseMessage(L, {"circular require of ", *script_name});
    }
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);

    ScriptHost& host = *instance.host;
    const ModScripts* scripts = modScriptsOf(host, instance.mod_index);
    const CompiledScript* script = scripts ? scripts->find(*script_name) : nullptr;
    if (!script) {
        raiseMessage(L, {"mod ", modName(host, instance.mod_index), " has no script ", *script_name, ".luau"});
    }
    // A thread of the main state, whose globals are the shared ones, gives the module a globals
    // table of its own over them and never the requirer's.
    lua_State* main = host.lua;
    lua_State* loader = lua_newthread(main);
    luaL_sandboxthread(loader);
    const int status = luau_load(loader, script->chunk_name.c_str(), script->bytecode.data(), script->bytecode.size(), 0);
    lua_xmove(loader, L, 1);
    lua_pop(main, 1);
    if (status != 0 || lua_type(L, -1) != LUA_TFUNCTION) lua_error(L);

    pushString(L, *script_name);
    lua_pushlightuserdatatagged(L, &loading_marker, 0);
    lua_rawset(L, modules);
    if (lua_pcall(L, 0, 1, 0) != 0) {
        pushString(L, *script_name);
        lua_pushnil(L);
        lua_rawset(L, modules);
        lua_error(L);
    }
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        lua_pushboolean(L, 1);
    }
    pushString(L, *script_name);
    lua_pushvalue(L, -2);
    lua_rawset(L, modules);
    return 1;
}

}  // namespace

std::optional<PackageId> packageNamed(std::string_view name) {
    for (std::size_t i = 0; i < packages.size(); ++i) {
        if (packages[i].name == name) return PackageId(i);
    }
    return std::nullopt;
}

bool packageAllowed(PackageId package, ScriptKind kind) {
    return (packages[std::size_t(package)].kinds >> unsigned(kind)) & 1;
}

void setPackageTable(ScriptHost& host, PackageId package) {
    OptionalRef& entry = host.packages[std::size_t(package)];
    if (entry.valid) lua_unref(host.lua, entry.ref);
    entry.ref = lua_ref(host.lua, -1);
    entry.valid = true;
    lua_pop(host.lua, 1);
}

void buildPackageTables(ScriptHost& host) {
    lua_State* L = host.lua;
    lua_createtable(L, 0, 2);
    lua_pushcfunction(L, storageGameSection, "game_section");
    lua_rawsetfield(L, -2, "game_section");
    lua_pushcfunction(L, storageGlobalSection, "global_section");
    lua_rawsetfield(L, -2, "global_section");
    lua_setreadonly(L, -1, 1);
    setPackageTable(host, PackageId::storage);
}

int scriptRequire(lua_State* L) {
    ScriptInstance& instance = callingInstance(L, "require");
    if (lua_type(L, 1) != LUA_TSTRING) raiseMessage(L, {"require: expected a string, got ", typeName(L, 1)});
    const std::string_view name = *optString(L, 1);
    if (name.starts_with(package_prefix)) {
        const std::string_view rest = name.substr(package_prefix.size());
        const std::optional<PackageId> package = rest.size() >= 2 && rest.size() <= 14 ? packageNamed(rest) : std::nullopt;
        if (!package) raiseMessage(L, {"unknown package ", name});
        return requirePackage(L, instance, name, *package);
    }
    return requireModule(L, instance, name);
}

}  // namespace scripting
