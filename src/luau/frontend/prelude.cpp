#include "luau/frontend/prelude.h"

#include <string>

namespace luau {

namespace {

// The order in which the prelude returns the helpers.
constexpr std::string_view kHelperNames =
    "__luau_idiv, __luau_iter, __luau_tostring, __luau_method, __luau_len, __luau_mm, __luau_ro, __luau_gm, __luau_type, "
    "__luau_cat, __luau_budget, __luau_forv, __luau_cmp, __luau_eq, __luau_value";

constexpr std::string_view kPrelude = R"lua(
local type, next, rawget, tonumber, error, floor = type, next, rawget, tonumber, error, math.floor
local tostring, rawequal = tostring, rawequal
-- The raw reader sees through __metatable, which locked metatables of the engine's userdata set.
local getmeta = (debug and debug.getmetatable) or getmetatable
-- LuaJIT's own type and getmetatable, fast paths for `#`; the runtime's length for the rest.
local rawtype = (debug and debug.rawtype) or type
local rawgetmeta = (debug and debug.rawgetmetatable) or getmetatable
local length = debug and debug.length
-- LuaJIT's own next and tostring, which its compiler keeps inline.
local rawnext = (debug and debug.rawnext) or next
local rawtostring = (debug and debug.rawtostring) or tostring
local isfrozen = table.isfrozen
local __luau_idiv, __luau_iter, __luau_tostring, __luau_method, __luau_len, __luau_mm, __luau_ro, __luau_gm, __luau_type
local __luau_cat, __luau_forv, __luau_cmp, __luau_eq, __luau_value
-- The interrupt's budget: the runtime hands it in as a global that it takes away again once the
-- prelude holds it; outside the runtime (a plain LuaJIT state) it never runs out and calls nothing.
local __luau_budget = __luau_budget
if __luau_budget == nil then
    local budget = setmetatable({1e15}, {__call = function(b) b[1] = 1e15 end})
    __luau_budget = function() return budget end
end

local function metamethod(v, name)
    local mt = getmeta(v)
    if type(mt) == "table" then return rawget(mt, name) end
    return nil
end

local function typeName(v)
    local mt = getmeta(v)
    local name = type(mt) == "table" and rawget(mt, "__type")
    if type(name) == "string" then return name end
    return type(v)
end

function __luau_idiv(a, b)
    local ta, tb = rawtype(a), rawtype(b)
    -- never a tail call in a helper: LuaJIT's compiler gives up a trace that makes many
    if ta == "number" and tb == "number" then local q = floor(a / b) return q end
    local handler = metamethod(a, "__idiv") or metamethod(b, "__idiv")
    if handler ~= nil then return handler(a, b) end
    local x = (ta == "number" or ta == "string") and tonumber(a) or nil
    local y = (tb == "number" or tb == "string") and tonumber(b) or nil
    if x ~= nil and y ~= nil then return floor(x / y) end
    local n1, n2 = typeName(a), typeName(b)
    if n1 ~= n2 then error("attempt to perform arithmetic (idiv) on " .. n1 .. " and " .. n2, 2) end
    error("attempt to perform arithmetic (idiv) on " .. n1, 2)
end

function __luau_iter(f, s, c)
    local t = rawtype(f)
    if t == "function" then return f, s, c end
    if t == "table" and rawgetmeta(f) == nil then return rawnext, f, nil end
    local iter = metamethod(f, "__iter")
    if iter ~= nil then return iter(f) end
    local tf = type(f)
    -- nil and the other plain types have a hidden __call that only raises the call error
    if (tf == "table" or tf == "userdata") and metamethod(f, "__call") ~= nil then return f, s, c end
    if tf == "table" then return next, f, nil end
    error("attempt to iterate over a " .. typeName(f) .. " value", 2)
end

__luau_gm, __luau_type = rawgetmeta, rawtype

function __luau_len(v)
    local t = rawtype(v)
    if t == "string" or (t == "table" and rawgetmeta(v) == nil) then return #v end
    if length then return length(v) end  -- a tail call: its errors name the caller's line
    return #v
end

-- The metamethod names a frozen table keeps in place; a write to one is checked first.
__luau_mm = {
    __index = true, __newindex = true, __gc = true, __mode = true, __eq = true, __len = true,
    __lt = true, __le = true, __concat = true, __call = true, __add = true, __sub = true,
    __mul = true, __div = true, __mod = true, __pow = true, __unm = true, __metatable = true,
    __tostring = true,
}
-- Left unfrozen: only compiled code holds it, and a plain table is one lookup in a trace.

function __luau_ro(o)
    if isfrozen and rawtype(o) == "table" and isfrozen(o) then
        error("attempt to modify a readonly table", 2)
    end
end

function __luau_tostring(v)
    return tostring(v)
end

-- A `..` operand: a number becomes Luau's text of it; anything else goes to LuaJIT's concat as it is.
function __luau_cat(v)
    if rawtype(v) == "number" then
        -- LuaJIT writes a whole number below 1e14 as Luau does, and its compiler keeps that inline.
        if v % 1 == 0 and v > -1e14 and v < 1e14 then v = rawtostring(v) else v = tostring(v) end
    end
    return v
end

-- A numeric for's start, limit or step that is not a number: text that reads as one is taken,
-- as Luau does; anything else is Luau's error, at the loop's line.
function __luau_forv(v, what)
    if type(v) == "string" then
        local n = tonumber(v)
        if n ~= nil then return n end
    end
    error("invalid 'for' " .. what .. " (number expected, got " .. typeName(v) .. ")", 2)
end

-- Whether `l o r` of two tables or two userdata has a metamethod to call, by LuaJIT's rule and
-- Luau's: both operands' handlers are the same function; `<=` falls back on `not (r < l)`.
local function ordered(l, r, o)
    if o == "<=" then
        local le = metamethod(l, "__le")
        if le ~= nil and rawequal(le, metamethod(r, "__le")) then return true end
    end
    local lt = metamethod(l, "__lt")
    return lt ~= nil and rawequal(lt, metamethod(r, "__lt"))
end

-- An order comparison whose operands may not be two numbers: compared when Luau would compare
-- them, else Luau's error, which names `a > b` as `b < a` because Luau compiles it so. Given
-- `check`, it only checks, and the compiled code compares.
function __luau_cmp(a, b, op, check)
    local ta, tb = rawtype(a), rawtype(b)
    if ta ~= tb or (ta ~= "number" and ta ~= "string") then
        local l, r, o = a, b, op
        if op == ">" then l, r, o = b, a, "<" elseif op == ">=" then l, r, o = b, a, "<=" end
        if ta ~= tb or (ta ~= "table" and ta ~= "userdata") or not ordered(l, r, o) then
            error("attempt to compare " .. typeName(l) .. " " .. o .. " " .. typeName(r), 2)
        end
    end
    if check then return nil end
    local result
    if op == "<" then result = a < b elseif op == "<=" then result = a <= b
    elseif op == ">" then result = a > b else result = a >= b end
    return result
end

-- `a == b` where a may be a table or userdata: LuaJIT takes a value as equal to itself without
-- asking, where Luau calls an __eq the value has even then. Any other pair is LuaJIT's `==`,
-- which calls __eq once for two different values.
function __luau_eq(a, b)
    if rawequal(a, b) then
        local t = rawtype(a)
        if t == "table" or t == "userdata" then
            local eq = metamethod(a, "__eq")
            if eq ~= nil then
                local r = eq(a, b)
                return not not r
            end
        end
        return true
    end
    local r = a == b
    return r
end

-- An operand passed through a call: LuaJIT's messages give a call's result no variable name.
function __luau_value(v)
    return v
end

function __luau_method(o, k, ...)
    return o[k](o, ...)
end
)lua";

}  // namespace

std::string_view runtimePrelude() {
    static const std::string text = std::string(kPrelude) + "return " + std::string(kHelperNames) + "\n";
    return text;
}

std::string_view runtimeHelperNames() { return kHelperNames; }

}  // namespace luau
