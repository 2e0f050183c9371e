// Read-only tables on LuaJIT, whose VM has no read-only flag and can't see a write to a key
// that is present.
//
// A frozen table keeps its identity, and every key moves to a hidden store, the array part
// included, so that every plain assignment misses and meets the table's hidden metatable,
// whose __newindex raises "attempt to modify a readonly table" (for a key the store holds, when
// the original metatable has a __newindex of its own, which an absent key still reaches, as in
// Luau) and whose __index reads the store (then the original metatable's __index). Only the metamethod names that LuaJIT looks
// up raw (`kept_names`: "__index", "__call", ...) stay in place as well, because the frozen
// table may already be another value's metatable; the front end guards a write to those
// names (the prelude's __luau_mm and __luau_ro), since the VM can't. The front end also
// compiles `#` to a helper that reads a frozen table's length from its store. rawset,
// table.insert/remove/sort/clear/move, setmetatable and the C interface's setters refuse every
// write; next, pairs, ipairs, rawget, rawlen, unpack, getmetatable and the C interface's getters
// look through to the store and the original metatable.
//
// Costs and limits: reading a frozen table's moved key takes one __index step. A blob written
// by hand rather than by luau_compile gets none of the front end's checks. LuaJIT's own raw
// readers see only the kept names of a frozen table, so every one a script can reach (next,
// ipairs, unpack, rawget, rawlen, `#`, table.*) is replaced by one that looks through. The
// hidden metatable copies the original one's fields when the table is frozen: later changes
// to that metatable reach the frozen table only through its __index.
#include <cstring>

#include "luau/runtime/internal.h"

