-- The sieve of Eratosthenes: primes below 2 million, with a table of booleans.
local limit = 2000000

return function()
    local composite = {}
    for i = 2, limit do composite[i] = false end
    local count = 0
    for i = 2, limit do
        if not composite[i] then
            count = count + 1
            for j = i * i, limit, i do composite[j] = true end
        end
    end
    return count
end
