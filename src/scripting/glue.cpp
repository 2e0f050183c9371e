#include "scripting/glue.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "luau/runtime/lua.h"
#include "luau/runtime/lualib.h"
#include "scripting/script_host.h"
#include "scripting/script_instance.h"

namespace scripting {

void pushString(lua_State* L, std::string_view text) {
    lua_pushlstring(L, text.data(), text.size());
}

std::optional<std::string_view> optString(lua_State* L, int index) {
    if (lua_type(L, index) != LUA_TSTRING) return std::nullopt;
    std::size_t length = 0;
    const char* text = lua_tolstring(L, index, &length);
    return std::string_view(text, length);
}

std::optional<std::array<float, 3>> toVector(lua_State* L, int index) {
    const float* v = lua_tovector(L, index);
    if (!v) return std::nullopt;
    return std::array<float, 3>{v[0], v[1], v[2]};
}

std::string_view typeName(lua_State* L, int index) {
    const int type = lua_type(L, index);
    if (type == LUA_TUSERDATA && luaL_getmetafield(L, index, "__type")) {
        // The metatable holds the name for the state's life, so the bytes outlive the pop.
        std::optional<std::string_view> name = optString(L, -1);
        lua_pop(L, 1);
        if (name) return *name;
    }
    if (type == LUA_TNONE) return "no value";
    return lua_typename(L, type);
}

namespace {

// The cache entry at `key` when it is a handle equal to `handle`, else a new handle stored there.
template <typename Handle>
void pushCachedHandle(lua_State* L, const OptionalRef& cache, double key, UserdataTag tag, const Handle& handle) {
    lua_getref(L, cache.ref);
    lua_pushnumber(L, key);
    lua_rawget(L, -2);
    const auto* held = static_cast<const Handle*>(lua_touserdatatagged(L, -1, int(tag)));
    if (!held || !(*held == handle)) {
        lua_pop(L, 1);
        *static_cast<Handle*>(lua_newuserdatatagged(L, sizeof(Handle), int(tag))) = handle;
        lua_pushnumber(L, key);
        lua_pushvalue(L, -2);
        lua_rawset(L, -4);
    }
    lua_remove(L, -2);
}

}  // namespace

void pushObject(lua_State* L, std::uint16_t slot) {
    const ScriptHost& host = *hostOf(L);
    if (!host.world) return lua_pushnil(L);
    pushCachedHandle(L, host.object_handles, double(slot) + 1, UserdataTag::object,
                     ObjectHandle{host.world->objectGeneration(slot), slot});
}

void pushMissileHandle(lua_State* L, std::uint8_t slot) {
    const ScriptHost& host = *hostOf(L);
    if (!host.world) return lua_pushnil(L);
    pushCachedHandle(L, host.missile_handles, double(slot) + 1, UserdataTag::missile,
                     MissileHandle{host.world->missileGeneration(slot), slot});
}

void pushTurretHandle(lua_State* L, std::uint16_t slot, std::uint16_t turret_index) {
    const ScriptHost& host = *hostOf(L);
    if (!host.world) return lua_pushnil(L);
    const double key = double((std::uint32_t(slot) << 16) | turret_index) + 1;
    pushCachedHandle(L, host.turret_handles, key, UserdataTag::turret,
                     TurretHandle{host.world->objectGeneration(slot), slot, turret_index});
}

void moveValue(lua_State* from, lua_State* to) {
    lua_xmove(from, to, 1);
}

void releaseRef(lua_State* L, int ref) {
    lua_unref(L, ref);
}

void registerUserdataType(lua_State* L, UserdataTag tag, const char* type_name, std::span<const Metamethod> methods) {
    lua_createtable(L, 0, int(methods.size()) + 2);
    for (const Metamethod& method : methods) {
        lua_pushcfunction(L, method.function, method.name);
        lua_rawsetfield(L, -2, method.name);
    }
    lua_pushstring(L, type_name);
    lua_rawsetfield(L, -2, "__type");
    lua_pushstring(L, "The metatable is locked");
    lua_rawsetfield(L, -2, "__metatable");
    lua_setreadonly(L, -1, 1);
    lua_setuserdatametatable(L, int(tag));
}

void raiseMessage(lua_State* L, std::initializer_list<std::string_view> pieces) {
    char buffer[error_message_limit];
    std::size_t used = 0;
    for (std::string_view piece : pieces) {
        const std::size_t room = sizeof buffer - used;
        const std::size_t take = piece.size() < room ? piece.size() : room;
        std::memcpy(buffer + used, piece.data(), take);
        used += take;
        if (take < piece.size()) break;
    }
    luaL_where(L, 1);
    lua_pushlstring(L, buffer, used);
    lua_concat(L, 2);
    lua_error(L);
}

void raiseNotModScript(lua_State* L, std::string_view name) {
    raiseMessage(L, {name, " can only be used by mod scripts"});
}

void raiseScriptStopped(lua_State* L, std::string_view name) {
    raiseMessage(L, {name, ": this script has stopped"});
}

void raisePlayerOrMenuOnly(const ApiCall& call) {
    raiseMessage(call.state, {call.api_name, ": only player and menu scripts can use it"});
}

void raiseFieldNameExpected(lua_State* L, std::string_view type_name) {
    raiseMessage(L, {"expected a field's name, got ", type_name});
}

void raiseExpected(lua_State* L, std::string_view what, std::string_view type_name) {
    raiseMessage(L, {"expected ", what, ", got ", type_name});
}

ScriptInstance& callingInstance(lua_State* L, std::string_view name) {
    auto* instance = static_cast<ScriptInstance*>(lua_getthreaddata(L));
    if (!instance) raiseNotModScript(L, name);
    if (instance->stopped & 1) raiseScriptStopped(L, name);
    return *instance;
}

std::string_view plainNumberText(double value, char (&buffer)[400]) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return std::string_view(buffer, std::size_t(written.ptr - buffer));
}

}  // namespace scripting
