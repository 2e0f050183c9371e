-- loadstring: source text compiled by the front end, never bytecode.
local loads = {
    -- source, chunk name, results of the chunk (nil: refused, with this text at the start of the error)
    { src = "return 1 + 2", results = { 3 } },
    { src = "return ...", results = {} },
    { src = "local a: number = 4; return a // 3, `{a}`", results = { 1, "4" } },
    { src = "\27LuaQ\0", refused = "[string" },
    { src = "\27LJ\2\0", refused = "[string" },
    { src = "x = ", refused = '[string "x = "]:1: ' },
    { src = "local = 1", name = "=mine", refused = "mine:1: " },
}
for i, case in loads do
    local f, err = loadstring(case.src, case.name)
    if case.refused then
        assert(f == nil and type(err) == "string", "case " .. i .. " loaded")
        assert(string.sub(err, 1, #case.refused) == case.refused, err)
    else
        assert(type(f) == "function", err)
        local got = { f() }
        assert(#got == #case.results, "case " .. i)
        for k, v in case.results do assert(got[k] == v, "case " .. i) end
    end
end
assert(not pcall(loadstring))
assert(not pcall(loadstring, {}))

-- A loaded chunk runs with the caller's globals and raises with its own chunk name.
shared_value = 41
assert(loadstring("shared_value += 1; return shared_value")() == 42 and shared_value == 42)
local ok, err = pcall(loadstring("error('stop')", "=chunk"))
assert(not ok and err == "chunk:1: stop", err)
assert(loadstring("return (...)")(7) == 7)
-- It sees the same read-only libraries.
assert(not pcall(loadstring("string.upper = nil")))

-- newproxy: a userdata, with a metatable of its own when asked; a finaliser never runs.
local proxies = {
    { arg = nil, metatable = false },
    { arg = false, metatable = false },
    { arg = true, metatable = true },
}
for i, case in proxies do
    local p = newproxy(case.arg)
    assert(type(p) == "userdata" and typeof(p) == "userdata", "case " .. i)
    assert((getmetatable(p) ~= nil) == case.metatable, "case " .. i)
end
assert(not pcall(newproxy, 1) and not pcall(newproxy, "yes"))
assert(newproxy(true) ~= newproxy(true))

local p = newproxy(true)
local mt = getmetatable(p)
assert(getmetatable(mt) == nil)
mt.__index = function(_, k) return k .. "!" end
mt.__tostring = function() return "proxy" end
mt.__len = function() return 3 end
mt.__call = function(_, x) return x * 2 end
assert(p.key == "key!" and tostring(p) == "proxy" and #p == 3 and p(4) == 8)

local finalised = 0
for _ = 1, 20 do
    local q = newproxy(true)
    local m = getmetatable(q)
    m.__gc = function() finalised += 1 end
    rawset(m, "__gc", function() finalised += 1 end)
    assert(rawget(m, "__gc") == nil)
end
collectgarbage()
collectgarbage()
assert(finalised == 0)

-- vector.lerp: per component, exact at both ends.
local a, b = vector.create(1, 2, 3), vector.create(3, 6, 11)
assert(vector.lerp(a, b, 0) == a and vector.lerp(a, b, 1) == b)
assert(vector.lerp(a, b, 0.5) == vector.create(2, 4, 7))
assert(not pcall(vector.lerp, a, b) and not pcall(vector.lerp, a, 1, 0.5))

-- assert raises Luau's messages with the caller's position before a text; any other value as it is.
local asserts = {
    { what = "no argument", f = function() assert() end, message = "missing argument #1" },
    { what = "nil", f = function() assert(nil) end, message = "assertion failed!" },
    { what = "false", f = function() assert(false) end, message = "assertion failed!" },
    { what = "nil with a message", f = function() assert(nil, "epic fail") end, message = "epic fail" },
    { what = "a number message", f = function() assert(false, 0.1 + 0.2) end, message = "0.30000000000000004" },
}
for _, c in asserts do
    local ok, err = pcall(c.f)
    local expected = "baselib.luau:" .. debug.info(c.f, "l") .. ": " .. c.message
    assert(not ok and string.sub(err, -#expected) == expected, `{c.what}: {err}`)
end
local value = {}
assert(select(2, pcall(function() assert(false, value) end)) == value)
assert(select("#", assert(1, 2, 3)) == 3)

-- getfenv and setfenv are there, deprecated, as in Luau.
local function readsGlobal() return someGlobal end
local env = { someGlobal = "from env" }
assert(setfenv(readsGlobal, env) == readsGlobal and readsGlobal() == "from env" and getfenv(readsGlobal) == env)
assert(getfenv(1) == getfenv(0) and type(getfenv()) == "table")
assert(not pcall(setfenv, print, {}) and not pcall(setfenv, readsGlobal, "x"))

-- A library function a chunk calls is looked up once, as the chunk starts; a chunk that assigns
-- the library's global, and a function whose environment getfenv or setfenv reached, look it up
-- each time.
local lookups = {
    { what = "the chunk assigns the global", src = "local real = math; math = { floor = function() return 'mine' end }; local r = math.floor(1.5); math = real; return r", gives = "mine" },
    { what = "setfenv before the chunk runs", src = "return math.floor(2.5)", env = { math = { floor = function() return "env" end } }, gives = "env" },
    { what = "a plain call", src = "return math.floor(2.5), string.upper('a')", gives = 2 },
    { what = "a library missing from the environment", src = "return os.clock()", env = {}, fails = "attempt to index nil" },
}
for _, c in lookups do
    local f = assert(loadstring(c.src))
    if c.env then setfenv(f, c.env) end
    local ok, r = pcall(f)
    if c.fails then
        assert(not ok and string.find(r, c.fails, 1, true), `{c.what}: {r}`)
    else
        assert(ok and r == c.gives, `{c.what}: {r}`)
    end
end
local function upper() return string.upper("a") end
assert(upper() == "A")
setfenv(upper, { string = { upper = function() return "set" end } })
assert(upper() == "set")
local maker = loadstring("return function() return string.lower('B') end")
local lower = maker()
assert(lower() == "b")
getfenv(lower).string = { lower = function() return "reached" end }
assert(lower() == "reached")
getfenv(lower).string = nil
assert(lower() == "b")
