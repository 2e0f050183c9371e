-- Luau's wording for the errors a modder meets most, with the script's file and line first.
local function line() local l = debug.info(2, "l") return l end  -- no tail call: it would lose the frame

local cases = {
    { what = "arithmetic on nil", f = function() local a; local x = a + 1; return x end, message = "attempt to perform arithmetic (add) on nil and number" },
    { what = "arithmetic on nil, right", f = function() local a; local x = 2 * a; return x end, message = "attempt to perform arithmetic (mul) on number and nil" },
    { what = "arithmetic on two nils", f = function() local a, b; local x = a - b; return x end, message = "attempt to perform arithmetic (sub) on nil" },
    { what = "each operator", f = function() local a; local x = a / 1; return x end, message = "attempt to perform arithmetic (div) on nil and number" },
    { what = "modulo", f = function() local a = true; local x = a % 2; return x end, message = "attempt to perform arithmetic (mod) on boolean and number" },
    { what = "power", f = function() local a; local x = 2 ^ a; return x end, message = "attempt to perform arithmetic (pow) on number and nil" },
    { what = "negation", f = function() local a; local x = -a; return x end, message = "attempt to perform arithmetic (unm) on nil" },
    { what = "floor division", f = function() local a; local x = a // 2; return x end, message = "attempt to perform arithmetic (idiv) on nil and number" },
    { what = "arithmetic on a table and a number", f = function() local x = {} + 1; return x end, message = "attempt to perform arithmetic (add) on table and number" },
    { what = "indexing nil", f = function() local a; local x = a.b; return x end, message = "attempt to index nil with 'b'" },
    { what = "indexing nil with a number", f = function() local a; local x = a[1]; return x end, message = "attempt to index nil with number" },
    { what = "indexing a field of nil", f = function() local t = {}; local x = t.inner.b; return x end, message = "attempt to index nil with 'b'" },
    { what = "assigning into nil", f = function() local a; a.b = 1 end, message = "attempt to index nil with 'b'" },
    { what = "indexing a number", f = function() local n = 5; local x = n.field; return x end, message = "attempt to index number with 'field'" },
    { what = "indexing a boolean", f = function() local b = false; local x = b.x; return x end, message = "attempt to index boolean with 'x'" },
    { what = "indexing a function", f = function() local x = print.x; return x end, message = "attempt to index function with 'x'" },
    { what = "calling nil", f = function() local a; a() end, message = "attempt to call a nil value" },
    { what = "calling a missing global", f = function() notDefinedAnywhere() end, message = "attempt to call a nil value" },
    { what = "calling a number", f = function() local n = 1; n() end, message = "attempt to call a number value" },
    { what = "a missing method of a table", f = function() local t = {}; t:foo() end, message = "attempt to call missing method 'foo' of table" },
    { what = "a missing method of a string", f = function() local s = "x"; s:nope(1) end, message = "attempt to call missing method 'nope' of string" },
    { what = "a missing method through __index", f = function() local o = setmetatable({}, { __index = {} }); o:run() end, message = "attempt to call missing method 'run' of table" },
    { what = "a method of nil", f = function() local t; t:foo() end, message = "attempt to index nil with 'foo'" },
    { what = "concatenating nil", f = function() local a; local x = "x" .. a; return x end, message = "attempt to concatenate string with nil" },
    { what = "concatenating a boolean", f = function() local b = true; local x = b .. "x"; return x end, message = "attempt to concatenate boolean with string" },
    { what = "a missing argument", f = function() local r = string.rep(); return r end, message = "missing argument #1 to 'rep' (string expected)" },
    { what = "a bad argument", f = function() local r = string.rep({}, 1); return r end, message = "invalid argument #1 to 'rep' (string expected, got table)" },
    { what = "a missing value", f = function() local r = tostring(); return r end, message = "missing argument #1" },
    { what = "comparing two nils", f = function() local a, b; local x = a < b; return x end, message = "attempt to compare nil < nil" },
    { what = "comparing two booleans", f = function() local a, b = true, false; local x = a <= b; return x end, message = "attempt to compare boolean <= boolean" },
    { what = "comparing with >, as Luau turns it", f = function() local a, b = print, print; local x = a > b; return x end, message = "attempt to compare function < function" },
    { what = "a for loop's initial value", f = function() local a; for _ = a, 2 do end end, message = "invalid 'for' initial value (number expected, got nil)" },
    { what = "a for loop's limit", f = function() local t = {}; for _ = 1, t.n do end end, message = "invalid 'for' limit (number expected, got nil)" },
    { what = "a for loop's step", f = function() for _ = 1, 2, true do end end, message = "invalid 'for' step (number expected, got boolean)" },
    { what = "a for loop's limit as text that is no number", f = function() for _ = 1, "x" do end end, message = "invalid 'for' limit (number expected, got string)" },
}
for _, c in cases do
    local ok, err = pcall(c.f)
    assert(not ok, `{c.what}: no error`)
    assert(string.find(err, "^.-errorwording%.luau:%d+: "), `{c.what}: no position in {err}`)
    local text = string.gsub(err, "^.-errorwording%.luau:%d+: ", "")
    assert(text == c.message, `{c.what}: {err}`)
end

-- The position is the line of the failing operation.
local failing = line() + 2
local ok, err = pcall(function()
    local a; return a.b
end)
assert(not ok and string.find(err, "errorwording.luau:" .. failing .. ": attempt to index nil with 'b'", 1, true), err)

-- A method call and a plain call on one line: the plain call's failure is not named a method.
ok, err = pcall(function()
    local t = { m = function() return 1 end }
    local f
    local x = t:m() + f()
    return x
end)
assert(not ok and string.find(err, "attempt to call a nil value", 1, true), err)

-- Operands whose own metamethods handle the operation still get them.
local V = setmetatable({}, { __mul = function(a, b) return "mul" end, __concat = function(a, b) return "cat" end, __add = function() return "add" end })
assert(2 * V == "mul" and V * 2 == "mul")
assert(nil .. V == "cat" and (true) .. V == "cat")
assert(nil + V == "add")

-- No script sees the metatables behind these messages.
for _, v in { nil, true, 1, print, coroutine.create(print) } do
    assert(getmetatable(v) == nil)
end
-- Iterating over nil is still an iteration error.
ok, err = pcall(function() for _ in nil do end end)
assert(not ok and string.find(err, "attempt to iterate over a nil value", 1, true), err)

-- Text that reads as a number still serves as a for loop's bounds; nested loops keep their own.
local total = 0
for i = "1", "3" do
    for j = i, 3, ("1") do total += j end
end
assert(total == 14, total)

-- A missing method called in tail position leaves no frame of its own (LuaJIT's tail calls): the
-- error then names no method rather than one of the caller's.
local holder = { ok = function() return 1 end }
local function tailMissing() local t = {} return t:absent() end
ok, err = pcall(function() return holder:ok() + tailMissing() end)
assert(not ok and string.find(err, "attempt to call a nil value", 1, true) and not string.find(err, "'ok'", 1, true), err)

-- A variable is named only where the operand is one: not when it is reached through and/or.
local aaaUp = {}
local unnamed = {
    { what = "a local through or and and", f = function() local aaa = {}; local x = (aaa or aaa) + (aaa and aaa); return x end },
    { what = "a global through or", f = function() aaaGlobal = {}; local x = (aaaGlobal or aaaGlobal) * (aaaGlobal or aaaGlobal); return x end },
    { what = "an upvalue through and", f = function() local x = (aaaUp and aaaUp) - (aaaUp and aaaUp); return x end },
    { what = "a field through or, negated", f = function() local t = { aaa = {} }; local x = -(t.aaa or t.aaa); return x end },
}
for _, c in unnamed do
    local ok, err = pcall(c.f)
    assert(not ok and string.find(err, "arithmetic", 1, true), `{c.what}: {err}`)
    assert(not string.find(err, "'aaa", 1, true), `{c.what}: {err}`)
end
local counted = 0
for _ = 1, 3 do counted = (counted or 0) + 1 end
assert(counted == 3)
