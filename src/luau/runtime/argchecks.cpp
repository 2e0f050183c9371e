// Luau's argument errors for the LuaJIT library functions that scripts call most (math, the
// string functions LuaJIT keeps, tonumber and rawequal): LuaJIT raises "bad argument #1 to 'f'"
// where Luau says "missing argument" or "invalid argument". Each is wrapped in a Lua function
// that tests its arguments' types first. LuaJIT's compiler inlines the wrapper and folds the tests
// against the types a trace already knows, so a hot call costs what it did; a C wrapper would
// end the trace at every call.
//
// The wrappers end in no tail call (LuaJIT gives up a trace that makes many), so each keeps its
// function's count of results itself.
#include <string>

#include <fmt/format.h>

#include "luau/runtime/internal.h"

namespace luau::rt {
namespace {

// What a wrapper checks of each argument: 'n' a number (or text that reads as one), 'N' the same
// or nil, 's' a string or a number, 'v' any value that is there. `results` is how many the
// function gives: 1, 2, or 0 for string.byte's count.
struct Checked {
    const char* library;  // null: the globals
    const char* name;
    const char* args;
    int results = 1;
    const char* extra = "";  // Lua run after the type tests, with the arguments as a1, a2, ...
};

constexpr Checked kChecked[] = {
    {"math", "abs", "n"},      {"math", "acos", "n"},    {"math", "asin", "n"},      {"math", "atan", "n"},
    {"math", "atan2", "nn"},   {"math", "ceil", "n"},    {"math", "cos", "n"},       {"math", "cosh", "n"},
    {"math", "exp", "n"},      {"math", "floor", "n"},   {"math", "fmod", "nn"},     {"math", "frexp", "n", 2},
    {"math", "ldexp", "nn"},   {"math", "log", "nN", 1, "if a2 == nil then local r = f(a1) return r end "},    {"math", "log10", "n"},     {"math", "modf", "n", 2},
    {"math", "pow", "nn"},     {"math", "sin", "n"},     {"math", "sinh", "n"},      {"math", "sqrt", "n"},
    {"math", "tan", "n"},      {"math", "tanh", "n"},
    {"string", "byte", "sNN", 0}, {"string", "len", "s"}, {"string", "lower", "s"}, {"string", "upper", "s"},
    {"string", "reverse", "s"}, {"string", "sub", "snN"},
    {nullptr, "rawequal", "vv"},
    // Binary digits are a literal of the source only: LuaJIT's reader would take "0b101" too.
    {nullptr, "tonumber", "vN", 1,
     "if a2 ~= nil and not (tonumber(a2) >= 2 and tonumber(a2) <= 36) then bad(2, 'tonumber', 'base out of range') end "
     "if a2 == nil and rawtype(a1) == 'string' then local r = f(a1) "
     "if r ~= nil and (find(a1, 'b', 1, true) or find(a1, 'B', 1, true)) and find(a1, '^%s*[-+]?0[bB]') then return nil end "
     "return r end "},
};

constexpr const char kHead[] = R"lua(
local string, math, base, rawtype, select, error, tonumber, typeof = ...
local find = string.find
local function num(v) local t = rawtype(v) return t == "number" or (t == "string" and tonumber(v) ~= nil) end
-- Raised from the wrapper, at the level of the script that called it.
local function typeError(given, i, name, expected, v, level)
    level = level or 3
    if i > given then error("missing argument #" .. i .. " to '" .. name .. "' (" .. expected .. " expected)", level) end
    error("invalid argument #" .. i .. " to '" .. name .. "' (" .. expected .. " expected, got " .. typeof(v) .. ")", level)
end
local function bad(i, name, message) error("invalid argument #" .. i .. " to '" .. name .. "' (" .. message .. ")", 3) end
local function missing(i) error("missing argument #" .. i, 3) end
)lua";

// string.char: any count of byte values; up to four are tested without a loop, which LuaJIT's
// compiler would leave (select with an index it doesn't know ends a trace).
constexpr const char kChar[] = R"lua(
do
    local f = string.char
    local function check(i, c, given)
        if rawtype(c) ~= "number" and not num(c) then typeError(given, i, "char", "number", c, 4) end
        c = tonumber(c)
        if not (c > -1 and c < 256) then error("invalid argument #" .. i .. " to 'char' (invalid value)", 3) end
    end
    string.char = function(...)
        local n, a, b, c, d = select("#", ...), ...
        if n <= 4 then
            if n >= 1 and (rawtype(a) ~= "number" or not (a > -1 and a < 256)) then check(1, a, n) end
            if n >= 2 and (rawtype(b) ~= "number" or not (b > -1 and b < 256)) then check(2, b, n) end
            if n >= 3 and (rawtype(c) ~= "number" or not (c > -1 and c < 256)) then check(3, c, n) end
            if n >= 4 and (rawtype(d) ~= "number" or not (d > -1 and d < 256)) then check(4, d, n) end
        else
            for i = 1, n do check(i, (select(i, ...)), n) end
        end
        local r = f(...)
        return r
    end
end
)lua";

