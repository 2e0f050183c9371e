-- The sandbox: the engine's own mission 0, played when the game has no mission0.dte of its own.
-- It needs no file of the game's missions: everything stands in open space from the first tick,
-- with no launch, planet, gate or nebula, so the flight and the test keys of mission 0 act at
-- once. It keeps no globals, so a restart in another ship type starts it alike. Every ship type
-- here is one the game has a model for. Angles are whole degrees; y points down, z ahead.
mission({ name = "Sandbox" })

-- The player's wing: the player in a Predator with two wingmen beside and behind.
blue = flight_group("Blue", { wing = "player" })
player = ship("Player", { type = "predator", group = blue, position = { 0, 0, 0 } })
blue_2 = ship("Blue 2", { type = "naginata", group = blue, position = { -3000, 0, -2000 } })
blue_3 = ship("Blue 3", { type = "wolverine", group = blue, position = { 3000, 0, -2000 } })

-- A wing of allies that flies with the player, off its left.
gold = flight_group("Gold", { wing = "second" })
gold_1 = ship("Gold 1", { type = "crusader", group = gold, position = { -12000, -1500, 1000 } })
gold_2 = ship("Gold 2", { type = "coyote", group = gold, position = { -15000, -1500, -1000 } })
gold_3 = ship("Gold 3", { type = "mirage", group = gold, position = { -18000, -1500, -3000 } })

-- Sabres straight ahead, facing the player, beyond where the test wing stands.
sabres = flight_group("Sabres")
sabre_1 = ship("Sabre 1", { type = "sabre", group = sabres, position = { -4500, 0, 300000 }, yaw = 180 })
sabre_2 = ship("Sabre 2", { type = "sabre", group = sabres, position = { -1500, 0, 300000 }, yaw = 180 })
sabre_3 = ship("Sabre 3", { type = "sabre", group = sabres, position = { 1500, 0, 300000 }, yaw = 180 })
sabre_4 = ship("Sabre 4", { type = "sabre", group = sabres, position = { 4500, 0, 300000 }, yaw = 180 })

-- Laggs coming in from the right, for the allies to meet.
laggs = flight_group("Laggs")
lagg_1 = ship("Lagg 1", { type = "lagg", group = laggs, position = { 220000, -6000, 120000 }, yaw = -90 })
lagg_2 = ship("Lagg 2", { type = "lagg", group = laggs, position = { 223000, -6000, 124000 }, yaw = -90 })
lagg_3 = ship("Lagg 3", { type = "lagg", group = laggs, position = { 223000, -6000, 116000 }, yaw = -90 })

-- Saracens high on the left, further out.
saracens = flight_group("Saracens")
saracen_1 = ship("Saracen 1", { type = "saracen", group = saracens, position = { -260000, -40000, 200000 }, yaw = 135 })
saracen_2 = ship("Saracen 2", { type = "saracen", group = saracens, position = { -264000, -40000, 204000 }, yaw = 135 })
saracen_3 = ship("Saracen 3", { type = "saracen", group = saracens, position = { -256000, -40000, 204000 }, yaw = 135 })

-- Nav points to steer by: where each enemy wing starts, one behind the start, and the start.
home = nav_point("Home", { position = { 0, 0, 0 } })
north = nav_point("Sabre Field", { position = { 0, 0, 300000 } })
east = nav_point("Lagg Field", { position = { 220000, -6000, 120000 } })
west = nav_point("Saracen Field", { position = { -260000, -40000, 200000 } })
south = nav_point("Rear", { position = { 0, 0, -200000 } })
beacon = nav_point("Beacon", { position = { 0, -20000, 150000 } })

-- The Saracens hold back for a while, then come in for the player and its wingmen, who turn to
-- meet them.
saracens_in = part("Saracens In", function()
    Wait(90)
    SetAI(saracen_1, "fight", 1, player)
    SetAI(saracen_2, "fight", 1, blue_2)
    SetAI(saracen_3, "fight", 1, blue_3)
    SetAI(blue_2, "fight", 1, saracen_2)
    SetAI(blue_3, "fight", 1, saracen_3)
    return 0
end)

-- The orders, given once at the start, ship by ship: the wingmen keep with the player, each ally
-- takes on a Lagg and each Lagg an ally, and the Sabres come for the player; the Saracens' part
-- runs beside this one.
orders = part("Orders", function()
    SetAI(blue_2, "escort", 1, player)
    SetAI(blue_3, "escort", 1, player)
    SetAI(gold_1, "fight", 1, lagg_1)
    SetAI(gold_2, "fight", 1, lagg_2)
    SetAI(gold_3, "fight", 1, lagg_3)
    SetAI(sabre_1, "fight", 1, player)
    SetAI(sabre_2, "fight", 1, player)
    SetAI(sabre_3, "fight", 1, player)
    SetAI(sabre_4, "fight", 1, player)
    SetAI(lagg_1, "fight", 1, gold_1)
    SetAI(lagg_2, "fight", 1, gold_2)
    SetAI(lagg_3, "fight", 1, gold_3)
    spawn(saracens_in)
    return 0
end, { start = true })