namespace luau::rt {

namespace {

// The names LuaJIT reads raw from a metatable (the VM's metamethods, __metatable, and the
// __tostring of tostring). The prelude's __luau_mm holds the same list.
const char* const kept_names[] = {"__index", "__newindex", "__gc",  "__mode", "__eq",  "__len",
                                  "__lt",    "__le",       "__concat", "__call", "__add", "__sub",
                                  "__mul",   "__div",      "__mod", "__pow",  "__unm", "__metatable",
                                  "__tostring", nullptr};

char store_key;      // proxy[&store_key] = the hidden store, which holds every key
char metatable_key;  // proxy[&metatable_key] = the original metatable

// Pushes the hidden metatable of a frozen table and returns true; pushes nothing otherwise.
bool pushProxy(lua_State* L, int idx) {
    if (::lua_type(L, idx) != LUA_TTABLE || !::lua_getmetatable(L, idx)) return false;
    ::lua_pushlightuserdata(L, &store_key);
    ::lua_rawget(L, -2);
    bool frozen = ::lua_type(L, -1) == LUA_TTABLE;
    ::lua_settop(L, frozen ? -2 : -3);
    return frozen;
}

// Pushes the store of a frozen table and returns true; pushes nothing otherwise.
bool pushStore(lua_State* L, int idx) {
    if (!pushProxy(L, idx)) return false;
    ::lua_pushlightuserdata(L, &store_key);
    ::lua_rawget(L, -2);
    ::lua_replace(L, -2);
    return true;
}

void proxyField(lua_State* L, int proxy, char* key) {
    ::lua_pushlightuserdata(L, key);
    ::lua_rawget(L, proxy);
}

int readonlyNewindex(lua_State* L) {
    readonlyError(L);
}

// __len of a frozen table whose original metatable has none: the store's border.
int storeLength(lua_State* L) {
    ::lua_pushnumber(L, double(::lua_objlen(L, lua_upvalueindex(1))));
    return 1;
}

int plainRawget(lua_State* L) {
    ::lua_settop(L, 2);
    ::lua_rawget(L, 1);
    return 1;
}

// A frozen table's __index when the original one is a function, and its __newindex when the
// original metatable has one (Luau still calls it for an absent key). They are Lua functions
// that tail-call the original, so that it may yield inside a coroutine as it could before.
constexpr char frozen_handlers[] = R"lua(
local rawget, refuse = ...
local function index(store, original)
    return function(t, k)
        local v = rawget(store, k)
        if v ~= nil then return v end
        return original(t, k)
    end
end
local function newindex(store, original)
    if type(original) == "function" then
        return function(t, k, v)
            if rawget(store, k) ~= nil then return refuse() end
            return original(t, k, v)
        end
    end
    return function(t, k, v)
        if rawget(store, k) ~= nil then return refuse() end
        original[k] = v
    end
end
return index, newindex
)lua";

// Pushes the handler that `which` (1: __index, 2: __newindex) makes of `store` and `original`.
void pushFrozenHandler(lua_State* L, int which, int store, int original) {
    Global* g = global(L);
    if (g->frozen_handlers_ref == 0) {
        if (::luaL_loadbuffer(L, frozen_handlers, sizeof frozen_handlers - 1, "=freeze") != 0) ::lua_error(L);
        ::lua_pushcfunction(L, plainRawget);
        ::lua_pushcfunction(L, readonlyNewindex);
        ::lua_call(L, 2, 2);
        ::lua_createtable(L, 2, 0);
        ::lua_insert(L, -3);
        ::lua_rawseti(L, -3, 2);
        ::lua_rawseti(L, -2, 1);
        g->frozen_handlers_ref = makeRef(L);
    }
    pushRef(L, g->frozen_handlers_ref);
    ::lua_rawgeti(L, -1, which);
    ::lua_replace(L, -2);
    ::lua_pushvalue(L, store);
    ::lua_pushvalue(L, original);
    ::lua_call(L, 2, 1);
}

bool isKeptName(lua_State* L, int idx) {
    if (::lua_type(L, idx) != LUA_TSTRING) return false;
    std::size_t len = 0;
    const char* s = ::lua_tolstring(L, idx, &len);
    if (len < 4 || s[0] != '_' || s[1] != '_') return false;
    for (const char* const* name = kept_names; *name; ++name)
        if (std::strlen(*name) == len && std::memcmp(*name, s, len) == 0) return true;
    return false;
}

void freeze(lua_State* L, int t) {
    reserveStack(L, 10);
    int base = ::lua_gettop(L);
    if (!::lua_getmetatable(L, t)) ::lua_pushnil(L);
    int mt = base + 1;

    ::lua_createtable(L, int(::lua_objlen(L, t)), 0);
    int store = base + 2;
    ::lua_pushnil(L);
    while (::lua_next(L, t)) {
        ::lua_pushvalue(L, -2);
        ::lua_insert(L, -2);
        ::lua_rawset(L, store);
    }
    bool moved = false;  // when every key stayed, reads need no store and misses stay fast
    ::lua_pushnil(L);
    while (::lua_next(L, store)) {
        ::lua_settop(L, -2);
        if (!isKeptName(L, -1)) {
            moved = true;
            ::lua_pushvalue(L, -1);
            ::lua_pushnil(L);
            ::lua_rawset(L, t);
        }
    }

    ::lua_createtable(L, 0, 8);
    int proxy = base + 3;
    bool has_mt = ::lua_type(L, mt) == LUA_TTABLE;
    if (has_mt) {
        ::lua_pushnil(L);
        while (luau::lua_next(L, mt)) {  // a frozen metatable's keys sit in its store
            ::lua_pushvalue(L, -2);
            ::lua_insert(L, -2);
            ::lua_rawset(L, proxy);
        }
        ::lua_getfield(L, mt, "__index");
    } else {
        ::lua_pushnil(L);
    }
    int index = ::lua_gettop(L);
    if (!moved) {
        ::lua_pushvalue(L, index);
    } else if (::lua_type(L, index) == LUA_TFUNCTION) {
        pushFrozenHandler(L, 1, store, index);
    } else {
        if (::lua_type(L, index) != LUA_TNIL) {  // another table: the store reads through to it
            ::lua_createtable(L, 0, 1);
            ::lua_pushvalue(L, index);
            ::lua_setfield(L, -2, "__index");
            ::lua_setmetatable(L, store);
        }
        ::lua_pushvalue(L, store);
    }
    ::lua_setfield(L, proxy, "__index");
    ::lua_settop(L, proxy);
    ::lua_getfield(L, proxy, "__newindex");  // the original metatable's, copied above
    if (::lua_type(L, -1) == LUA_TNIL) ::lua_pushcfunction(L, readonlyNewindex);
    else pushFrozenHandler(L, 2, store, ::lua_gettop(L));
    ::lua_setfield(L, proxy, "__newindex");
    ::lua_settop(L, proxy);
    ::lua_getfield(L, proxy, "__len");
    bool has_len = ::lua_type(L, -1) != LUA_TNIL;
    ::lua_settop(L, proxy);
    if (!has_len) {
        ::lua_pushvalue(L, store);
        ::lua_pushcclosure(L, storeLength, 1);
        ::lua_setfield(L, proxy, "__len");
    }
    ::lua_pushlightuserdata(L, &store_key);
    ::lua_pushvalue(L, store);
    ::lua_rawset(L, proxy);
    ::lua_pushlightuserdata(L, &metatable_key);
    ::lua_pushvalue(L, mt);
    ::lua_rawset(L, proxy);
    ::lua_setmetatable(L, t);
    ::lua_settop(L, base);
}

void thaw(lua_State* L, int t) {
    reserveStack(L, 6);
    int base = ::lua_gettop(L);
    pushProxy(L, t);
    int proxy = base + 1;
    proxyField(L, proxy, &store_key);
    int store = base + 2;
    ::lua_pushnil(L);
    while (::lua_next(L, store)) {
        ::lua_pushvalue(L, -2);
        ::lua_insert(L, -2);
        ::lua_rawset(L, t);
    }
    proxyField(L, proxy, &metatable_key);
    ::lua_setmetatable(L, t);
    ::lua_settop(L, base);
}

int frozenNextFunction(lua_State* L) {
    ::luaL_checktype(L, 1, LUA_TTABLE);
    ::lua_settop(L, 2);
    if (isReadonly(L, 1) ? frozenNext(L, 1) : ::lua_next(L, 1)) return 2;
    ::lua_pushnil(L);
    return 1;
}

}  // namespace

