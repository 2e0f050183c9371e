assert(math.floor(3.7) == 3 and math.ceil(3.2) == 4 and math.abs(-2) == 2)
assert(math.max(1, 5, 3) == 5 and math.min(4, 2) == 2)
assert(math.sqrt(16) == 4 and math.pow(2, 10) == 1024 and 2 ^ 10 == 1024)
assert(math.fmod(7, 3) == 1 and 7 % 3 == 1 and -7 % 3 == 2)
assert(math.huge > 1e308 and -math.huge < -1e308)
assert(math.pi > 3.14 and math.pi < 3.15)
assert(math.log(8, 2) == 3 and math.log10(1000) == 3 and math.exp(0) == 1)
local i, f = math.modf(3.5)
assert(i == 3 and f == 0.5)
assert(math.clamp(5, 1, 3) == 3 and math.clamp(-1, 0, 1) == 0 and math.clamp(0.5, 0, 1) == 0.5)
assert(not pcall(math.clamp, 1, 3, 2))
assert(math.sign(-3) == -1 and math.sign(0) == 0 and math.sign(2) == 1)
assert(math.round(2.5) == 3 and math.round(-2.5) == -3 and math.round(2.4) == 2)
assert(math.noise(1, 2, 3) == 0)
local n = math.noise(0.5, 0.25, 0.125)
assert(n >= -1 and n <= 1 and n ~= 0)
assert(math.noise(0.5) == math.noise(0.5, 0, 0))
for _ = 1, 100 do
    local r = math.random()
    assert(r >= 0 and r < 1)
    local k = math.random(3, 5)
    assert(k >= 3 and k <= 5 and k == math.floor(k))
end
assert(0 / 0 ~= 0 / 0)
assert(math.isnan(0 / 0) and math.isinf(math.huge) and math.isfinite(1))
assert(math.lerp(0, 10, 0.5) == 5)

-- Luau's constants, exact; lerp and map as Luau defines them.
local constants = {
    { name = "pi", value = 3.141592653589793 },
    { name = "tau", value = 2 * math.pi },
    { name = "sqrt2", value = math.sqrt(2) },
    { name = "huge", value = 1 / 0 },
}
for _, c in constants do
    assert(math[c.name] == c.value, c.name)
end
local functions = {
    { what = "lerp's start", f = function() return math.lerp(1, 3, 0) end, gives = 1 },
    { what = "lerp's end, exact", f = function() return math.lerp(0.1, 0.7, 1) end, gives = 0.7 },
    { what = "lerp past the end", f = function() return math.lerp(0, 10, 1.5) end, gives = 15 },
    { what = "map", f = function() return math.map(5, 0, 10, 100, 200) end, gives = 150 },
    { what = "log with a base given as nil", f = function() return math.log(math.exp(2), nil) end, gives = 2 },
    { what = "log in base 2", f = function() return math.log(8, 2) end, gives = 3 },
}
for _, c in functions do
    local ok, r = pcall(c.f)
    assert(ok and r == c.gives, `{c.what}: {r}`)
end
assert(not pcall(math.lerp, 1, 2) and math.mod == nil)
