#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "luau/runtime/luacode.h"
#include "luau/runtime/lualib.h"

namespace {

// A state opened and sandboxed as the engine does, with a helper to run Luau source.
class LuauState : public ::testing::Test {
protected:
    void SetUp() override {
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        luaL_openlibs(L);
    }
    void TearDown() override { lua_close(L); }

    // Compiles and loads `source` onto `thread` under chunk name "=test".
    int load(lua_State* thread, const std::string& source, const char* chunk = "=test") {
        std::size_t size = 0;
        char* bytecode = luau_compile(source.data(), source.size(), nullptr, &size);
        int status = luau_load(thread, chunk, bytecode, size, 0);
        std::free(bytecode);
        return status;
    }

    // Runs `source` on `thread`; gives "" on success or the error text.
    std::string run(lua_State* thread, const std::string& source) {
        if (load(thread, source) != 0) return popText(thread);
        if (lua_pcall(thread, 0, 0, 0) != 0) return popText(thread);
        return "";
    }
    std::string run(const std::string& source) { return run(L, source); }

    static std::string popText(lua_State* thread) {
        const char* s = lua_tostring(thread, -1);
        std::string text = s ? s : "(not a string)";
        lua_pop(thread, 1);
        return text;
    }

    lua_State* L = nullptr;
};

// An interrupt that stops the script once the deadline its userdata points at has passed.
void stopAfterDeadline(lua_State* L, int gc) {
    if (gc >= 0) return;
    auto* deadline = static_cast<std::chrono::steady_clock::time_point*>(lua_callbacks(L)->userdata);
    if (std::chrono::steady_clock::now() > *deadline) luaL_error(L, "script timed out");
}

TEST_F(LuauState, CompileErrorBecomesLoadErrorWithChunkAndLine) {
    EXPECT_NE(load(L, "local x = 1\nlocal = 2\n", "=mods/demo.luau"), 0);
    std::string message = popText(L);
    EXPECT_EQ(message.rfind("mods/demo.luau:2: ", 0), 0u) << message;
}

TEST_F(LuauState, LoadRefusesLuaJitBytecodeAndForeignBlobs) {
    for (std::string blob : {std::string("\x1bLJ\x02\x00", 5), std::string("print(1)"), std::string()}) {
        SCOPED_TRACE(blob);
        EXPECT_NE(luau_load(L, "=x", blob.data(), blob.size(), 0), 0);
        lua_pop(L, 1);
    }
}

TEST_F(LuauState, TaggedUserdataTakesItsTagsLockedMetatable) {
    lua_createtable(L, 0, 2);
    lua_pushstring(L, "object");
    lua_setfield(L, -2, "__type");
    lua_pushstring(L, "The metatable is locked");
    lua_setfield(L, -2, "__metatable");
    lua_setreadonly(L, -1, true);
    lua_setuserdatametatable(L, 3);

    auto* p = static_cast<int*>(lua_newuserdatatagged(L, sizeof(int), 3));
    *p = 42;
    EXPECT_EQ(lua_userdatatag(L, -1), 3);
    EXPECT_EQ(lua_touserdatatagged(L, -1, 3), p);
    EXPECT_EQ(lua_touserdatatagged(L, -1, 4), nullptr);
    EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA);
    EXPECT_STREQ(luaL_typename(L, -1), "object");
    lua_setglobal(L, "obj");
    EXPECT_EQ(run("assert(typeof(obj) == 'object' and type(obj) == 'userdata')\n"
                  "assert(getmetatable(obj) == 'The metatable is locked')\n"
                  "assert(not pcall(setmetatable, obj, {}))"),
              "");
    EXPECT_STREQ(luaL_typename(L, 1), "no value");
}

TEST_F(LuauState, ToNumberReadsNumbersAndNumericTextAndTellsWhetherItDid) {
    struct Case {
        const char* source;  // a chunk returning the value read
        double value;
        int isnum;
    };
    for (const Case& c : {Case{"return 2.5", 2.5, 1}, Case{"return '10'", 10, 1}, Case{"return ' 0x10 '", 16, 1},
                          Case{"return '1e2'", 100, 1}, Case{"return '10x'", 0, 0}, Case{"return nil", 0, 0},
                          Case{"return true", 0, 0}, Case{"return {}", 0, 0}, Case{"return 0", 0, 1}}) {
        SCOPED_TRACE(c.source);
        ASSERT_EQ(load(L, c.source), 0);
        ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
        int isnum = -1;
        EXPECT_EQ(lua_tonumberx(L, -1, &isnum), c.value);
        EXPECT_EQ(isnum, c.isnum);
        EXPECT_EQ(lua_tonumber(L, -1), c.value);
        lua_pop(L, 1);
    }
    int isnum = -1;
    EXPECT_EQ(lua_tonumberx(L, 1, &isnum), 0);  // no value there
    EXPECT_EQ(isnum, 0);
}

