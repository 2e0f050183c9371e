local V = {}
V.__index = V
V.__add = function(a, b) return setmetatable({ x = a.x + b.x }, V) end
V.__eq = function(a, b) return a.x == b.x end
V.__lt = function(a, b) return a.x < b.x end
V.__le = function(a, b) return a.x <= b.x end
V.__tostring = function(a) return "V(" .. a.x .. ")" end
V.__call = function(self, y) return self.x + y end
V.__concat = function(a, b) return tostring(a) .. tostring(b) end
V.__unm = function(a) return setmetatable({ x = -a.x }, V) end
V.__len = function() return 99 end
function V.new(x) return setmetatable({ x = x }, V) end
function V:get() return self.x end

local a, b = V.new(1), V.new(2)
assert((a + b).x == 3)
assert(a == V.new(1) and a ~= b)
assert(a < b and a <= b and not (b < a))
assert(tostring(a) == "V(1)")
assert(a(10) == 11)
assert(a .. b == "V(1)V(2)")
assert((-a).x == -1)
assert(a:get() == 1)

-- __index and __newindex functions
local log = {}
local proxy = setmetatable({}, {
    __index = function(_, k) return k .. "!" end,
    __newindex = function(t, k, v) rawset(t, k, v * 2); table.insert(log, k) end,
})
assert(proxy.hi == "hi!")
proxy.n = 5
assert(proxy.n == 10 and log[1] == "n")

-- protected metatables
local locked = setmetatable({}, { __metatable = "locked" })
assert(getmetatable(locked) == "locked")
assert(not pcall(setmetatable, locked, {}))

-- rawequal / rawget / rawlen bypass metamethods
assert(rawget(proxy, "missing") == nil)
assert(rawlen({ 1, 2 }) == 2)
assert(rawequal(a, a) and not rawequal(a, V.new(1)))

-- weak tables
local weak = setmetatable({}, { __mode = "k" })
weak[{}] = true
collectgarbage()
assert(next(weak) == nil)

-- __gc on tables never runs a script
local ran = false
do setmetatable({}, { __gc = function() ran = true end }) end
collectgarbage()
collectgarbage()
assert(not ran)
