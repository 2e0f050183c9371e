#include <gtest/gtest.h>

#include "host_fixture.h"
#include "scripting/handler_calls.h"
#include "scripting/handler_registry.h"
#include "scripting/script_start.h"
#include "support/log_capture.h"

namespace scripting::test {
namespace {

struct ScriptStartTest : ::testing::Test {
    FixtureMods fixture{{{"mod",
                          {{"quiet.luau", "return nil"},
                           {"failing.luau",
                            "return { engine_handlers = { on_init = function() error('boom') end, on_save = function() return 1 end } }"},
                           {"slow.luau", "return { engine_handlers = { on_init = function() while true do end end } }"},
                           {"added.luau", "return { engine_handlers = { on_added = function() print('added') end } }"},
                           {"first.luau", "return { interface_name = 'Radar', interface = { who = 'first' } }"},
                           {"second.luau",
                            "return { interface_name = 'Radar', interface = { who = 'second' }, "
                            "engine_handlers = { on_interface_override = function(old) print('over ' .. old.who) end } }"},
                           {"broken.luau", "return 5"}}}}};
    FakeClock clock;
    HostPtr host{*createScriptHost(clock.interface(), fixture.mods(), gameHostOptions())};
    std::vector<EngineHandlers> list;
    HandlerRegistry registry;

    void SetUp() override {
        registry.host = host.get();
        registry.lists = std::span<std::vector<EngineHandlers>>(&list, 1);
        registry.interfaces.host = host.get();
    }
    void TearDown() override {
        for (EngineHandlers& entry : list) releaseContract(*host, entry.contract);
    }

    ScriptInstance& instance(ScriptKind kind) {
        ScriptInstance& made = **makeScriptInstance(*host, 0, kind);
        if (kind == ScriptKind::object) {
            made.owner.present = 1;
            made.owner.slot = 3;
        }
        return made;
    }
};

std::vector<std::string> warningsAndPrints(const test_support::LogCapture& log) {
    std::vector<std::string> lines;
    for (const std::string& line : log.lines()) {
        if (line.rfind("info(scripts): mod: started", 0) == 0) continue;
        if (line.rfind("info(scripts): ", 0) == 0 || line.rfind("warning(scripts): mod: ", 0) == 0)
            lines.push_back(line.substr(line.find(": ") + 2));
    }
    return lines;
}

TEST_F(ScriptStartTest, WhatEachScriptLeavesAndWhichHandlersItsStartCalls) {
    struct Case {
        const char* script;
        ScriptKind kind;
        bool made;
        std::vector<std::string> lines;  // warnings and prints, not the started lines
    };
    const std::vector<Case> cases = {
        {"quiet", ScriptKind::global, true, {}},
        {"broken", ScriptKind::global, false, {"mod: broken must return a table or nothing, not a number"}},
        {"missing", ScriptKind::global, false, {}},
        {"added", ScriptKind::object, true, {"mod: added"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        test_support::LogCapture log;
        const core::Result<StartedScript> started = startScriptInstance(registry, list, instance(c.kind), c.script, false, std::nullopt, false);
        ASSERT_TRUE(started);
        EXPECT_EQ(started->made, c.made);
        if (std::string_view(c.script) != "missing") {
            EXPECT_EQ(warningsAndPrints(log), c.lines);
        }
    }
}

TEST_F(ScriptStartTest, AFailingOnInitIsDroppedAndTheScriptsOtherHandlersStay) {
    test_support::LogCapture log;
    const StartedScript started = *startScriptInstance(registry, list, instance(ScriptKind::global), "failing", false, std::nullopt, false);
    EXPECT_TRUE(log.hasLine("warning(scripts): mod: failing: on_init failed, and isn't called again"));
    const EngineHandlers& entry = list[started.index];
    EXPECT_FALSE(entry.contract.engine_handlers[std::size_t(EngineHandler::on_init)].valid);
    EXPECT_TRUE(entry.contract.engine_handlers[std::size_t(EngineHandler::on_save)].valid);
}

TEST_F(ScriptStartTest, AnOnInitThatRunsOutOfTimeOnceIsKeptWithoutAWord) {
    test_support::LogCapture log;
    ScriptInstance& slow = instance(ScriptKind::global);
    clock.step = 10'000'000;  // every reading of the clock 10 ms on
    const StartedScript started = *startScriptInstance(registry, list, slow, "slow", false, std::nullopt, false);
    EXPECT_FALSE(log.contains("isn't called again"));
    EXPECT_EQ(list[started.index].timeouts_in_a_row[std::size_t(EngineHandler::on_init)], 1);
}

TEST_F(ScriptStartTest, ASecondOfferOfANameGetsTheFirstAndLookupsThenGiveIt) {
    test_support::LogCapture log;
    ScriptInstance& global = instance(ScriptKind::global);
    ASSERT_TRUE(startScriptInstance(registry, list, global, "first", false, std::nullopt, false));
    ASSERT_TRUE(startScriptInstance(registry, list, global, "second", false, std::nullopt, false));
    EXPECT_EQ(warningsAndPrints(log), std::vector<std::string>{"mod: over first"});
    // An object's script of that name replaces nothing of the global scripts'.
    ScriptInstance& object = instance(ScriptKind::object);
    ASSERT_TRUE(startScriptInstance(registry, list, object, "second", false, std::nullopt, false));
    EXPECT_EQ(warningsAndPrints(log), std::vector<std::string>{"mod: over first"});
    ASSERT_EQ(registry.interfaces.offered.size(), 3u);
}

TEST_F(ScriptStartTest, CallRefGivesTheResultsKindAndFailsForAStoppedInstance) {
    ScriptInstance& caller = instance(ScriptKind::global);
    struct Case {
        const char* source;
        CallOutcome outcome;
    };
    const Case cases[] = {{"return false", CallOutcome::false_value},
                          {"return", CallOutcome::nil},
                          {"return 0", CallOutcome::truthy},
                          {"error('no')", CallOutcome::failed}};
    test_support::LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        pushChunk(caller, c.source);
        const int ref = lua_ref(caller.thread, -1);
        lua_pop(caller.thread, 1);
        EXPECT_EQ(callRef(*host, caller, ref), c.outcome);
        caller.stopped |= 1;
        EXPECT_EQ(callRef(*host, caller, ref), CallOutcome::failed);
        caller.stopped = 0;
        lua_unref(host->lua, ref);
    }
}

}  // namespace
}  // namespace scripting::test
