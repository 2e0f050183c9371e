-- Luau's limits where a script meets them.

-- Source text for a chunk whose function `f` reaches `count` outer locals declared `where`.
local function reaching(count, where)
    local names = {}
    for i = 1, count do names[i] = "u" .. i end
    local decl = "local " .. table.concat(names, ", ") .. " = " .. table.concat(names, ", "):gsub("u", "")
    local body = "return " .. table.concat(names, " + ")
    if where == "params" then
        return "local function outer(" .. table.concat(names, ", ") .. ") local function f() " .. body
            .. " end return f end return outer(" .. table.concat(names, ", "):gsub("u", "") .. ")"
    elseif where == "loop" then
        -- each iteration's locals are its own, as each closure sees
        return "local fs = {} for k = 1, 3 do " .. decl .. " fs[k] = function() return k * (" .. table.concat(names, " + ")
            .. ") end end return function() return fs[1]() + fs[2]() + fs[3]() end"
    elseif where == "split" then
        -- half the chunk's locals, half an outer function's parameters (Luau allows 200 locals a function)
        local half = count // 2
        local first, second = table.concat(names, ", ", 1, half), table.concat(names, ", ", half + 1)
        return "local " .. first .. " = " .. first:gsub("u", "") .. " local function outer(" .. second
            .. ") local function f() " .. body .. " end return f end return outer(" .. second:gsub("u", "") .. ")"
    end
    return decl .. " local function f() " .. body .. " end return f"
end

local function sum(n) return n * (n + 1) / 2 end

local reachCases = {
    { what = "60 outer locals", count = 60, expected = sum(60) },
    { what = "61 outer locals", count = 61, expected = sum(61) },
    { what = "200 outer locals", count = 200, where = "split", expected = sum(200) },
    { what = "150 parameters of the outer function", count = 150, where = "params", expected = sum(150) },
    { what = "120 locals of a loop body", count = 120, where = "loop", expected = 6 * sum(120) },
}
for _, c in reachCases do
    local chunk, err = loadstring(reaching(c.count, c.where))
    assert(chunk, `{c.what}: {err}`)
    local f = chunk()
    for _ = 1, 60 do assert(f() == c.expected, c.what) end  -- traced as well as interpreted
end

-- Writes through a function that reaches many outer locals land in the locals themselves.
do
    local names = {}
    for i = 1, 80 do names[i] = "v" .. i end
    local src = "local " .. table.concat(names, ", ") .. "\n"
        .. "local function set() " .. table.concat(names, " = 1; ") .. " = 1; v80 += 1 end\n"
        .. "set() return v1 + v40 + v80"
    local chunk, err = loadstring(src)
    assert(chunk, err)
    assert(chunk() == 4)
end

-- Past 200, Luau's compile error.
do
    local chunk, err = loadstring(reaching(201, "split"), "=reach")
    assert(chunk == nil)
    assert(err == "reach:1: Out of upvalue registers when trying to allocate u201: exceeded limit 200", err)
end
