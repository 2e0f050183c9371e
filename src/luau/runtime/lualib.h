// Luau's auxiliary library and standard library openers (lualib.h), carried on LuaJIT.
#pragma once
#include "luau/runtime/lua.h"

#define luaL_error(L, fmt, ...) luaL_errorL(L, fmt, ##__VA_ARGS__)
#define luaL_typeerror(L, narg, tname) luaL_typeerrorL(L, narg, tname)
#define luaL_argerror(L, narg, extramsg) luaL_argerrorL(L, narg, extramsg)
#define luaL_argcheck(L, cond, arg, extramsg) ((void)((cond) ? (void)0 : luaL_argerror(L, arg, extramsg)))
#define luaL_argexpected(L, cond, arg, tname) ((void)((cond) ? (void)0 : luaL_typeerror(L, arg, tname)))
#define luaL_checkstring(L, n) (luaL_checklstring(L, (n), nullptr))
#define luaL_optstring(L, n, d) (luaL_optlstring(L, (n), (d), nullptr))
#define luaL_getmetatable(L, n) (lua_getfield(L, LUA_REGISTRYINDEX, (n)))
#define luaL_opt(L, f, n, d) (lua_isnoneornil(L, (n)) ? (d) : f(L, (n)))
#define luaL_addstring(B, s) luaL_addlstring((B), (s), __builtin_strlen(s))

inline void luaL_addchar(luau::luaL_Strbuf* B, char c) { luau::luaL_addlstring(B, &c, 1); }

#define LUA_COLIBNAME "coroutine"
#define LUA_TABLIBNAME "table"
#define LUA_OSLIBNAME "os"
#define LUA_STRLIBNAME "string"
#define LUA_BITLIBNAME "bit32"
#define LUA_BUFFERLIBNAME "buffer"
#define LUA_UTF8LIBNAME "utf8"
#define LUA_MATHLIBNAME "math"
#define LUA_DBLIBNAME "debug"
#define LUA_VECLIBNAME "vector"

using luau::luaL_Reg;
using luau::luaL_Strbuf;
using luau::luaL_Buffer;
using luau::luaL_register;
using luau::luaL_getmetafield;
using luau::luaL_callmeta;
using luau::luaL_typeerrorL;
using luau::luaL_argerrorL;
using luau::luaL_checklstring;
using luau::luaL_optlstring;
using luau::luaL_checknumber;
using luau::luaL_optnumber;
using luau::luaL_checkboolean;
using luau::luaL_optboolean;
using luau::luaL_checkinteger;
using luau::luaL_optinteger;
using luau::luaL_checkunsigned;
using luau::luaL_optunsigned;
using luau::luaL_checkvector;
using luau::luaL_optvector;
using luau::luaL_checkstack;
using luau::luaL_checktype;
using luau::luaL_checkany;
using luau::luaL_newmetatable;
using luau::luaL_checkudata;
using luau::luaL_checkbuffer;
using luau::luaL_where;
using luau::luaL_errorL;
using luau::luaL_checkoption;
using luau::luaL_tolstring;
using luau::luaL_newstate;
using luau::luaL_typename;
using luau::luaL_traceback;
using luau::luaL_buffinit;
using luau::luaL_buffinitsize;
using luau::luaL_prepbuffsize;
using luau::luaL_addlstring;
using luau::luaL_addvalue;
using luau::luaL_pushresult;
using luau::luaL_pushresultsize;
using luau::luaopen_base;
using luau::luaopen_coroutine;
using luau::luaopen_table;
using luau::luaopen_os;
using luau::luaopen_string;
using luau::luaopen_bit32;
using luau::luaopen_buffer;
using luau::luaopen_utf8;
using luau::luaopen_math;
using luau::luaopen_debug;
using luau::luaopen_vector;
using luau::luaL_openlibs;
using luau::luaL_sandbox;
using luau::luaL_sandboxthread;
