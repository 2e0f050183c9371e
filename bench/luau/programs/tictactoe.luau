-- Tic-tac-toe: the whole game tree from the empty board by plain minimax, counting positions,
-- with the board as an array and the lines as a table of triples.
local lines = {
    {1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {1, 4, 7}, {2, 5, 8}, {3, 6, 9}, {1, 5, 9}, {3, 5, 7},
}

local function winner(board)
    for i = 1, #lines do
        local line = lines[i]
        local a = board[line[1]]
        if a ~= 0 and a == board[line[2]] and a == board[line[3]] then return a end
    end
    return 0
end

local Game = {}
Game.__index = Game

function Game.new()
    return setmetatable({board = {0, 0, 0, 0, 0, 0, 0, 0, 0}, positions = 0}, Game)
end

function Game:minimax(player, depth)
    self.positions = self.positions + 1
    local board = self.board
    local w = winner(board)
    if w ~= 0 then return w * (10 - depth) end
    if depth == 9 then return 0 end
    local best = player == 1 and -100 or 100
    for cell = 1, 9 do
        if board[cell] == 0 then
            board[cell] = player
            local score = self:minimax(-player, depth + 1)
            board[cell] = 0
            if player == 1 then
                if score > best then best = score end
            elseif score < best then
                best = score
            end
        end
    end
    return best
end

return function()
    local game = Game.new()
    local score = game:minimax(1, 0)
    return game.positions * 10 + score
end