TEST_F(LuauState, ReadonlyTableRefusesWritesAndKeepsReadsAndIdentity) {
    EXPECT_EQ(run("t = {10, 20, 30, name = 'x', __index = 1}\n"
                  "same = t\n"
                  "table.freeze(t)"),
              "");
    lua_getglobal(L, "t");
    EXPECT_TRUE(lua_getreadonly(L, -1));
    EXPECT_EQ(lua_rawgetfield(L, -1, "name"), LUA_TSTRING);
    EXPECT_STREQ(lua_tostring(L, -1), "x");
    lua_pop(L, 1);
    EXPECT_EQ(lua_objlen(L, -1), 3);

    // Every key is seen by lua_next, once.
    int keys = 0;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        ++keys;
        lua_pop(L, 1);
    }
    EXPECT_EQ(keys, 5);
    lua_pop(L, 1);

    struct Case { const char* what; const char* code; };
    const Case writes[] = {
        {"new key", "t.other = 1"},           {"moved key", "t.name = 'y'"},
        {"rawset", "rawset(t, 'name', 1)"},   {"insert", "table.insert(t, 4)"},
        {"remove", "table.remove(t)"},        {"sort", "table.sort(t)"},
        {"clear", "table.clear(t)"},          {"setmetatable", "setmetatable(t, {})"},
        {"move into", "table.move({1}, 1, 1, 1, t)"},
    };
    for (const Case& c : writes) {
        SCOPED_TRACE(c.what);
        std::string error = run(c.code);
        EXPECT_NE(error.find("attempt to modify a readonly table"), std::string::npos) << error;
    }
    EXPECT_EQ(run("assert(same == t and t[2] == 20 and #t == 3 and t.name == 'x')\n"
                  "local n = 0 for k, v in pairs(t) do n += 1 end assert(n == 5)\n"
                  "local s = 0 for i, v in ipairs(t) do s += v end assert(s == 60)\n"
                  "assert(table.concat(t, ',') == '10,20,30')\n"
                  "local c = table.clone(t) c.name = 'z' assert(not table.isfrozen(c) and t.name == 'x')"),
              "");
}

