local ok, err = pcall(error, "plain", 0)
assert(not ok and err == "plain")
ok, err = pcall(function() error("where") end)
assert(not ok and string.find(err, "errors.luau:3: where", 1, true), err)
ok, err = pcall(function() error({ code = 7 }) end)
assert(not ok and type(err) == "table" and err.code == 7)
ok, err = pcall(function() local x = nil; return x.y end)
assert(not ok and type(err) == "string")
-- xpcall with a handler and arguments
local function handler(e) return "handled: " .. tostring(e) end
local r1, r2 = xpcall(function(a) error(a, 0) end, handler, "boom")
assert(r1 == false and r2 == "handled: boom")
assert(select(2, xpcall(function(a, b) return a + b end, handler, 1, 2)) == 3)
-- error levels
local function check(v) if not v then error("bad argument", 2) end end
ok, err = pcall(function() check(false) end)
assert(string.find(err, "errors.luau:16:", 1, true), err)
-- assert messages
ok, err = pcall(assert, false)
assert(err == "assertion failed!")
ok, err = pcall(assert, nil, "custom")
assert(err == "custom")
-- nested pcall and rethrow
ok, err = pcall(function()
    local ok2, e = pcall(error, "inner", 0)
    error("outer:" .. e, 0)
end)
assert(err == "outer:inner")
-- debug.traceback gives text with the script's lines
local tb = debug.traceback("msg")
assert(string.find(tb, "^msg\n"))
assert(string.find(tb, "errors.luau:30", 1, true), tb)
-- debug.info
local function named() local s, l = debug.info(1, "sl") return s, l end  -- no tail call: LuaJIT would drop the frame
local src, line = named()
assert(string.find(src, "errors.luau", 1, true) and line == 34)
assert(debug.info(print, "s") == "[C]")
-- argument errors name the function and the argument
ok, err = pcall(function() table.concat(5) end)
assert(string.find(err, "invalid argument #1 to 'concat' (table expected, got number)", 1, true), err)

-- A handler that fails, a stack overflow while handling one included, ends the call with
-- "error in error handling"; a handler that returns gives its result.
local function deep() return 1 + deep() end
local function nested() pcall(nested) error("after") end
local handled = {
    { what = "a handler that raises", f = error, h = error },
    { what = "a handler that overflows handling an overflow", f = deep, h = deep },
    { what = "the same through nested pcalls", f = nested, h = nested },
    { what = "a handler that raises handling an overflow", f = deep, h = function() error("again") end },
    { what = "a handler that returns", f = deep, h = function(e) return "seen: " .. e end, gives = "seen: " },
}
for _, c in handled do
    local ok, err = xpcall(c.f, c.h)
    assert(not ok and type(err) == "string", c.what)
    assert(string.find(err, c.gives or "error in error handling", 1, true), `{c.what}: {err}`)
end
-- with no error the handler is not called; a nested pcall's error is not the handler's
local function loop() pcall(loop) end
assert(xpcall(loop, loop) == true)
assert(select(2, xpcall(function() return pcall(error, "inner") end, error)) == false)
