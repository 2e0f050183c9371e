-- Statement and expression forms, with Luau's additions (types, compound assignment, `//`).
local a: number = 1
local b, c = 2, 3
a += 4; b -= 1; c *= 2
assert(a == 5 and b == 1 and c == 6)
local s = "x"
s ..= "y"
assert(s == "xy")
local d = 7
d /= 2
assert(d == 3.5)
d = 7
d //= 2
assert(d == 3)
d %= 2
assert(d == 1)
d ^= 3
assert(d == 1)
assert(7 // 2 == 3 and -7 // 2 == -4 and 7.5 // 2 == 3)

type Point = { x: number, y: number }
export type Pair<T> = { first: T, second: T }
local p: Point = { x = 1, y = 2 }
local function add(u: Point, v: Point): Point
    return { x = u.x + v.x, y = u.y + v.y }
end
local q = add(p, p)
assert(q.x == 2 and q.y == 4)
local casted = (p :: any).x
assert(casted == 1)

local function generic<T>(value: T): T return value end
assert(generic(5) == 5)

-- numbers: hex, binary, separators
assert(0xff == 255 and 0b101 == 5 and 1_000_000 == 1e6)

-- long strings and escapes
local long = [[
line]]
assert(long == "line")
assert("\x41\u{42}\z
       C" == "ABC")

-- while / repeat / numeric for
local n = 0
while n < 3 do n += 1 end
repeat n -= 1 until n == 0
for i = 10, 1, -3 do n += i end
assert(n == 10 + 7 + 4 + 1)

-- nested functions and methods
local obj = { v = 2 }
function obj:double() return self.v * 2 end
function obj.static(x) return x end
assert(obj:double() == 4 and obj.static(3) == 3)

-- semicolons, parenthesised calls, chained indexing
local t = { a = { b = { c = function() return "deep" end } } };
assert(t.a.b.c() == "deep");
assert((("abc")):upper() == "ABC")
