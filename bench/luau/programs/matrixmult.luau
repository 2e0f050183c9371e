-- Matrix multiplication: 120x120 matrices of numbers as arrays of rows, multiplied twice.
local size = 120

local function makeMatrix(n, seed)
    local m = {}
    for i = 1, n do
        local row = {}
        for j = 1, n do row[j] = ((i * 31 + j * 17 + seed) % 97) / 97 - 0.5 end
        m[i] = row
    end
    return m
end

local function multiply(a, b, n)
    local c = {}
    for i = 1, n do
        local ai, ci = a[i], {}
        for j = 1, n do
            local sum = 0
            for k = 1, n do sum = sum + ai[k] * b[k][j] end
            ci[j] = sum
        end
        c[i] = ci
    end
    return c
end

local a, b = makeMatrix(size, 1), makeMatrix(size, 2)

return function()
    local c = multiply(multiply(a, b, size), a, size)
    local trace = 0
    for i = 1, size do trace = trace + c[i][i] end
    return math.floor(trace * 1000)
end
