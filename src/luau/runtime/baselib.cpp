// Luau's base functions, coroutine, os and debug libraries by allow-list, over LuaJIT's.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "luau/runtime/internal.h"

namespace luau::rt {
namespace {

// --- base

int basePrint(lua_State* L) {
    int n = ::lua_gettop(L);
    std::string line;
    for (int i = 1; i <= n; ++i) {
        std::size_t len = 0;
        const char* s = toText(L, i, &len);
        if (i > 1) line += '\t';
        line.append(s, len);
        ::lua_settop(L, -2);
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return 0;
}

int baseTostring(lua_State* L) {
    luau::luaL_checkany(L, 1);
    int type = ::lua_type(L, 1);
    if (type == LUA_TNUMBER) {
        pushNumberText(L, ::lua_tonumber(L, 1));
        return 1;
    }
    if (type == LUA_TSTRING) {
        ::lua_settop(L, 1);
        return 1;
    }
    toText(L, 1, nullptr);
    return 1;
}

// LuaJIT's error, except that a number message given a position is written as Luau writes it.
int baseError(lua_State* L) {
    const int level = int(::luaL_optinteger(L, 2, 1));
    ::lua_settop(L, 1);
    if (::lua_isstring(L, 1) && level > 0) {
        ::luaL_where(L, level);
        if (::lua_type(L, 1) == LUA_TNUMBER) pushNumberText(L, ::lua_tonumber(L, 1));
        else ::lua_pushvalue(L, 1);
        ::lua_concat(L, 2);
    }
    return ::lua_error(L);
}

// LuaJIT's assert, but with Luau's word for a missing value; a text message gets the caller's
// position, as any raised text does, and any other value is raised as it is.
int baseAssert(lua_State* L) {
    luau::luaL_checkany(L, 1);
    if (::lua_toboolean(L, 1)) return ::lua_gettop(L);
    if (::lua_type(L, 2) <= LUA_TNIL) raise(L, "assertion failed!");
    ::lua_settop(L, 2);
    if (::lua_type(L, 2) == LUA_TNUMBER) {
        pushNumberText(L, ::lua_tonumber(L, 2));
        ::lua_replace(L, 2);
    }
    if (::lua_type(L, 2) == LUA_TSTRING) {
        luau::luaL_where(L, 1);
        ::lua_insert(L, 2);
        ::lua_concat(L, 2);
    }
    return ::lua_error(L);
}

// A function the runtime itself wrote in Lua (fast paths, argument checks, protected calls, the
// compiled code's helpers): shared by every script, so no script may change its environment.
bool isRuntimeFunction(lua_State* L, int idx) {
    if (::lua_type(L, idx) != LUA_TFUNCTION || ::lua_iscfunction(L, idx)) return false;
    ::lua_Debug ar;
    ::lua_pushvalue(L, idx);
    if (!::lua_getinfo(L, ">S", &ar)) return false;
    return std::strcmp(ar.source, "=[C]") == 0 || std::strcmp(ar.source, "=luau_prelude") == 0;
}

// A function whose environment a script reaches looks its library functions up each time from
// then on, as Luau's do: the table of those its chunk looked up when it started is emptied.
void forgetImports(lua_State* L, int idx) {
    if (::lua_type(L, idx) != LUA_TFUNCTION || ::lua_iscfunction(L, idx)) return;
    idx = absIndex(L, idx);
    for (int n = 1;; ++n) {
        const char* name = ::lua_getupvalue(L, idx, n);
        if (!name) return;
        if (std::strcmp(name, "__luau_imp") == 0 && ::lua_type(L, -1) == LUA_TTABLE) {
            ::lua_createtable(L, 0, 0);
            ::lua_setupvalue(L, idx, n);  // shared with every function of the chunk that reads it
            ::lua_settop(L, -2);
            return;
        }
        ::lua_settop(L, -2);
    }
}

// The function at level `level` of the caller's stack (level 1: the caller), or nothing.
bool pushLevel(lua_State* L, int level) {
    ::lua_Debug ar;
    if (!::lua_getstack(L, level, &ar)) return false;
    ::lua_getinfo(L, "f", &ar);
    return true;
}

int baseGetfenv(lua_State* L) {
    if (::lua_type(L, 1) != LUA_TFUNCTION) {
        if (::lua_type(L, 1) > LUA_TNIL && ::lua_type(L, 1) != LUA_TNUMBER) luau::luaL_typeerrorL(L, 1, "function or number");
        double level = ::lua_type(L, 1) <= LUA_TNIL ? 1 : ::lua_tonumber(L, 1);
        if (level < 0) luau::luaL_argerrorL(L, 1, "level must be non-negative");
        ::lua_settop(L, 0);
        if (level == 0) ::lua_pushnumber(L, 0);  // the thread's
        else if (!pushLevel(L, int(level))) luau::luaL_argerrorL(L, 1, "invalid level");
    }
    ::lua_settop(L, 1);
    forgetImports(L, 1);
    ::lua_pushvalue(L, lua_upvalueindex(1));  // LuaJIT's own
    ::lua_insert(L, 1);
    ::lua_call(L, 1, 1);
    return 1;
}

// LuaJIT's getfenv and setfenv, kept as Luau keeps them (deprecated); setfenv refuses the
// runtime's own functions, as Luau refuses a C function's.
int baseSetfenv(lua_State* L) {
    if (::lua_type(L, 2) != LUA_TTABLE) luau::luaL_typeerrorL(L, 2, "table");
    bool thread = false;
    if (::lua_type(L, 1) == LUA_TNUMBER) {
        double level = ::lua_tonumber(L, 1);
        if (level < 0) luau::luaL_argerrorL(L, 1, "level must be non-negative");
        thread = level == 0;
        if (!thread) {
            if (!pushLevel(L, int(level))) luau::luaL_argerrorL(L, 1, "invalid level");
            ::lua_replace(L, 1);
        }
    } else if (::lua_type(L, 1) != LUA_TFUNCTION) {
        luau::luaL_typeerrorL(L, 1, "function or number");
    }
    if (isRuntimeFunction(L, 1) || (::lua_type(L, 1) == LUA_TFUNCTION && ::lua_iscfunction(L, 1)))
        raise(L, "'setfenv' cannot change environment of given object");
    forgetImports(L, 1);
    ::lua_settop(L, 2);
    ::lua_pushvalue(L, lua_upvalueindex(1));  // LuaJIT's own
    ::lua_insert(L, 1);
    ::lua_call(L, 2, 1);
    return thread ? 0 : 1;
}

int baseType(lua_State* L) {
    luau::luaL_checkany(L, 1);
    ::lua_pushstring(L, luauTypeName(luauType(L, 1)));
    return 1;
}

int baseTypeof(lua_State* L) {
    luau::luaL_checkany(L, 1);
    ::lua_pushstring(L, typeNameOf(L, 1));
    return 1;
}

// A proxy's metatable carries the guard as its own metatable; the guard is the runtime's, so a
// script sees none.
bool isProxyGuard(lua_State* L, int idx) {
    Global* g = global(L);
    if (!g->proxy_guard_ref) return false;
    idx = absIndex(L, idx);
    pushRef(L, g->proxy_guard_ref);
    bool guard = ::lua_rawequal(L, idx, -1);
    ::lua_settop(L, -2);
    return guard;
}

bool hasProxyGuard(lua_State* L, int idx) {
    if (::lua_type(L, idx) != LUA_TTABLE || !::lua_getmetatable(L, idx)) return false;
    bool guarded = isProxyGuard(L, -1);
    ::lua_settop(L, -2);
    return guarded;
}

bool isGcKey(lua_State* L, int idx) {
    return ::lua_type(L, idx) == LUA_TSTRING && std::strcmp(::lua_tostring(L, idx), "__gc") == 0;
}

// New keys of a proxy's metatable land raw, except __gc: no finaliser ever runs for a script.
int proxyGuardNewindex(lua_State* L) {
    if (isGcKey(L, 2)) return 0;
    ::lua_settop(L, 3);
    ::lua_rawset(L, 1);
    return 0;
}

int baseNewproxy(lua_State* L) {
    int t = ::lua_type(L, 1);
    if (t != LUA_TNONE && t != LUA_TNIL && t != LUA_TBOOLEAN) luau::luaL_typeerrorL(L, 1, "nil or boolean");
    bool with_metatable = ::lua_toboolean(L, 1);
    ::lua_settop(L, 0);
    luau::lua_newuserdatatagged(L, 0, 0);
    if (!with_metatable) return 1;
    Global* g = global(L);
    if (!g->proxy_guard_ref) {
        ::lua_createtable(L, 0, 2);
        ::lua_pushcfunction(L, proxyGuardNewindex);
        ::lua_setfield(L, -2, "__newindex");
        ::lua_pushboolean(L, 0);
        ::lua_setfield(L, -2, "__metatable");  // the guard stays on
        g->proxy_guard_ref = makeRef(L);
    }
    ::lua_createtable(L, 0, 0);
    pushRef(L, g->proxy_guard_ref);
    ::lua_setmetatable(L, -2);
    ::lua_setmetatable(L, 1);
    return 1;
}

// Source text only, compiled by the front end; the chunk's globals are the calling thread's.
int baseLoadstring(lua_State* L) {
    std::size_t len = 0;
    const char* source = luau::luaL_checklstring(L, 1, &len);
    const char* chunkname = luau::luaL_optlstring(L, 2, source, nullptr);
    int status = 0;
    if (len > 0 && source[0] == '\x1b') {
        status = luau::luau_load(L, chunkname, source, len, 0);  // refused as bytecode
    } else {
        std::size_t size = 0;
        char* compiled = luau::luau_compile(source, len, nullptr, &size);
        if (!compiled) raise(L, "not enough memory");
        status = luau::luau_load(L, chunkname, compiled, size, 0);
        std::free(compiled);
    }
    if (status == 0) return 1;
    ::lua_pushnil(L);
    ::lua_insert(L, -2);
    return 2;
}

int baseGetmetatable(lua_State* L) {
    luau::luaL_checkany(L, 1);
    int type = luauType(L, 1);
    if (type == t_vector || type == t_buffer || !pushVisibleMetatable(L, 1)) {
        ::lua_pushnil(L);
        return 1;
    }
    if (isProxyGuard(L, -1)) {
        ::lua_pushnil(L);
        return 1;
    }
    ::lua_pushstring(L, "__metatable");
    ::lua_rawget(L, -2);
    if (::lua_type(L, -1) != LUA_TNIL) return 1;
    ::lua_settop(L, -2);
    return 1;
}

void checkTable(lua_State* L, int arg) {
    if (::lua_type(L, arg) != LUA_TTABLE) luau::luaL_typeerrorL(L, arg, "table");
}

int baseSetmetatable(lua_State* L) {
    checkTable(L, 1);
    int t = ::lua_type(L, 2);
    if (t != LUA_TNIL && t != LUA_TTABLE) luau::luaL_typeerrorL(L, 2, "nil or table");
    checkWritable(L, 1);
    if (pushVisibleMetatable(L, 1)) {
        ::lua_pushstring(L, "__metatable");
        ::lua_rawget(L, -2);
        if (::lua_type(L, -1) != LUA_TNIL) raise(L, "cannot change a protected metatable");
        ::lua_settop(L, -3);
    }
    ::lua_settop(L, 2);
    ::lua_setmetatable(L, 1);
    return 1;
}

int baseRawget(lua_State* L) {
    checkTable(L, 1);
    luau::luaL_checkany(L, 2);
    ::lua_settop(L, 2);
    rawGetAny(L, 1);
    return 1;
}

int baseRawset(lua_State* L) {
    checkTable(L, 1);
    luau::luaL_checkany(L, 2);
    luau::luaL_checkany(L, 3);
    checkWritable(L, 1);
    ::lua_settop(L, 3);
    if (isGcKey(L, 2) && hasProxyGuard(L, 1)) return 1;
    ::lua_rawset(L, 1);
    return 1;
}

int baseRawlen(lua_State* L) {
    int t = ::lua_type(L, 1);
    if (t != LUA_TTABLE && t != LUA_TSTRING) luau::luaL_typeerrorL(L, 1, "table or string");
    ::lua_pushnumber(L, double(rawLength(L, 1)));
    return 1;
}

int baseNext(lua_State* L) {
    checkTable(L, 1);
    ::lua_settop(L, 2);
    if (isReadonly(L, 1) ? frozenNext(L, 1) : ::lua_next(L, 1)) return 2;
    ::lua_pushnil(L);
    return 1;
}

int basePairs(lua_State* L) {
    checkTable(L, 1);
    Global* g = global(L);
    pushRef(L, isReadonly(L, 1) ? g->frozen_next_ref : g->native_next_ref);
    ::lua_pushvalue(L, 1);
    ::lua_pushnil(L);
    return 3;
}

// LuaJIT's own step for plain tables; a frozen table's elements sit in its store.
int baseIpairs(lua_State* L) {
    checkTable(L, 1);
    if (isReadonly(L, 1)) ::lua_pushcfunction(L, frozenIpairsStep);
    else pushRef(L, global(L)->native_ipairs_step_ref);
    ::lua_pushvalue(L, 1);
    ::lua_pushnumber(L, 0);
    return 3;
}

int baseCollectgarbage(lua_State* L) {
    const char* option = luau::luaL_optlstring(L, 1, "collect", nullptr);
    if (std::strcmp(option, "collect") == 0) {
        ::lua_gc(L, LUA_GCCOLLECT, 0);
        ::lua_pushnumber(L, 0);
        return 1;
    }
    if (std::strcmp(option, "count") == 0) {
        double kb = ::lua_gc(L, LUA_GCCOUNT, 0) + ::lua_gc(L, LUA_GCCOUNTB, 0) / 1024.0;
        ::lua_pushnumber(L, kb);
        return 1;
    }
    raise(L, "collectgarbage must be called with 'count' or 'collect'");
}

// --- coroutine

lua_State* checkThread(lua_State* L, int arg) {
    lua_State* co = ::lua_tothread(L, arg);
    if (!co) luau::luaL_typeerrorL(L, arg, "thread");
    return co;
}

int coCreate(lua_State* L) {
    if (::lua_type(L, 1) != LUA_TFUNCTION) luau::luaL_typeerrorL(L, 1, "function");
    lua_State* co = luau::lua_newthread(L);
    ::lua_pushvalue(L, 1);
    ::lua_xmove(L, co, 1);
    return 1;
}

// Resumes co with narg values from L; gives the count of results moved to L, or -1 with the
// error on L.
int auxResume(lua_State* L, lua_State* co, int narg) {
    int status = luau::lua_costatus(L, co);
    if (status != 1) {
        ::lua_pushstring(L, status == 3 || status == 4 ? "cannot resume dead coroutine"
                                                       : "cannot resume non-suspended coroutine");
        return -1;
    }
    if (!::lua_checkstack(co, narg)) {
        ::lua_pushstring(L, "too many arguments to resume");
        return -1;
    }
    ::lua_xmove(L, co, narg);
    Global* g = global(L);
    std::uint8_t caller_memcat = g->current_memcat;
    enterThread(co);  // what the coroutine allocates counts for its own category
    double open = openProtectedCalls(L);
    status = ::lua_resume(co, narg);
    restoreProtectedCalls(L, open);
    setCurrentMemcat(L, caller_memcat);
    if (status == 0 || status == LUA_YIELD) {
        int nres = ::lua_gettop(co);
        if (!::lua_checkstack(L, nres + 1)) {
            ::lua_settop(co, 0);
            ::lua_pushstring(L, "too many results to resume");
            return -1;
        }
        ::lua_xmove(co, L, nres);
        return nres;
    }
    ::lua_xmove(co, L, 1);
    return -1;
}

int coResume(lua_State* L) {
    lua_State* co = checkThread(L, 1);
    int r = auxResume(L, co, ::lua_gettop(L) - 1);
    if (r < 0) {
        ::lua_pushboolean(L, 0);
        ::lua_insert(L, -2);
        return 2;
    }
    ::lua_pushboolean(L, 1);
    ::lua_insert(L, -(r + 1));
    return r + 1;
}

// LuaJIT's own wrap, so that calling the function resumes the coroutine in LuaJIT's fast
// function, which its compiler stitches into a trace; the thread it makes is taken in as the
// runtime's own (its category and thread data from the caller's).
int coWrap(lua_State* L) {
    if (::lua_type(L, 1) != LUA_TFUNCTION) luau::luaL_typeerrorL(L, 1, "function");
    Global* g = global(L);
    if (!g->native_wrap_ref) raise(L, "coroutines need the base library");
    ::lua_settop(L, 1);
    pushRef(L, g->native_wrap_ref);
    ::lua_insert(L, 1);
    enterThread(L);
    ::lua_call(L, 1, 1);
    if (!::lua_getupvalue(L, 1, 1) || ::lua_type(L, -1) != LUA_TTHREAD) raise(L, "cannot wrap the function");
    adoptThread(L, ::lua_tothread(L, -1));
    pushRef(L, g->wrapped_threads_ref);
    ::lua_pushvalue(L, -2);
    ::lua_pushvalue(L, 1);
    ::lua_rawset(L, -3);
    ::lua_settop(L, 1);
    return 1;
}

int coStatus(lua_State* L) {
    lua_State* co = checkThread(L, 1);
    static const char* const names[] = {"running", "suspended", "normal", "dead", "dead"};
    ::lua_pushstring(L, names[luau::lua_costatus(L, co)]);
    return 1;
}

int coRunning(lua_State* L) {
    ::lua_pushthread(L);
    return 1;
}

int coIsyieldable(lua_State* L) {
    ::lua_pushboolean(L, ::lua_isyieldable(L));
    return 1;
}

int coClose(lua_State* L) {
    lua_State* co = checkThread(L, 1);
    int status = luau::lua_costatus(L, co);
    if (status == 0 || status == 2) raise(L, "cannot close %s coroutine", status == 0 ? "running" : "normal");
    threadInfo(co).closed = true;
    recordCategory(L, 1, -1);
    // A wrap function of the thread resumes a finished thread from now on: "cannot resume dead
    // coroutine", as LuaJIT's wrap would not see the thread closed.
    Global* g = global(L);
    pushRef(L, g->wrapped_threads_ref);
    ::lua_pushvalue(L, 1);
    ::lua_rawget(L, -2);
    if (::lua_type(L, -1) == LUA_TFUNCTION) {
        pushRef(L, g->dead_thread_ref);
        ::lua_setupvalue(L, -2, 1);
    }
    ::lua_settop(L, 1);
    if (status == 4) {
        ::lua_pushboolean(L, 0);
        if (::lua_gettop(co) > 0) ::lua_xmove(co, L, 1);
        else ::lua_pushnil(L);
        ::lua_settop(co, 0);
        return 2;
    }
    ::lua_settop(co, 0);
    ::lua_pushboolean(L, 1);
    return 1;
}

// --- debug: info and traceback only.

int debugInfo(lua_State* L) {
    int arg = 1;
    lua_State* L1 = L;
    if (::lua_type(L, 1) == LUA_TTHREAD) {
        L1 = ::lua_tothread(L, 1);
        arg = 2;
    }
    const char* options = luau::luaL_checklstring(L, arg + 1, nullptr);
    for (const char* c = options; *c; ++c) {
        if (!std::strchr("slnaf", *c)) luau::luaL_argerrorL(L, arg + 1, "invalid option");
    }
    luau::lua_Debug ar;
    if (::lua_type(L, arg) == LUA_TNUMBER) {
        double level = ::lua_tonumber(L, arg);
        if (level < 0) luau::luaL_argerrorL(L, arg, "level can't be negative");
        // Level 0 is debug.info itself when asked about the calling thread.
        if (!luau::lua_getinfo(L1, int(level), options, &ar)) return 0;
        if (std::strchr(options, 'f')) {
            if (L1 != L) ::lua_xmove(L1, L, 1);
        }
    } else if (::lua_type(L, arg) == LUA_TFUNCTION) {
        ::lua_pushvalue(L, arg);
        if (!luau::lua_getinfo(L, -1, options, &ar)) return 0;
        if (std::strchr(options, 'f')) ::lua_remove(L, -2);
        else ::lua_settop(L, -2);
    } else {
        luau::luaL_argerrorL(L, arg, "function or level expected");
    }
    int function_slot = std::strchr(options, 'f') ? ::lua_gettop(L) : 0;
    int results = 0;
    for (const char* c = options; *c; ++c) {
        switch (*c) {
        case 's': ::lua_pushstring(L, ar.short_src ? ar.short_src : "?"); ++results; break;
        case 'l': ::lua_pushnumber(L, ar.currentline > 0 ? ar.currentline : ar.linedefined > 0 ? ar.linedefined : -1); ++results; break;
        case 'n': if (ar.name) ::lua_pushstring(L, ar.name); else ::lua_pushnil(L); ++results; break;
        case 'a': ::lua_pushnumber(L, ar.nparams); ::lua_pushboolean(L, ar.isvararg); results += 2; break;
        case 'f': ::lua_pushvalue(L, function_slot); ++results; break;
        default: break;
        }
    }
    return results;
}

int debugTraceback(lua_State* L) {
    int arg = 1;
    lua_State* L1 = L;
    if (::lua_type(L, 1) == LUA_TTHREAD) {
        L1 = ::lua_tothread(L, 1);
        arg = 2;
    }
    const char* msg = luau::luaL_optlstring(L, arg, nullptr, nullptr);
    int level = luau::luaL_optinteger(L, arg + 1, L1 == L ? 1 : 0);
    luau::luaL_traceback(L, L1, msg, level);
    return 1;
}

void keepOnly(lua_State* L, int table, const char* const* names) {
    ::lua_pushnil(L);
    while (::lua_next(L, table)) {
        ::lua_settop(L, -2);
        bool keep = false;
        if (::lua_type(L, -1) == LUA_TSTRING) {
            const char* key = ::lua_tostring(L, -1);
            for (const char* const* n = names; *n; ++n) keep = keep || std::strcmp(*n, key) == 0;
        }
        if (!keep) {
            ::lua_pushvalue(L, -1);
            ::lua_pushnil(L);
            ::lua_rawset(L, table);
        }
    }
}

void callOpener(lua_State* L, lua_CFunction opener) {
    ::lua_pushcfunction(L, opener);
    ::lua_call(L, 0, 0);
}

// os.date takes Luau's conversions only, and gives nil for a local time before the epoch;
// LuaJIT's date then writes the text.
int osDate(lua_State* L) {
    const char* s = luau::luaL_optlstring(L, 1, "%c", nullptr);
    double t = luau::luaL_optnumber(L, 2, -1);
    bool now = ::lua_type(L, 2) <= LUA_TNIL;
    bool utc = *s == '!';
    if (utc) ++s;
    if (!now && t < 0 && !utc) {
        ::lua_pushnil(L);
        return 1;
    }
    if (std::strcmp(s, "*t") != 0) {
        for (; *s; ++s)
            if (*s == '%' && s[1] != '\0' && !std::strchr("aAbBcdHIjmMpSUwWxXyYzZ%", *++s))
                luau::luaL_argerrorL(L, 1, "invalid conversion specifier");
    }
    ::lua_settop(L, now ? 1 : 2);
    ::lua_pushvalue(L, lua_upvalueindex(1));
    ::lua_insert(L, 1);
    ::lua_call(L, now ? 1 : 2, 1);
    return 1;
}

}  // namespace

void openBase(lua_State* L) {
    callOpener(L, ::luaopen_base);  // also makes LuaJIT's coroutine table
    static const char* const kept[] = {"assert", "error", "gcinfo", "getfenv", "pcall", "rawequal",
                                       "select", "setfenv", "tonumber", "unpack", "xpcall", "_G",
                                       "coroutine", "string", "table", "math", "os", "debug", "utf8",
                                       "bit32", "buffer", "vector", nullptr};
    Global* g = global(L);
    ::lua_getfield(L, LUA_GLOBALSINDEX, "next");  // LuaJIT's own, returned by pairs for plain tables
    g->native_next_ref = makeRef(L);
    ::lua_getfield(L, LUA_GLOBALSINDEX, "type");
    g->native_type_ref = makeRef(L);
    ::lua_getfield(L, LUA_GLOBALSINDEX, "getmetatable");
    g->native_getmetatable_ref = makeRef(L);
    ::lua_getfield(L, LUA_GLOBALSINDEX, "tostring");
    g->native_tostring_ref = makeRef(L);
    ::lua_getfield(L, LUA_GLOBALSINDEX, "setmetatable");
    g->native_setmetatable_ref = makeRef(L);
    ::lua_getfield(L, LUA_GLOBALSINDEX, "ipairs");
    ::lua_createtable(L, 0, 0);
    ::lua_call(L, 1, 1);  // its first result is the step function
    g->native_ipairs_step_ref = makeRef(L);
    keepOnly(L, LUA_GLOBALSINDEX, kept);
    static const luaL_Reg functions[] = {
        {"print", basePrint}, {"error", baseError}, {"tostring", baseTostring}, {"type", baseType}, {"typeof", baseTypeof},
        {"getmetatable", baseGetmetatable}, {"setmetatable", baseSetmetatable}, {"rawget", baseRawget},
        {"rawset", baseRawset}, {"rawlen", baseRawlen}, {"next", baseNext}, {"pairs", basePairs}, {"ipairs", baseIpairs},
        {"collectgarbage", baseCollectgarbage}, {"loadstring", baseLoadstring}, {"newproxy", baseNewproxy},
        {"assert", baseAssert}, {nullptr, nullptr}};
    ::lua_pushvalue(L, LUA_GLOBALSINDEX);
    setFunctions(L, functions);
    ::lua_getfield(L, -1, "setfenv");
    ::lua_pushcclosure(L, baseSetfenv, 1);
    setFunctionName(L, -1, "setfenv");
    ::lua_setfield(L, -2, "setfenv");
    ::lua_getfield(L, -1, "getfenv");
    ::lua_pushcclosure(L, baseGetfenv, 1);
    setFunctionName(L, -1, "getfenv");
    ::lua_setfield(L, -2, "getfenv");
    ::lua_pushstring(L, "Luau");
    ::lua_setfield(L, -2, "_VERSION");
    ::lua_settop(L, -2);
}

// LuaJIT resumes a coroutine in its own fast function, without the C interface: the runtime's
// resume is a Lua function that takes it whenever the coroutine allocates for the same memory
// category as the code that resumes it (always, unless the host set the categories apart).
// Anything else (another category, a closed coroutine, a value that is no thread) goes to the C
// function, which switches the category and gives Luau's errors.
constexpr const char kCoroutines[] = R"lua(
local co, nresume, active, categories, cresume, rawtype = ...
local running = "cannot resume running coroutine"  -- LuaJIT's word for a running or normal one
local function resumed(ok, ...)
    if ok then return true, ... end
    if ... == running then return false, "cannot resume non-suspended coroutine" end
    return false, ...
end
co.resume = function(...)
    local thread = ...
    if rawtype(thread) == "thread" and categories[thread] == active[1] then return resumed(nresume(...)) end
    return cresume(...)
end
)lua";

void openCoroutine(lua_State* L) {
    ::lua_getfield(L, LUA_GLOBALSINDEX, "coroutine");
    if (::lua_type(L, -1) != LUA_TTABLE) {
        ::lua_settop(L, -2);
        ::lua_createtable(L, 0, 8);
        ::lua_pushvalue(L, -1);
        ::lua_setfield(L, LUA_GLOBALSINDEX, "coroutine");
    }
    ::lua_getfield(L, -1, "yield");  // LuaJIT's own yield stays
    ::lua_createtable(L, 0, 8);
    ::lua_insert(L, -2);
    ::lua_setfield(L, -2, "yield");
    static const luaL_Reg functions[] = {
        {"create", coCreate}, {"resume", coResume}, {"wrap", coWrap}, {"status", coStatus},
        {"running", coRunning}, {"isyieldable", coIsyieldable}, {"close", coClose}, {nullptr, nullptr}};
    setFunctions(L, functions);
    int library = ::lua_gettop(L);
    int native = library - 1;  // LuaJIT's coroutine table
    Global* g = global(L);
    if (!g->thread_categories_ref) {
        ::lua_createtable(L, 0, 4);
        ::lua_createtable(L, 0, 1);
        ::lua_pushstring(L, "k");
        ::lua_setfield(L, -2, "__mode");
        ::lua_setmetatable(L, -2);
        g->thread_categories_ref = makeRef(L);
        ::lua_createtable(L, 1, 0);
        ::lua_pushnumber(L, g->current_memcat);
        ::lua_rawseti(L, -2, 1);
        g->active_category_ref = makeRef(L);
        // Threads made before this have no entry, so their resumes take the C functions.
        ::lua_pushthread(g->main);
        if (g->main != L) ::lua_xmove(g->main, L, 1);
        recordCategory(L, -1, threadInfo(g->main).memcat);
        ::lua_settop(L, -2);
    }
    ::lua_getfield(L, native, "resume");
    bool has_native = ::lua_type(L, -1) == LUA_TFUNCTION;
    ::lua_settop(L, library);
    if (has_native) {
        ::lua_getfield(L, native, "wrap");
        g->native_wrap_ref = makeRef(L);
        ::lua_createtable(L, 0, 0);
        ::lua_createtable(L, 0, 1);
        ::lua_pushstring(L, "kv");
        ::lua_setfield(L, -2, "__mode");
        ::lua_setmetatable(L, -2);
        g->wrapped_threads_ref = makeRef(L);
        ::lua_newthread(L);
        g->dead_thread_ref = makeRef(L);
        if (::luaL_loadbuffer(L, kCoroutines, sizeof kCoroutines - 1, "=[C]") != 0) ::lua_error(L);  // a build fault
        ::lua_pushvalue(L, library);
        ::lua_getfield(L, native, "resume");
        pushRef(L, g->active_category_ref);
        pushRef(L, g->thread_categories_ref);
        ::lua_getfield(L, library, "resume");
        pushRef(L, g->native_type_ref);
        ::lua_call(L, 6, 0);
        ::lua_getfield(L, library, "resume");
        setFunctionName(L, -1, "resume");
        ::lua_settop(L, library);
    }
    ::lua_setfield(L, LUA_GLOBALSINDEX, "coroutine");
    ::lua_settop(L, -2);
}

void openOs(lua_State* L) {
    callOpener(L, ::luaopen_os);
    ::lua_getfield(L, LUA_GLOBALSINDEX, "os");
    ::lua_createtable(L, 0, 4);
    for (const char* name : {"clock", "difftime", "time"}) {
        ::lua_getfield(L, -2, name);
        ::lua_setfield(L, -2, name);
    }
    ::lua_getfield(L, -2, "date");
    ::lua_pushcclosure(L, osDate, 1);
    setFunctionName(L, -1, "date");
    ::lua_setfield(L, -2, "date");
    ::lua_setfield(L, LUA_GLOBALSINDEX, "os");
    ::lua_settop(L, -2);
}

void openDebug(lua_State* L) {
    static const luaL_Reg functions[] = {{"info", debugInfo}, {"traceback", debugTraceback}, {nullptr, nullptr}};
    ::lua_createtable(L, 0, 2);
    setFunctions(L, functions);
    ::lua_setfield(L, LUA_GLOBALSINDEX, "debug");
}

}  // namespace luau::rt
