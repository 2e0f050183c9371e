-- Trigonometry: sums over sin, cos, tan, atan2, asin, sqrt and exp of a million angles, and a
-- small rotation of points by a 2x2 matrix.
local sin, cos, tan, atan2, asin, sqrt, exp = math.sin, math.cos, math.tan, math.atan2, math.asin, math.sqrt, math.exp
local pi = math.pi

return function()
    local sum = 0
    local steps = 1000000
    for i = 1, steps do
        local a = (i / steps) * 2 * pi - pi
        local s, c = sin(a), cos(a)
        sum = sum + s * s + c * c + atan2(s, c) * 0.001
        if a > -1.5 and a < 1.5 then sum = sum + tan(a) * 0.0001 end
        sum = sum + asin(s * 0.5) * 0.01 + sqrt(i) * 1e-6 + exp(-i / steps)
    end
    local x, y = 1, 0
    local ca, sa = math.cos(0.001), math.sin(0.001)
    for i = 1, 100000 do x, y = x * ca - y * sa, x * sa + y * ca end
    return math.floor(sum * 1000 + x * 1000 + y * 1000)
end