// Every setter of the C interface refuses a frozen table, whatever the key; the getters see
// every key, the array part included, though most of them sit in the table's hidden store.
TEST_F(LuauState, ReadonlyTableRefusesEveryWriteThroughTheInterface) {
    EXPECT_EQ(run("t = table.freeze({10, 20, 30, name = 'x', __index = 1, __custom = 2})"), "");
    using Write = void (*)(lua_State*);
    struct Case { const char* what; Write write; };
    const Case writes[] = {
        {"rawseti array", [](lua_State* S) { lua_pushnumber(S, 0); lua_rawseti(S, 1, 1); }},
        {"rawseti new", [](lua_State* S) { lua_pushnumber(S, 0); lua_rawseti(S, 1, 4); }},
        {"setfield hash", [](lua_State* S) { lua_pushnumber(S, 0); lua_setfield(S, 1, "name"); }},
        {"setfield __ key", [](lua_State* S) { lua_pushnumber(S, 0); lua_setfield(S, 1, "__index"); }},
        {"rawsetfield __ key", [](lua_State* S) { lua_pushnumber(S, 0); lua_rawsetfield(S, 1, "__custom"); }},
        {"settable array", [](lua_State* S) { lua_pushnumber(S, 2); lua_pushnumber(S, 0); lua_settable(S, 1); }},
        {"rawset __ key", [](lua_State* S) { lua_pushstring(S, "__index"); lua_pushnumber(S, 0); lua_rawset(S, 1); }},
        {"setmetatable", [](lua_State* S) { lua_createtable(S, 0, 0); lua_setmetatable(S, 1); }},
        {"cleartable", [](lua_State* S) { lua_cleartable(S, 1); }},
    };
    for (const Case& c : writes) {
        SCOPED_TRACE(c.what);
        lua_pushlightuserdata(L, reinterpret_cast<void*>(c.write));
        lua_pushcclosure(L, [](lua_State* S) -> int {
            reinterpret_cast<Write>(lua_touserdata(S, lua_upvalueindex(1)))(S);
            return 0;
        }, "write", 1);
        lua_getglobal(L, "t");
        ASSERT_NE(lua_pcall(L, 1, 0, 0), 0);
        std::string error = popText(L);
        EXPECT_NE(error.find("attempt to modify a readonly table"), std::string::npos) << error;
    }
    EXPECT_EQ(lua_gettop(L), 0);

    lua_getglobal(L, "t");
    EXPECT_EQ(lua_objlen(L, 1), 3);
    EXPECT_EQ(lua_rawgeti(L, 1, 2), LUA_TNUMBER);
    EXPECT_EQ(lua_tonumber(L, -1), 20);
    EXPECT_EQ(lua_rawgetfield(L, 1, "__custom"), LUA_TNUMBER);
    EXPECT_EQ(lua_rawgetfield(L, 1, "__index"), LUA_TNUMBER);
    EXPECT_EQ(lua_getfield(L, 1, "name"), LUA_TSTRING);
    lua_pushnumber(L, 3);
    EXPECT_EQ(lua_gettable(L, 1), LUA_TNUMBER);
    EXPECT_EQ(lua_tonumber(L, -1), 30);
    lua_settop(L, 1);
    int keys = 0;
    double sum = 0;
    lua_pushnil(L);
    while (lua_next(L, 1)) {
        ++keys;
        if (lua_type(L, -2) == LUA_TNUMBER) sum += lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    EXPECT_EQ(keys, 6);
    EXPECT_EQ(sum, 60);
    lua_clonetable(L, 1);
    EXPECT_EQ(lua_objlen(L, -1), 3);
    lua_pushnumber(L, 0);
    lua_rawseti(L, -2, 1);  // the copy is writable
    EXPECT_EQ(lua_getreadonly(L, -1), 0);
    lua_settop(L, 0);
}

TEST_F(LuauState, LengthAndReadonlyErrorsNameTheScriptsLine) {
    const char* const cases[][2] = {
        {"local t = {}\n\nlocal n = #t.x", ":3: attempt to get length of a nil value"},
        {"local t = {}\n\nreturn #t.x", ":3: attempt to get length of a nil value"},
        {"local t = table.freeze({})\nlocal k = '__index'\nt[k] = 1", ":3: attempt to modify a readonly table"},
        {"local t = table.freeze({})\n\nfunction t.__call() end", ":3: attempt to modify a readonly table"},
    };
    for (const auto& c : cases) {
        std::string error = run(c[0]);
        EXPECT_NE(error.find(c[1]), std::string::npos) << c[0] << " -> " << error;
    }
}

TEST_F(LuauState, SetReadonlyOffGivesTheTableBack) {
    EXPECT_EQ(run("t = setmetatable({a = 1}, {__index = function(_, k) return k .. '!' end})"), "");
    lua_getglobal(L, "t");
    lua_setreadonly(L, -1, true);
    EXPECT_EQ(run("assert(t.a == 1 and t.b == 'b!')"), "");
    lua_setreadonly(L, -1, false);
    EXPECT_FALSE(lua_getreadonly(L, -1));
    EXPECT_EQ(run("t.a = 2 t.c = 3 assert(t.a == 2 and t.b == 'b!' and rawget(t, 'c') == 3)"), "");
}

TEST_F(LuauState, SandboxMakesGlobalsAndLibrariesReadOnlyAndThreadsReadThrough) {
    luaL_sandbox(L);
    EXPECT_NE(run("string.upper = nil").find("readonly"), std::string::npos);
    EXPECT_NE(run("print = nil").find("readonly"), std::string::npos);
    lua_State* T = lua_newthread(L);
    luaL_sandboxthread(T);
    EXPECT_EQ(run(T, "x = 5 assert(x == 5) assert(math.floor(1.5) == 1)"), "");
    lua_State* U = lua_newthread(L);
    luaL_sandboxthread(U);
    EXPECT_EQ(run(U, "assert(x == nil)"), "");
    EXPECT_NE(run(U, "string.lower = print").find("readonly"), std::string::npos);
    // What a script gets of the strings' metatable is a copy: changing it changes no string.
    EXPECT_EQ(run(U, "pcall(function() getmetatable('').__index = {} end)"), "");
    EXPECT_EQ(run(T, "assert(('x'):upper() == 'X')"), "");
}

TEST_F(LuauState, BaseLibraryIsLuausWholeAndTheSandboxKeepsFenvOffSharedFunctions) {
    EXPECT_EQ(run("for _, name in { 'getfenv', 'setfenv', 'loadstring', 'newproxy', 'gcinfo', 'unpack' } do\n"
                  "  assert(type(_G[name]) == 'function', name)\n"
                  "end\n"
                  "local function f() return hidden end\n"
                  "setfenv(f, { hidden = 3 }) assert(f() == 3 and getfenv(f).hidden == 3)"),
              "");
    luaL_sandbox(L);
    lua_State* T = lua_newthread(L);
    luaL_sandboxthread(T);
    // A chunk from loadstring takes the calling thread's globals.
    EXPECT_EQ(run(T, "mine = 1 assert(loadstring('return mine')() == 1)"), "");
    lua_State* U = lua_newthread(L);
    luaL_sandboxthread(U);
    EXPECT_EQ(run(U, "assert(loadstring('return mine')() == nil)"), "");
    // A script's own functions take a new environment; the functions every script shares
    // (C functions and the runtime's Lua wrappers) refuse one, at any level they are reached.
    EXPECT_EQ(run(U, "local function f() return hidden end\n"
                     "assert(setfenv(f, { hidden = 4 }) == f and f() == 4)\n"
                     "for _, shared in { print, pcall, xpcall, math.max, math.floor, bit32.band, string.sub, tostring } do\n"
                     "  local ok, err = pcall(setfenv, shared, {})\n"
                     "  assert(not ok and err:find('cannot change environment'), tostring(err))\n"
                     "end\n"
                     "for level = 2, 3 do\n"
                     "  local ok, err = pcall(function() setfenv(level, {}) end)\n"
                     "  assert(not ok, level)\n"
                     "end\n"
                     "assert(not pcall(setfenv, -1, {}) and not pcall(setfenv, f, 1))\n"
                     "setfenv(0, { assert = assert, getfenv = getfenv }) assert(getfenv(0).getfenv == getfenv)"),
              "");
}

TEST(LuauLoad, ChunksLoadAndRunInAStateWithoutTheLibraries) {
    lua_State* L = luaL_newstate();
    ASSERT_NE(L, nullptr);
    lua_pushnumber(L, 1);
    lua_unref(L, lua_ref(L, -1));  // a freed reference in the registry
    lua_pop(L, 1);
    const std::string source = "local x = 6 return x * 7";
    std::size_t size = 0;
    char* bytecode = luau_compile(source.data(), source.size(), nullptr, &size);
    ASSERT_EQ(luau_load(L, "=bare", bytecode, size, 0), 0);
    std::free(bytecode);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_EQ(lua_tonumber(L, -1), 42);
    lua_close(L);
}

struct CountingAllocator {
    std::size_t live = 0;
    static void* allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
        auto* self = static_cast<CountingAllocator*>(ud);
        if (nsize == 0) {
            if (ptr) self->live -= osize;
            std::free(ptr);
            return nullptr;
        }
        void* block = std::realloc(ptr, nsize);
        if (block) self->live += nsize - (ptr ? osize : 0);
        return block;
    }
};

