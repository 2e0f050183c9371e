#include "engine/game/mission/test_keys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "engine/game/ai/orders/order_stack.h"
#include "engine/run/frame_input.h"
#include "formats/model_library.h"
#include "object_world.h"
#include "support/log_capture.h"

namespace {

using namespace engine;

// The game's model table: the listed types name a model file.
class ModelTable final : public formats::ShipTypeCatalog {
public:
    explicit ModelTable(std::set<std::uint32_t> types) : types_(std::move(types)) {}
    formats::ShipTypeFiles gameShipType(std::uint32_t type) const override {
        return {types_.count(type) ? "type" + std::to_string(type) + ".shp" : "", ""};
    }
    std::size_t modShipTypeCount() const override { return 0; }
    const formats::ModShipTypeFiles& modShipType(std::size_t) const override { return none_; }
    formats::ShipTypePictureInfo shipTypeModelInfo(std::uint32_t) const override { return {}; }

private:
    std::set<std::uint32_t> types_;
    formats::ModShipTypeFiles none_;
};

// A world with the player in slot 0 and a restart that records the loadout's type and gives the
// player's ship a model when that type's model loads.
struct KeyWorld {
    object_world::TestWorld tw;
    ModelTable table;
    std::set<std::uint32_t> loads;
    std::vector<std::uint32_t> restarts;
    std::optional<Error> restart_error;
    LoadedModel model;
    TestKeyServices run;
    std::vector<ModShipRules> mods;

