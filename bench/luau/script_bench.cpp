// Script run time through the Luau layer (compiled by the front end, loaded by luau_load into a
// sandboxed thread of a state opened with Luau's library) against the same source in a plain
// LuaJIT state. Scripts run with LuaJIT's compiler on, so the "JitOn" rows are the ones to
// compare with; the plain rows show LuaJIT's interpreter for scale. Aim: within 1.3x of JitOn.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "luau/runtime/luacode.h"
#include "luau/runtime/lualib.h"
#include "plain_luajit.h"


namespace {

// Each script returns a function that does one round of its work.
const char* const method_calls = R"(
local Point = {}
Point.__index = Point
function Point.new(x, y) return setmetatable({x = x, y = y}, Point) end
function Point:len2() return self.x * self.x + self.y * self.y end
function Point:add(o) return Point.new(self.x + o.x, self.y + o.y) end
return function()
  local p, q, s = Point.new(3, 4), Point.new(1, 1), 0
  for i = 1, 20000 do s = s + p:len2(); if i % 16 == 0 then p = p:add(q) end end
  return s
end
)";

const char* const table_access = R"(
return function()
  local t, sum = {}, 0
  for i = 1, 20000 do t[i] = i * 2 end
  for i = 1, #t do sum = sum + t[i] end
  local rec = {a = 1, b = 2, c = 3}
  for i = 1, 20000 do rec.a = rec.b + rec.c; rec.b = rec.a - 1 end
  local n = 0
  for k, v in pairs(t) do n = n + 1 end
  return sum + n + math.floor(rec.a)
end
)";

const char* const string_building = R"(
return function()
  local parts = {}
  for i = 1, 2000 do
    parts[#parts + 1] = string.format("%d:%s", i, tostring(i * 0.5))
    table.insert(parts, "x" .. i)
  end
  local s = table.concat(parts, ",")
  return #s + #string.rep("ab", 100) + #(s:sub(1, 10):upper())
end
)";

// `#` and writes whose key the compiler can't tell is not a metamethod name: on tables passed
// around (checked for read-only tables) and on local ones that never leave their function.
const char* const length_and_keys = R"(
local function fill(t, rec, keys)
  local n = 0
  for i = 1, 5000 do t[#t + 1] = i end
  for i = 1, 5000 do local k = keys[i % 4 + 1]; rec[k] = i; n = n + #t + #k end
  while #t > 0 do t[#t] = nil end
  return n
end
return function()
  local t, n = {}, 0
  for i = 1, 5000 do t[#t + 1] = i end
  local keys = {"a", "b", "c", "d"}
  local rec = {}
  for i = 1, 5000 do local k = keys[i % 4 + 1]; rec[k] = i; n = n + #t + #k end
  while #t > 0 do t[#t] = nil end
  return n + fill({}, {}, keys)
end
)";

const char* const closures = R"(
local function adder(n) return function(x) return x + n end end
return function()
  local s = 0
  for i = 1, 10000 do
    local f = adder(i)
    s = s + f(1)
    local g = function() s = s + 1 end
    g()
  end
  return s
end
)";

// The script's round function on top of a sandboxed thread of a Luau state.
struct LuauScript {
    lua_State* L = nullptr;
    lua_State* thread = nullptr;
    explicit LuauScript(const char* source) {
        L = luaL_newstate();
        luaL_openlibs(L);
        luaL_sandbox(L);
        thread = lua_newthread(L);
        luaL_sandboxthread(thread);
        std::size_t size = 0;
        std::string text(source);
        char* bytecode = luau_compile(text.data(), text.size(), nullptr, &size);
        if (luau_load(thread, "=bench", bytecode, size, 0) != 0 || lua_pcall(thread, 0, 1, 0) != 0) std::abort();
        std::free(bytecode);
    }
    ~LuauScript() { lua_close(L); }
    void round() {
        lua_pushvalue(thread, -1);
        if (lua_pcall(thread, 0, 1, 0) != 0) std::abort();
        lua_pop(thread, 1);
    }
};

struct PlainScript {
    lua_State* L = nullptr;
    PlainScript(const char* source, bool jit) {
        L = lj::luaL_newstate();
        lj::luaL_openlibs(L);
        lj::luaJIT_setmode(L, 0, jit ? lj::mode_engine_on : lj::mode_engine_off);
        std::string text(source);
        if (lj::luaL_loadbuffer(L, text.data(), text.size(), "=bench") != 0 || lj::lua_pcall(L, 0, 1, 0) != 0) std::abort();
    }
    ~PlainScript() { lj::lua_close(L); }
    void round() {
        lj::lua_pushvalue(L, -1);
        if (lj::lua_pcall(L, 0, 1, 0) != 0) std::abort();
        lj::lua_settop(L, -2);
    }
};

template <const char* const* Source>
void luauLayer(benchmark::State& state) {
    LuauScript script(*Source);
    for (auto _ : state) script.round();
}

template <const char* const* Source>
void plainLuaJit(benchmark::State& state) {
    PlainScript script(*Source, false);
    for (auto _ : state) script.round();
}

template <const char* const* Source>
void plainLuaJitJitOn(benchmark::State& state) {
    PlainScript script(*Source, true);
    for (auto _ : state) script.round();
}

#define SCRIPT_BENCH(source)                                                   \
    BENCHMARK(luauLayer<&source>)->Name("LuauLayer/" #source);                 \
    BENCHMARK(plainLuaJit<&source>)->Name("PlainLuaJit/" #source);            \
    BENCHMARK(plainLuaJitJitOn<&source>)->Name("PlainLuaJitJitOn/" #source);

SCRIPT_BENCH(method_calls)
SCRIPT_BENCH(table_access)
SCRIPT_BENCH(string_building)
SCRIPT_BENCH(closures)
SCRIPT_BENCH(length_and_keys)

}  // namespace

BENCHMARK_MAIN();
