#include <gtest/gtest.h>

#include "host_fixture.h"
#include "scripting/hook_registry.h"
#include "scripting/hooks_package.h"
#include "scripting/require.h"

namespace scripting::test {
namespace {

struct HooksPackageTest : ::testing::Test {
    FixtureMods fixture{{{"fixture", {}}}};
    FakeClock clock;
    HostPtr host{*createScriptHost(clock.interface(), fixture.mods(), gameHostOptions())};
    HookRegistry registry;
    std::array<std::uint8_t, 32> gate{};
    mods::ModShipTypes ship_types;
    ScriptInstance* instance = nullptr;

    void SetUp() override {
        registry.host = host.get();
        registry.gate_enabled = gate.data();
        mods::ModShipType falcon;
        falcon.head.name = "fixture:falcon";
        ship_types.entries.push_back(falcon);
        buildPackageTables(*host);
        makeHooksPackage(*host, registry, &ship_types);
        instance = &sandboxedInstance(*host, 0, ScriptKind::global);
    }
    void TearDown() override { freeHookRegistry(registry); }

    std::string error(const std::string& call) {
        return errorOf(*instance, "local hooks = require('obrynth.hooks')\n" + call);
    }
    std::size_t handlerCount() const {
        std::size_t count = 0;
        for (const auto& list : registry.lists) count += list.size();
        return count;
    }
};

std::string message(const std::string& error) {
    const std::string position = "fixture/main.luau:2: ";
    return error.starts_with(position) ? error.substr(position.size()) : "(no position) " + error;
}

TEST_F(HooksPackageTest, RefusalsSayWhyAndAddNothing) {
    const std::string side_message =
        "hooks.add: filter: expected 'friendly', 'hostile', 'neutral' or a number, got ";
    struct Case {
        std::string call;
        std::string expected;
    };
    std::string types_65 = "{";
    for (int i = 0; i < 65; ++i) types_65 += "1,";
    types_65 += "}";
    const Case cases[] = {
        {"hooks.add(1, print)", "hooks.add: expected a hook's name, got number"},
        {"hooks.add('Shot_at', print)", "hooks.add: there's no hook named 'Shot_at' ('obrynth hooks' lists them)"},
        {"hooks.after('shot_at', print)", "hooks.after: shot_at is an event; hooks.add adds its handlers"},
        {"hooks.add('shot_at', 'f')", "hooks.add: expected a function for the handler, got string"},
        {"hooks.add('shot_at', print, true)", "hooks.add: expected a table or a function for the filter, got boolean"},
        {"hooks.add('radio_say', print, {})", "hooks.add: radio_say concerns no object to filter by"},
        {"hooks.after('radio_say', print, {})", "hooks.after: radio_say concerns no object to filter by"},
        {"hooks.add('shot_at', print, {type = " + types_65 + "})", "a filter lists at most 64 of each"},
        {"hooks.add('shot_at', print, {class = {1,2,3,4,5,6,7,8,1,2,3,4,5,6,7,8,1}})", "a filter lists at most 16 of each"},
        {"hooks.add('shot_at', print, {side = {1,2,3,4,5,6,7,8,9}})", "a filter lists at most 8 of each"},
        {"hooks.add('shot_at', print, {side = 1.5})", side_message + "1.5"},
        {"hooks.add('shot_at', print, {side = 'Hostile'})", side_message + "'Hostile'"},
        {"hooks.add('shot_at', print, {side = true})", side_message + "boolean"},
        {"hooks.add('shot_at', print, {class = 65536})",
         "hooks.add: filter: expected 'fighter', 'capital', 'support', 'other', 'torpedo', 'debris', 'mine', "
         "'planet' or a number, got 65536"},
        {"hooks.add('shot_at', print, {Type = 1})",
         "hooks.add: a filter has no test 'Type': it takes object, type, class and side"},
        {"hooks.add('shot_at', print, {[1] = 1})", "hooks.add: a filter's keys are names, not number"},
        {"hooks.add('shot_at', print, {object = 1})", "hooks.add: a filter's object must be an object, not number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(message(error(c.call)), c.expected);
    }
    EXPECT_EQ(handlerCount(), 0u);
    EXPECT_EQ(registry.next_handle_id, 1u);
}

TEST_F(HooksPackageTest, TheShipTypeMessageIsCutInsideItsListOfNames) {
    const std::string text = error("hooks.add('shot_at', print, {type = 'no_such_ship'})");
    EXPECT_EQ(message(text).size(), error_message_limit);
    EXPECT_EQ(text.find(" or a number"), std::string::npos);
    EXPECT_TRUE(message(text).starts_with("hooks.add: filter: expected 'predator', 'naginata', 'grendel', 'crusader'"))
        << text;
}

TEST_F(HooksPackageTest, AcceptedFiltersAreKeptAsGiven) {
    EXPECT_EQ(error("hooks.add('shot_at', print, {type = {'falcon', 'predator', 7}, class = 0, side = {7, 'hostile'}})\n"
                    "hooks.add('radio_say', print, function() return true end)\n"
                    "hooks.after('medal_ceremony', print, nil)\n"
                    "hooks.add('docked', print)\n"
                    "local types = {} for i = 1, 64 do types[i] = i end\n"
                    "hooks.add('docked', print, {type = types, class = {1,2,3,4,5,6,7,8,1,2,3,4,5,6,7,8}, "
                    "side = {1,2,3,4,5,6,7,8}})"),
              "");
    ASSERT_EQ(registry.lists[137].size(), 1u);
    const Filter& filter = registry.lists[137][0].filter;
    ASSERT_EQ(filter.type_count, 3);
    EXPECT_EQ(filter.types[0], 256u);
    EXPECT_EQ(filter.types[1], 0u);
    EXPECT_EQ(filter.types[2], 7u);
    ASSERT_EQ(filter.class_count, 1);
    EXPECT_EQ(filter.classes[0], 0);
    ASSERT_EQ(filter.side_count, 2);
    EXPECT_EQ(filter.sides[0], 7);
    EXPECT_EQ(filter.sides[1], 1);
    ASSERT_EQ(registry.lists[6].size(), 1u);
    EXPECT_TRUE(registry.lists[6][0].filter_function.valid);
    ASSERT_EQ(registry.lists[136].size(), 1u);
    EXPECT_EQ(registry.lists[136][0].after, 1);
    EXPECT_FALSE(registry.lists[136][0].filter.hasTests());
    EXPECT_EQ(registry.lists[157].size(), 2u);
    EXPECT_TRUE(gate[157 / 8] >> (157 % 8) & 1);
}

TEST_F(HooksPackageTest, HandlesCountOnAndAFailureUsesNoId) {
    EXPECT_EQ(error("local a = hooks.add('shot_at', print)\n"
                    "pcall(hooks.add, 'nothing', print)\n"
                    "local b = hooks.add('shot_at', print)\n"
                    "assert(tostring(a) == 'handler of shot_at', tostring(a))\n"
                    "assert(a:remove() == true and a:remove() == false)\n"
                    "assert(b:remove() == true)"),
              "");
    EXPECT_EQ(registry.next_handle_id, 3u);
    EXPECT_EQ(handlerCount(), 0u);
    EXPECT_FALSE(gate[137 / 8] >> (137 % 8) & 1);
}

struct OneObjectWorld : WorldView {
    std::uint32_t objectGeneration(std::uint16_t) const override { return 9; }
    std::uint32_t missileGeneration(std::uint8_t) const override { return 0; }
    std::uint16_t playerSlot() const override { return 0; }
};

int pushObjectFour(lua_State* L) {
    pushObject(L, 4);
    return 1;
}

TEST_F(HooksPackageTest, AnObjectFilterKeepsTheObjectsHandle) {
    OneObjectWorld world;
    host->world = &world;
    lua_State* L = instance->thread;
    lua_pushcfunction(L, pushObjectFour, "object");
    lua_setglobal(L, "object");
    EXPECT_EQ(error("hooks.add('object_damage', print, {object = object()})"), "");
    host->world = nullptr;
    ASSERT_EQ(registry.lists[0].size(), 1u);
    const Filter& filter = registry.lists[0][0].filter;
    EXPECT_TRUE(filter.has_object);
    EXPECT_EQ(filter.object, (ObjectHandle{9, 4}));
    EXPECT_TRUE(filter.hasTests());
}

TEST_F(HooksPackageTest, OnlyModScriptsMayAdd) {
    lua_State* L = host->lua;
    lua_getref(L, host->packages[std::size_t(PackageId::hooks)].ref);
    lua_rawgetfield(L, -1, "add");
    lua_pushstring(L, "shot_at");
    lua_pushcfunction(L, [](lua_State*) { return 0; }, "handler");
    ASSERT_NE(lua_pcall(L, 2, 0, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "hooks.add can only be used by mod scripts");
    lua_pop(L, 2);
}

}  // namespace
}  // namespace scripting::test
