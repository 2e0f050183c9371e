// Luau's C interface, carried on LuaJIT. The declarations live in namespace luau so that they
// never meet LuaJIT's own C symbols of the same names; lua.h, lualib.h and luacode.h bring them
// to the global scope with Luau's macros and constants, so engine code calls them name for name.
// Include those three headers, not this one, and never together with LuaJIT's own headers.
//
// Where LuaJIT can't do what Luau does, the layer does this instead:
// - Interrupt: the JIT is on; compiled scripts spend a budget at every function entry and loop
//   iteration and call the interrupt once every thousand of those (at the next function entry or
//   loop start after lua_callbacks was asked for, so that a newly set interrupt is heard at once;
//   a loop already running counts in a local of its own and hears it within a thousand
//   iterations). The pattern
//   functions, table.move and table.concat call it as they go; other long calls into C
//   (table.sort) run to their end first.
// - Upvalues: LuaJIT gives a function 60, and the budget and the front end's helpers take some.
//   A function reaching more than 47 outer locals (Luau allows 200) reaches them through a table
//   per declaring block instead, which makes each access to them a table access.
// - Fast paths: bit32's functions, math.max/min, pairs, setmetatable, tostring and table.insert
//   are Lua functions over LuaJIT's own (which its compiler keeps in a trace, where a C function
//   ends it) that tail-call the C function for every other case; LuaJIT's math functions, its
//   string byte/char/len/lower/upper/reverse/sub, tonumber and rawequal are Lua functions that
//   check their arguments' types first, for Luau's argument errors. debug.info calls their
//   source "[C]" but gives a line (so do pcall and xpcall, below).
//   A loop takes one of a function's local slots for its count of the budget.
// - Read-only tables: see readonly.cpp. Every write to a key a frozen table holds, from a script
//   compiled by luau_compile or through this interface, is refused (a script's write of an
//   absent key goes to the table's __newindex, as in Luau); the front end checks each write
//   whose key may be a metamethod name, and compiles `#` to a helper (which also honours
//   __len on tables, as Luau does).
// - Number text: `..`, tostring, print, string interpolation, string.format's %s and %q,
//   table.concat and lua_concat/lua_tostring give Luau's shortest form ("0.30000000000000004",
//   "nan" for every NaN). LuaJIT's own string functions given a number where they take text
//   (`string.rep(0.1 + 0.2, 2)`) write it to 14 significant digits, and a `__concat` metamethod
//   is given a number operand of `..` as its text: the compiler turns each operand that may be a
//   number into text before LuaJIT's concat sees it.
// - Memory categories: a thread's allocations count for its category from the calls, resumes
//   (coroutine.resume and wrap included) and pushes made through this interface; each block is
//   given back to the category it was charged to.
// - Threads: the userthread callback is told of new threads, never of collected ones; light
//   userdata carry tag 0 only; C functions can't yield across a continuation.
// - Vectors are interned userdata: equal vectors are the same value (so a vector with a NaN
//   equals itself, unlike in Luau); buffers are userdata of their own type.
// - Error wording: indexing, arithmetic, concatenation, calls and comparisons of plain values
//   (nil, booleans, numbers, functions, threads) get Luau's messages from hidden per-type
//   metatables, missing methods theirs from the name LuaJIT's VM records for the called slot (a
//   missing method called in tail position gets "attempt to call a nil value"), and a numeric
//   for's bounds theirs from a check on entry to the loop, and order comparisons theirs from a
//   type test the compiler puts before each one whose operands may not be two numbers (the
//   operator as written reaches the message through the test). Still LuaJIT's: arithmetic on
//   two tables without metamethods, the argument errors of error, select and os.time ("bad
//   argument #1 to 'select'"), its tail calls (a library function called in tail
//   position raises its error without the caller's position), its 60-byte limit
//   on a chunk's name in positions, and its stack limit for recursion: a runaway recursion ends
//   in "stack overflow" at the script's line as in Luau, but at LuaJIT's stack size (about 20000
//   to 32000 frames, by their size) rather than at Luau's count of frames.
// - Nested protected calls: pcall and xpcall count the calls open and fail past Luau's limit of
//   C calls with "C stack overflow"; other calls from C into scripts (metamethods, sort's order,
//   gsub's function) don't count, and nest until LuaJIT's stack ends them.
// - Largest string: string.rep, table.concat and string.format refuse a result past Luau's 1 GiB
//   with "resulting string too large" before building it; a `..` past it fails as "not enough
//   memory" (LuaJIT builds it in a buffer that the allocator refuses to grow past that size, so
//   no block much larger than 1 GiB is ever asked for, whatever the request).
// - newproxy's metatable drops a `__gc` key rather than storing it (LuaJIT would run it as a
//   finaliser), and setmetatable on that metatable is refused as protected.
// - A loaded chunk runs as a function inside a loader that hands it the front end's helpers as
//   upvalues (so that no table a script reaches holds them): lua_getinfo calls it "Lua", not
//   "main", defined on line 1.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct lua_State;  // LuaJIT's state; a thread of a Luau state is a LuaJIT thread