TEST(LuauMemory, CategoriesCountWhatTheirThreadsAllocateAndFree) {
    CountingAllocator counter;
    lua_State* L = lua_newstate(CountingAllocator::allocate, &counter);
    ASSERT_NE(L, nullptr);
    luaL_openlibs(L);
    lua_State* T = lua_newthread(L);
    lua_setmemcat(T, 7);
    std::size_t before = lua_totalbytes(L, 7);
    EXPECT_EQ(before, 0u);

    const char* code = "big = {} for i = 1, 10000 do big[i] = tostring(i) end";
    std::size_t size = 0;
    char* bytecode = luau_compile(code, std::strlen(code), nullptr, &size);
    ASSERT_EQ(luau_load(T, "=mem", bytecode, size, 0), 0);
    std::free(bytecode);
    ASSERT_EQ(lua_pcall(T, 0, 0, 0), 0);
    std::size_t grown = lua_totalbytes(L, 7);
    EXPECT_GT(grown, 100000u);
    EXPECT_LE(lua_totalbytes(L, 7), lua_totalbytes(L, -1));

    lua_pushnil(L);
    lua_setglobal(L, "big");
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_LT(lua_totalbytes(L, 7), grown / 4);  // what stays is shared structure, such as the string table
    lua_close(L);
    EXPECT_EQ(counter.live, 0u);
}

// A coroutine resumed by coroutine.resume allocates for its own thread's category, whichever
// thread resumes it; a coroutine.wrap function allocates, as any function it calls does, for the
// category of the thread that calls it.
TEST(LuauMemory, CoroutinesAllocateForTheirCategory) {
    struct Case {
        const char* what;
        const char* make;    // run on the thread of category 7: sets the global `run`
        const char* resume;  // run on the thread of category 3
        int charged;         // the category that grows
    };
    static constexpr Case cases[] = {
        {"resumed where it was made", "run = function() local co = coroutine.create(function() big = table.create(20000, 'x') end) coroutine.resume(co) end", nullptr, 7},
        {"resumed from another category", "co = coroutine.create(function() big = table.create(20000, 'x') end)", "coroutine.resume(co)", 7},
        {"yielding and resumed from another category", "co = coroutine.create(function() coroutine.yield() big = table.create(20000, 'x') end) coroutine.resume(co)", "coroutine.resume(co)", 7},
        {"wrapped, called from another category", "f = coroutine.wrap(function() big = table.create(20000, 'x') end)", "f()", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lua_State* L = luaL_newstate();
        luaL_openlibs(L);
        lua_State* T = lua_newthread(L);
        lua_setmemcat(T, 7);
        lua_State* U = lua_newthread(L);
        lua_setmemcat(U, 3);
        auto run = [](lua_State* thread, const char* code) {
            std::size_t size = 0;
            char* bytecode = luau_compile(code, std::strlen(code), nullptr, &size);
            int status = luau_load(thread, "=co", bytecode, size, 0);
            std::free(bytecode);
            if (status == 0) status = lua_pcall(thread, 0, 0, 0);
            return status;
        };
        ASSERT_EQ(run(T, c.make), 0);
        if (!c.resume) ASSERT_EQ(run(T, "run()"), 0);
        std::size_t before7 = lua_totalbytes(L, 7), before3 = lua_totalbytes(L, 3);
        if (c.resume) ASSERT_EQ(run(U, c.resume), 0) << lua_tostring(U, -1);
        std::size_t grown7 = lua_totalbytes(L, 7) - before7, grown3 = lua_totalbytes(L, 3) - before3;
        if (!c.resume) grown7 = lua_totalbytes(L, 7);
        EXPECT_GT(c.charged == 7 ? grown7 : grown3, 100000u);
        EXPECT_LT(c.charged == 7 ? grown3 : grown7, 20000u);
        lua_close(L);
    }
}

// LuaJIT resumes a coroutine on top of the machine's stack of the one that resumes it, with no
// bound: coroutines nested without end fail as Luau's nested calls do instead of crashing.
TEST_F(LuauState, CoroutinesNestedWithoutEndFailRatherThanCrash) {
    static constexpr const char* nestings[] = {
        "local function f() local ok, e = coroutine.resume(coroutine.create(f)) if not ok then error(e, 0) end end f()",
        "local function f() coroutine.wrap(f)() end f()",
    };
    for (const char* source : nestings) {
        SCOPED_TRACE(source);
        std::string error = run(source);
        EXPECT_NE(error.find("C stack overflow"), std::string::npos) << error.substr(0, 200);
        EXPECT_EQ(run("local n = 0 local f = coroutine.wrap(function() n += 1 end) f() assert(n == 1)"), "");
    }
}

TEST(LuauMemory, RefusedAllocationIsNotEnoughMemoryInTheScript) {
    struct Limited {
        lua_State* L = nullptr;
        bool limit = false;
        static void* allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
            auto* self = static_cast<Limited*>(ud);
            if (nsize == 0) {
                std::free(ptr);
                return nullptr;
            }
            if (self->limit && nsize > osize && lua_totalbytes(self->L, 1) + (nsize - osize) > 200000) return nullptr;
            return std::realloc(ptr, nsize);
        }
    } limited;
    lua_State* L = lua_newstate(Limited::allocate, &limited);
    limited.L = L;
    luaL_openlibs(L);
    lua_State* T = lua_newthread(L);
    lua_setmemcat(T, 1);
    // Library functions that build big results build them in the script's memory too.
    const char* const codes[] = {
        "local t = {} for i = 1, 1e7 do t[i] = {i} end",
        "local s = string.gsub(string.rep('a', 1000), '', string.rep('b', 10000))",
        "local t = table.create(1000, string.rep('c', 10000)) local s = table.concat(t)",
    };
    for (const char* code : codes) {
        SCOPED_TRACE(code);
        std::size_t size = 0;
        char* bytecode = luau_compile(code, std::strlen(code), nullptr, &size);
        ASSERT_EQ(luau_load(T, "=mem", bytecode, size, 0), 0);
        std::free(bytecode);
        limited.limit = true;
        EXPECT_EQ(lua_pcall(T, 0, 0, 0), LUA_ERRMEM);
        EXPECT_STREQ(lua_tostring(T, -1), "not enough memory");
        limited.limit = false;
        lua_pop(T, 1);
        lua_gc(L, LUA_GCCOLLECT, 0);
    }
    lua_close(L);
}

