// Luau's core C interface (lua.h), carried on LuaJIT: the names, constants and macros engine
// code is written against. See luau_api.h for how this sits beside LuaJIT's own interface.
#pragma once
#include "luau/runtime/luau_api.h"

#define LUA_MULTRET (-1)
#define LUAI_MAXCSTACK 8000
#define LUA_REGISTRYINDEX (-LUAI_MAXCSTACK - 2000)
#define LUA_ENVIRONINDEX (-LUAI_MAXCSTACK - 2001)
#define LUA_GLOBALSINDEX (-LUAI_MAXCSTACK - 2002)
#define lua_upvalueindex(i) (LUA_GLOBALSINDEX - (i))
#define lua_ispseudo(i) ((i) <= LUA_REGISTRYINDEX)

#define LUA_OK 0
#define LUA_YIELD 1
#define LUA_ERRRUN 2
#define LUA_ERRSYNTAX 3
#define LUA_ERRMEM 4
#define LUA_ERRERR 5
#define LUA_BREAK 6

#define LUA_CORUN 0
#define LUA_COSUS 1
#define LUA_CONOR 2
#define LUA_COFIN 3
#define LUA_COERR 4

#define LUA_TNONE (-1)
#define LUA_TNIL 0
#define LUA_TBOOLEAN 1
#define LUA_TLIGHTUSERDATA 2
#define LUA_TNUMBER 3
#define LUA_TVECTOR 4
#define LUA_TSTRING 5
#define LUA_TTABLE 6
#define LUA_TFUNCTION 7
#define LUA_TUSERDATA 8
#define LUA_TTHREAD 9
#define LUA_TBUFFER 10

#define LUA_MINSTACK 20
#define LUA_UTAG_LIMIT 128
#define LUA_LUTAG_LIMIT 128
#define LUA_MEMORY_CATEGORIES 256
#define LUA_IDSIZE 256

#define LUA_GCSTOP 0
#define LUA_GCRESTART 1
#define LUA_GCCOLLECT 2
#define LUA_GCCOUNT 3
#define LUA_GCCOUNTB 4
#define LUA_GCISRUNNING 5
#define LUA_GCSTEP 6
#define LUA_GCSETGOAL 7
#define LUA_GCSETSTEPMUL 8
#define LUA_GCSETSTEPSIZE 9

#define LUA_NOREF (-1)
#define LUA_REFNIL 0

#define lua_tonumber(L, i) lua_tonumberx(L, i, nullptr)
#define lua_tointeger(L, i) lua_tointegerx(L, i, nullptr)
#define lua_tounsigned(L, i) lua_tounsignedx(L, i, nullptr)
#define lua_pop(L, n) lua_settop(L, -(n)-1)
#define lua_newtable(L) lua_createtable(L, 0, 0)
#define lua_newuserdata(L, s) lua_newuserdatatagged(L, s, 0)
#define lua_strlen(L, i) lua_objlen(L, (i))
#define lua_isfunction(L, n) (lua_type(L, (n)) == LUA_TFUNCTION)
#define lua_istable(L, n) (lua_type(L, (n)) == LUA_TTABLE)
#define lua_islightuserdata(L, n) (lua_type(L, (n)) == LUA_TLIGHTUSERDATA)
#define lua_isnil(L, n) (lua_type(L, (n)) == LUA_TNIL)
#define lua_isboolean(L, n) (lua_type(L, (n)) == LUA_TBOOLEAN)
#define lua_isvector(L, n) (lua_type(L, (n)) == LUA_TVECTOR)
#define lua_isthread(L, n) (lua_type(L, (n)) == LUA_TTHREAD)
#define lua_isbuffer(L, n) (lua_type(L, (n)) == LUA_TBUFFER)
#define lua_isnone(L, n) (lua_type(L, (n)) == LUA_TNONE)
#define lua_isnoneornil(L, n) (lua_type(L, (n)) <= LUA_TNIL)
#define lua_pushliteral(L, s) lua_pushlstring(L, "" s, (sizeof(s) / sizeof(char)) - 1)
#define lua_pushcfunction(L, fn, debugname) lua_pushcclosurek(L, fn, debugname, 0, nullptr)
#define lua_pushcclosure(L, fn, debugname, nup) lua_pushcclosurek(L, fn, debugname, nup, nullptr)
#define lua_pushlightuserdata(L, p) lua_pushlightuserdatatagged(L, p, 0)
#define lua_setglobal(L, s) lua_setfield(L, LUA_GLOBALSINDEX, (s))
#define lua_getglobal(L, s) lua_getfield(L, LUA_GLOBALSINDEX, (s))
#define lua_tostring(L, i) lua_tolstring(L, (i), nullptr)
#define lua_pushfstring(L, fmt, ...) lua_pushfstringL(L, fmt, ##__VA_ARGS__)
#define lua_getref(L, ref) lua_rawgeti(L, LUA_REGISTRYINDEX, (ref))

