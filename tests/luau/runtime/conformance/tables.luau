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