std::string wrapperText(const Checked& c) {
    std::string lib = c.library ? c.library : "base";
    std::string params;
    for (std::size_t i = 1; c.args[i - 1]; ++i) params += fmt::format("{}a{}", i > 1 ? ", " : "", i);
    std::string text = fmt::format("do local f = {0}.{1}; {0}.{1} = function(...) local {2} = ...\n", lib, c.name, params);
    for (std::size_t i = 1; c.args[i - 1]; ++i) {
        switch (c.args[i - 1]) {
        case 'n':
        case 'N':
            text += fmt::format("if {0}rawtype(a{1}) ~= \"number\" and not num(a{1}) then "
                                "typeError(select(\"#\", ...), {1}, \"{2}\", \"number\", a{1}) end\n",
                                c.args[i - 1] == 'N' ? fmt::format("a{} ~= nil and ", i) : "", i, c.name);
            break;
        case 's':
            text += fmt::format("if rawtype(a{0}) ~= \"string\" and rawtype(a{0}) ~= \"number\" then "
                                "typeError(select(\"#\", ...), {0}, \"{1}\", \"string\", a{0}) end\n",
                                i, c.name);
            break;
        case 'v': text += fmt::format("if select(\"#\", ...) < {0} then missing({0}) end\n", i); break;
        }
    }
    text += c.extra;
    if (c.results == 2) text += "local r1, r2 = f(...) return r1, r2 end end\n";
    // string.byte without an end gives one result or none; with one, as many as it gives.
    else if (c.results == 0) text += "if a3 == nil then local r = f(...) if r == nil then return end return r end return f(...) end end\n";
    else text += "local r = f(...) return r end end\n";
    return text;
}

}  // namespace

void installArgumentChecks(lua_State* L) {
    std::string text = kHead;
    for (const Checked& c : kChecked) text += wrapperText(c);
    text += kChar;
    int top = ::lua_gettop(L);
    if (::luaL_loadbuffer(L, text.data(), text.size(), "=[C]") != 0) ::lua_error(L);  // a build fault
    for (const char* library : {"string", "math"}) ::lua_getfield(L, LUA_GLOBALSINDEX, library);
    ::lua_pushvalue(L, LUA_GLOBALSINDEX);
    Global* g = global(L);
    pushRef(L, g->native_type_ref);
    for (const char* name : {"select", "error", "tonumber", "typeof"}) ::lua_getfield(L, LUA_GLOBALSINDEX, name);
    ::lua_call(L, 8, 0);
    auto name = [&](const char* library, const char* function) {
        if (library) ::lua_getfield(L, LUA_GLOBALSINDEX, library);
        else ::lua_pushvalue(L, LUA_GLOBALSINDEX);
        ::lua_getfield(L, -1, function);
        setFunctionName(L, -1, function);
        ::lua_settop(L, top);
    };
    for (const Checked& c : kChecked) name(c.library, c.name);
    name("string", "char");
}

}  // namespace luau::rt
