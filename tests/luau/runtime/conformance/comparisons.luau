-- Order comparisons as Luau makes them: operands of one type, tables and userdata through their
-- metamethods, and Luau's message naming the operator (`a > b` is reported as `b < a`).

local lessThan = { __lt = function(a, b) return a.v < b.v end, __le = function(a, b) return a.v <= b.v end }
local onlyLess = { __lt = function(a, b) return a.v < b.v end }
local function obj(mt, v) return setmetatable({ v = v }, mt) end
local function give(v) return v end

local refused = {
    { what = "number < table", f = function() local a, b = 1, {}; return a < b end, message = "attempt to compare number < table" },
    { what = "number <= string", f = function() local a, b = 1, "x"; return a <= b end, message = "attempt to compare number <= string" },
    { what = "> as Luau turns it", f = function() local a, b = 1, {}; return a > b end, message = "attempt to compare table < number" },
    { what = ">= as Luau turns it", f = function() local a, b = "x", 2; return a >= b end, message = "attempt to compare number <= string" },
    { what = "a field that is nil", f = function() local t = {}; return t.x < 1 end, message = "attempt to compare nil < number" },
    { what = "a constant and nil", f = function() local a; return 3 <= a end, message = "attempt to compare number <= nil" },
    { what = "a loop's variable and nil", f = function() local a; for i = 1, 1 do return i < a end end, message = "attempt to compare number < nil" },
    { what = "a length and text", f = function() local t, s = {}, "1"; return #t < s end, message = "attempt to compare number < string" },
    { what = "two calls", f = function() return give(true) < give(1) end, message = "attempt to compare boolean < number" },
    { what = "a global", f = function() return math.pi > give(nil) end, message = "attempt to compare nil < number" },
    { what = "two tables without metamethods", f = function() local a, b = {}, {}; return a < b end, message = "attempt to compare table < table" },
    { what = "two tables without metamethods, <=", f = function() return give({}) <= give({}) end, message = "attempt to compare table <= table" },
    { what = "a table with __lt and a number", f = function() local a = obj(lessThan, 1); return a < 2 end, message = "attempt to compare table < number" },
    { what = "tables with different __lt", f = function() return obj(lessThan, 1) < obj(onlyLess, 2) end, message = "attempt to compare table < table" },
    { what = "two functions", f = function() local a, b = print, print; return a > b end, message = "attempt to compare function < function" },
    { what = "in a condition", f = function() local a; if a < 1 then return 1 end return 0 end, message = "attempt to compare nil < number" },
    { what = "in a loop's condition", f = function() local n = 0; while n < "3" do n += 1 end end, message = "attempt to compare number < string" },
    { what = "in an if-expression", f = function() local a; return if a >= 0 then 1 else 2 end, message = "attempt to compare number <= nil" },
}
for _, c in refused do
    local ok, err = pcall(c.f)
    assert(not ok, `{c.what}: no error`)
    assert(string.find(err, "^.-comparisons%.luau:%d+: "), `{c.what}: no position in {err}`)
    local text = string.gsub(err, "^.-comparisons%.luau:%d+: ", "")
    assert(text == c.message, `{c.what}: {err}`)
end

-- What Luau compares, compared as before.
local compared = {
    { what = "numbers", f = function() local a, b = 1, 2; return a < b, a <= b, a > b, a >= b end, gives = { true, true, false, false } },
    { what = "NaN", f = function() local a = 0 / 0; return a < 1, a >= 1, 1 > a end, gives = { false, false, false } },
    { what = "strings", f = function() local a, b = "a", "b"; return a < b, b <= a, give("b") > give("a") end, gives = { true, false, true } },
    { what = "__lt", f = function() return obj(lessThan, 1) < obj(lessThan, 2), obj(lessThan, 3) > obj(lessThan, 2) end, gives = { true, true } },
    { what = "__le", f = function() local a, b = obj(lessThan, 2), obj(lessThan, 2); return a <= b, a >= b end, gives = { true, true } },
    { what = "<= through __lt", f = function() return obj(onlyLess, 1) <= obj(onlyLess, 2), obj(onlyLess, 3) <= obj(onlyLess, 2) end, gives = { true, false } },
    { what = "a loop's variable", f = function() local n = 0; for i = 1, 10 do if i <= 5 then n += 1 end end return n end, gives = { 5 } },
    { what = "text of a number is no number", f = function() return pcall(function() return 1 < give("2") end) end, gives = { false } },
}
for _, c in compared do
    local r = table.pack(pcall(c.f))
    assert(r[1], `{c.what}: {r[2]}`)
    for i, v in c.gives do
        assert(r[i + 1] == v, `{c.what}: result {i} is {r[i + 1]}`)
    end
end

-- Each operand is evaluated once, left first.
local order = {}
local function mark(name, v) table.insert(order, name) return v end
assert(mark("a", 1) > mark("b", 0))
assert(table.concat(order) == "ab")

-- Hot comparisons keep their results once traced.
local count = 0
local t = { 5, 3, 8, 1 }
for _ = 1, 200 do
    for i = 1, #t - 1 do
        local a, b = t[i], t[i + 1]
        if a < b then count += 1 end
        if t[i] >= t[i + 1] then count += 2 end
    end
end
assert(count == 200 * 5, count)
