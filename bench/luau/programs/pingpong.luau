-- Two coroutines handing a counter back and forth through coroutine.resume and yield, as the
-- game's waiting routines do.
local exchanges = 500000

return function()
    local pong = coroutine.create(function(n)
        while true do n = coroutine.yield(n + 1) end
    end)
    local ping = coroutine.create(function()
        local n = 0
        for _ = 1, exchanges do
            local ok, r = coroutine.resume(pong, n)
            n = r
            coroutine.yield()
        end
        return n
    end)
    local result
    while true do
        local ok, r = coroutine.resume(ping)
        if coroutine.status(ping) == "dead" then result = r break end
    end
    return result
end
