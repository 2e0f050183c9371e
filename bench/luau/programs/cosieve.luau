-- The sieve as a chain of generators: numbers 2 to 1,000 from one coroutine.wrap, and each prime
-- found adds a filter that resumes the one before it. Almost all its time is resume and yield.
local limit = 1000
local rounds = 100

local function numbers()
    return coroutine.wrap(function()
        for n = 2, limit do coroutine.yield(n) end
    end)
end

local function filter(prime, source)
    return coroutine.wrap(function()
        while true do
            local n = source()
            if n == nil then return end
            if n % prime ~= 0 then coroutine.yield(n) end
        end
    end)
end

return function()
    local total = 0
    for _ = 1, rounds do
        local source = numbers()
        local count = 0
        while true do
            local prime = source()
            if prime == nil then break end
            count = count + 1
            source = filter(prime, source)
        end
        total = total + count
    end
    return total
end
