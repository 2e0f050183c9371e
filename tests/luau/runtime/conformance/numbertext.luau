-- Numbers become Luau's text of them wherever a script turns one into text: the shortest digits
-- that read back to the same number, and "nan" for every NaN.
local nan = 0 / 0
local x = 0.1 + 0.2
local shortest = {
    { 0.1 + 0.2, "0.30000000000000004" },
    { 2 ^ 53, "9007199254740992" },
    { 1e100, "1e+100" },
    { 1e-7, "1e-07" },
    { 123456789012345680000, "123456789012345680000" },
    { 1 / 3, "0.3333333333333333" },
    { -0.0, "-0" },
    { math.huge, "inf" },
    { -math.huge, "-inf" },
    { nan, "nan" },
    { -nan, "nan" },
    { math.floor(nan), "nan" },
    { 100, "100" },
    { -2.5, "-2.5" },
}
for _, case in shortest do
    local n, text = case[1], case[2]
    assert(tostring(n) == text, `tostring: {text}`)
    assert(n .. "" == text, `..: {text} got {n .. ""}`)
    assert("<" .. n .. ">" == `<{text}>`, `.. between strings: {text}`)
    assert((n) .. (n) == text .. text, `.. of two numbers: {text}`)
    assert(`{n}` == text, `interpolation: {text}`)
    assert(string.format("%s", n) == text, `%s: {text}`)
    assert(string.format("%q", n) == '"' .. text .. '"', `%q: {text}`)
    assert(table.concat({ n, n }, ",") == text .. "," .. text, `table.concat: {text}`)
    assert(not math.isfinite(n) or tonumber(n .. "") == n, `reads back: {text}`)
end

-- Each kind of operand of `..`: locals, constants, calls, fields, upvalues, parenthesised chains.
local t = { v = x }
local function get() return x end
local operands = {
    { x .. "", "0.30000000000000004" },
    { 0.5 .. "", "0.5" },
    { get() .. "!", "0.30000000000000004!" },
    { t.v .. "", "0.30000000000000004" },
    { (function() return x .. "" end)(), "0.30000000000000004" },
    { ("a" .. x) .. (x .. "b"), "a0.300000000000000040.30000000000000004b" },
    { "s" .. "t", "st" },
}
for i, case in operands do
    assert(case[1] == case[2], `operand {i}: {case[1]}`)
end
local mt = setmetatable({}, { __concat = function(a, b) return "meta" end })
assert(mt .. 1 == "meta" and 1 .. mt == "meta")
assert(not pcall(function() return {} .. 1 end))

-- Text read as a number: signed text in a base (-ff in base 16 is -255, not a wrapped unsigned
-- value); binary digits are a literal of the source only.
local readings = {
    { tonumber("0b101"), nil },
    { tonumber(" 0B11"), nil },
    { tonumber("-0b1"), nil },
    { tonumber("0xb"), 11 },
    { tonumber("0b101", 2), nil },
    { tonumber("101", 2), 5 },
    { 0b101, 5 },
    { tonumber("0x1F"), 31 },
    { tonumber("-ff", 16), -255 },
    { tonumber("ff", 16), 255 },
    { tonumber("z", 36), 35 },
    { tonumber("1e2"), 100 },
}
for i, case in readings do
    assert(case[1] == case[2], `reading {i}`)
end
assert(tonumber("0b102") == nil and tonumber("g", 16) == nil)

-- max and min keep the first argument unless a later one compares past it.
local function isnan(v) return v ~= v end
assert(isnan(math.max(nan, 1)) and math.max(1, nan) == 1)
assert(isnan(math.min(nan, 1)) and math.min(1, nan) == 1)
assert(math.max(1, 2, nan, 3) == 3 and math.min(3, 2, nan, 1) == 1)
assert(math.max(-1, 5, 3) == 5 and math.min(4, -2, 0) == -2 and math.max(7) == 7)
assert(not pcall(math.max) and not pcall(math.min, 1, "x"))

-- error puts a position before a number message as text, and leaves it a number at level 0.
local errors = {
    { function() error(x) end, "numbertext.luau:84: 0.30000000000000004" },
    { function() error(2 ^ 53, 1) end, "numbertext.luau:85: 9007199254740992" },
}
for i, case in errors do
    local ok, err = pcall(case[1])
    assert(not ok and string.find(err, case[2], 1, true), `error {i}: {err}`)
end
assert(select(2, pcall(error, x, 0)) == x)
