assert(("hello"):upper() == "HELLO" and string.len("abc") == 3)
assert(string.sub("hello", 2, -2) == "ell" and ("x"):rep(3, ",") == "xxx")
assert(string.byte("A") == 65 and string.char(72, 105) == "Hi")
assert(string.reverse("abc") == "cba")
-- patterns
assert(string.find("hello world", "o w") == 5)
assert(string.match("key=value", "(%w+)=(%w+)") == "key")
local k, v = string.match("key=value", "(%w+)=(%w+)")
assert(v == "value")
assert(string.gsub("hello", "l", "L") == "heLLo")
assert(select(2, string.gsub("a.b.c", "%.", "")) == 2)
assert(string.gsub("abc", "%w", "%0%0") == "aabbcc")
assert(string.gsub("hello world", "%w+", { hello = "HI" }) == "HI world")
assert(string.gsub("abc", ".", function(c) return c:upper() end) == "ABC")
local words = {}
for w in string.gmatch("one two  three", "%a+") do table.insert(words, w) end
assert(#words == 3 and words[3] == "three")
assert(string.find("a+b", "+", 1, true) == 2)
assert(string.match("  trim  ", "^%s*(.-)%s*$") == "trim")
assert(string.find("[x]", "%[") == 1)
assert(string.match("2024-01-05", "(%d+)-(%d+)-(%d+)") == "2024")
assert(string.find("abc", "b", -2) == 2)
-- format
assert(string.format("%d %s %5.2f", 3, "x", 1.5) == "3 x  1.50")
assert(string.format("%q", "a\nb") == '"a\\\nb"')
assert(string.format("%x %X %o", 255, 255, 8) == "ff FF 10")
assert(string.format("%s", 0.1) == "0.1")
assert(string.format("%s %s", true, nil) == "true nil")
assert(string.format("%*", 12) == "12")
assert(string.format("%%") == "%")
assert(string.format("%-3s|", "a") == "a  |")
assert(string.format("%s", setmetatable({}, { __tostring = function() return "T" end })) == "T")
-- plain %d and %s, built without LuaJIT's format, agree with it
assert(string.format("%d:%s", 7, "x") == "7:x")
assert(string.format("%d|%d|%d", -0.0, -12, 2^52) == "0|-12|4503599627370496")
assert(string.format("%d", 2^53) == "9007199254740992")
assert(string.format("%s|%s", 0.1 + 0.2, 1e300) == "0.30000000000000004|1e+300")
assert(string.format("[%s]", "a\0b") == "[a\0b]")
assert(string.format("a\0%s%%", "b") == "a\0b%")
assert(string.format("%s", 2^63) == tostring(2^63))
assert(not pcall(string.format, "%d"))
assert(not pcall(string.format, "%d", "x"))
assert(not pcall(string.format, "%"))
-- split
local parts = string.split("a,b,,c", ",")
assert(#parts == 4 and parts[3] == "" and parts[4] == "c")
assert(#("abc"):split("") == 3)
assert(#string.split("one", ",") == 1)
-- pack / unpack
local packed = string.pack("<i4", 7)
assert(#packed == 4 and packed:byte(1) == 7)
assert(string.unpack("<i4", string.pack("<i4", -7)) == -7)
assert(string.unpack(">I2", "\1\2") == 258)
local x, y, nextpos = string.unpack("<Bz", "\5hi\0")
assert(x == 5 and y == "hi" and nextpos == 5)
assert(string.packsize("<i4d") == 12)
assert(string.unpack("<d", string.pack("<d", 0.1)) == 0.1)
assert(string.unpack("s1", string.pack("s1", "abc")) == "abc")
-- tostring of numbers, as Luau prints them
assert(tostring(0.1) == "0.1" and tostring(1e100) == "1e+100" and tostring(10) == "10")
assert(tostring(1 / 3) == "0.3333333333333333" and tostring(-0.5) == "-0.5")
assert(tostring(2 ^ 53) == "9007199254740992")
assert(tostring(math.huge) == "inf" and tostring(-math.huge) == "-inf")
assert(string.dump == nil)
assert(tonumber("0x10") == 16 and tonumber("  12  ") == 12 and tonumber("z", 36) == 35 and tonumber("x") == nil)
assert(string.find("abc", "b", 1e300) == nil and string.find("abc", "b", -1e300) == 2)
-- patterns may hold zero bytes
assert(string.find("a\0b", "\0", 1, false) == 2 and string.match("x\0y", "%z") == "\0")

-- %q writes a string as Luau does: a zero byte is always \000, \r is escaped, other bytes stay.
local quoted = {
    { text = "\0", gives = '"\\000"' },
    { text = "a\0" .. "1", gives = '"a\\0001"' },
    { text = "x\r\ny", gives = '"x\\r\\\ny"' },
    { text = 'say "hi" \\', gives = '"say \\"hi\\" \\\\"' },
    { text = "\1\127", gives = '"\1\127"' },
}
for i, c in quoted do
    local got = string.format("%q", c.text)
    assert(got == c.gives, `quoting {i}: {got}`)
    assert(loadstring("return " .. got)() == c.text, `quoting {i} reads back`)
end
assert(string.format("%q|%q", "\0", 5) == '"\\000"|"5"')

-- A packed size past the largest string is refused before anything is built.
local packs = {
    { what = "packsize of one huge item", f = function() return string.packsize("c1073741825") end },
    { what = "packsize of items adding up", f = function() return string.packsize(string.rep("c1000000000", 5)) end },
    { what = "packsize past an alignment", f = function() return string.packsize("!16" .. string.rep("c1073741824", 3)) end },
    { what = "pack of one huge item", f = function() return string.pack("c1073741825", "") end },
    { what = "pack of items adding up", f = function() return string.pack(string.rep("c1000000000", 5), "a") end },
}
for _, c in packs do
    local ok, err = pcall(c.f)
    assert(not ok and string.find(err, "too large", 1, true), `{c.what}: {err}`)
end
assert(string.packsize("c100000") == 100000 and #string.pack("c200000", "x") == 200000)

-- An optional argument given as nil takes its default, as when it is left out.
local optional = {
    { what = "byte", f = function() return string.byte("abc", nil, nil) end, gives = 97 },
    { what = "sub", f = function() return string.sub("abc", 2, nil) end, gives = "bc" },
    { what = "find", f = function() return string.find("abc", "c", nil, nil) end, gives = 3 },
    { what = "match", f = function() return string.match("abc", "b.", nil) end, gives = "bc" },
    { what = "gsub", f = function() return (string.gsub("aaa", "a", "b", nil)) end, gives = "bbb" },
    { what = "rep", f = function() return string.rep("ab", 2, nil) end, gives = "abab" },
    { what = "split", f = function() return #string.split("a,b", nil) end, gives = 2 },
    { what = "unpack", f = function() return string.unpack("b", "\5", nil) end, gives = 5 },
    { what = "tonumber", f = function() return tonumber("10", nil) end, gives = 10 },
}
for _, c in optional do
    local ok, r = pcall(c.f)
    assert(ok and r == c.gives, `{c.what}: {r}`)
end