namespace luau {

using lua_CFunction = int (*)(lua_State* L);
using lua_Continuation = int (*)(lua_State* L, int status);
using lua_Alloc = void* (*)(void* ud, void* ptr, std::size_t osize, std::size_t nsize);
using lua_Destructor = void (*)(lua_State* L, void* userdata);

inline constexpr int lua_idsize = 256;

struct lua_Debug {
    const char* name = nullptr;       // (n)
    const char* what = nullptr;       // (s) "Lua", "C", "main", "tail"
    const char* source = nullptr;     // (s)
    const char* short_src = nullptr;  // (s)
    int linedefined = 0;              // (s)
    int currentline = 0;              // (l)
    unsigned char nupvals = 0;        // (u)
    unsigned char nparams = 0;        // (a)
    char isvararg = 0;                // (a)
    void* userdata = nullptr;
    char ssbuf[lua_idsize] = {};
};

struct lua_Callbacks {
    void* userdata = nullptr;
    // Called at calls and loop back-edges of running scripts with gc = -1 (here: once every
    // thousand of them); may raise an error to stop the script.
    void (*interrupt)(lua_State* L, int gc) = nullptr;
    // An error escaped every protected call; the process ends after it returns.
    void (*panic)(lua_State* L, int errcode) = nullptr;
    // A thread was made (LP its parent); LP null would mean destruction, which LuaJIT can't report.
    void (*userthread)(lua_State* LP, lua_State* L) = nullptr;
    std::int16_t (*useratom)(const char* s, std::size_t l) = nullptr;
    void (*debugbreak)(lua_State* L, lua_Debug* ar) = nullptr;
    void (*debugstep)(lua_State* L, lua_Debug* ar) = nullptr;
    void (*debuginterrupt)(lua_State* L, lua_Debug* ar) = nullptr;
    void (*debugprotectederror)(lua_State* L) = nullptr;
    void (*onallocate)(lua_State* L, std::size_t osize, std::size_t nsize) = nullptr;
};

struct luaL_Reg {
    const char* name;
    lua_CFunction func;
};

// A string builder on the Luau stack (luaL_Strbuf): the text grows in `storage` and is pushed
// by luaL_pushresult, which lets the storage go. An error raised while building unwinds through
// the builder, whose destructor lets it go then.
struct luaL_Strbuf {
    luaL_Strbuf() = default;
    luaL_Strbuf(const luaL_Strbuf&) = delete;  // p and end point into the builder's own bytes
    luaL_Strbuf& operator=(const luaL_Strbuf&) = delete;
    ~luaL_Strbuf();