// A block past Luau's largest string (a `..` that outgrows it asks for one) is refused before the
// state's allocator is asked, so no script takes 1 to 2 GB on its way to the error.
TEST(LuauMemory, BlockPastTheLargestStringIsRefusedBeforeTheAllocatorIsAsked) {
    struct Largest {
        std::size_t asked = 0;
        static void* allocate(void* ud, void* ptr, std::size_t, std::size_t nsize) {
            auto* self = static_cast<Largest*>(ud);
            if (nsize == 0) {
                std::free(ptr);
                return nullptr;
            }
            self->asked = std::max(self->asked, nsize);
            return std::realloc(ptr, nsize);
        }
    } largest;
    lua_State* L = lua_newstate(Largest::allocate, &largest);
    luaL_openlibs(L);
    int status = lua_cpcall(
        L, [](lua_State* S) {
            lua_newuserdatatagged(S, (std::size_t(1) << 30) + 8192, 0);
            return 0;
        },
        nullptr);
    EXPECT_EQ(status, LUA_ERRMEM);
    EXPECT_LT(largest.asked, std::size_t(1) << 29);
    lua_close(L);
}

// A format whose result would pass the largest string is refused before any of it is built: the
// child has room for its arguments but not for the result, so building it would end the child.
TEST_F(LuauState, AFormatPastTheLargestStringIsRefusedBeforeItIsBuilt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer's shadow memory needs an unlimited address space";
#else
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long pages = 0;
        if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
            std::fclose(statm);
        }
        const rlim_t room = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t(384) << 20);
        const rlimit limit{room, room};
        if (pages == 0 || setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        const std::string error = run(
            "local mib = string.rep('x', 2^20)\n"
            "local ok, err = pcall(string.format, string.rep('%s', 1025), table.unpack(table.create(1025, mib)))\n"
            "assert(not ok and string.find(err, 'resulting string too large', 1, true), err)\n");
        _exit(error.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// A string builder that outgrows its own bytes keeps the text on the heap; the builder gives it
// back whether the function ends with its result or is stopped by an error half way.
TEST_F(LuauState, StringBuildersGiveBackTheirHeapTextOnEveryWayOut) {
    struct Case {
        const char* what;
        const char* last_code;  // after 600 letters, past the builder's own bytes
        bool built;
    };
    const Case cases[] = {
        {"result pushed", "66", true},
        {"argument refused", "-1", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string source = std::string("local codes = table.create(600, 65) codes[601] = ") + c.last_code +
                                   " for _ = 1, 2000 do local built = pcall(utf8.char, table.unpack(codes))"
                                   " assert(built == " + (c.built ? "true" : "false") + ") end";
        ASSERT_EQ(run(source), "");  // the first run grows what the state keeps for good
        lua_gc(L, LUA_GCCOLLECT, 0);
        const std::size_t before = mallinfo2().uordblks;
        ASSERT_EQ(run(source), "");
        lua_gc(L, LUA_GCCOLLECT, 0);
        const std::size_t after = mallinfo2().uordblks;
        // 2,000 lost texts would be well over a megabyte.
        EXPECT_LT(after, before + 256 * 1024);
    }
}

TEST_F(LuauState, InterruptStopsARunawayLoopAndPcallCatchesIt) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    lua_callbacks(L)->userdata = &deadline;
    lua_callbacks(L)->interrupt = stopAfterDeadline;
    std::string error = run("while true do end");
    EXPECT_NE(error.find("test:1: script timed out"), std::string::npos) << error;

    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    EXPECT_EQ(run("local ok, e = pcall(function() local function f() return f() end while true do f = f end end)\n"
                  "caught = e"),
              "");
    lua_getglobal(L, "caught");
    EXPECT_NE(std::string(lua_tostring(L, -1)).find("script timed out"), std::string::npos);

    // A pattern that backtracks without end is stopped too.
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    error = run("string.find(string.rep('a', 40), string.rep('a*', 40) .. 'b')");
    EXPECT_NE(error.find("script timed out"), std::string::npos) << error;
}

// With the JIT on, every shape of runaway code still reaches the interrupt, in a sandboxed
// thread as the engine runs scripts, and pcall inside the script catches the error.
TEST_F(LuauState, InterruptStopsEveryShapeOfRunawayCode) {
    struct Case {
        const char* what;
        const char* source;
    };
    static constexpr Case runaways[] = {
        {"while", "while true do end"},
        {"while with continue", "local n = 0 while true do n += 1 if n % 2 == 0 then continue end local m = n end"},
        {"repeat", "local n = 0 repeat n += 1 local m = n until false"},
        {"repeat with continue", "local n = 0 repeat n += 1 if n > 0 then continue end local m = n until false"},
        {"numeric for", "local s = 0 for i = 1, math.huge do s += i end"},
        {"generic for", "for _ in function() return 1 end do end"},
        {"loop over calls", "local function g(x) return x + 1 end local x = 0 while true do x = g(x) end"},
        {"tail recursion", "local function f(n) return f(n + 1) end f(0)"},
        {"mutual tail recursion", "local a, b function a(n) return b(n) end function b(n) return a(n + 1) end a(0)"},
        {"deep recursion", "local function f(n) if n < 0 then return 0 end local r = f(n + 1) return r end f(0)"},
        {"inside a coroutine", "coroutine.wrap(function() while true do end end)()"},
        {"inside a resumed coroutine, resumed again",
         "while true do coroutine.resume(coroutine.create(function() while true do end end)) end"},
        {"a coroutine yielding forever", "local f = coroutine.wrap(function() while true do coroutine.yield() end end) while true do f() end"},
        {"ping-pong", "local a = coroutine.create(function() while true do coroutine.yield() end end) "
                      "while true do coroutine.resume(a) end"},
        {"inside a nested coroutine", "coroutine.wrap(function() coroutine.wrap(function() local n = 0 while true do n += 1 end end)() end)()"},

        {"method loop", "local o = {} function o:spin() while true do end end o:spin()"},
        {"one long table.move", "table.move(table.create(2^17 + 1, 1), 1, 2^20, 2)"},
    };
    // A function one upvalue short of LuaJIT's most: the budget is its last.
    std::string crowded = "local u0";
    for (int i = 1; i < 59; ++i) crowded += ", u" + std::to_string(i);
    crowded += " local function spin() while true do u0 = u0";
    for (int i = 1; i < 59; ++i) crowded += " or u" + std::to_string(i);
    crowded += " end end spin()";
    std::vector<Case> cases(std::begin(runaways), std::end(runaways));
    cases.push_back({"a function full of upvalues", crowded.c_str()});

    std::chrono::steady_clock::time_point deadline;
    lua_callbacks(L)->userdata = &deadline;
    lua_callbacks(L)->interrupt = stopAfterDeadline;
    luaL_sandbox(L);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        lua_State* T = lua_newthread(L);
        luaL_sandboxthread(T);
        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        std::string error = run(T, c.source);
        EXPECT_TRUE(error.find("script timed out") != std::string::npos ||
                    error.find("stack overflow") != std::string::npos)
            << error;

        deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(20);
        EXPECT_EQ(run(T, std::string("local ok, e = pcall(function() ") + c.source +
                             " end) assert(not ok) caught = tostring(e)"),
                  "");
        lua_getglobal(T, "caught");
        std::string caught = lua_isstring(T, -1) ? lua_tostring(T, -1) : "";
        EXPECT_TRUE(caught.find("script timed out") != std::string::npos ||
                    caught.find("stack overflow") != std::string::npos)
            << caught;
        lua_pop(T, 1);
        lua_pop(L, 1);
    }
}

// A global `ask` that sets an interrupt stopping the script with "stopped".
void installAskForStop(lua_State* L) {
    struct Stop {
        static void interrupt(lua_State* L, int gc) {
            if (gc < 0) luaL_error(L, "stopped");
        }
        static int ask(lua_State* L) {
            lua_callbacks(L)->interrupt = interrupt;
            return 0;
        }
    };
    lua_pushcfunction(L, Stop::ask, "ask");
    lua_setglobal(L, "ask");
}

// Setting the interrupt while a script runs is heard at its next check, not a budget later.
TEST_F(LuauState, InterruptSetWhileRunningIsCalledAtTheNextCheck) {
    installAskForStop(L);
    std::string error = run("local n = 0 for i = 1, 10 do n += 1 end ask() for i = 1, 1 do n += 1 end reached = true");
    EXPECT_NE(error.find("test:1: stopped"), std::string::npos) << error;
    lua_getglobal(L, "reached");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}

// A loop that is already running when the interrupt is set hears it within a budget of its
// iterations, whatever its length.
TEST_F(LuauState, InterruptSetInsideARunningLoopStopsItWithinABudget) {
    installAskForStop(L);
    std::string error = run("n = 0 while true do n += 1 if n == 10 then ask() end end");
    EXPECT_NE(error.find("stopped"), std::string::npos) << error;
    lua_getglobal(L, "n");
    EXPECT_LE(lua_tonumber(L, -1), 2000);
    lua_pop(L, 1);
}

// A host's interrupt reads its state through lua_callbacks; that is no request to be called again
// at once, or every loop iteration would call it.
TEST_F(LuauState, InterruptReadingItsCallbacksIsCalledOncePerBudget) {
    struct Count {
        static void interrupt(lua_State* L, int gc) {
            if (gc < 0) ++*static_cast<int*>(lua_callbacks(L)->userdata);
        }
    };
    int calls = 0;
    lua_callbacks(L)->userdata = &calls;
    lua_callbacks(L)->interrupt = Count::interrupt;
    EXPECT_EQ(run("local n = 0 for i = 1, 100000 do n += 1 end"), "");
    EXPECT_GE(calls, 50);
    EXPECT_LE(calls, 200);
}

TEST_F(LuauState, ThreadsInheritThroughTheUserthreadCallback) {
    struct Inherit {
        static void userthread(lua_State* parent, lua_State* L) {
            if (parent) lua_setthreaddata(L, lua_getthreaddata(parent));
        }
        static int whoami(lua_State* L) {
            lua_pushstring(L, static_cast<const char*>(lua_getthreaddata(L)));
            return 1;
        }
    };
    lua_callbacks(L)->userthread = Inherit::userthread;
    lua_pushcfunction(L, Inherit::whoami, "whoami");
    lua_setglobal(L, "whoami");
    lua_State* T = lua_newthread(L);
    static char owner[] = "mod-a";
    lua_setthreaddata(T, owner);
    EXPECT_EQ(lua_getthreaddata(L), nullptr);
    EXPECT_EQ(run(T, "assert(whoami() == 'mod-a')\n"
                     "local co = coroutine.create(function() return whoami() end)\n"
                     "local ok, who = coroutine.resume(co) assert(ok and who == 'mod-a')\n"
                     "assert(coroutine.wrap(function() return whoami() end)() == 'mod-a')"),
              "");
}

TEST_F(LuauState, RefsKeepValuesAndNilIsRefNil) {
    lua_pushstring(L, "kept");
    int ref = lua_ref(L, -1);
    EXPECT_GT(ref, 0);
    EXPECT_EQ(lua_gettop(L), 1);  // lua_ref doesn't pop
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(lua_getref(L, ref), LUA_TSTRING);
    EXPECT_STREQ(lua_tostring(L, -1), "kept");
    lua_pop(L, 1);
    lua_unref(L, ref);
    lua_pushnil(L);
    EXPECT_EQ(lua_ref(L, -1), LUA_REFNIL);
    lua_pop(L, 1);
    EXPECT_EQ(lua_getref(L, LUA_REFNIL), LUA_TNIL);
    lua_pop(L, 1);
    lua_unref(L, LUA_NOREF);
}

TEST_F(LuauState, VectorsAreValuesEqualByValue) {
    lua_pushvector(L, 1, 2, 3);
    EXPECT_EQ(lua_type(L, -1), LUA_TVECTOR);
    const float* v = lua_tovector(L, -1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v[0], 1.0f);
    EXPECT_EQ(v[2], 3.0f);
    EXPECT_EQ(lua_touserdata(L, -1), nullptr);
    lua_pushvector(L, 1, 2, 3);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_setglobal(L, "v");
    lua_pop(L, 1);
    EXPECT_EQ(run("local t = {[v] = 'here'} assert(t[vector.create(1, 2, 3)] == 'here')\n"
                  "assert(typeof(v) == 'vector' and type(v) == 'vector' and tostring(v) == '1, 2, 3')"),
              "");
}

TEST_F(LuauState, CpcallRunsProtectedWithItsArgument) {
    struct Body {
        static int ok(lua_State* L) {
            *static_cast<int*>(lua_touserdata(L, 1)) = 7;
            return 0;
        }
        static int fails(lua_State* L) { luaL_error(L, "no %s", "luck"); }
    };
    int slot = 0;
    EXPECT_EQ(lua_cpcall(L, Body::ok, &slot), LUA_OK);
    EXPECT_EQ(slot, 7);
    EXPECT_EQ(lua_cpcall(L, Body::fails, nullptr), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), "no luck");
}

