-- Nested protected calls and deep recursion end as in Luau: nested pcall at Luau's limit of C
-- calls with "C stack overflow", a runaway recursion with "stack overflow" at the script's line.

-- How deep pcall nests, and what the innermost one that could not call gave.
local function nestDepth(protect)
    local depth, message = 0, nil
    local function go()
        depth += 1
        local ok, err = protect(go)
        if not ok and message == nil then message = err end
    end
    go()
    return depth, message
end

local pcallWith = function(f) return pcall(f) end
local xpcallWith = function(f) return xpcall(f, function(e) return "handled: " .. tostring(e) end) end
local firstDepth, message = nestDepth(pcallWith)
assert(firstDepth >= 190 and firstDepth <= 200, firstDepth)
assert(message == "C stack overflow", message)

local cases = {
    { what = "again, the count healed", protect = pcallWith, message = "C stack overflow" },
    { what = "xpcall calls its handler", protect = xpcallWith, message = "handled: C stack overflow" },
}
for _, c in cases do
    local depth, m = nestDepth(c.protect)
    assert(depth == firstDepth, `{c.what}: {depth}`)
    assert(m == c.message, `{c.what}: {m}`)
end

-- Coroutines left suspended inside a pcall leave no count behind.
for _ = 1, 300 do
    local co = coroutine.create(function() pcall(coroutine.yield) end)
    coroutine.resume(co)
end
assert(nestDepth(pcallWith) == firstDepth)
-- A coroutine resumed inside nested pcalls and finishing there leaves none either.
local co = coroutine.wrap(function() pcall(function() pcall(coroutine.yield) end) end)
pcall(co)
co()
assert(nestDepth(pcallWith) == firstDepth)

-- Errors inside nested calls that escape the inner ones leave none.
local function escape(n) if n == 0 then error("out") end pcall(error) return escape(n - 1) end
for _ = 1, 50 do assert(not pcall(escape, 5)) end
assert(nestDepth(pcallWith) == firstDepth)

-- A runaway recursion is Luau's "stack overflow" at its line, and pcall catches it.
local function recurse(n) local r = recurse(n + 1) return r end
local ok, err = pcall(recurse, 1)
assert(not ok and string.find(err, "nesting%.luau:%d+: stack overflow$"), err)
-- After it, pcall nests as deep as before.
assert(nestDepth(pcallWith) == firstDepth)

-- pcall and xpcall keep their results and their arguments' checks.
local n, a, b, c = select("#", pcall(function(...) return ... end, 1, nil, 3)), pcall(function() return 1, 2 end)
assert(n == 4 and a == true and b == 1 and c == 2)
assert(select(2, xpcall(function(x) return x * 2 end, print, 21)) == 42)
local argCases = {
    { what = "pcall with nothing", f = function() local r = pcall() return r end, message = "missing argument #1" },
    { what = "xpcall without a handler", f = function() local r = xpcall(print) return r end, message = "missing argument #2" },
}
for _, c in argCases do
    local okc, e = pcall(c.f)
    assert(not okc and string.find(e, "nesting%.luau:%d+: " .. c.message .. "$"), `{c.what}: {e}`)
end
assert(debug.info(pcall, "n") == "pcall" and debug.info(xpcall, "s") == "[C]")
