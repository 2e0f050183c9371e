-- Library calls that could build a result past Luau's largest string refuse it before building.
local tooLarge = {
    { what = "rep of a long string", f = function() return string.rep(string.rep("x", 1024), 2^21) end },
    { what = "rep past the limit by one", f = function() return string.rep("ab", 2^29 + 1) end },
    { what = "rep with a separator, which Luau ignores", f = function() return string.rep("a", 2^30 + 1, "b") end },
    { what = "rep as a method", f = function() return ("x"):rep(2^31 - 1) end },
}
for _, c in tooLarge do
    local ok, e = pcall(c.f)
    assert(not ok and string.find(e, "resulting string too large", 1, true), `{c.what}: {e}`)
end

local built = {
    { what = "empty string", f = function() return #string.rep("", 2^31 - 1) end, expected = 0 },
    { what = "no copies", f = function() return #string.rep("abc", 0) end, expected = 0 },
    { what = "negative count", f = function() return #string.rep("abc", -5) end, expected = 0 },
    { what = "ordinary", f = function() return string.rep("ab", 3) end, expected = "ababab" },
    { what = "separator (Luau's rep has none)", f = function() return string.rep("ab", 3, ",") end, expected = "ababab" },
    { what = "number text", f = function() return string.rep(5, 2) end, expected = "55" },
}
for _, c in built do
    local got = c.f()
    assert(got == c.expected, `{c.what}: {got}`)
end

-- Arguments are still checked, with the function's name (not in a tail call, which hides it).
local ok, e = pcall(function() local r = string.rep("x") return r end)
assert(not ok and string.find(e, "missing argument #2 to 'rep' (number expected)", 1, true), e)
ok, e = pcall(function() local r = string.rep({}, 1) return r end)
assert(not ok and string.find(e, "invalid argument #1 to 'rep' (string expected, got table)", 1, true), e)