TEST_F(LuauState, ErrorsCarryPositionAndTracebackNamesDebugNames) {
    struct Fail {
        static int raise(lua_State* L) {
            luaL_where(L, 1);
            lua_pushstring(L, "api: bad");
            lua_concat(L, 2);
            lua_error(L);
        }
        static int traceback(lua_State* L) {
            luaL_traceback(L, L, lua_tostring(L, 1), 1);
            return 1;
        }
    };
    lua_pushcfunction(L, Fail::raise, "raise");
    lua_setglobal(L, "api");
    lua_pushcfunction(L, Fail::traceback, "traceback");
    ASSERT_EQ(load(L, "local function inner()\n api()\nend\ninner()\n", "=mods/x.luau"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
    std::string text = lua_tostring(L, -1);
    EXPECT_EQ(text.rfind("mods/x.luau:2: api: bad\n", 0), 0u) << text;
    EXPECT_NE(text.find("mods/x.luau:2"), std::string::npos) << text;
    EXPECT_NE(text.find("mods/x.luau:4"), std::string::npos) << text;
}

TEST_F(LuauState, NumbersConvertToTextAsLuauPrintsThem) {
    struct Case { double n; const char* text; };
    const Case cases[] = {{0.1, "0.1"}, {1e100, "1e+100"}, {3, "3"}, {-2.5, "-2.5"}, {1.0 / 3, "0.3333333333333333"},
                          {9007199254740992.0, "9007199254740992"}, {1e-7, "1e-07"}, {123.456, "123.456"}};
    for (const Case& c : cases) {
        lua_pushnumber(L, c.n);
        EXPECT_STREQ(lua_tostring(L, -1), c.text);
        EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);  // converted in place, as Luau does
        lua_pop(L, 1);
    }
}

TEST_F(LuauState, ClonetableGivesAWritableCopyOfAFrozenTable) {
    EXPECT_EQ(run("t = setmetatable({1, 2, k = 'v'}, {__index = {extra = 1}}) table.freeze(t)"), "");
    lua_getglobal(L, "t");
    lua_clonetable(L, -1);
    EXPECT_FALSE(lua_getreadonly(L, -1));
    EXPECT_EQ(lua_objlen(L, -1), 2);
    EXPECT_EQ(lua_rawgetfield(L, -1, "k"), LUA_TSTRING);
    lua_pop(L, 1);
    EXPECT_EQ(lua_getfield(L, -1, "extra"), LUA_TNUMBER);  // the metatable came along
    lua_pop(L, 1);
    lua_pushnumber(L, 5);
    lua_setfield(L, -2, "k");
    lua_getmetatable(L, -2);
    lua_getmetatable(L, -2);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));  // the original metatable, not the frozen table's hidden one
}

