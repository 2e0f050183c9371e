-- Library functions called from code hot enough to be traced give the results and errors they
-- give when called once: their fast paths hand every case they don't cover to the full function.
local function same(a, b)
    return a == b or (a ~= a and b ~= b)
end

-- { function, arguments, expected result } or { function, arguments, nil, expected error text }
local cases = {
    {bit32.band, {0xff, 0x0f}, 0x0f},
    {bit32.band, {}, 0xffffffff},
    {bit32.band, {0xff}, 0xff},
    {bit32.band, {-1, 0xff}, 255},
    {bit32.band, {2 ^ 32 + 3, 7}, 3},
    {bit32.band, {3.9, 7}, 3},
    {bit32.band, {-1.5, 0xffffffff}, 0xffffffff},
    {bit32.band, {0xf0f0f0f0, 0xff00ff00, 0xffff0000}, 0xf0000000},
    {bit32.band, {0xff, 0xf0, 0x3c, 0x0f}, 0},
    {bit32.band, {1, 2, 3, 4, 5}, 0},
    {bit32.band, {"12", 4}, 4},
    {bit32.band, {1, nil, n = 2}, nil, "#2 to 'band'"},
    {bit32.band, {{}, 1}, nil, "#1 to 'band'"},
    {bit32.bor, {1, 2, 4}, 7},
    {bit32.bor, {0x80000000, 1}, 0x80000001},
    {bit32.bor, {2 ^ 32 + 1}, 1},
    {bit32.bxor, {5, 1}, 4},
    {bit32.bxor, {0xffffffff, 0x0f0f0f0f, 0xf0f0f0f0}, 0},
    {bit32.btest, {6, 2}, true},
    {bit32.btest, {4, 2}, false},
    {bit32.btest, {}, true},
    {bit32.bnot, {0}, 0xffffffff},
    {bit32.bnot, {-1}, 0},
    {bit32.bnot, {0.5}, 0xffffffff},
    {bit32.byteswap, {0x01020304}, 0x04030201},
    {bit32.byteswap, {0xff000000}, 0xff},
    {bit32.lshift, {1, 31}, 0x80000000},
    {bit32.lshift, {1, 32}, 0},
    {bit32.lshift, {1, 1.9}, 2},
    {bit32.lshift, {3, -1}, 1},
    {bit32.rshift, {0x80000000, 31}, 1},
    {bit32.rshift, {1, -1}, 2},
    {bit32.rshift, {0xffffffff, 40}, 0},
    {bit32.arshift, {0x80000000, 1}, 0xc0000000},
    {bit32.arshift, {0x80000000, 40}, 0xffffffff},
    {bit32.arshift, {4, 1}, 2},
    {bit32.lrotate, {0x80000000, 1}, 1},
    {bit32.lrotate, {1, -1}, 0x80000000},
    {bit32.rrotate, {1, 1}, 0x80000000},
    {bit32.rrotate, {1, 33}, 0x80000000},
    {bit32.lshift, {1}, nil, "#2 to 'lshift'"},
    {math.max, {1, 5, 3}, 5},
    {math.max, {2}, 2},
    {math.max, {1, 2, 3, 4}, 4},
    {math.max, {0 / 0, 1}, 0 / 0},
    {math.max, {1, 0 / 0}, 1},
    {math.max, {"3", 2}, 3},
    {math.max, {1, nil, n = 2}, nil, "#2 to 'max'"},
    {math.max, {}, nil, "#1 to 'max'"},
    {math.min, {4, 2}, 2},
    {math.min, {4, 2, 1}, 1},
    {math.min, {0 / 0, 1}, 0 / 0},
    {math.min, {1, 0 / 0}, 1},
    {math.min, {1, "x"}, nil, "#2 to 'min'"},
    {tostring, {"text"}, "text"},
    {tostring, {12}, "12"},
    {tostring, {-7}, "-7"},
    {tostring, {-0}, "-0"},
    {tostring, {0.1 + 0.2}, "0.30000000000000004"},
    {tostring, {1e14}, "100000000000000"},
    {tostring, {2 ^ 53}, "9007199254740992"},
    {tostring, {0 / 0}, "nan"},
    {tostring, {math.huge}, "inf"},
    {tostring, {n = 1}, "nil"},
    {tostring, {true}, "true"},
    {tostring, {setmetatable({}, {__tostring = function() return "object" end})}, "object"},
    {tostring, {vector.create(1, 2, 3)}, tostring(vector.create(1, 2, 3))},
    {tostring, {}, nil, "missing argument #1"},
    {type, {1}, "number"},
    {type, {n = 1}, "nil"},
    {type, {vector.create(1, 2, 3)}, "vector"},
    {type, {buffer.create(1)}, "buffer"},
    {type, {newproxy()}, "userdata"},
    {typeof, {"s"}, "string"},
    {typeof, {vector.create(1, 2, 3)}, "vector"},
}

