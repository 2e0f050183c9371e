local t = table.freeze({ 1, 2, 3, name = "n", nested = { x = 1 } })
assert(table.isfrozen(t) and not table.isfrozen({}))
assert(t.name == "n" and t[2] == 2 and #t == 3)
local function refuses(f)
    local ok, err = pcall(f)
    return not ok and string.find(err, "attempt to modify a readonly table", 1, true) ~= nil
end
assert(refuses(function() t.other = 1 end))
assert(refuses(function() t.name = "m" end))
assert(refuses(function() t[4] = 4 end))
assert(refuses(function() rawset(t, "name", 1) end))
assert(refuses(function() table.insert(t, 1) end))
assert(refuses(function() table.remove(t) end))
assert(refuses(function() table.sort(t) end))
assert(refuses(function() table.clear(t) end))
assert(refuses(function() setmetatable(t, {}) end))
-- nested tables are not frozen with it
t.nested.x = 2
assert(t.nested.x == 2)
-- identity and reads through every path
local keyed = { [t] = true }
assert(keyed[t])
assert(rawget(t, "name") == "n" and rawlen(t) == 3)
assert(select("#", table.unpack(t)) == 3 and table.concat(t) == "123")
local seen = {}
for k, v in pairs(t) do seen[k] = v end
assert(seen.name == "n" and seen[3] == 3)
assert(table.find(t, 3) == 3)
-- freezing twice, and a protected metatable, are refused
assert(not pcall(table.freeze, t))
assert(not pcall(table.freeze, setmetatable({}, { __metatable = "x" })))
-- a frozen class keeps working as a metatable
local Class = {}
Class.__index = Class
function Class.new(v) return setmetatable({ v = v }, Class) end
function Class:get() return self.v end
table.freeze(Class)
assert(Class.new(4):get() == 4)
assert(refuses(function() Class.get = nil end))
-- metatable of a frozen table stays visible
local withMeta = table.freeze(setmetatable({}, { __index = function(_, k) return k end }))
assert(withMeta.abc == "abc" and getmetatable(withMeta) ~= nil)
local clone = table.clone(t)
clone.name = "free"
assert(clone.name == "free" and t.name == "n")
