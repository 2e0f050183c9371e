local co = coroutine.create(function(a, b)
    local c = coroutine.yield(a + b)
    local d, e = coroutine.yield(c * 2)
    return d + e
end)
assert(coroutine.status(co) == "suspended")
local ok, v = coroutine.resume(co, 1, 2)
assert(ok and v == 3)
ok, v = coroutine.resume(co, 10)
assert(ok and v == 20)
ok, v = coroutine.resume(co, 3, 4)
assert(ok and v == 7)
assert(coroutine.status(co) == "dead")
ok, v = coroutine.resume(co)
assert(not ok and v == "cannot resume dead coroutine")

-- generators through wrap
local function range(n)
    return coroutine.wrap(function() for i = 1, n do coroutine.yield(i) end end)
end
local sum = 0
for i in range(4) do sum += i end
assert(sum == 10)

-- errors inside coroutines
local bad = coroutine.create(function() error("boom") end)
local ok2, err = coroutine.resume(bad)
assert(not ok2 and string.find(err, "boom"))
assert(coroutine.status(bad) == "dead")

-- running, isyieldable, close
assert(type(coroutine.running()) == "thread")
assert(not coroutine.isyieldable())
coroutine.wrap(function() assert(coroutine.isyieldable()) end)()
local sleeper = coroutine.create(function() coroutine.yield() end)
coroutine.resume(sleeper)
assert(coroutine.close(sleeper) == true)
assert(coroutine.status(sleeper) == "dead")
assert(not coroutine.resume(sleeper))

-- nested status
local outer
outer = coroutine.create(function()
    local inner = coroutine.create(function() return coroutine.status(outer) end)
    local _, s = coroutine.resume(inner)
    return s
end)
local _, s = coroutine.resume(outer)
assert(s == "normal")
