-- Luau's limits where a script meets them.

-- Source text for a chunk whose function `f` reaches `count` outer locals declared `where`.
local function reaching(count, where)
    local names = {}
    for i = 1, count do names[i] = "u" .. i end
    local decl = "local " .. table.concat(names, ", ") .. " = " .. table.concat(names, ", "):gsub("u", "")
    local body = "return " .. table.concat(names, " + ")
    if where == "params" then
        return "local function outer(" .. table.concat(names, ", ") .. ") local function f() " .. body
            .. " end return f end return outer(" .. table.concat(names, ", "):gsub("u", "") .. ")"
    elseif where == "loop" then
        -- each iteration's locals are its own, as each closure sees
        return "local fs = {} for k = 1, 3 do " .. decl .. " fs[k] = function() return k * (" .. table.concat(names, " + ")
            .. ") end end return function() return fs[1]() + fs[2]() + fs[3]() end"
    elseif where == "split" then
        -- half the chunk's locals, half an outer function's parameters (Luau allows 200 locals a function)
        local half = count // 2
        local first, second = table.concat(names, ", ", 1, half), table.concat(names, ", ", half + 1)
        return "local " .. first .. " = " .. first:gsub("u", "") .. " local function outer(" .. second
            .. ") local function f() " .. body .. " end return f end return outer(" .. second:gsub("u", "") .. ")"
    end
    return decl .. " local function f() " .. body .. " end return f"
end

local function sum(n) return n * (n + 1) / 2 end

local reachCases = {
    { what = "60 outer locals", count = 60, expected = sum(60) },
    { what = "61 outer locals", count = 61, expected = sum(61) },
    { what = "200 outer locals", count = 200, where = "split", expected = sum(200) },
    { what = "150 parameters of the outer function", count = 150, where = "params", expected = sum(150) },
    { what = "120 locals of a loop body", count = 120, where = "loop", expected = 6 * sum(120) },
}
for _, c in reachCases do
    local chunk, err = loadstring(reaching(c.count, c.where))
    assert(chunk, `{c.what}: {err}`)
    local f = chunk()
    for _ = 1, 60 do assert(f() == c.expected, c.what) end  -- traced as well as interpreted
end

-- Writes through a function that reaches many outer locals land in the locals themselves.
do
    local names = {}
    for i = 1, 80 do names[i] = "v" .. i end
    local src = "local " .. table.concat(names, ", ") .. "\n"
        .. "local function set() " .. table.concat(names, " = 1; ") .. " = 1; v80 += 1 end\n"
        .. "set() return v1 + v40 + v80"
    local chunk, err = loadstring(src)
    assert(chunk, err)
    assert(chunk() == 4)
end

-- Past 200, Luau's compile error.
do
    local chunk, err = loadstring(reaching(201, "split"), "=reach")
    assert(chunk == nil)
    assert(err == "reach:1: Out of upvalue registers when trying to allocate u201: exceeded limit 200", err)
end