using luau::lua_CFunction;
using luau::lua_Continuation;
using luau::lua_Alloc;
using luau::lua_Destructor;
using luau::lua_Debug;
using luau::lua_Callbacks;
using luau::lua_newstate;
using luau::lua_close;
using luau::lua_newthread;
using luau::lua_mainthread;
using luau::lua_callbacks;
using luau::lua_getallocf;
using luau::lua_absindex;
using luau::lua_gettop;
using luau::lua_settop;
using luau::lua_pushvalue;
using luau::lua_remove;
using luau::lua_insert;
using luau::lua_replace;
using luau::lua_checkstack;
using luau::lua_rawcheckstack;
using luau::lua_xmove;
using luau::lua_xpush;
using luau::lua_isnumber;
using luau::lua_isstring;
using luau::lua_iscfunction;
using luau::lua_isLfunction;
using luau::lua_isuserdata;
using luau::lua_type;
using luau::lua_typename;
using luau::lua_equal;
using luau::lua_rawequal;
using luau::lua_lessthan;
using luau::lua_tonumberx;
using luau::lua_tointegerx;
using luau::lua_tounsignedx;
using luau::lua_tovector;
using luau::lua_toboolean;
using luau::lua_tolstring;
using luau::lua_objlen;
using luau::lua_tocfunction;
using luau::lua_tolightuserdata;
using luau::lua_tolightuserdatatagged;
using luau::lua_touserdata;
using luau::lua_touserdatatagged;
using luau::lua_userdatatag;
using luau::lua_lightuserdatatag;
using luau::lua_tothread;
using luau::lua_tobuffer;
using luau::lua_topointer;
using luau::lua_pushnil;
using luau::lua_pushnumber;
using luau::lua_pushinteger;
using luau::lua_pushunsigned;
using luau::lua_pushvector;
using luau::lua_pushlstring;
using luau::lua_pushstring;
using luau::lua_pushvfstring;
using luau::lua_pushfstringL;
using luau::lua_pushcclosurek;
using luau::lua_pushboolean;
using luau::lua_pushthread;
using luau::lua_pushlightuserdatatagged;
using luau::lua_newuserdatatagged;
using luau::lua_newuserdatataggedwithmetatable;
using luau::lua_newuserdatadtor;
using luau::lua_newbuffer;
using luau::lua_gettable;
using luau::lua_getfield;
using luau::lua_rawgetfield;
using luau::lua_rawget;
using luau::lua_rawgeti;
using luau::lua_createtable;
using luau::lua_setreadonly;
using luau::lua_getreadonly;
using luau::lua_setsafeenv;
using luau::lua_getmetatable;
using luau::lua_getfenv;
using luau::lua_settable;
using luau::lua_setfield;
using luau::lua_rawsetfield;
using luau::lua_rawset;
using luau::lua_rawseti;
using luau::lua_setmetatable;
using luau::lua_setfenv;
using luau::lua_call;
using luau::lua_pcall;
using luau::lua_cpcall;
using luau::lua_yield;
using luau::lua_resume;
using luau::lua_status;
using luau::lua_isyieldable;
using luau::lua_getthreaddata;
using luau::lua_setthreaddata;
using luau::lua_costatus;
using luau::lua_gc;
using luau::lua_setmemcat;
using luau::lua_totalbytes;
using luau::lua_error;
using luau::lua_next;
using luau::lua_concat;
using luau::lua_clock;
using luau::lua_setuserdatatag;
using luau::lua_setuserdatadtor;
using luau::lua_getuserdatadtor;
using luau::lua_setuserdatametatable;
using luau::lua_getuserdatametatable;
using luau::lua_setlightuserdataname;
using luau::lua_getlightuserdataname;
using luau::lua_cleartable;
using luau::lua_clonetable;
using luau::lua_ref;
using luau::lua_unref;
using luau::lua_stackdepth;
using luau::lua_getinfo;
using luau::luau_load;
