-- Luau's wording for missing and bad arguments of the library functions scripts call most, with
-- the calling script's file and line first. Each case calls outside tail position, as Luau
-- would keep the frame.

local cases = {
    { what = "sub with nothing", f = function() local r = string.sub() return r end, message = "missing argument #1 to 'sub' (string expected)" },
    { what = "sub of nil", f = function() local r = string.sub(nil, 1) return r end, message = "invalid argument #1 to 'sub' (string expected, got nil)" },
    { what = "sub's start as text", f = function() local r = string.sub("abc", "x") return r end, message = "invalid argument #2 to 'sub' (number expected, got string)" },
    { what = "sub's end of a table", f = function() local r = string.sub("abc", 1, {}) return r end, message = "invalid argument #3 to 'sub' (number expected, got table)" },
    { what = "byte of a table", f = function() local r = string.byte({}) return r end, message = "invalid argument #1 to 'byte' (string expected, got table)" },
    { what = "upper with nothing", f = function() local r = string.upper() return r end, message = "missing argument #1 to 'upper' (string expected)" },
    { what = "lower of a boolean", f = function() local r = string.lower(true) return r end, message = "invalid argument #1 to 'lower' (string expected, got boolean)" },
    { what = "len of nil", f = function() local r = string.len(nil) return r end, message = "invalid argument #1 to 'len' (string expected, got nil)" },
    { what = "reverse with nothing", f = function() local r = string.reverse() return r end, message = "missing argument #1 to 'reverse' (string expected)" },
    { what = "char of text", f = function() local r = string.char(65, "a") return r end, message = "invalid argument #2 to 'char' (number expected, got string)" },
    { what = "char out of range", f = function() local r = string.char(-1) return r end, message = "invalid argument #1 to 'char' (invalid value)" },
    { what = "char past a byte, sixth", f = function() local r = string.char(1, 2, 3, 4, 5, 256) return r end, message = "invalid argument #6 to 'char' (invalid value)" },
    { what = "format's %d of text", f = function() local r = string.format("%d", "x") return r end, message = "invalid argument #2 to 'format' (number expected, got string)" },
    { what = "format's %5.1f of nothing", f = function() local r = string.format("%5.1f") return r end, message = "missing argument #2 to 'format' (number expected)" },
    { what = "sort's order of a number", f = function() local r = table.sort({ 2, 1 }, 1) return r end, message = "invalid argument #2 to 'sort' (function expected, got number)" },
    { what = "floor with nothing", f = function() local r = math.floor() return r end, message = "missing argument #1 to 'floor' (number expected)" },
    { what = "floor of text", f = function() local r = math.floor("a") return r end, message = "invalid argument #1 to 'floor' (number expected, got string)" },
    { what = "abs of a table", f = function() local r = math.abs({}) return r end, message = "invalid argument #1 to 'abs' (number expected, got table)" },
    { what = "sqrt of nil", f = function() local x; local r = math.sqrt(x) return r end, message = "invalid argument #1 to 'sqrt' (number expected, got nil)" },
    { what = "fmod's second", f = function() local r = math.fmod(1) return r end, message = "missing argument #2 to 'fmod' (number expected)" },
    { what = "log's base", f = function() local r = math.log(8, {}) return r end, message = "invalid argument #2 to 'log' (number expected, got table)" },
    { what = "a vector's type name", f = function() local r = math.sin(vector.create(1, 2, 3)) return r end, message = "invalid argument #1 to 'sin' (number expected, got vector)" },
    { what = "tonumber with nothing", f = function() local r = tonumber() return r end, message = "missing argument #1" },
    { what = "tonumber's base", f = function() local r = tonumber("1", 99) return r end, message = "invalid argument #2 to 'tonumber' (base out of range)" },
    { what = "rawequal of one", f = function() local r = rawequal(1) return r end, message = "missing argument #2" },
}
for _, c in cases do
    local ok, err = pcall(c.f)
    assert(not ok, `{c.what}: no error`)
    assert(string.find(err, "^.-argerrors%.luau:%d+: "), `{c.what}: no position in {err}`)
    local text = string.gsub(err, "^.-argerrors%.luau:%d+: ", "")
    assert(text == c.message, `{c.what}: {err}`)
end

-- What the checks let through gives what it gave.
local function count(...) return select("#", ...) end
local passed = {
    { what = "text that reads as a number", f = function() return math.floor("2.5"), string.sub("abc", "2") end, gives = { 2, "bc" } },
    { what = "a number where text is taken", f = function() return string.len(123), string.upper(1e3) end, gives = { 3, "1000" } },
    { what = "optional arguments left out or nil", f = function() return string.sub("abc", 2, nil), math.log(1) end, gives = { "bc", 0 } },
    { what = "byte's count of results", f = function() return count(string.byte("")), count(string.byte("ab", 1, 2)), count(string.byte("a")) end, gives = { 0, 2, 1 } },
    { what = "two results", f = function() return math.modf(2.5) end, gives = { 2, 0.5 } },
    { what = "char of many", f = function() return string.char(104, 105, 33, 33, 33) end, gives = { "hi!!!" } },
    { what = "char of none", f = function() return string.char() end, gives = { "" } },
    { what = "tonumber with a base", f = function() return tonumber("ff", 16), tonumber("z", 36), tonumber(nil) end, gives = { 255, 35, nil } },
    { what = "rawequal", f = function() return rawequal(1, 1), rawequal({}, {}) end, gives = { true, false } },
}
for _, c in passed do
    local r = table.pack(pcall(c.f))
    assert(r[1], `{c.what}: {r[2]}`)
    for i = 1, #c.gives do
        assert(r[i + 1] == c.gives[i], `{c.what}: result {i} is {r[i + 1]}`)
    end
end

-- The functions keep their names.
assert(debug.info(math.floor, "n") == "floor" and debug.info(string.sub, "n") == "sub")
assert(debug.info(string.char, "s") == "[C]")
