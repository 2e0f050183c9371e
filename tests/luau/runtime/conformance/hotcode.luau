-- Code hot enough to be traced (the JIT is on) gives the same results as when it runs once, with
-- the interrupt's checks at every function entry and loop iteration.
local function sum(n)
    local s = 0
    for i = 1, n do s += i end
    return s
end

local function fib(n)
    if n < 2 then return n end
    return fib(n - 1) + fib(n - 2)
end

local function countdown(n)
    if n == 0 then return "done" end
    return countdown(n - 1)  -- a tail call: no stack growth, a check on every entry
end

local function skipEven(n)
    local seen = 0
    local i = 0
    while i < n do
        i += 1
        if i % 2 == 0 then continue end
        local odd = i
        seen += odd
    end
    return seen
end

local function repeatUntilLocal(n)
    local count = 0
    repeat
        count += 1
        local finished = count >= n  -- the condition sees the body's locals
    until finished
    return count
end

local function varargs(...)
    local total = 0
    for i = 1, select("#", ...) do total += (select(i, ...)) or 0 end
    return total, select("#", ...)
end

local function iterate(t)
    local keys = 0
    for k, v in t do keys += k * v end
    return keys
end

local function coroutineSum(n)
    local co = coroutine.wrap(function()
        for i = 1, n do coroutine.yield(i) end
        return nil
    end)
    local s = 0
    while true do
        local v = co()
        if v == nil then break end
        s += v
    end
    return s
end

local function stringBuild(n)
    local parts = {}
    for i = 1, n do parts[#parts + 1] = string.char(97 + i % 26) end
    return #table.concat(parts)
end

local cases = {
    { what = "numeric for", f = function() return sum(100000) end, expected = 5000050000 },
    { what = "recursion", f = function() return fib(20) end, expected = 6765 },
    { what = "tail calls", f = function() return countdown(1000000) end, expected = "done" },
    { what = "continue in while", f = function() return skipEven(10000) end, expected = 25000000 },
    { what = "repeat sees the body's locals", f = function() return repeatUntilLocal(5000) end, expected = 5000 },
    { what = "varargs", f = function() return (varargs(1, 2, 3, 4)) end, expected = 10 },
    { what = "vararg count", f = function() return select(2, varargs(nil, nil)) end, expected = 2 },
    { what = "generalized iteration", f = function() return iterate({ 3, 4, 5 }) end, expected = 26 },
    { what = "yields from a loop", f = function() return coroutineSum(1000) end, expected = 500500 },
    { what = "strings built in a loop", f = function() return stringBuild(1000) end, expected = 1000 },
}

for _, c in cases do
    -- Run each enough times for its loops and calls to be traced.
    for round = 1, 60 do
        local got = c.f()
        assert(got == c.expected, `{c.what} (round {round}): {got}`)
    end
end