TEST_F(LuauState, LightUserdataCarryTagZeroOnly) {
    int x = 0;
    lua_pushlightuserdata(L, &x);
    EXPECT_EQ(lua_type(L, -1), LUA_TLIGHTUSERDATA);
    EXPECT_EQ(lua_lightuserdatatag(L, -1), 0);
    EXPECT_EQ(lua_tolightuserdatatagged(L, -1, 0), &x);
    EXPECT_EQ(lua_touserdata(L, -1), &x);
    EXPECT_EQ(lua_userdatatag(L, -1), -1);
}

TEST_F(LuauState, UserdataDestructorRunsWhenCollected) {
    static int destroyed = 0;
    destroyed = 0;
    auto* p = static_cast<int*>(lua_newuserdatadtor(L, sizeof(int), [](void* data) { destroyed = *static_cast<int*>(data); }));
    *p = 9;
    EXPECT_EQ(lua_touserdata(L, -1), p);
    lua_pop(L, 1);
    lua_gc(L, LUA_GCCOLLECT, 0);
    EXPECT_EQ(destroyed, 9);
}

TEST_F(LuauState, GetinfoGivesSourceLineAndDebugNames) {
    struct Probe {
        static int where(lua_State* L) {
            lua_Debug ar;
            if (!lua_getinfo(L, 1, "sl", &ar)) return 0;
            lua_pushstring(L, ar.short_src);
            lua_pushinteger(L, ar.currentline);
            return 2;
        }
    };
    lua_pushcfunction(L, Probe::where, "where");
    lua_setglobal(L, "where");
    EXPECT_EQ(run("local function f()\n local src, line = where()\n return src, line\nend\n"
                  "local src, line = f() assert(src == 'test' and line == 2, src .. line)\n"
                  "assert(debug.info(where, 'n') == 'where' and debug.info(string.format, 'n') == 'format')"),
              "");
    lua_getglobal(L, "where");
    lua_Debug ar;
    ASSERT_TRUE(lua_getinfo(L, -1, "sn", &ar));
    EXPECT_STREQ(ar.what, "C");
    EXPECT_STREQ(ar.name, "where");
}

