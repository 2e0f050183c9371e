-- Closures share upvalues; each loop iteration gets fresh locals.
local function counter()
    local n = 0
    return function() n += 1 return n end, function() return n end
end
local inc, get = counter()
inc(); inc()
assert(get() == 2)

local fns = {}
for i = 1, 3 do fns[i] = function() return i end end
assert(fns[1]() == 1 and fns[3]() == 3)

local shared = {}
do
    local x = 0
    shared.set = function(v) x = v end
    shared.get = function() return x end
end
shared.set(9)
assert(shared.get() == 9)

-- recursion through a local function
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
assert(fib(20) == 6765)

-- closures over loop variables in while loops are per-iteration when declared inside
local made = {}
local k = 0
while k < 3 do
    k += 1
    local captured = k
    made[k] = function() return captured end
end
assert(made[1]() == 1 and made[2]() == 2)
