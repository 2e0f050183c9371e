assert(utf8.char(72, 228, 8364, 128512) == "Hä€😀")
assert(utf8.len("Hä€😀") == 4)
local bad, pos = utf8.len("a\xffb")
assert(bad == nil and pos == 2)
assert(utf8.codepoint("ä") == 228)
local a, b = utf8.codepoint("ä€", 1, -1)
assert(a == 228 and b == 8364)
assert(utf8.offset("ä€x", 3) == 6 and utf8.offset("ä€x", -1) == 6)
local codes = {}
for p, c in utf8.codes("aä€") do table.insert(codes, c) end
assert(#codes == 3 and codes[2] == 228 and codes[3] == 8364)
local count = 0
for _ in string.gmatch("aä€", utf8.charpattern) do count += 1 end
assert(count == 3)
assert(not pcall(utf8.codepoint, "\xff"))
assert(not pcall(utf8.char, -1))

-- An optional argument given as nil takes its default, as when it is left out.
local optional = {
    { what = "offset of the first character, n nil", f = function() return utf8.offset("", nil) end, gives = 1 },
    { what = "offset with n and i nil", f = function() return utf8.offset("ä€x", nil, nil) end, gives = 1 },
    { what = "offset with i nil", f = function() return utf8.offset("ä€x", 3, nil) end, gives = 6 },
    { what = "offset back from the end, i nil", f = function() return utf8.offset("ä€x", -1, nil) end, gives = 6 },
    { what = "codepoint with i and j nil", f = function() return utf8.codepoint("ä€x", nil, nil) end, gives = 228 },
    { what = "len with i and j nil", f = function() return utf8.len("ä€x", nil, nil) end, gives = 3 },
    { what = "len with j nil", f = function() return utf8.len("ä€x", 3, nil) end, gives = 2 },
}
for _, c in optional do
    local ok, r = pcall(c.f)
    assert(ok and r == c.gives, `{c.what}: {r}`)
end
assert(not pcall(utf8.offset, "abc", "x") and not pcall(utf8.char, nil))
