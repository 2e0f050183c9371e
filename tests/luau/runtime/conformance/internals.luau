-- The compiler's helpers live in no table a script can reach; the globals are Luau's own.
local luau_globals = {
    "_G", "_VERSION", "assert", "bit32", "buffer", "collectgarbage", "coroutine", "debug", "error",
    "gcinfo", "getfenv", "getmetatable", "ipairs", "loadstring", "math", "newproxy", "next", "os", "pairs", "pcall",
    "print", "rawequal", "rawget", "rawlen", "rawset", "select", "setfenv", "setmetatable", "string", "table",
    "tonumber", "tostring", "type", "typeof", "unpack", "utf8", "vector", "xpcall",
}
local expected = {}
for _, name in luau_globals do expected[name] = true end
for name in pairs(_G) do
    assert(expected[name], "unexpected global " .. tostring(name))
end

-- Every helper name reads as nil, through any table a script holds.
local helper_names = { "idiv", "iter", "tostring", "method", "len", "mm", "ro", "gm", "type", "cat", "budget",
                       "forv", "cmp", "eq", "value" }
local reachable = { _G, string, table, math, debug, os, coroutine, bit32, utf8, buffer, vector,
                    getmetatable(""), getmetatable("").__index }
for _, name in helper_names do
    local key = "__luau_" .. name
    for i, t in reachable do
        assert(rawget(t, key) == nil and t[key] == nil, key .. " in table #" .. i)
    end
end

-- The code that needs them still runs: `//`, `#` beyond plain tables, interpolation, generalized
-- iteration, reserved method names and writes to frozen tables.
assert(7 // 2 == 3 and -7 // 2 == -4)
assert(#setmetatable({}, { __len = function() return 9 end }) == 9)
assert(`{1 + 1}-{"x"}` == "2-x")
local n = 0
for _, v in { 1, 2, 3 } do n += v end
assert(n == 6)
local o = { goto = function(self, x) return x * 2 end }
assert(o:goto(4) == 8)
local frozen = table.freeze({})
assert(not pcall(function() frozen.__index = 1 end))

-- A chunk loaded at run time sees them the same way.
local chunk = loadstring("return 9 // 2, #'abcd', `{3}`, __luau_idiv")
local a, b, c, d = chunk()
assert(a == 4 and b == 4 and c == "3" and d == nil)