-- Library limits and argument checks: each case gives its results, or raises an error whose
-- text holds `raises`.
local function pack(...) return table.pack(...) end
local mib = string.rep("x", 2^20)
local checkCases = {
    -- string.rep refuses a result past Luau's largest string, and has no separator
    { what = "rep past the limit", f = function() return string.rep("ab", 2^29 + 1) end, raises = "resulting string too large" },
    -- so do table.concat and string.format, before building anything
    { what = "concat past the limit", f = function() return table.concat(table.create(1025, mib)) end, raises = "resulting string too large" },
    { what = "concat's separators past the limit", f = function() return table.concat(table.create(1024, mib), "-") end, raises = "resulting string too large" },
    { what = "concat of many short texts", f = function() return #table.concat(table.create(1000, "ab"), ",") end, gives = { 2999 } },
    { what = "format past the limit", f = function() return string.format(string.rep("%s", 1025), table.unpack(table.create(1025, mib))) end, raises = "resulting string too large" },
    { what = "format with flags past the limit", f = function() return string.format(string.rep("%-3s", 1025), table.unpack(table.create(1025, mib))) end, raises = "resulting string too large" },
    { what = "format with a precision", f = function() return #string.format(string.rep("%.2s", 1025), table.unpack(table.create(1025, mib))) end, gives = { 2050 } },
    { what = "rep ignores a third argument", f = function() return string.rep("ab", 2, "-") end, gives = { "abab" } },
    -- table.insert stores at any position; only positions inside the array move elements
    { what = "insert past the end", f = function() local t = { 1, 2 }; table.insert(t, 10, 5); return t[10], #t end, gives = { 5, 2 } },
    { what = "insert at 0", f = function() local t = { 1, 2 }; table.insert(t, 0, 5); return t[0], t[1], #t end, gives = { 5, 1, 2 } },
    { what = "insert in the middle", f = function() local t = { 1, 2 }; table.insert(t, 2, 5); return t[1], t[2], t[3] end, gives = { 1, 5, 2 } },
    { what = "insert with four arguments", f = function() table.insert({}, 1, 2, 3) end, raises = "wrong number of arguments to 'insert'" },
    -- wide integers of string.pack and string.unpack
    { what = "pack i16 round trip", f = function() return (string.unpack("i16", string.pack("i16", -3))) end, gives = { -3 } },
    { what = "unpack i9 that fits", f = function() return (string.unpack("<i9", string.rep("\255", 9))) end, gives = { -1 } },
    { what = "unpack i9 that does not fit", f = function() return string.unpack("<i9", string.rep("\255", 8) .. "\1") end, raises = "9-byte integer does not fit into Lua Integer" },
    { what = "unpack I12 that does not fit", f = function() return string.unpack(">I12", "\1" .. string.rep("\0", 11)) end, raises = "12-byte integer does not fit into Lua Integer" },
    { what = "pack i17", f = function() return string.pack("i17", 1) end, raises = "integral size (17) out of limits [1,16]" },
    -- utf8 refuses surrogates and stray continuation bytes
    { what = "len of a surrogate", f = function() return utf8.len("a\xED\xA0\x80") end, gives = { nil, 2 } },
    { what = "codepoint of a surrogate", f = function() return utf8.codepoint("\xED\xBF\xBF") end, raises = "invalid UTF-8 code" },
    { what = "char of a surrogate", f = function() return #utf8.char(0xD800) end, gives = { 3 } },
    { what = "codes over a stray continuation byte", f = function() for _ in utf8.codes("ab\x80") do end end, raises = "invalid UTF-8 code" },
    { what = "len of a stray continuation byte", f = function() return utf8.len("ab\x80") end, gives = { nil, 3 } },
    -- os.date takes Luau's conversions only
    { what = "date with %Q", f = function() return os.date("%Q") end, raises = "invalid argument #1 to 'date' (invalid conversion specifier)" },
    { what = "date with %Ec", f = function() return os.date("%Ec", 0) end, raises = "invalid conversion specifier" },
    { what = "date with Luau's conversions", f = function() return #os.date("!%Y-%m-%d %H:%M:%S %%", 0) end, gives = { 21 } },
    { what = "date of a local time before the epoch", f = function() return os.date("%Y", -1) end, gives = { nil } },
    { what = "date with a trailing %", f = function() return os.date("!%Y%", 0) end, gives = { "1970%" } },
    -- assert and math.random check their arguments as Luau does
    { what = "assert with no argument", f = function() assert() end, raises = "missing argument #1" },
    { what = "assert with a message", f = function() assert(false, "told") end, raises = "told" },
    { what = "random(0)", f = function() local r = math.random(0) return r end, raises = "invalid argument #1 to 'random' (interval is empty)" },
    { what = "random(2, 1)", f = function() local r = math.random(2, 1) return r end, raises = "invalid argument #2 to 'random' (interval is empty)" },
    { what = "random with three arguments", f = function() local r = math.random(1, 2, 3) return r end, raises = "wrong number of arguments" },
    { what = "random over every int", f = function() local r = math.random(-2^31, 2^31 - 1) return r end, raises = "interval is too large" },
    { what = "random of text", f = function() local r = math.random("x") return r end, raises = "invalid argument #1 to 'random' (number expected, got string)" },
    { what = "random(1)", f = function() return math.random(1) end, gives = { 1 } },
    { what = "random(5, 5)", f = function() return math.random(5, 5) end, gives = { 5 } },
}
for _, c in checkCases do
    local r = pack(pcall(c.f))
    if c.raises then
        assert(not r[1], `{c.what}: no error`)
        assert(string.find(tostring(r[2]), c.raises, 1, true), `{c.what}: {r[2]}`)
    else
        assert(r[1], `{c.what}: {r[2]}`)
        assert(r.n - 1 == #c.gives or c.gives[r.n - 1] == nil, `{c.what}: {r.n - 1} results`)
        for i = 1, math.max(r.n - 1, #c.gives) do
            assert(r[i + 1] == c.gives[i], `{c.what}: result {i} is {r[i + 1]}`)
        end
    end
end

-- The same seed gives the same numbers, each within its interval.
math.randomseed(42)
local first = { math.random(), math.random(10), math.random(-3, 3) }
math.randomseed(42)
assert(math.random() == first[1] and math.random(10) == first[2] and math.random(-3, 3) == first[3])
for _ = 1, 1000 do
    local x, k, m = math.random(), math.random(7), math.random(-2, 2)
    assert(x >= 0 and x < 1 and k >= 1 and k <= 7 and k % 1 == 0 and m >= -2 and m <= 2)
end

-- Packed locals of loop bodies that `continue` skips over, in while-style and repeat loops.
do
    local names, values = {}, {}
    for i = 1, 55 do
        names[i] = "w" .. i
        values[i] = tostring(i)
    end
    local list, sumList = table.concat(names, ", "), table.concat(names, " + ")
    local src = "local fs = {}\nfor i = 1, 4 do\n if i % 2 == 0 then continue end\n local " .. list .. " = "
        .. table.concat(values, ", ") .. "\n fs[#fs + 1] = function() return i + " .. sumList .. " end\nend\n"
        .. "local n = 0\nrepeat\n n += 1\n if n == 2 then continue end\n local " .. list .. " = "
        .. string.rep("n, ", 54) .. "n\n fs[#fs + 1] = function() return " .. sumList .. " end\nuntil n >= 3\n"
        .. "local total = 0 for _, f in fs do total += f() end return total"
    local chunk, err = loadstring(src)
    assert(chunk, err)
    local s = sum(55)
    assert(chunk() == (1 + s) + (3 + s) + 55 + 55 * 3)
end
