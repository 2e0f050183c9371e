-- Conway's game of life on a 96x96 torus, 40 generations from a fixed pattern; cells are 0 or 1
-- in a flat array, and each generation is drawn into a string as a real program would.
local width, height = 96, 96

local function seed()
    local cells = {}
    local state = 12345
    for i = 1, width * height do
        state = (state * 1103515245 + 12345) % 2147483648
        cells[i] = (state % 7 < 2) and 1 or 0
    end
    return cells
end

local function step(cells, nextCells)
    for y = 0, height - 1 do
        local up = ((y + height - 1) % height) * width
        local row = y * width
        local down = ((y + 1) % height) * width
        for x = 0, width - 1 do
            local left = (x + width - 1) % width
            local right = (x + 1) % width
            local n = cells[up + left + 1] + cells[up + x + 1] + cells[up + right + 1]
                + cells[row + left + 1] + cells[row + right + 1]
                + cells[down + left + 1] + cells[down + x + 1] + cells[down + right + 1]
            local alive = cells[row + x + 1]
            if n == 3 or (n == 2 and alive == 1) then
                nextCells[row + x + 1] = 1
            else
                nextCells[row + x + 1] = 0
            end
        end
    end
end

local function draw(cells)
    local lines = {}
    for y = 0, height - 1 do
        local line = {}
        for x = 1, width do line[x] = cells[y * width + x] == 1 and "#" or "." end
        lines[y + 1] = table.concat(line)
    end
    return table.concat(lines, "\n")
end

return function()
    local cells, spare = seed(), {}
    local alive = 0
    for generation = 1, 40 do
        step(cells, spare)
        cells, spare = spare, cells
        if generation % 10 == 0 then
            local picture = draw(cells)
            local _, count = string.gsub(picture, "#", "#")
            alive = alive + count
        end
    end
    return alive
end
