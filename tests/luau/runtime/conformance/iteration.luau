-- for ... in t without pairs/ipairs
local t = { 10, 20, 30, key = "v" }
local count, sum = 0, 0
for k, v in t do
    count += 1
    if type(v) == "number" then sum += v end
end
assert(count == 4 and sum == 60)

-- __iter on a table
local list = setmetatable({ items = { "a", "b" } }, {
    __iter = function(self)
        local i = 0
        return function()
            i += 1
            if self.items[i] then return i, self.items[i] end
            return nil
        end
    end,
})
local got = {}
for i, v in list do got[i] = v end
assert(got[1] == "a" and got[2] == "b" and #got == 2)

-- iterating a frozen table
local frozen = table.freeze({ 1, 2, x = 3 })
local n = 0
for k, v in frozen do n += 1 end
assert(n == 3)

-- plain iterator functions still work
local m = 0
for _ in pairs({ 1, 2 }) do m += 1 end
for _ in next, { 1, 2, 3 } do m += 1 end
assert(m == 5)

-- iterating a number raises
assert(not pcall(function() for _ in 5 do end end))