    char* p = nullptr;
    char* end = nullptr;
    lua_State* L = nullptr;
    void* storage = nullptr;  // std::string owned by the buffer
    char buffer[512] = {};
};
using luaL_Buffer = luaL_Strbuf;

struct lua_CompileOptions {
    int optimizationLevel = 1;
    int debugLevel = 1;
    int typeInfoLevel = 0;
    int coverageLevel = 0;
    const char* vectorLib = nullptr;
    const char* vectorCtor = nullptr;
    const char* vectorType = nullptr;
    const char* const* mutableGlobals = nullptr;
    const char* const* userdataTypes = nullptr;
    const char* const* librariesWithKnownMembers = nullptr;
    void* libraryMemberTypeCb = nullptr;
    void* libraryMemberConstantCb = nullptr;
    const char* const* disabledBuiltins = nullptr;
};

// --- state
lua_State* lua_newstate(lua_Alloc f, void* ud);
void lua_close(lua_State* L);
lua_State* lua_newthread(lua_State* L);
lua_State* lua_mainthread(lua_State* L);
lua_Callbacks* lua_callbacks(lua_State* L);
lua_Alloc lua_getallocf(lua_State* L, void** ud);

// --- stack
int lua_absindex(lua_State* L, int idx);
int lua_gettop(lua_State* L);
void lua_settop(lua_State* L, int idx);
void lua_pushvalue(lua_State* L, int idx);
void lua_remove(lua_State* L, int idx);
void lua_insert(lua_State* L, int idx);
void lua_replace(lua_State* L, int idx);
int lua_checkstack(lua_State* L, int sz);
void lua_rawcheckstack(lua_State* L, int sz);
void lua_xmove(lua_State* from, lua_State* to, int n);
void lua_xpush(lua_State* from, lua_State* to, int idx);

// --- access
int lua_isnumber(lua_State* L, int idx);
int lua_isstring(lua_State* L, int idx);
int lua_iscfunction(lua_State* L, int idx);
int lua_isLfunction(lua_State* L, int idx);
int lua_isuserdata(lua_State* L, int idx);
int lua_type(lua_State* L, int idx);
const char* lua_typename(lua_State* L, int tp);
int lua_equal(lua_State* L, int idx1, int idx2);
int lua_rawequal(lua_State* L, int idx1, int idx2);
int lua_lessthan(lua_State* L, int idx1, int idx2);
double lua_tonumberx(lua_State* L, int idx, int* isnum);
int lua_tointegerx(lua_State* L, int idx, int* isnum);
unsigned lua_tounsignedx(lua_State* L, int idx, int* isnum);
const float* lua_tovector(lua_State* L, int idx);
int lua_toboolean(lua_State* L, int idx);
const char* lua_tolstring(lua_State* L, int idx, std::size_t* len);
int lua_objlen(lua_State* L, int idx);
lua_CFunction lua_tocfunction(lua_State* L, int idx);
void* lua_tolightuserdata(lua_State* L, int idx);
void* lua_tolightuserdatatagged(lua_State* L, int idx, int tag);
void* lua_touserdata(lua_State* L, int idx);
void* lua_touserdatatagged(lua_State* L, int idx, int tag);
int lua_userdatatag(lua_State* L, int idx);
int lua_lightuserdatatag(lua_State* L, int idx);
lua_State* lua_tothread(lua_State* L, int idx);
void* lua_tobuffer(lua_State* L, int idx, std::size_t* len);
const void* lua_topointer(lua_State* L, int idx);

// --- push
void lua_pushnil(lua_State* L);
void lua_pushnumber(lua_State* L, double n);
void lua_pushinteger(lua_State* L, int n);
void lua_pushunsigned(lua_State* L, unsigned n);
void lua_pushvector(lua_State* L, float x, float y, float z);
void lua_pushlstring(lua_State* L, const char* s, std::size_t l);
void lua_pushstring(lua_State* L, const char* s);
const char* lua_pushvfstring(lua_State* L, const char* fmt, std::va_list argp);
const char* lua_pushfstringL(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void lua_pushcclosurek(lua_State* L, lua_CFunction fn, const char* debugname, int nup, lua_Continuation cont);
void lua_pushboolean(lua_State* L, int b);
int lua_pushthread(lua_State* L);
void lua_pushlightuserdatatagged(lua_State* L, void* p, int tag);
void* lua_newuserdatatagged(lua_State* L, std::size_t sz, int tag);
void* lua_newuserdatataggedwithmetatable(lua_State* L, std::size_t sz, int tag);
void* lua_newuserdatadtor(lua_State* L, std::size_t sz, void (*dtor)(void*));
void* lua_newbuffer(lua_State* L, std::size_t sz);

// --- get
int lua_gettable(lua_State* L, int idx);
int lua_getfield(lua_State* L, int idx, const char* k);
int lua_rawgetfield(lua_State* L, int idx, const char* k);
int lua_rawget(lua_State* L, int idx);
int lua_rawgeti(lua_State* L, int idx, int n);
void lua_createtable(lua_State* L, int narr, int nrec);
void lua_setreadonly(lua_State* L, int idx, int enabled);
int lua_getreadonly(lua_State* L, int idx);
void lua_setsafeenv(lua_State* L, int idx, int enabled);
int lua_getmetatable(lua_State* L, int objindex);
void lua_getfenv(lua_State* L, int idx);

// --- set
void lua_settable(lua_State* L, int idx);
void lua_setfield(lua_State* L, int idx, const char* k);
void lua_rawsetfield(lua_State* L, int idx, const char* k);
void lua_rawset(lua_State* L, int idx);
void lua_rawseti(lua_State* L, int idx, int n);
int lua_setmetatable(lua_State* L, int objindex);
int lua_setfenv(lua_State* L, int idx);

// --- load and call
int luau_load(lua_State* L, const char* chunkname, const char* data, std::size_t size, int env);
void lua_call(lua_State* L, int nargs, int nresults);
int lua_pcall(lua_State* L, int nargs, int nresults, int errfunc);
int lua_cpcall(lua_State* L, lua_CFunction func, void* ud);

// --- coroutines and threads
int lua_yield(lua_State* L, int nresults);
int lua_resume(lua_State* L, lua_State* from, int narg);
int lua_status(lua_State* L);
int lua_isyieldable(lua_State* L);
void* lua_getthreaddata(lua_State* L);
void lua_setthreaddata(lua_State* L, void* data);
int lua_costatus(lua_State* L, lua_State* co);

// --- memory and garbage collection
int lua_gc(lua_State* L, int what, int data);
void lua_setmemcat(lua_State* L, int category);
std::size_t lua_totalbytes(lua_State* L, int category);

// --- misc
[[noreturn]] void lua_error(lua_State* L);
int lua_next(lua_State* L, int idx);
void lua_concat(lua_State* L, int n);
double lua_clock();
void lua_setuserdatatag(lua_State* L, int idx, int tag);
void lua_setuserdatadtor(lua_State* L, int tag, lua_Destructor dtor);
lua_Destructor lua_getuserdatadtor(lua_State* L, int tag);
void lua_setuserdatametatable(lua_State* L, int tag);
void lua_getuserdatametatable(lua_State* L, int tag);
void lua_setlightuserdataname(lua_State* L, int tag, const char* name);
const char* lua_getlightuserdataname(lua_State* L, int tag);
void lua_cleartable(lua_State* L, int idx);
void lua_clonetable(lua_State* L, int idx);
int lua_ref(lua_State* L, int idx);
void lua_unref(lua_State* L, int ref);

// --- debug
int lua_stackdepth(lua_State* L);
int lua_getinfo(lua_State* L, int level, const char* what, lua_Debug* ar);

// --- lualib
void luaL_register(lua_State* L, const char* libname, const luaL_Reg* l);
int luaL_getmetafield(lua_State* L, int obj, const char* e);
int luaL_callmeta(lua_State* L, int obj, const char* e);
[[noreturn]] void luaL_typeerrorL(lua_State* L, int narg, const char* tname);
[[noreturn]] void luaL_argerrorL(lua_State* L, int narg, const char* extramsg);
const char* luaL_checklstring(lua_State* L, int numArg, std::size_t* l);
const char* luaL_optlstring(lua_State* L, int numArg, const char* def, std::size_t* l);
double luaL_checknumber(lua_State* L, int numArg);
double luaL_optnumber(lua_State* L, int nArg, double def);
int luaL_checkboolean(lua_State* L, int narg);
int luaL_optboolean(lua_State* L, int narg, int def);
int luaL_checkinteger(lua_State* L, int numArg);
int luaL_optinteger(lua_State* L, int nArg, int def);
unsigned luaL_checkunsigned(lua_State* L, int numArg);
unsigned luaL_optunsigned(lua_State* L, int numArg, unsigned def);
const float* luaL_checkvector(lua_State* L, int narg);
const float* luaL_optvector(lua_State* L, int narg, const float* def);
void luaL_checkstack(lua_State* L, int sz, const char* msg);
void luaL_checktype(lua_State* L, int narg, int t);
void luaL_checkany(lua_State* L, int narg);
int luaL_newmetatable(lua_State* L, const char* tname);
void* luaL_checkudata(lua_State* L, int ud, const char* tname);
void* luaL_checkbuffer(lua_State* L, int narg, std::size_t* len);
void luaL_where(lua_State* L, int lvl);
[[noreturn]] void luaL_errorL(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int luaL_checkoption(lua_State* L, int narg, const char* def, const char* const lst[]);
const char* luaL_tolstring(lua_State* L, int idx, std::size_t* len);
lua_State* luaL_newstate();
const char* luaL_typename(lua_State* L, int idx);
void luaL_traceback(lua_State* L, lua_State* L1, const char* msg, int level);
void luaL_buffinit(lua_State* L, luaL_Strbuf* B);
char* luaL_buffinitsize(lua_State* L, luaL_Strbuf* B, std::size_t size);
char* luaL_prepbuffsize(luaL_Strbuf* B, std::size_t size);
void luaL_addlstring(luaL_Strbuf* B, const char* s, std::size_t l);
void luaL_addvalue(luaL_Strbuf* B);
void luaL_pushresult(luaL_Strbuf* B);
void luaL_pushresultsize(luaL_Strbuf* B, std::size_t size);

int luaopen_base(lua_State* L);
int luaopen_coroutine(lua_State* L);
int luaopen_table(lua_State* L);
int luaopen_os(lua_State* L);
int luaopen_string(lua_State* L);
int luaopen_bit32(lua_State* L);
int luaopen_buffer(lua_State* L);
int luaopen_utf8(lua_State* L);
int luaopen_math(lua_State* L);
int luaopen_debug(lua_State* L);
int luaopen_vector(lua_State* L);
void luaL_openlibs(lua_State* L);
void luaL_sandbox(lua_State* L);
void luaL_sandboxthread(lua_State* L);

// --- luacode: Luau source to a loadable blob; malloc'd, the caller frees it with free().
// A compile error gives a blob that luau_load refuses with "<chunk>:<line>: <message>".
char* luau_compile(const char* source, std::size_t size, lua_CompileOptions* options, std::size_t* outsize);

}  // namespace luau
