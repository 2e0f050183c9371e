local function count(...) return select("#", ...) end
assert(count() == 0 and count(nil, nil) == 2)
local function pass(...) return ... end
local a, b, c = pass(1, 2, 3)
assert(a == 1 and b == 2 and c == 3)
local function pack(...) return { n = select("#", ...), ... } end
local t = pack(1, nil, 3)
assert(t.n == 3 and t[3] == 3)
local p = table.pack(1, nil, 3)
assert(p.n == 3)
assert(select(-1, 1, 2, 3) == 3)
local x, y = table.unpack({ 4, 5 })
assert(x == 4 and y == 5)
assert(select(2, unpack({ 1, 2, 3 })) == 2)
local function tail(...) return select("#", ...), ... end
assert(tail(1, 2) == 2)
