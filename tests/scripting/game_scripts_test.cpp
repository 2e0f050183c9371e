#include <gtest/gtest.h>

#include <cstring>

#include "host_fixture.h"
#include "core/ini.h"
#include "scripting/game_scripts.h"
#include "scripting/menu_scripts.h"
#include "scripting/plain_value.h"
#include "scripting/script_start.h"
#include "scripting/storage.h"
#include "support/log_capture.h"

namespace scripting::test {
namespace {

// The lines the scripts printed ("<mod>: <text>") and the scripts' warnings, in order.
std::vector<std::string> scriptLines(const test_support::LogCapture& log) {
    std::vector<std::string> lines;
    for (const std::string& line : log.lines()) {
        if (line.rfind("info(scripts): ", 0) == 0) lines.push_back(line.substr(15));
        if (line.rfind("warning(scripts): ", 0) == 0) lines.push_back("warning: " + line.substr(18));
    }
    return lines;
}

// Every built-in interface a table that names itself.
int namedBuilder(lua_State* L, const char* name) {
    auto* slot = static_cast<BuiltTable*>(lua_touserdata(L, 1));
    lua_newtable(L);
    lua_pushstring(L, name);
    lua_rawsetfield(L, -2, "built_in");
    slot->ref = lua_ref(L, -1);
    slot->present = true;
    lua_pop(L, 1);
    return 0;
}
int missionsBuilder(lua_State* L) { return namedBuilder(L, "Missions"); }
int flightBuilder(lua_State* L) { return namedBuilder(L, "Flight"); }

InterfaceBuilders namedBuilders() {
    InterfaceBuilders builders = placeholderInterfaceBuilders();
    builders[std::size_t(BuiltInInterface::missions)] = missionsBuilder;
    builders[std::size_t(BuiltInInterface::flight)] = flightBuilder;
    return builders;
}
const InterfaceBuilders test_builders = namedBuilders();

struct Gate {
    std::uint8_t* linked = nullptr;
    int links = 0;
};

struct GameScriptsTest : ::testing::Test {
    FakeClock clock;
    Gate gate;
    HostEnvironment environment;
    ScriptStorage storage;

    ScriptsContext contextOver(const FixtureMods& fixture, engine::ScriptsFrameState* frame = nullptr) {
        ScriptsContext context;
        context.clock = clock.interface();
        context.mods = fixture.mods();
        context.frame_state = frame;
        environment.storage = &storage;
        context.environment = &environment;
        context.builders = &test_builders;
        context.parts.context = &gate;
        context.parts.link_gate = [](void* g, std::uint8_t* bits) {
            static_cast<Gate*>(g)->linked = bits;
            ++static_cast<Gate*>(g)->links;
        };
        context.parts.lists_object_scripts = [](void*, const mods::Mod& mod) {
            return core::iniValue(mod.mod_ini, "Scripts", "type.fighter").has_value();
        };
        return context;
    }

    engine::ScriptsFrameState* frameOver(const FixtureMods& fixture) {
        PresentationSetup setup;
        setup.clock = clock.interface();
        setup.mods = fixture.mods();
        setup.options = presentationHostOptions();
        setup.builders = &test_builders;
        return *makeScriptsFrameState(setup);
    }
};

bool gateBit(const engine::GameScripts& scripts, std::string_view hook) {
    return hookGateEnabled(scripts.hooks, *hookByName(hook));
}

TEST_F(GameScriptsTest, GlobalScriptsStartInOneInstancePerModInListOrder) {
    FixtureMods fixture{{{"mod",
                          {{"mod.ini", "[Scripts]\nGlobal = a, ,b,\n"},
                           {"a.luau", "return { engine_handlers = { on_init = function() print('init a') end } }"},
                           {"b.luau", "return { engine_handlers = { on_init = function() print('init b') end } }"}}}}};
    ScriptsContext context = contextOver(fixture);
    test_support::LogCapture log;
    ASSERT_TRUE(startScripts(context, std::nullopt));
    ASSERT_NE(context.game_scripts, nullptr);
    EXPECT_TRUE(context.started);
    EXPECT_EQ(scriptLines(log), (std::vector<std::string>{"mod: started a", "mod: init a", "mod: started b", "mod: init b"}));
    const auto& list = context.game_scripts->handler_lists[0];
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].instance, list[1].instance);
    EXPECT_EQ(gate.linked, context.game_scripts->gate_enabled.data());
    EXPECT_TRUE(gateBit(*context.game_scripts, "object_removed"));
    EXPECT_FALSE(gateBit(*context.game_scripts, "object_added"));
    EXPECT_FALSE(gateBit(*context.game_scripts, "missile_added"));
    endScripts(context);
    EXPECT_EQ(gate.linked, nullptr);
    EXPECT_FALSE(context.started);
}

