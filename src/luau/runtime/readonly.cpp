// Read-only tables on LuaJIT, whose VM has no read-only flag.
//
// A frozen table keeps its identity. Its array part (keys 1..n up to the first nil) and its
// keys that start with "__" stay in place, so that `#t`, ipairs, t[i] and metamethod lookups
// (which LuaJIT makes raw) behave as before; every other key moves to a hidden store. The table
// gets a hidden metatable whose __index reads the store (then the original metatable's
// __index) and whose __newindex raises "attempt to modify a readonly table". So adding a key, or
// assigning any key that moved, raises; rawset, table.insert/remove/sort/clear/move, setmetatable
// and the C interface's setters refuse every write. next, pairs, rawget, getmetatable and the C
// interface look through to the store and the original metatable.
//
// Limits (LuaJIT can't see a write to a key that is present): a plain assignment to an element
// of the array part or to a "__" key of a frozen table is not refused. Globals, the libraries,
// interface tables and userdata metatables have neither array parts nor scripts that can reach
// such keys, so the sandbox holds.
#include <cstring>

#include "luau/runtime/internal.h"

namespace luau::rt {

namespace {

char store_key;      // proxy[&store_key] = the hidden store
char metatable_key;  // proxy[&metatable_key] = the original metatable
char border_key;     // proxy[&border_key] = n, the length of the array part kept in place

// Pushes the hidden metatable of a frozen table and returns true; pushes nothing otherwise.
bool pushProxy(lua_State* L, int idx) {
    if (::lua_type(L, idx) != LUA_TTABLE || !::lua_getmetatable(L, idx)) return false;
    ::lua_pushlightuserdata(L, &store_key);
    ::lua_rawget(L, -2);
    bool frozen = ::lua_type(L, -1) == LUA_TTABLE;
    ::lua_settop(L, frozen ? -2 : -3);
    return frozen;
}

void proxyField(lua_State* L, int proxy, char* key) {
    ::lua_pushlightuserdata(L, key);
    ::lua_rawget(L, proxy);
}

int readonlyNewindex(lua_State* L) {
    readonlyError(L);
}

// __index of a frozen table whose original metatable has a function __index.
int storeThenFunctionIndex(lua_State* L) {
    ::lua_pushvalue(L, 2);
    ::lua_rawget(L, lua_upvalueindex(1));
    if (::lua_type(L, -1) != LUA_TNIL) return 1;
    ::lua_settop(L, 2);
    ::lua_pushvalue(L, lua_upvalueindex(2));
    ::lua_insert(L, 1);
    ::lua_call(L, 2, 1);
    return 1;
}

bool isArrayKey(lua_State* L, int idx, int border) {
    if (::lua_type(L, idx) != LUA_TNUMBER) return false;
    double k = ::lua_tonumber(L, idx);
    return k >= 1 && k <= border && k == double(int(k));
}

bool isMetaName(lua_State* L, int idx) {
    if (::lua_type(L, idx) != LUA_TSTRING) return false;
    std::size_t len = 0;
    const char* s = ::lua_tolstring(L, idx, &len);
    return len >= 2 && s[0] == '_' && s[1] == '_';
}

void freeze(lua_State* L, int t) {
    reserveStack(L, 10);
    int base = ::lua_gettop(L);
    if (!::lua_getmetatable(L, t)) ::lua_pushnil(L);
    int mt = base + 1;

    int border = 0;
    for (;;) {
        ::lua_rawgeti(L, t, border + 1);
        bool end = ::lua_type(L, -1) == LUA_TNIL;
        ::lua_settop(L, -2);
        if (end) break;
        ++border;
    }

    ::lua_createtable(L, 0, 0);
    int store = base + 2;
    ::lua_pushnil(L);
    while (::lua_next(L, t)) {
        if (!isArrayKey(L, -2, border)) {
            ::lua_pushvalue(L, -2);
            ::lua_pushvalue(L, -2);
            ::lua_rawset(L, store);
        }
        ::lua_settop(L, -2);
    }
    ::lua_pushnil(L);
    while (::lua_next(L, store)) {
        ::lua_settop(L, -2);
        if (!isMetaName(L, -1)) {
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
        while (::lua_next(L, mt)) {
            ::lua_pushvalue(L, -2);
            ::lua_insert(L, -2);
            ::lua_rawset(L, proxy);
        }
        ::lua_getfield(L, mt, "__index");
    } else {
        ::lua_pushnil(L);
    }
    int index = ::lua_gettop(L);
    if (::lua_type(L, index) == LUA_TFUNCTION) {
        ::lua_pushvalue(L, store);
        ::lua_pushvalue(L, index);
        ::lua_pushcclosure(L, storeThenFunctionIndex, 2);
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
    ::lua_pushcfunction(L, readonlyNewindex);
    ::lua_setfield(L, proxy, "__newindex");
    ::lua_pushlightuserdata(L, &store_key);
    ::lua_pushvalue(L, store);
    ::lua_rawset(L, proxy);
    ::lua_pushlightuserdata(L, &metatable_key);
    ::lua_pushvalue(L, mt);
    ::lua_rawset(L, proxy);
    ::lua_pushlightuserdata(L, &border_key);
    ::lua_pushnumber(L, border);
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

// Array part in place first, then the store.
int frozenNext(lua_State* L, int t) {
    reserveStack(L, 6);
    int key = ::lua_gettop(L);
    pushProxy(L, t);
    int proxy = key + 1;
    proxyField(L, proxy, &border_key);
    int border = int(::lua_tonumber(L, -1));
    ::lua_settop(L, proxy);
    int position = -1;  // -1: the key is the store's
    if (::lua_type(L, key) == LUA_TNIL) position = 0;
    else if (isArrayKey(L, key, border)) position = int(::lua_tonumber(L, key));
    if (position >= 0 && position < border) {
        ::lua_settop(L, key - 1);
        ::lua_pushnumber(L, position + 1);
        ::lua_rawgeti(L, t, position + 1);
        return 1;
    }
    proxyField(L, proxy, &store_key);
    int store = proxy + 1;
    if (position >= 0) ::lua_pushnil(L);
    else ::lua_pushvalue(L, key);
    if (!::lua_next(L, store)) {
        ::lua_settop(L, key - 1);
        return 0;
    }
    ::lua_replace(L, key + 1);  // the value into the proxy's slot
    ::lua_replace(L, key);          // key
    ::lua_settop(L, key + 1);
    return 1;
}

void rawGetAny(lua_State* L, int idx) {
    if (::lua_type(L, idx) != LUA_TTABLE) raise(L, "table expected, got %s", typeNameOf(L, idx));
    reserveStack(L, 5);
    ::lua_pushvalue(L, -1);
    ::lua_rawget(L, idx);
    if (::lua_type(L, -1) != LUA_TNIL || !pushProxy(L, idx)) {
        ::lua_remove(L, -2);
        return;
    }
    ::lua_pushlightuserdata(L, &store_key);
    ::lua_rawget(L, -2);
    ::lua_pushvalue(L, -4);
    ::lua_rawget(L, -2);
    ::lua_replace(L, -5);
    ::lua_settop(L, -4);
}

void installReadonlySupport(lua_State* L) {
    Global* g = global(L);
    ::lua_pushcfunction(L, frozenNextFunction);
    g->frozen_next_ref = makeRef(L);
}

}  // namespace luau::rt
