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

-- Every write to a frozen table is refused, whatever its key and however it is written.
do
    local frozen = table.freeze(setmetatable({ 10, 20, 30, name = "n", __index = 1, __type = "x", __custom = 2 },
        { __tostring = function() return "frozen" end }))
    local key, one, meta, changing = "__index", 1, "__call", "name"
    local writes = {
        function() frozen[1] = 0 end,
        function() frozen[3] = nil end,
        function() frozen[one] = 0 end,
        function() frozen[one + 1] = 0 end,
        function() for i = 1, 1 do frozen[i] = 0 end end,
        function() frozen[#frozen] = 0 end,
        function() frozen[#frozen + 1] = 0 end,
        function() frozen.name = "m" end,
        function() frozen["name"] = "m" end,
        function() frozen.__index = 0 end,
        function() frozen["__index"] = 0 end,
        function() frozen[key] = 0 end,
        function() frozen[meta] = 0 end,
        function() frozen.__type = "y" end,
        function() frozen.__custom = 0 end,
        function() frozen[1] += 1 end,
        function() frozen[key] ..= "x" end,
        function() frozen.__index += 1 end,
        function() local a; a, frozen[key] = 1, 2 end,
        function() frozen[key], frozen[1] = 1, 2 end,
        function() function frozen.__index() end end,
        function() function frozen:__call() end end,
        function() function frozen.method() end end,
        function() frozen[changing] = (function() changing = "__index" return 1 end)() end,
        function() rawset(frozen, 1, 0) end,
        function() rawset(frozen, "__index", 0) end,
        function() table.insert(frozen, 1, 0) end,
        function() table.remove(frozen, 1) end,
        function() table.sort(frozen) end,
        function() table.clear(frozen) end,
        function() table.move({ 1 }, 1, 1, 1, frozen) end,
        function() setmetatable(frozen, nil) end,
    }
    for i, write in writes do
        local ok, err = pcall(write)
        assert(not ok and string.find(err, "attempt to modify a readonly table", 1, true), i)
    end
    -- reads and iteration see every key
    assert(frozen[1] == 10 and frozen[3] == 30 and frozen.name == "n" and frozen.__index == 1)
    assert(frozen.__type == "x" and frozen.__custom == 2 and frozen[key] == 1)
    assert(#frozen == 3 and rawlen(frozen) == 3 and rawget(frozen, 2) == 20 and rawget(frozen, "__custom") == 2)
    assert(rawequal(frozen, frozen) and tostring(frozen) == "frozen")
    assert(select("#", table.unpack(frozen)) == 3 and select(3, unpack(frozen)) == 30)
    assert(table.concat(frozen, ",") == "10,20,30" and table.find(frozen, 20) == 2)
    local sum, count = 0, 0
    for _, v in ipairs(frozen) do sum += v end
    for _ in pairs(frozen) do count += 1 end
    assert(sum == 60 and count == 7)
    local keys = 0
    for k, v in frozen do keys += 1; assert(rawget(frozen, k) == v) end
    assert(keys == 7)
    local k, n = next(frozen), 0
    while k ~= nil do n += 1; k = next(frozen, k) end
    assert(n == 7)
    local copy = table.clone(frozen)
    copy[1] = 0
    assert(copy[1] == 0 and frozen[1] == 10 and #copy == 3)
end

-- `#` as Luau has it: __len is honoured on tables, and a frozen table keeps its own.
do
    local proxy = setmetatable({}, { __len = function() return 42 end })
    assert(#proxy == 42 and #table.freeze(setmetatable({ 1 }, { __len = function() return 7 end })) == 7)
    local s = "abc"
    assert(#s == 3 and #"" == 0 and #{ 1, 2 } == 2 and #table.freeze({}) == 0)
    local ok, err = pcall(function() local n = nil; return #n end)
    assert(not ok and string.find(err, "attempt to get length of", 1, true))
end

-- A frozen metatable keeps serving its objects, and writes to a metamethod name of a table
-- that is not frozen are plain writes.
do
    local Base = { __index = function(_, k) return k .. "!" end }
    local object = setmetatable({}, Base)
    table.freeze(Base)
    assert(object.hi == "hi!")
    local ok = pcall(function() Base.__index = nil end)
    assert(not ok and object.hi == "hi!")
    local open = {}
    local name = "__index"
    open[name] = open
    open.__call = function() return 5 end
    assert(open.__index == open and setmetatable({}, open)() == 5)
end

-- Names with the helpers' prefix are the script's own.
do
    local __luau_mm, __luau_len = {}, function() return 0 end
    assert(#"abcd" == 4)
    local ok = pcall(function() t[("__index")] = 1 end)
    assert(not ok)
    __luau_ro = nil
    local ok2 = pcall(function() t.__index = 1 end)
    assert(not ok2 and __luau_mm and __luau_ro == nil)
end

-- A local table frozen through a call or a method still refuses writes to metamethod names.
do
    local name = "__index"
    local passed = {}
    table.freeze(passed)
    local ok = pcall(function() passed[name] = 1 end)
    assert(not ok and #passed == 0)
    local method = { freeze = table.freeze, 1 }
    method:freeze()
    ok = pcall(function() method[name] = 1 end)
    assert(not ok and #method == 1)
    local later = {}
    local function freezeLater() table.freeze(later) end
    freezeLater()
    ok = pcall(function() later[name] = 1 end)
    assert(not ok)
    local plain = {}
    plain[name] = 1
    plain[#plain + 1] = 2
    assert(plain.__index == 1 and #plain == 1)
end

-- Freezing a table whose metatable is frozen keeps every metamethod, Luau's own included.
do
    local Meta = table.freeze({ __iter = function() return next, { 7 }, nil end, __type = "kept",
        __len = function() return 9 end })
    local t = table.freeze(setmetatable({}, Meta))
    local seen = 0
    for _, v in t do seen += v end
    assert(seen == 7 and #t == 9 and getmetatable(t) == Meta)
end
