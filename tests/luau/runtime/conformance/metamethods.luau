-- Metamethods and coroutines as Luau runs them: a frozen table still calls its __newindex for an
-- absent key, the results of __len and __tostring are checked, and __index and __newindex
-- functions may yield inside a coroutine, frozen tables' included.

local function frozenWith(mt, contents)
    return table.freeze(setmetatable(contents or {}, mt))
end

local writeCases = {
    {
        what = "function __newindex of an absent key",
        f = function()
            local seen
            local t = frozenWith({ __newindex = function(_, k, v) seen = k .. "=" .. v end }, { a = 1 })
            t.b = 2
            return seen, rawget(t, "b")
        end,
        gives = { "b=2", nil },
    },
    {
        what = "table __newindex of an absent key",
        f = function()
            local sink = {}
            local t = frozenWith({ __newindex = sink })
            t.x = 5
            return sink.x
        end,
        gives = { 5 },
    },
    {
        what = "an array index absent from a frozen table",
        f = function()
            local sink = {}
            local t = frozenWith({ __newindex = sink }, { 10, 20 })
            t[3] = 30
            return sink[3], t[1]
        end,
        gives = { 30, 10 },
    },
    {
        what = "a present key is still refused",
        f = function()
            local t = frozenWith({ __newindex = function() end }, { a = 1 })
            t.a = 2
        end,
        raises = "attempt to modify a readonly table",
    },
    {
        what = "a present array element is still refused",
        f = function()
            local t = frozenWith({ __newindex = function() end }, { 1, 2 })
            t[1] = 5
        end,
        raises = "attempt to modify a readonly table",
    },
    {
        what = "no __newindex: every write is refused",
        f = function()
            local t = frozenWith({}, {})
            t.new = 1
        end,
        raises = "attempt to modify a readonly table",
    },
    {
        what = "a frozen __newindex table refuses in its turn",
        f = function()
            local t = frozenWith({ __newindex = table.freeze({}) })
            t.x = 1
        end,
        raises = "attempt to modify a readonly table",
    },
    {
        what = "rawset is refused whatever the metatable",
        f = function()
            local t = frozenWith({ __newindex = function() end })
            rawset(t, "x", 1)
        end,
        raises = "attempt to modify a readonly table",
    },
    -- results of metamethods
    { what = "__len giving a string", f = function() local t = setmetatable({}, { __len = function() return "3" end }); return #t end, raises = "'__len' must return a number" },
    { what = "__len giving a number", f = function() local t = setmetatable({}, { __len = function() return 3 end }); return #t end, gives = { 3 } },
    { what = "__tostring giving a number", f = function() local s = tostring(setmetatable({}, { __tostring = function() return 1 end })); return s end, raises = "'__tostring' must return a string" },
    { what = "__tostring giving a string", f = function() local s = tostring(setmetatable({}, { __tostring = function() return "me" end })); return s end, gives = { "me" } },
    { what = "__eq's result is a truth value", f = function() local mt = { __eq = function() return 1 end }; return setmetatable({}, mt) == setmetatable({}, mt) end, gives = { true } },
    -- a value compared with itself still calls its __eq
    { what = "__eq of a table and itself", f = function() local t = setmetatable({}, { __eq = function() return false end }); return t == t, t ~= t end, gives = { false, true } },
    { what = "__eq of a userdata and itself", f = function() local p = newproxy(true); getmetatable(p).__eq = function() return nil end; return p == p, p ~= p end, gives = { false, true } },
    { what = "__eq of a field and itself", f = function() local o = { t = setmetatable({}, { __eq = function() return false end }) }; return o.t == o.t, o.t ~= o.t end, gives = { false, true } },
    { what = "__eq of a call's result and itself", f = function() local t = setmetatable({}, { __eq = function() return false end }); local function get() return t end; return get() == get() end, gives = { false } },
    { what = "__eq of a frozen table and itself", f = function() local t = table.freeze(setmetatable({}, { __eq = function() return false end })); return t == t end, gives = { false } },
    { what = "__eq called once for two tables", f = function() local n = 0; local mt = { __eq = function() n += 1; return true end }; local a, b = setmetatable({}, mt), setmetatable({}, mt); local r = a == b; return r, n end, gives = { true, 1 } },
    { what = "__eq of a local and an index giving it", f = function() local t = setmetatable({}, { __eq = function() return false end }); local o = { t }; return t == o[1], t ~= o[1] end, gives = { false, true } },
    { what = "numbers, strings and nil against an index", f = function() local n, s, z = 2, "x", nil; local o = { 2, "x" }; return n == o[1], s == o[2], z == o[3], n ~= o[2] end, gives = { true, true, true, true } },
    { what = "a table without __eq is itself", f = function() local t = {}; return t == t, t ~= t, t == {} end, gives = { true, false, false } },
    { what = "numbers and strings compare by value", f = function() local a, b, s = 0 / 0, 1, "x"; return a == a, b == b, s == "x" end, gives = { false, true, true } },
}
for _, c in writeCases do
    local r = table.pack(pcall(c.f))
    if c.raises then
        assert(not r[1], `{c.what}: no error`)
        assert(string.find(tostring(r[2]), c.raises, 1, true), `{c.what}: {r[2]}`)
    else
        assert(r[1], `{c.what}: {r[2]}`)
        for i = 1, math.max(r.n - 1, #c.gives) do
            assert(r[i + 1] == c.gives[i], `{c.what}: result {i} is {r[i + 1]}`)
        end
    end
end

-- The refusal names the script's line, not the handler's.
local ok, err = pcall(function()
    local t = frozenWith({ __newindex = function() end }, { a = 1 })
    t.a = 2
end)
assert(not ok and string.find(err, "metamethods.luau:" .. (debug.info(1, "l") - 2) .. ":", 1, true), err)

-- Yields from __index and __newindex functions inside a coroutine.
local function yieldingIndex() return { __index = function(_, k) return coroutine.yield("index " .. k) end } end
local function yieldingNewindex(log)
    return { __newindex = function(_, k, v) log[k] = coroutine.yield("newindex " .. k) .. v end }
end
local yieldCases = {
    { what = "__index", t = function() return setmetatable({}, yieldingIndex()) end },
    { what = "__index of a frozen table", t = function() return frozenWith(yieldingIndex(), { a = 1 }) end },
}
for _, c in yieldCases do
    local t = c.t()
    local co = coroutine.wrap(function() return "got " .. t.foo end)
    assert(co() == "index foo", c.what)
    assert(co("bar") == "got bar", c.what)
end
for _, frozen in { false, true } do
    local log = {}
    local t = setmetatable({ a = 1 }, yieldingNewindex(log))
    if frozen then table.freeze(t) end
    local co = coroutine.create(function() t.key = "v"; return "done" end)
    local _, first = coroutine.resume(co)
    assert(first == "newindex key", first)
    local _, second = coroutine.resume(co, "x")
    assert(second == "done" and log.key == "xv", tostring(second))
end