local function call(f, args)
    return pcall(f, table.unpack(args, 1, args.n))
end

for round = 1, 300 do  -- past the compiler's hot threshold, so that the traced fast paths run too
    for i, case in cases do
        local f, args, expected, message = case[1], case[2], case[3], case[4]
        args.n = args.n or select("#", table.unpack(args))
        local ok, result = call(f, args)
        if message then
            assert(not ok, `case {i}: should fail`)
            assert(string.find(tostring(result), message, 1, true), `case {i}: {result}`)
        else
            assert(ok, `case {i}: {result}`)
            assert(same(result, expected), `case {i}: {result} ~= {expected}`)
        end
    end
end

-- The same calls written out in hot loops, as scripts make them.
local function hot(n)
    local acc, high, low = 0, -math.huge, math.huge
    for i = 1, n do
        acc = bit32.bxor(acc, bit32.lrotate(i, i % 32), bit32.rshift(i * 2654435761, 7))
        acc = bit32.band(acc + i, 0xffffffff)
        high = math.max(high, i % 97)
        low = math.min(low, (i * 7) % 101, 50)
    end
    return acc, high, low
end
local acc, high, low = hot(5000)
assert(acc == 2658381 and high == 96 and low == 0, `{acc} {high} {low}`)

-- table.insert and pairs on plain tables, tables with a metatable and frozen ones.
local list = {}
for i = 1, 500 do table.insert(list, i) end
assert(#list == 500 and list[500] == 500)
local counted = setmetatable({}, {__len = function() return 0 end})
for i = 1, 200 do table.insert(counted, i) end
assert(rawlen(counted) == 200 and rawget(counted, 200) == 200)  -- raw length, as Luau's
local frozen = table.freeze({1, 2, 3})
for i = 1, 200 do
    assert(not pcall(table.insert, frozen, 4))
    local n = 0
    for k, v in pairs(frozen) do n += v end
    for k, v in frozen do n += v end
    assert(n == 12)
    local p = 0
    for k, v in pairs(list) do p += 1 end
    for k, v in list do p += 1 end
    assert(p == 1000)
end
assert(not pcall(pairs, nil))

-- setmetatable: set on a plain table, refused on a frozen one and behind a protected metatable.
local class = {__index = {kind = "point"}}
local locked = setmetatable({}, {__metatable = "locked"})
for i = 1, 300 do
    local object = {}
    assert(setmetatable(object, class) == object and getmetatable(object) == class and object.kind == "point")
    assert(setmetatable(object, nil) == object and getmetatable(object) == nil)
    assert(not pcall(setmetatable, frozen, class))
    assert(not pcall(setmetatable, locked, class))
    assert(not pcall(setmetatable, object, 1))
    assert(not pcall(setmetatable, 1, class))
end
assert(select("#", table.insert(list, 1)) == 0)

-- `..` on numbers: whole numbers as they are, the rest in Luau's shortest form.
for i = 1, 300 do
    assert(i .. "" == tostring(i))
    assert((-i) .. "" == tostring(-i))
    assert((i + 0.5) .. "" == tostring(i + 0.5))
    assert(99999999999999 .. "" == "99999999999999" and 1e14 .. "" == "100000000000000")
    assert(1e15 .. "" == tostring(1e15) and 1e100 .. "" == "1e+100" and (0.1 + 0.2) .. "" == "0.30000000000000004")
    assert((0 / 0) .. "" == "nan" and (-0) .. "" == "-0" and math.huge .. "" == "inf")
end

-- The fast paths keep the names and the source that debug.info gives library functions.
for _, f in {bit32.band, bit32.rrotate, math.max, math.min, pairs, table.insert, setmetatable, tostring} do
    assert(debug.info(f, "s") == "[C]")
end
assert(debug.info(bit32.band, "n") == "band" and debug.info(math.max, "n") == "max")
assert(debug.info(table.insert, "n") == "insert" and debug.info(pairs, "n") == "pairs")