TEST_F(GameScriptsTest, WhatMakesAGameNeedScriptsAndTheHooksItAlwaysDispatches) {
    struct Case {
        const char* what;
        const char* mod_ini;
        bool needed;
        bool object_added;
        bool missiles;
    };
    const Case cases[] = {
        {"no scripts", "[Scripts]\nMenu = m\n", false, false, false},
        {"a global list of commas", "[Scripts]\nGlobal = , ,\n", false, false, false},
        {"a mission's scripts", "[Missions]\n1 = m\n", true, false, false},
        {"objects' scripts", "[Scripts]\ntype.fighter = f\n", true, true, false},
        {"missiles' scripts", "[Scripts]\nMissile = m\n", true, false, true},
        {"a global script with on_object_added", "[Scripts]\nGlobal = watcher\n", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FixtureMods fixture{{{"mod",
                              {{"mod.ini", c.mod_ini},
                               {"m.luau", "return {}"},
                               {"watcher.luau", "return { engine_handlers = { on_object_added = function() end } }"}}}}};
        ScriptsContext context = contextOver(fixture);
        ASSERT_TRUE(startScripts(context, std::nullopt));
        EXPECT_TRUE(context.started);
        ASSERT_EQ(context.game_scripts != nullptr, c.needed);
        if (context.game_scripts) {
            EXPECT_TRUE(gateBit(*context.game_scripts, "object_removed"));
            EXPECT_EQ(gateBit(*context.game_scripts, "object_added"), c.object_added);
            EXPECT_EQ(gateBit(*context.game_scripts, "missile_added"), c.missiles);
            EXPECT_EQ(gateBit(*context.game_scripts, "missile_removed"), c.missiles);
        }
        endScripts(context);
    }
}

TEST_F(GameScriptsTest, MissionsIsOverriddenByAGlobalScriptNotByAMenuOne) {
    const std::string wrapper =
        "return { interface_name = 'Missions', interface = {}, "
        "engine_handlers = { on_interface_override = function(base) print('wraps ' .. base.built_in) end } }";
    FixtureMods fixture{{{"mod",
                          {{"mod.ini", "[Scripts]\nGlobal = wrapper\nMenu = wrapper\n"}, {"wrapper.luau", wrapper}}}}};
    test_support::LogCapture log;
    engine::ScriptsFrameState* frame = frameOver(fixture);
    ASSERT_TRUE(startMenuScripts(*frame));
    ScriptsContext context = contextOver(fixture, frame);
    ASSERT_TRUE(startScripts(context, std::nullopt));
    EXPECT_EQ(scriptLines(log), (std::vector<std::string>{"mod: started wrapper", "mod: started wrapper", "mod: wraps Missions"}));
    endScripts(context);
    freeScriptsFrameState(frame);
}

TEST_F(GameScriptsTest, TheLoadingFlagSkipsOnlyOnInit) {
    FixtureMods fixture{{{"mod",
                          {{"first.luau", "return { interface_name = 'Flight', interface = {} }"},
                           {"second.luau",
                            "return { interface_name = 'Flight', interface = {}, engine_handlers = { on_init = function() print('init') end, "
                            "on_interface_override = function() print('override') end, on_added = function() print('added') end } }"}}}}};
    FakeClock fake;
    HostPtr host{*createScriptHost(fake.interface(), fixture.mods(), gameHostOptions())};
    std::vector<EngineHandlers> list;
    HandlerRegistry registry;
    registry.host = host.get();
    registry.lists = std::span<std::vector<EngineHandlers>>(&list, 1);
    registry.interfaces.host = host.get();
    ScriptOwner owner;
    owner.present = 1;
    owner.slot = 7;
    ScriptInstance& object = **makeScriptInstance(*host, 0, ScriptKind::object, owner);
    test_support::LogCapture log;
    ASSERT_TRUE(startScriptInstance(registry, list, object, "first", false, std::nullopt, true));
    ASSERT_TRUE(startScriptInstance(registry, list, object, "second", false, std::nullopt, true));
    EXPECT_EQ(scriptLines(log), (std::vector<std::string>{"mod: started first", "mod: started second", "mod: override", "mod: added"}));
    freeHandlerRegistry(registry);
}

TEST_F(GameScriptsTest, ARemovedEntryStaysInItsListUntilTheDispatchEnds) {
    FixtureMods fixture{{{"mod", {{"mod.ini", "[Scripts]\nGlobal = a, b\n"}, {"a.luau", "return {}"}, {"b.luau", "return {}"}}}}};
    ScriptsContext context = contextOver(fixture);
    ASSERT_TRUE(startScripts(context, std::nullopt));
    engine::GameScripts& scripts = *context.game_scripts;
    auto& list = scripts.handler_lists[0];
    raiseDispatch(scripts.registry);
    removeInstanceHandlers(scripts.registry, list, 0);
    removeInstanceHandlers(scripts.registry, list, 0);  // twice: nothing more
    EXPECT_EQ(list.size(), 2u);
    EXPECT_TRUE(list[0].removed);
    EXPECT_FALSE(list[0].instance->stopped & 1);  // b still runs in the same instance
    lowerDispatch(scripts.registry);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].script_name, "b");
    removeInstanceHandlers(scripts.registry, list, 0);
    EXPECT_TRUE(list.empty());
    endScripts(context);
}

