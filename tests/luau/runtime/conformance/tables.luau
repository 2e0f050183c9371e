local t = { 1, 2, 3 }
table.insert(t, 4)
table.insert(t, 1, 0)
assert(#t == 5 and t[1] == 0 and t[5] == 4)
assert(table.remove(t) == 4 and table.remove(t, 1) == 0 and #t == 3)
assert(table.concat({ 1, 2, 3 }, ", ") == "1, 2, 3")
assert(table.concat({ 0.1, "x" }) == "0.1x")
assert(table.concat({ "a", "b", "c" }, "", 2, 3) == "bc")
local s = { 5, 2, 8, 1 }
table.sort(s)
assert(s[1] == 1 and s[4] == 8)
table.sort(s, function(a, b) return a > b end)
assert(s[1] == 8)
assert(table.find({ "a", "b", "c" }, "b") == 2 and table.find({ "a" }, "z") == nil)
assert(table.find({ "a", "b", "a" }, "a", 2) == 3)
local created = table.create(3, "x")
assert(#created == 3 and created[3] == "x")
local cleared = { 1, 2, a = 3 }
table.clear(cleared)
assert(next(cleared) == nil)
local original = setmetatable({ 1, { 2 }, k = "v" }, { __index = { extra = true } })
local copy = table.clone(original)
assert(copy ~= original and copy[2] == original[2] and copy.k == "v" and copy.extra == true)
local moved = table.move({ 1, 2, 3 }, 1, 3, 2, {})
assert(moved[1] == nil and moved[2] == 1 and moved[4] == 3)
local same = { 1, 2, 3, 4 }
table.move(same, 1, 3, 2)
assert(same[2] == 1 and same[4] == 3)
local packed = table.pack(1, 2)
assert(packed.n == 2)
assert(select("#", table.unpack({ 1, 2, 3 }, 2)) == 2)
assert(table.maxn({ [1] = 1, [7] = 1 }) == 7)
assert(#{ n = 1 } == 0)
-- iteration order of arrays
local seen = 0
for i, v in ipairs({ 10, 20, nil, 40 }) do seen += 1 end
assert(seen == 2)
local keys = 0
for k, v in pairs({ a = 1, b = 2, 3 }) do keys += 1 end
assert(keys == 3)
-- next
assert(next({}) == nil)
local k, v = next({ x = 1 })
assert(k == "x" and v == 1)
-- huge or odd positions are clamped, never wrapped
assert(not pcall(table.create, 1e300))
assert(select("#", table.unpack({ 1 }, 1e300)) == 0)
assert(not pcall(table.unpack, {}, 1, 1e300))

-- An order function that is not a strict order is refused, and is never handed a value from
-- outside the array.
local function always(a, b)
    assert(a ~= nil and b ~= nil, "handed nil")
    return true
end
local function orEqual(a, b)
    assert(a ~= nil and b ~= nil, "handed nil")
    return a <= b
end
local orders = {
    { what = "always true, 4", t = { 1, 2, 3, 4 }, order = always },
    { what = "always true, 5", t = { 1, 2, 3, 4, 5 }, order = always },
    { what = "always true, 6", t = { 1, 2, 3, 4, 5, 6 }, order = always },
    { what = "<= over equal values", t = { 5, 5, 5, 5, 5 }, order = orEqual },
    { what = "<= over a longer array", t = { 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2 }, order = orEqual },
}
for _, c in orders do
    local ok, err = pcall(table.sort, c.t, c.order)
    assert(not ok and string.find(err, "invalid order function for sorting", 1, true), `{c.what}: {err}`)
end
-- a strict order sorts whatever the input, duplicates included
for _, n in { 0, 1, 2, 3, 7, 100, 1000 } do
    local t = {}
    for i = 1, n do t[i] = (i * 7919) % 13 end
    table.sort(t)
    for i = 2, n do assert(t[i - 1] <= t[i], `sorting {n}`) end
    table.sort(t, function(a, b) return a > b end)
    for i = 2, n do assert(t[i - 1] >= t[i], `sorting {n} down`) end
end
local ok, err = pcall(table.sort, { 1, "x", 2 })
assert(not ok and string.find(err, "compare", 1, true), err)
assert(not pcall(table.sort, table.freeze({ 2, 1 })))

-- table.move over a range far larger than the table goes by what the table holds: the same
-- result as index by index, nils in the range included.
local function moveByIndex(a, f, e, t, b)
    b = b or a
    local values = {}
    for i = f, e do values[i - f] = a[i] end
    for i = 0, e - f do b[t + i] = values[i] end
    return b
end
local function sparse() return { 1, 2, 3, [-4000] = "far", [2500] = "mid", [9999] = "out", x = "key" } end
local moves = {
    { what = "to another table", args = { -4096, 4096, 10 }, dest = function() return { [10] = "cleared", [20000] = "kept", [-1] = "kept too" } end },
    { what = "up within the table", args = { -4096, 4096, 100 } },
    { what = "down within the table", args = { -2000, 6000, -3000 } },
    { what = "onto itself", args = { -5000, 5000, -5000 } },
}
for _, c in moves do
    local f, e, t = table.unpack(c.args)
    local expected = moveByIndex(sparse(), f, e, t, c.dest and c.dest())
    local got = table.move(sparse(), f, e, t, c.dest and c.dest())
    for k, v in pairs(expected) do assert(got[k] == v, `{c.what}: key {k}`) end
    for k, v in pairs(got) do assert(expected[k] == v, `{c.what}: stray key {k}`) end
end
local huge = table.move({ 1, 2, 3 }, -100000000, 100000000, 0, { [0] = "gone", [-1] = "kept" })
assert(huge[100000001] == 1 and huge[100000003] == 3 and huge[0] == nil and huge[-1] == "kept")

-- An optional argument given as nil takes its default, as when it is left out.
local optional = {
    { what = "concat", f = function() return table.concat({ 1, 2 }, nil, nil, nil) end, gives = "12" },
    { what = "concat with a separator", f = function() return table.concat({ 1, 2 }, "-", nil, nil) end, gives = "1-2" },
    { what = "unpack", f = function() return select("#", table.unpack({ 1, 2 }, nil, nil)) end, gives = 2 },
    { what = "remove", f = function() return table.remove({ 1, 2 }, nil) end, gives = 2 },
    { what = "find", f = function() return table.find({ 1, 2 }, 2, nil) end, gives = 2 },
    { what = "create", f = function() return #table.create(2, nil) end, gives = 0 },
    { what = "move", f = function() return table.move({ 1, 2 }, 1, 2, 2, nil)[3] end, gives = 2 },
    { what = "sort", f = function() local t = { 2, 1 } table.sort(t, nil) return t[1] end, gives = 1 },
}
for _, c in optional do
    local ok, r = pcall(c.f)
    assert(ok and r == c.gives, `{c.what}: {r}`)
end
