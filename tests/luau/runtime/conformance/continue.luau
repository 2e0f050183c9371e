local odd = {}
for i = 1, 6 do
    if i % 2 == 0 then continue end
    table.insert(odd, i)
end
assert(#odd == 3 and odd[3] == 5)

local i, seen = 0, 0
while i < 5 do
    i += 1
    if i == 3 then continue end
    seen += 1
end
assert(seen == 4)

local r = 0
repeat
    r += 1
    if r < 3 then continue end
until r >= 5
assert(r == 5)

local total = 0
for _, v in { 1, 2, 3, 4 } do
    if v == 2 then continue end
    local continue = v  -- still a plain name
    total += continue
end
assert(total == 8)
