-- Quicksort: a recursive sort of 60000 pseudo-random numbers with a comparison function,
-- checked against table.sort of the same numbers.
local count = 60000

local function numbers(seed)
    local t = {}
    for i = 1, count do
        seed = (seed * 16807) % 2147483647
        t[i] = seed / 2147483647
    end
    return t
end

local function quicksort(t, lo, hi, less)
    while lo < hi do
        local pivot = t[math.floor((lo + hi) / 2)]
        local i, j = lo, hi
        while i <= j do
            while less(t[i], pivot) do i = i + 1 end
            while less(pivot, t[j]) do j = j - 1 end
            if i <= j then
                t[i], t[j] = t[j], t[i]
                i = i + 1
                j = j - 1
            end
        end
        -- recurse into the smaller half, loop on the larger
        if j - lo < hi - i then
            quicksort(t, lo, j, less)
            lo = i
        else
            quicksort(t, i, hi, less)
            hi = j
        end
    end
end

local function less(a, b) return a < b end

return function()
    local t = numbers(42)
    quicksort(t, 1, #t, less)
    local u = numbers(42)
    table.sort(u)
    for i = 1, count do assert(t[i] == u[i], "sorted") end
    for i = 2, count do assert(t[i - 1] <= t[i], "order") end
    return math.floor(t[count / 2 + 1] * 1e9)
end