    KeyWorld(std::set<std::uint32_t> with_model, std::set<std::uint32_t> loading, std::uint32_t player_type)
        : table(std::move(with_model)), loads(std::move(loading)) {
        EXPECT_TRUE(tw.create(1).ok());
        World& world = *tw.world;
        world.player_slot = 0;
        world.objects[0].ship_type = player_type;
        world.objects[0].model = nullptr;
        tw.context.ship_tables = tw.tables.get();
        tw.context.random = &tw.random;
        run.ship_types = &table;
        run.models = &tw.source;
        run.restart_mission = [this]() -> Result<void> {
            World& w = *tw.world;
            const std::uint32_t type = static_cast<std::uint32_t>(w.loadout_ships[w.player_slot].ship_type);
            restarts.push_back(type);
            EXPECT_EQ(w.loadout_ships[w.player_slot].set, 1);
            if (restart_error) return *restart_error;
            w.objects[w.player_slot].ship_type = type;
            w.objects[w.player_slot].model = loads.count(type) ? &model : nullptr;
            return {};
        };
    }
    void modTypes(std::size_t count) {
        mods.resize(count);
        tw.tables->mod_ship_types = mods;
    }
};

TEST(TestKeys, SwitchingWalksTheTypesWithModelsUntilThePlayerHasOne) {
    struct Case {
        std::string_view what;
        std::set<std::uint32_t> with_model, loads;
        std::uint32_t player;
        std::int8_t direction;
        std::size_t mod_types;
        std::vector<std::uint32_t> restarts;
    };
    const Case cases[] = {
        {"F3 on the last type with a model wraps", {3, 7, 200}, {3, 7, 200}, 200, +1, 0, {3}},
        {"F2 on type 0 goes to the highest", {3, 7, 200}, {3, 7, 200}, 0, -1, 0, {200}},
        {"F3 from a twin moves on from its player type", {5, 6, 7, 250}, {5, 6, 7, 250}, 250, +1, 0, {7}},
        {"F2 from a twin moves on from its player type", {5, 6, 7, 250}, {5, 6, 7, 250}, 250, -1, 0, {5}},
        {"a type without a model at once is passed over", {3, 7, 9}, {3, 9}, 3, +1, 0, {7, 9}},
        {"a mods' type moves on from its number's low 8 bits", {40, 50}, {40, 50}, 300, +1, 50, {50}},
        {"a number past the mods' types counts from 244", {40, 50, 60}, {40, 50, 60}, 300, +1, 0, {60}},
        {"a failing mods' type stops after one turn", {10, 44, 100}, {}, 300, +1, 50, {100, 10, 44}},
        {"one turn also ends past a start with no model", {10, 100}, {}, 301, +1, 50, {100, 10, 100}},
        {"no type with a model keeps the start type", {}, {}, 12, +1, 0, {12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyWorld k(c.with_model, c.loads, c.player);
        k.modTypes(c.mod_types);
        test_support::LogCapture log;
        EXPECT_TRUE(switchPlayerShipType(k.run, k.tw.context, c.direction).ok());
        EXPECT_EQ(k.restarts, c.restarts);
        // Every restart that left the player without a model and went on was warned about.
        std::vector<std::string> expected;
        for (std::size_t i = 0; i + 1 < c.restarts.size(); ++i)
            expected.push_back("warning: ship type " + std::to_string(c.restarts[i]) + " is left out: the game has no model for it");
        EXPECT_EQ(log.lines(), expected);
    }
}

TEST(TestKeys, TheRestartsErrorEndsTheSwitch) {
    KeyWorld k({3, 7}, {}, 3);
    k.restart_error = Error::OutOfMemory;
    const Result<void> switched = switchPlayerShipType(k.run, k.tw.context, +1);
    ASSERT_FALSE(switched.ok());
    EXPECT_EQ(switched.error(), Error::OutOfMemory);
    EXPECT_EQ(k.restarts, std::vector<std::uint32_t>{7});
}

// The player at (100, 200, 300), turned a quarter about y: its x axis is world -z, z is world x.
void placePlayer(World& world) {
    GameObject& player = world.objects[world.player_slot];
    player.current.position = vec3(100, 200, 300);
    player.current.axes = Mat3{{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
}

void expectNear(Vec3 a, Vec3 b) {
    EXPECT_NEAR(a.x, b.x, 0.01f);
    EXPECT_NEAR(a.y, b.y, 0.01f);
    EXPECT_NEAR(a.z, b.z, 0.01f);
}

TEST(TestKeys, TheWingStandsAheadAcrossThePathFacingThePlayerToFightIt) {
    KeyWorld k({}, {}, 1);
    World& world = *k.tw.world;
    placePlayer(world);
    spawnTestWing(k.tw.context, k.tw.source);
    ASSERT_EQ(world.object_count, 5);
    const Mat3 facing{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
    const float across[] = {-4500, -1500, 1500, 4500};
    for (std::uint16_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const GameObject& ship = world.objects[1 + i];
        EXPECT_EQ(ship.ship_type, test_wing_ship_type);
        expectNear(ship.current.position, vec3(100 + 150000, 200, 300 - across[i]));
        EXPECT_EQ(ship.current.axes, facing);
        EXPECT_EQ(ship.previous.axes, facing);
        EXPECT_EQ(ship.drawn.axes, facing);
        EXPECT_EQ(ship.pilot, test_wing_pilot);
        ASSERT_GE(ship.order_count, 1);
        EXPECT_EQ(entryOrder(ship.orders[0]), order_fight);
        EXPECT_EQ(entryTarget(ship.orders[0]), (Target{target_object, 0, -1}));
    }
}

TEST(TestKeys, TheWingThatRunsOutOfSlotsKeepsTheShipsMadeAndWarnsOnce) {
    KeyWorld k({}, {}, 1);
    World& world = *k.tw.world;
    placePlayer(world);
    world.object_count = 398;
    test_support::LogCapture log;
    spawnTestWing(k.tw.context, k.tw.source);
    EXPECT_EQ(world.object_count, 400);
    EXPECT_EQ(world.objects[398].ship_type, test_wing_ship_type);
    EXPECT_EQ(world.objects[399].ship_type, test_wing_ship_type);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"warning(test_keys): the wing is left out: Overrun"});
}

TEST(TestKeys, NoWingWhileModelsMayNotLoad) {
    KeyWorld k({}, {}, 1);
    k.tw.context.can_load = 0;
    spawnTestWing(k.tw.context, k.tw.source);
    EXPECT_EQ(k.tw.world->object_count, 1);
}

struct Frame {
    std::vector<std::uint8_t> held;
    std::vector<std::uint8_t> taken;  // presses the bindings took
};

TEST(TestKeys, KeysActOncePerPressOnlyInMissionZeroWhileTheMissionGoesOn) {
    struct Case {
        std::string_view what;
        std::vector<Frame> frames;
        std::uint8_t ticks_result = 0;
        std::uint16_t mission = 0;
        std::vector<std::uint32_t> restarts;
        std::uint16_t objects;
    };
    const Case cases[] = {
        {"F4 brings four Sabres", {{{key_f4}, {}}}, 0, 0, {}, 5},
        {"F4 held down brings one wing", {{{key_f4}, {}}, {{key_f4}, {}}}, 0, 0, {}, 5},
        {"F4 pressed again brings another", {{{key_f4}, {}}, {{}, {}}, {{key_f4}, {}}}, 0, 0, {}, 9},
        {"Shift+F4 does nothing", {{{42, key_f4}, {}}}, 0, 0, {}, 1},
        {"right Alt+F3 does nothing", {{{184, key_f3}, {}}}, 0, 0, {}, 1},
        {"in mission 3 nothing", {{{key_f2, key_f4}, {}}}, 0, 3, {}, 1},
        {"while the mission is over nothing", {{{key_f4}, {}}}, 1, 0, {}, 1},
        {"while the debugger holds the script nothing", {{{key_f4}, {}}}, 2, 0, {}, 1},
        {"F2 with F3: F2 only, F3 a frame later", {{{key_f2, key_f3}, {}}, {{key_f2, key_f3}, {}}}, 0, 0, {3, 5}, 1},
        {"a switch ends the frame's keys", {{{key_f3, key_f4}, {}}}, 0, 0, {7}, 1},
        {"a press the bindings took is passed over", {{{key_f2, key_f3}, {key_f2}}}, 0, 0, {7}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KeyWorld k({3, 5, 7}, {3, 5, 7}, 5);
        placePlayer(*k.tw.world);
        InputState input;
        for (const Frame& f : c.frames) {
            input.keys.fill(0);
            input.tick_latches.fill(0);
            for (std::uint8_t key : f.held) input.keys[key] = 1;
            for (std::uint8_t key : f.taken) input.tick_latches[key] = 1;
            EXPECT_TRUE(handleTestKeys(input, c.ticks_result, c.mission, k.tw.context, k.run).ok());
        }
        EXPECT_EQ(k.restarts, c.restarts);
        EXPECT_EQ(k.tw.world->object_count, c.objects);
    }
}

TEST(TestKeys, ASwitchsErrorGoesToTheRun) {
    KeyWorld k({3, 7}, {}, 3);
    k.restart_error = Error::NotAMission;
    InputState input;
    input.keys[key_f3] = 1;
    const Result<void> handled = handleTestKeys(input, 0, 0, k.tw.context, k.run);
    ASSERT_FALSE(handled.ok());
    EXPECT_EQ(handled.error(), Error::NotAMission);
}

}  // namespace
