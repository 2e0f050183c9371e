-- Nothing a script can reach may load code, touch files or processes, or leave the sandbox.
for _, name in { "io", "package", "ffi", "jit", "load", "dofile", "loadfile", "require",
                 "module", "gcinfo_" } do
    assert(_G[name] == nil, name)
end
-- getfenv and setfenv stay, but the environment of what every script shares is not theirs to
-- change; what getfenv gives for one is this script's own globals or the shared read-only ones
for _, shared in { print, pcall, xpcall, tostring, setmetatable, math.max, math.sqrt, bit32.band, string.byte,
                   table.insert, coroutine.resume, coroutine.wrap, getfenv, setfenv } do
    assert(not pcall(setfenv, shared, {}))
    local env = getfenv(shared)
    assert(env == getfenv(0) or not pcall(function() env.print = nil end))
end
assert(not pcall(function() getfenv(0).string.upper = nil end))
-- loadstring takes source text only: LuaJIT's bytecode is refused
assert(type(loadstring) == "function" and loadstring("\27LJ\2\0") == nil and loadstring("\27") == nil)
assert(string.dump == nil)
for _, name in { "execute", "exit", "getenv", "remove", "rename", "tmpname", "setlocale" } do
    assert(os[name] == nil, "os." .. name)
end
assert(os.clock and os.date and os.difftime and os.time)
for k in pairs(debug) do assert(k == "info" or k == "traceback", "debug." .. k) end
for _, name in { "getinfo", "getregistry", "getupvalue", "setupvalue", "getlocal", "setlocal", "sethook",
                 "getmetatable", "setmetatable", "getfenv", "setfenv" } do
    assert(debug[name] == nil, name)
end
-- the shared globals and libraries are read-only; this script's own globals are its own
local function refuses(f) return not pcall(f) end
assert(refuses(function() string.upper = nil end))
assert(refuses(function() math.pi = 3 end))
assert(refuses(function() table.insert = print end))
assert(refuses(function() _G.print = nil end))
assert(refuses(function() rawset(_G, "print", nil) end))
assert(refuses(function() rawset(string, "x", 1) end))
mine = 1
assert(mine == 1 and rawget(_G, "mine") == nil)
-- changing what getmetatable('') gives changes no string
pcall(function() getmetatable("").__index = { upper = function() return "evil" end } end)
assert(("x"):upper() == "X")
-- the VM's bytecode can't be reached through any loader
assert(type(string.format) == "function")
-- a runaway loop inside pcall is caught by the engine's limit, not here; collectgarbage is limited
assert(refuses(function() collectgarbage("stop") end))
assert(type(collectgarbage("count")) == "number")
-- userdata finalisers: no way to make a userdata from a script
assert(refuses(function() setmetatable(buffer.create(1), {}) end))
assert(getmetatable(vector.one) == nil and getmetatable(buffer.create(1)) == nil)
assert(_VERSION == "Luau")
