// Luau's auxiliary library (luaL_*) on LuaJIT: argument checks with Luau's messages, string
// buffers, tracebacks in Luau's form.
#include <cstdio>
#include <cstring>
#include <string>

#include "luau/runtime/internal.h"

using namespace luau::rt;

namespace luau {

void luaL_register(lua_State* L, const char* libname, const luaL_Reg* l) {
    if (libname) {
        ::lua_getfield(L, LUA_GLOBALSINDEX, libname);
        if (::lua_type(L, -1) != LUA_TTABLE) {
            ::lua_settop(L, -2);
            ::lua_createtable(L, 0, 0);
            ::lua_pushvalue(L, -1);
            ::lua_setfield(L, LUA_GLOBALSINDEX, libname);
        }
    }
    setFunctions(L, l);
}

// A frozen metatable keeps most of its keys in its store.
int luaL_getmetafield(lua_State* L, int obj, const char* e) {
    if (hasHiddenTypeMetatable(::lua_type(L, obj)) || !::lua_getmetatable(L, obj)) return t_nil;
    ::lua_pushstring(L, e);
    rawGetAny(L, ::lua_gettop(L) - 1);
    if (::lua_type(L, -1) == LUA_TNIL) {
        ::lua_settop(L, -3);
        return t_nil;
    }
    ::lua_remove(L, -2);
    return luauType(L, -1);
}

int luaL_callmeta(lua_State* L, int obj, const char* e) {
    if (hasHiddenTypeMetatable(::lua_type(L, obj))) return 0;
    return ::luaL_callmeta(L, obj, e);
}

namespace {

// The debug name of the running C function, for argument errors; null when it has none.
const char* currentFunctionName(lua_State* L) {
    ::lua_Debug ar;
    if (!::lua_getstack(L, 0, &ar) || !::lua_getinfo(L, "f", &ar)) return nullptr;
    const char* name = functionName(L, -1);
    ::lua_settop(L, -2);
    return name;
}

}  // namespace

void luaL_typeerrorL(lua_State* L, int narg, const char* tname) {
    if (::lua_type(L, narg) == LUA_TNONE) {
        if (const char* fname = currentFunctionName(L)) raise(L, "missing argument #%d to '%s' (%s expected)", narg, fname, tname);
        raise(L, "missing argument #%d (%s expected)", narg, tname);
    }
    const char* got = typeNameOf(L, narg);
    if (const char* fname = currentFunctionName(L))
        raise(L, "invalid argument #%d to '%s' (%s expected, got %s)", narg, fname, tname, got);
    raise(L, "invalid argument #%d (%s expected, got %s)", narg, tname, got);
}

void luaL_argerrorL(lua_State* L, int narg, const char* extramsg) {
    if (const char* fname = currentFunctionName(L)) raise(L, "invalid argument #%d to '%s' (%s)", narg, fname, extramsg);
    raise(L, "invalid argument #%d (%s)", narg, extramsg);
}

const char* luaL_checklstring(lua_State* L, int numArg, std::size_t* l) {
    if (!::lua_isstring(L, numArg)) luaL_typeerrorL(L, numArg, "string");
    return luau::lua_tolstring(L, numArg, l);
}

const char* luaL_optlstring(lua_State* L, int numArg, const char* def, std::size_t* l) {
    if (::lua_type(L, numArg) <= LUA_TNIL) {
        if (l) *l = def ? std::strlen(def) : 0;
        return def;
    }
    return luau::luaL_checklstring(L, numArg, l);
}

double luaL_checknumber(lua_State* L, int numArg) {
    if (!::lua_isnumber(L, numArg)) luaL_typeerrorL(L, numArg, "number");
    return ::lua_tonumber(L, numArg);
}

double luaL_optnumber(lua_State* L, int nArg, double def) {
    return ::lua_type(L, nArg) <= LUA_TNIL ? def : luau::luaL_checknumber(L, nArg);
}

int luaL_checkboolean(lua_State* L, int narg) {
    if (::lua_type(L, narg) != LUA_TBOOLEAN) luaL_typeerrorL(L, narg, "boolean");
    return ::lua_toboolean(L, narg);
}

int luaL_optboolean(lua_State* L, int narg, int def) {
    return ::lua_type(L, narg) <= LUA_TNIL ? def : luaL_checkboolean(L, narg);
}

// Out-of-range numbers saturate instead of being converted with undefined behaviour.
int luaL_checkinteger(lua_State* L, int numArg) {
    double n = luau::luaL_checknumber(L, numArg);
    if (n != n) return 0;
    if (n >= 2147483647.0) return 2147483647;
    if (n <= -2147483648.0) return -2147483647 - 1;
    return int(n);
}

int luaL_optinteger(lua_State* L, int nArg, int def) {
    return ::lua_type(L, nArg) <= LUA_TNIL ? def : luau::luaL_checkinteger(L, nArg);
}

unsigned luaL_checkunsigned(lua_State* L, int numArg) {
    return unsigned(static_cast<long long>(luau::luaL_checknumber(L, numArg)));
}

unsigned luaL_optunsigned(lua_State* L, int numArg, unsigned def) {
    return ::lua_type(L, numArg) <= LUA_TNIL ? def : luaL_checkunsigned(L, numArg);
}

const float* luaL_checkvector(lua_State* L, int narg) {
    const float* v = toVector(L, narg);
    if (!v) luaL_typeerrorL(L, narg, "vector");
    return v;
}

const float* luaL_optvector(lua_State* L, int narg, const float* def) {
    return ::lua_type(L, narg) <= LUA_TNIL ? def : luaL_checkvector(L, narg);
}

void luaL_checkstack(lua_State* L, int sz, const char* msg) {
    if (!::lua_checkstack(L, sz)) {
        if (msg) raise(L, "stack overflow (%s)", msg);
        raise(L, "stack overflow");
    }
}

void luaL_checktype(lua_State* L, int narg, int t) {
    if (luauType(L, narg) != t) luaL_typeerrorL(L, narg, luauTypeName(t));
}

void luaL_checkany(lua_State* L, int narg) {
    if (::lua_type(L, narg) == LUA_TNONE) raise(L, "missing argument #%d", narg);
}

int luaL_newmetatable(lua_State* L, const char* tname) { return ::luaL_newmetatable(L, tname); }

void* luaL_checkudata(lua_State* L, int ud, const char* tname) {
    void* p = luau::lua_touserdata(L, ud);
    if (p && ::lua_type(L, ud) == LUA_TUSERDATA && ::lua_getmetatable(L, ud)) {
        ::lua_getfield(L, LUA_REGISTRYINDEX, tname);
        bool same = ::lua_rawequal(L, -1, -2);
        ::lua_settop(L, -3);
        if (same) return p;
    }
    luaL_typeerrorL(L, ud, tname);
}

void* luaL_checkbuffer(lua_State* L, int narg, std::size_t* len) {
    void* b = toBuffer(L, narg, len);
    if (!b) luaL_typeerrorL(L, narg, "buffer");
    return b;
}

void luaL_where(lua_State* L, int lvl) {
    ::lua_Debug ar;
    if (::lua_getstack(L, lvl, &ar)) {
        ::lua_getinfo(L, "Sl", &ar);
        if (ar.currentline > 0) {
            char text[LUA_IDSIZE + 32];
            std::snprintf(text, sizeof text, "%s:%d: ", ar.short_src, ar.currentline);
            ::lua_pushstring(L, text);
            return;
        }
    }
    ::lua_pushstring(L, "");
}

void luaL_errorL(lua_State* L, const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    luau::luaL_where(L, 1);
    luau::lua_pushvfstring(L, fmt, args);
    va_end(args);
    ::lua_concat(L, 2);
    ::lua_error(L);
    __builtin_unreachable();
}

int luaL_checkoption(lua_State* L, int narg, const char* def, const char* const lst[]) {
    const char* name = def ? luau::luaL_optlstring(L, narg, def, nullptr) : luau::luaL_checklstring(L, narg, nullptr);
    for (int i = 0; lst[i]; ++i) {
        if (std::strcmp(lst[i], name) == 0) return i;
    }
    char message[256];
    std::snprintf(message, sizeof message, "invalid option '%s'", name);
    luaL_argerrorL(L, narg, message);
}

const char* luaL_tolstring(lua_State* L, int idx, std::size_t* len) { return toText(L, idx, len); }

const char* luaL_typename(lua_State* L, int idx) { return typeNameOf(L, idx); }

void luaL_traceback(lua_State* L, lua_State* L1, const char* msg, int level) {
    std::string text;
    if (msg) {
        text += msg;
        text += '\n';
    }
    lua_Debug ar;
    for (int i = level; lua_getinfo(L1, i, "sln", &ar); ++i) {
        if (ar.what && std::strcmp(ar.what, "C") == 0) continue;
        if (ar.source) text += ar.short_src;
        if (ar.currentline > 0) text += ":" + std::to_string(ar.currentline);
        if (ar.name) {
            text += " function ";
            text += ar.name;
        }
        text += '\n';
        ar = lua_Debug{};
    }
    ::lua_pushlstring(L, text.data(), text.size());
}

// --- string buffers: the text is kept in `buffer` while it fits, then in a std::string.

namespace {

std::string& storage(luaL_Strbuf* B) {
    if (!B->storage) {
        auto* s = new std::string(B->buffer, std::size_t(B->p - B->buffer));
        B->storage = s;
    }
    return *static_cast<std::string*>(B->storage);
}

void release(luaL_Strbuf* B) {
    delete static_cast<std::string*>(B->storage);
    B->storage = nullptr;
}

}  // namespace

luaL_Strbuf::~luaL_Strbuf() { release(this); }

void luaL_buffinit(lua_State* L, luaL_Strbuf* B) {
    B->L = L;
    B->storage = nullptr;
    B->p = B->buffer;
    B->end = B->buffer + sizeof B->buffer;
}

char* luaL_buffinitsize(lua_State* L, luaL_Strbuf* B, std::size_t size) {
    luaL_buffinit(L, B);
    return luaL_prepbuffsize(B, size);
}

// Space for `size` more bytes; the caller writes them and moves B->p (through luaL_addsize or
// luaL_pushresultsize).
char* luaL_prepbuffsize(luaL_Strbuf* B, std::size_t size) {
    if (!B->storage && std::size_t(B->end - B->p) >= size) return B->p;
    std::string& s = storage(B);
    std::size_t used = B->storage && B->p >= s.data() && B->p <= s.data() + s.size()
                           ? std::size_t(B->p - s.data())
                           : s.size();
    s.resize(used + size);
    B->p = s.data() + used;
    B->end = s.data() + s.size();
    return B->p;
}

void luaL_addlstring(luaL_Strbuf* B, const char* s, std::size_t l) {
    char* p = luaL_prepbuffsize(B, l);
    std::memcpy(p, s, l);
    B->p += l;
}

void luaL_addvalue(luaL_Strbuf* B) {
    std::size_t len = 0;
    const char* s = luau::lua_tolstring(B->L, -1, &len);
    luaL_addlstring(B, s, len);
    ::lua_settop(B->L, -2);
}

void luaL_pushresult(luaL_Strbuf* B) {
    if (B->storage) {
        std::string& s = storage(B);
        std::size_t used = std::size_t(B->p - s.data());
        ::lua_pushlstring(B->L, s.data(), used);
        release(B);
    } else {
        ::lua_pushlstring(B->L, B->buffer, std::size_t(B->p - B->buffer));
    }
}

void luaL_pushresultsize(luaL_Strbuf* B, std::size_t size) {
    B->p += size;
    luaL_pushresult(B);
}

}  // namespace luau
