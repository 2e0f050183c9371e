// Fast paths for the library functions that hot script code calls. LuaJIT's compiler can't
// enter a C function from a trace: it ends the trace there and starts another behind it, which
// costs a loop of bit32 calls several times the work itself. So each of these is a Lua function
// that does the common case with what the compiler inlines (LuaJIT's bit library, its own type,
// getmetatable and next) and hands every other case, errors included, to the runtime's C
// function as a tail call, so that its results, messages and positions stay the C function's.
//
// No fast path ends in a tail call of its own: LuaJIT counts tail calls against its loop unroll
// limit and gives up a trace that makes many.
#include "luau/runtime/internal.h"

namespace luau::rt {
namespace {

// Takes (bit, bit32, math, table, the globals, LuaJIT's type, getmetatable, next, setmetatable and
// tostring) and
// replaces the library entries in place.
constexpr const char kFastPaths[] = R"lua(
local bit, bit32, math, tablelib, base, rawtype, rawgetmeta, rawnext, rawsetmeta, rawtostring = ...
local select, floor = select, math.floor
local tobit, band, bor, bxor, bnot = bit.tobit, bit.band, bit.bor, bit.bxor, bit.bnot
local lshift, rshift, arshift, rol, ror, bswap = bit.lshift, bit.rshift, bit.arshift, bit.rol, bit.ror, bit.bswap

-- bit32 reads a number by truncation modulo 2^32; LuaJIT's bit library rounds it. Both agree on
-- whole numbers, which floor gives for the range taken here (where tobit is exact).
local limit = 2 ^ 51
local function ok(x) return rawtype(x) == "number" and x >= 0 and x < limit end

local function bitwise(op, c)
    return function(...)
        local n, a, b, x, y = select("#", ...), ...
        if n == 2 then
            if ok(a) and ok(b) then local r = op(floor(a), floor(b)) % 4294967296 return r end
        elseif n == 3 then
            if ok(a) and ok(b) and ok(x) then local r = op(floor(a), floor(b), floor(x)) % 4294967296 return r end
        elseif n == 4 then
            if ok(a) and ok(b) and ok(x) and ok(y) then
                local r = op(floor(a), floor(b), floor(x), floor(y)) % 4294967296
                return r
            end
        end
        return c(...)
    end
end

-- A shift or rotation by 0 to 31 places.
local function shift(op, c)
    return function(...)
        local n, a, s = select("#", ...), ...
        if n == 2 and ok(a) and rawtype(s) == "number" and s >= 0 and s < 32 then
            local r = op(floor(a), floor(s)) % 4294967296
            return r
        end
        return c(...)
    end
end

local cbtest, cbnot, cbyteswap = bit32.btest, bit32.bnot, bit32.byteswap
bit32.band = bitwise(band, bit32.band)
bit32.bor = bitwise(bor, bit32.bor)
bit32.bxor = bitwise(bxor, bit32.bxor)
bit32.btest = function(...)
    local n, a, b = select("#", ...), ...
    if n == 2 and ok(a) and ok(b) then local r = band(floor(a), floor(b)) ~= 0 return r end
    return cbtest(...)
end
bit32.bnot = function(...)
    local n, a = select("#", ...), ...
    if n == 1 and ok(a) then local r = bnot(floor(a)) % 4294967296 return r end
    return cbnot(...)
end
bit32.byteswap = function(...)
    local n, a = select("#", ...), ...
    if n == 1 and ok(a) then local r = bswap(floor(a)) % 4294967296 return r end
    return cbyteswap(...)
end
bit32.lshift = shift(lshift, bit32.lshift)
bit32.rshift = shift(rshift, bit32.rshift)
bit32.arshift = shift(arshift, bit32.arshift)
bit32.lrotate = shift(rol, bit32.lrotate)
bit32.rrotate = shift(ror, bit32.rrotate)

-- max and min of numbers: the first argument stays unless a later one compares past it.
local cmax, cmin = math.max, math.min
math.max = function(...)
    local n, a, b, c = select("#", ...), ...
    if rawtype(a) == "number" then
        if n == 1 then return a end
        if rawtype(b) == "number" then
            if b > a then a = b end
            if n == 2 then return a end
            if n == 3 and rawtype(c) == "number" then
                if c > a then a = c end
                return a
            end
        end
    end
    return cmax(...)
end
math.min = function(...)
    local n, a, b, c = select("#", ...), ...
    if rawtype(a) == "number" then
        if n == 1 then return a end
        if rawtype(b) == "number" then
            if b < a then a = b end
            if n == 2 then return a end
            if n == 3 and rawtype(c) == "number" then
                if c < a then a = c end
                return a
            end
        end
    end
    return cmin(...)
end

-- A table without a metatable is neither frozen nor anything but plain.
local cpairs, cinsert = base.pairs, tablelib.insert
base.pairs = function(...)
    local t = ...
    if rawtype(t) == "table" and rawgetmeta(t) == nil then return rawnext, t, nil end
    return cpairs(...)
end
-- Strings as they are; nil, booleans and whole numbers below 1e14 LuaJIT writes as Luau does.
local ctostring, error = base.tostring, base.error
base.tostring = function(...)
    if select("#", ...) == 0 then
        -- the C function's own text, raised here at the caller's level as the C function would
        error("missing argument #1", 2)
    else
        local v = ...
        local t = rawtype(v)
        if t == "string" then return v end
        if t == "nil" or t == "boolean" or (t == "number" and v % 1 == 0 and v > -1e14 and v < 1e14) then
            local text = rawtostring(v)
            return text
        end
    end
    return ctostring(...)
end

-- Nothing to refuse: the table is not frozen and has no metatable that could be protected.
local csetmeta = base.setmetatable
base.setmetatable = function(...)
    local n, t, mt = select("#", ...), ...
    if n == 2 and rawtype(t) == "table" and rawtype(mt) == "table" and rawgetmeta(t) == nil then
        rawsetmeta(t, mt)
        return t
    end
    return csetmeta(...)
end
tablelib.insert = function(...)
    local n, t, v = select("#", ...), ...
    if n == 2 and rawtype(t) == "table" and rawgetmeta(t) == nil then
        t[#t + 1] = v
        return
    end
    return cinsert(...)
end
)lua";

// The functions the chunk replaces, for their debug names.
struct Replaced {
    const char* library;  // null: the globals
    const char* name;
};
constexpr Replaced kReplaced[] = {
    {"bit32", "band"},   {"bit32", "bor"},     {"bit32", "bxor"},   {"bit32", "btest"},    {"bit32", "bnot"},
    {"bit32", "byteswap"}, {"bit32", "lshift"}, {"bit32", "rshift"}, {"bit32", "arshift"}, {"bit32", "lrotate"},
    {"bit32", "rrotate"}, {"math", "max"},     {"math", "min"},     {nullptr, "pairs"},    {"table", "insert"},
    {nullptr, "setmetatable"}, {nullptr, "tostring"},
};

// LuaJIT's bit library, opened for the fast paths alone and taken away from the globals again.
void pushBitLibrary(lua_State* L) {
    ::lua_pushcfunction(L, ::luaopen_bit);
    ::lua_call(L, 0, 1);
    ::lua_pushnil(L);
    ::lua_setfield(L, LUA_GLOBALSINDEX, LUA_BITLIBNAME);
    ::lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
    if (::lua_type(L, -1) == LUA_TTABLE) {
        ::lua_pushnil(L);
        ::lua_setfield(L, -2, LUA_BITLIBNAME);
    }
    ::lua_settop(L, -2);
}

}  // namespace

void installFastPaths(lua_State* L) {
    int top = ::lua_gettop(L);
    if (::luaL_loadbuffer(L, kFastPaths, sizeof kFastPaths - 1, "=[C]") != 0) ::lua_error(L);
    pushBitLibrary(L);
    for (const char* library : {"bit32", "math", "table"}) ::lua_getfield(L, LUA_GLOBALSINDEX, library);
    ::lua_pushvalue(L, LUA_GLOBALSINDEX);
    Global* g = global(L);
    pushRef(L, g->native_type_ref);
    pushRef(L, g->native_getmetatable_ref);
    pushRef(L, g->native_next_ref);
    pushRef(L, g->native_setmetatable_ref);
    pushRef(L, g->native_tostring_ref);
    ::lua_call(L, 10, 0);
    for (const Replaced& r : kReplaced) {
        if (r.library) ::lua_getfield(L, LUA_GLOBALSINDEX, r.library);
        else ::lua_pushvalue(L, LUA_GLOBALSINDEX);
        ::lua_getfield(L, -1, r.name);
        setFunctionName(L, -1, r.name);
        ::lua_settop(L, top);
    }
}

}  // namespace luau::rt
