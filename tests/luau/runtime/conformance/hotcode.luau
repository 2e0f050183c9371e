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

-- A function reaching 59 outer locals (past LuaJIT's room for upvalues once the checks' budget
-- takes one) gives the same results hot as cold.
local u0, u1, u2, u3, u4, u5, u6, u7, u8, u9, u10, u11, u12, u13, u14, u15, u16, u17, u18, u19, u20, u21, u22, u23, u24, u25, u26, u27, u28, u29, u30, u31, u32, u33, u34, u35, u36, u37, u38, u39, u40, u41, u42, u43, u44, u45, u46, u47, u48, u49, u50, u51, u52, u53, u54, u55, u56, u57, u58
u0 = 0
u1 = 1
u2 = 2
u3 = 3
u4 = 4
u5 = 5
u6 = 6
u7 = 7
u8 = 8
u9 = 9
u10 = 10
u11 = 11
u12 = 12
u13 = 13
u14 = 14
u15 = 15
u16 = 16
u17 = 17
u18 = 18
u19 = 19
u20 = 20
u21 = 21
u22 = 22
u23 = 23
u24 = 24
u25 = 25
u26 = 26
u27 = 27
u28 = 28
u29 = 29
u30 = 30
u31 = 31
u32 = 32
u33 = 33
u34 = 34
u35 = 35
u36 = 36
u37 = 37
u38 = 38
u39 = 39
u40 = 40
u41 = 41
u42 = 42
u43 = 43
u44 = 44
u45 = 45
u46 = 46
u47 = 47
u48 = 48
u49 = 49
u50 = 50
u51 = 51
u52 = 52
u53 = 53
u54 = 54
u55 = 55
u56 = 56
u57 = 57
u58 = 58
local function crowded(rounds)
    local s = 0
    for _ = 1, rounds do
        s += u0 + u1 + u2 + u3 + u4 + u5 + u6 + u7 + u8 + u9 + u10 + u11 + u12 + u13 + u14 + u15 + u16 + u17 + u18 + u19 + u20 + u21 + u22 + u23 + u24 + u25 + u26 + u27 + u28 + u29 + u30 + u31 + u32 + u33 + u34 + u35 + u36 + u37 + u38 + u39 + u40 + u41 + u42 + u43 + u44 + u45 + u46 + u47 + u48 + u49 + u50 + u51 + u52 + u53 + u54 + u55 + u56 + u57 + u58
    end
    return s
end
for _ = 1, 60 do assert(crowded(100) == 171100) end
