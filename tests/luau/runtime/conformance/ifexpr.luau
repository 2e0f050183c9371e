local function classify(n)
    return if n < 0 then "negative" elseif n == 0 then "zero" else "positive"
end
assert(classify(-1) == "negative" and classify(0) == "zero" and classify(5) == "positive")
local x = if true then 1 else error("not evaluated")
assert(x == 1)
local y = (if false then 1 else 2) + 1
assert(y == 3)
local nilable = if x == 1 then nil else 5
assert(nilable == nil)
local t = { v = if y > 2 then "big" else "small" }
assert(t.v == "big")