TEST_F(GameScriptsTest, NoGateBitAfterTheGameScriptsEnd) {
    FixtureMods fixture{{{"mod", {{"mod.ini", "[Scripts]\nMissile = m\n"}, {"m.luau", "return {}"}}}}};
    ScriptsContext context = contextOver(fixture);
    ASSERT_TRUE(startScripts(context, std::nullopt));
    ASSERT_TRUE(gateBit(*context.game_scripts, "missile_added"));
    endGameScripts(context.game_scripts);
    context.game_scripts = nullptr;
    EXPECT_EQ(gate.linked, nullptr);
    EXPECT_EQ(gate.links, 2);
}

TEST_F(GameScriptsTest, PresentationHostNeededOnlyForMenuOrPlayerScripts) {
    struct Case {
        const char* mod_ini;
        bool needed;
    };
    const Case cases[] = {
        {"", false},
        {"[Scripts]\nGlobal = g\n", false},
        {"[Scripts]\nMenu = , ,\nPlayer = \t \n", false},
        {"[Scripts]\nPlayer = p\n", true},
        {"[Scripts]\nmenu = m\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mod_ini);
        FixtureMods fixture{{{"mod", {{"mod.ini", c.mod_ini}}}}};
        EXPECT_EQ(presentationHostNeeded(fixture.mods()), c.needed);
    }
}

// The fixture mod's whole life in one run: its global, menu and player scripts start, a global
// script hooks an event and sets a timer, the game restarts from a saved state, and all ends.
TEST_F(GameScriptsTest, AFixtureModsScriptsLiveThroughARun) {
    const std::string global =
        "local n = 0 "
        "local hooks = require('obrynth.hooks') "
        "return { engine_handlers = { on_init = function() print('global init') hooks.add('docked', function() end) end, "
        "on_load = function(state) n = state print('global load ' .. n) end, "
        "on_save = function() return n end } }";
    FixtureMods fixture{{{"fixture",
                          {{"mod.ini", "[Scripts]\nGlobal = keeper\nMenu = menu\nPlayer = pilot\n"},
                           {"keeper.luau", global},
                           {"menu.luau", "return { engine_handlers = { on_init = function() print('menu init') end } }"},
                           {"pilot.luau", "return { engine_handlers = { on_init = function() print('pilot init') end, on_load = function(s) print('pilot load ' .. s) end } }"}}}}};
    test_support::LogCapture log;
    engine::ScriptsFrameState* frame = frameOver(fixture);
    ASSERT_TRUE(startMenuScripts(*frame));
    ScriptsContext context = contextOver(fixture, frame);
    ASSERT_TRUE(startScripts(context, std::nullopt));

    // The global script hooked an event as it started; it has a timer too.
    engine::GameScripts& first = *context.game_scripts;
    ScriptInstance& keeper = *first.handler_lists[0][0].instance;
    EXPECT_TRUE(gateBit(first, "docked"));
    ASSERT_TRUE(addTimer(first.registry, makeScriptTimer(keeper, "later", 1)));

    // A saved game's state: 41 for the global script, 7 for the player's, one timer.
    core::ByteWriter state;
    for (char c : std::string_view("OBSV")) state.u8(std::uint8_t(c));
    state.u16(1);
    state.u32(0);
    state.u32(2);
    auto text = [&](std::string_view value) {
        PlainValue plain;
        plain.tag = PlainValue::Tag::string;
        plain.string = value;
        encodePlainValue(state, plain);
    };
    auto number = [&](double value) {
        PlainValue plain;
        plain.tag = PlainValue::Tag::number;
        plain.number = value;
        encodePlainValue(state, plain);
    };
    text("fixture"), state.u8(1), text("keeper"), number(41);
    text("fixture"), state.u8(3), text("pilot"), number(7);
    state.u32(1);
    text("fixture"), state.u8(1), text("tick"), state.f64(0.5), number(1);
    ASSERT_TRUE(startScripts(context, state.data()));
    engine::GameScripts& second = *context.game_scripts;
    EXPECT_FALSE(gateBit(second, "docked"));  // a fresh host: the old handler went with the old game
    ASSERT_EQ(second.registry.timers.pending.size(), 1u);
    EXPECT_EQ(second.registry.timers.pending[0].nameView(), "tick");

    endScripts(context);
    freeScriptsFrameState(frame);
    EXPECT_EQ(scriptLines(log),
              (std::vector<std::string>{"fixture: started menu", "fixture: menu init", "fixture: started keeper",
                                        "fixture: global init", "fixture: started pilot", "fixture: pilot init",
                                        "fixture: started keeper", "fixture: started pilot", "fixture: global load 41",
                                        "fixture: pilot load 7"}));
}

}  // namespace
}  // namespace scripting::test