int frozenIpairsStep(lua_State* L) {
    double i = ::lua_tonumber(L, 2) + 1;
    ::lua_settop(L, 1);
    ::lua_pushnumber(L, i);
    ::lua_pushnumber(L, i);
    rawGetAny(L, 1);
    return ::lua_type(L, -1) == LUA_TNIL ? 0 : 2;
}

bool isReadonly(lua_State* L, int idx) {
    reserveStack(L, 2);
    if (!pushProxy(L, idx)) return false;
    ::lua_settop(L, -2);
    return true;
}

void readonlyError(lua_State* L) {
    raise(L, "attempt to modify a readonly table");
}

void checkWritable(lua_State* L, int idx) {
    if (isReadonly(L, idx)) readonlyError(L);
}

void setReadonly(lua_State* L, int idx, bool enabled) {
    idx = absIndex(L, idx);
    if (::lua_type(L, idx) != LUA_TTABLE) return;
    if (enabled == isReadonly(L, idx)) return;
    if (enabled) freeze(L, idx);
    else thaw(L, idx);
}

bool pushVisibleMetatable(lua_State* L, int idx) {
    if (hasHiddenTypeMetatable(::lua_type(L, idx))) return false;
    if (!::lua_getmetatable(L, idx)) return false;
    if (::lua_type(L, idx) == LUA_TTABLE) {
        ::lua_pushlightuserdata(L, &store_key);
        ::lua_rawget(L, -2);
        bool frozen = ::lua_type(L, -1) == LUA_TTABLE;
        ::lua_settop(L, -2);
        if (frozen) {
            ::lua_pushlightuserdata(L, &metatable_key);
            ::lua_rawget(L, -2);
            ::lua_replace(L, -2);
            if (::lua_type(L, -1) == LUA_TNIL) {
                ::lua_settop(L, -2);
                return false;
            }
        }
    }
    return true;
}

// The store holds every key of a frozen table, so its order is the table's.
int frozenNext(lua_State* L, int t) {
    reserveStack(L, 4);
    int key = ::lua_gettop(L);
    pushStore(L, t);
    ::lua_insert(L, key);
    if (!::lua_next(L, key)) {
        ::lua_settop(L, key - 1);
        return 0;
    }
    ::lua_remove(L, key);
    return 1;
}

void rawGetAny(lua_State* L, int idx) {
    if (::lua_type(L, idx) != LUA_TTABLE) raise(L, "table expected, got %s", typeNameOf(L, idx));
    reserveStack(L, 4);
    ::lua_pushvalue(L, -1);
    ::lua_rawget(L, idx);
    if (::lua_type(L, -1) != LUA_TNIL || !pushStore(L, idx)) {
        ::lua_remove(L, -2);
        return;
    }
    ::lua_pushvalue(L, -3);
    ::lua_rawget(L, -2);
    ::lua_replace(L, -4);
    ::lua_settop(L, -3);
}

std::size_t rawLength(lua_State* L, int idx) {
    reserveStack(L, 3);
    if (!pushStore(L, idx)) return ::lua_objlen(L, idx);
    std::size_t n = ::lua_objlen(L, -1);
    ::lua_settop(L, -2);
    return n;
}

void installReadonlySupport(lua_State* L) {
    Global* g = global(L);
    ::lua_pushcfunction(L, frozenNextFunction);
    g->frozen_next_ref = makeRef(L);
}

}  // namespace luau::rt
