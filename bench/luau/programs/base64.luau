-- Base64: encodes a 300 KB text and decodes it back, with bit32 and string.byte/char.
local alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"
local toChar, toValue = {}, {}
for i = 1, 64 do
    toChar[i - 1] = string.sub(alphabet, i, i)
    toValue[string.byte(alphabet, i)] = i - 1
end

local function encode(data)
    local out, n = {}, 0
    local size = #data
    local tail = size % 3
    for i = 1, size - tail, 3 do
        local a, b, c = string.byte(data, i, i + 2)
        local v = bit32.bor(bit32.lshift(a, 16), bit32.lshift(b, 8), c)
        n = n + 1
        out[n] = toChar[bit32.rshift(v, 18)] .. toChar[bit32.band(bit32.rshift(v, 12), 63)]
            .. toChar[bit32.band(bit32.rshift(v, 6), 63)] .. toChar[bit32.band(v, 63)]
    end
    if tail == 1 then
        local v = bit32.lshift(string.byte(data, size), 16)
        out[n + 1] = toChar[bit32.rshift(v, 18)] .. toChar[bit32.band(bit32.rshift(v, 12), 63)] .. "=="
    elseif tail == 2 then
        local a, b = string.byte(data, size - 1, size)
        local v = bit32.bor(bit32.lshift(a, 16), bit32.lshift(b, 8))
        out[n + 1] = toChar[bit32.rshift(v, 18)] .. toChar[bit32.band(bit32.rshift(v, 12), 63)]
            .. toChar[bit32.band(bit32.rshift(v, 6), 63)] .. "="
    end
    return table.concat(out)
end

local function decode(text)
    local out, n = {}, 0
    for i = 1, #text, 4 do
        local a, b, c, d = string.byte(text, i, i + 3)
        local v = bit32.bor(bit32.lshift(toValue[a], 18), bit32.lshift(toValue[b], 12))
        if d ~= 61 then
            v = bit32.bor(v, bit32.lshift(toValue[c], 6), toValue[d])
            n = n + 1
            out[n] = string.char(bit32.rshift(v, 16), bit32.band(bit32.rshift(v, 8), 255), bit32.band(v, 255))
        elseif c ~= 61 then
            v = bit32.bor(v, bit32.lshift(toValue[c], 6))
            n = n + 1
            out[n] = string.char(bit32.rshift(v, 16), bit32.band(bit32.rshift(v, 8), 255))
        else
            n = n + 1
            out[n] = string.char(bit32.rshift(v, 16))
        end
    end
    return table.concat(out)
end

local words = {}
for i = 1, 40000 do words[i] = string.char(65 + i % 26, 97 + i * 7 % 26, 48 + i % 10) .. "~" end
local text = table.concat(words, " ") .. "!"

return function()
    local encoded = encode(text)
    local decoded = decode(encoded)
    assert(decoded == text, "base64 round trip")
    return #encoded + #decoded
end