TEST_F(LuauState, UserdataWithLockedMetatableIteratesThroughIter) {
    struct Records {
        static int step(lua_State* L) {
            int i = int(lua_tonumber(L, 2)) + 1;
            if (i > 3) return 0;
            lua_pushinteger(L, i);
            lua_pushinteger(L, i * 10);
            return 2;
        }
        static int iter(lua_State* L) {
            lua_pushcfunction(L, step, "step");
            lua_pushvalue(L, 1);
            lua_pushinteger(L, 0);
            return 3;
        }
        static int len(lua_State* L) {
            lua_pushinteger(L, 3);
            return 1;
        }
    };
    lua_createtable(L, 0, 4);
    lua_pushcfunction(L, Records::iter, "__iter");
    lua_rawsetfield(L, -2, "__iter");
    lua_pushcfunction(L, Records::len, "__len");
    lua_rawsetfield(L, -2, "__len");
    lua_pushstring(L, "records");
    lua_rawsetfield(L, -2, "__type");
    lua_pushstring(L, "The metatable is locked");
    lua_rawsetfield(L, -2, "__metatable");
    lua_setreadonly(L, -1, true);
    lua_setuserdatametatable(L, 2);
    lua_newuserdatatagged(L, 1, 2);
    lua_setglobal(L, "records");
    luaL_sandbox(L);
    lua_State* T = lua_newthread(L);
    luaL_sandboxthread(T);
    EXPECT_EQ(run(T, "local sum = 0 for i, v in records do sum += v end assert(sum == 60)\n"
                     "assert(#records == 3 and typeof(records) == 'records')"),
              "");
}

// The plain types' messages come from metatables that the interface shows no caller, as Luau
// has none for these types.
TEST_F(LuauState, PlainValuesShowNoMetatableThroughTheInterface) {
    lua_pushnil(L);
    lua_pushboolean(L, 1);
    lua_pushnumber(L, 3);
    lua_pushcfunction(L, [](lua_State*) { return 0; }, "f");
    lua_pushthread(L);
    for (int idx = 1; idx <= 5; ++idx) {
        SCOPED_TRACE(idx);
        EXPECT_EQ(lua_getmetatable(L, idx), 0);
        EXPECT_EQ(luaL_getmetafield(L, idx, "__index"), LUA_TNIL);
        EXPECT_EQ(luaL_callmeta(L, idx, "__call"), 0);
        EXPECT_EQ(lua_gettop(L), 5);
    }
    lua_settop(L, 0);
    EXPECT_EQ(run("local n = nil\nlocal x = n.field"), "test:2: attempt to index nil with 'field'");
}

}  // namespace
