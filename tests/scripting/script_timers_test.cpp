#include <gtest/gtest.h>

#include <vector>

#include "host_fixture.h"
#include "scripting/handler_registry.h"
#include "scripting/hook_registry.h"
#include "support/log_capture.h"

namespace scripting::test {
namespace {

// A game host's registry with one instance whose timer table holds C functions: "record" notes
// its argument (-1 for nil), "fail" raises, "false" returns false, "again" starts a 0 s
// "record" timer with data 99.
struct TimersTest : ::testing::Test {
    FixtureMods fixture{{{"fixture", {}}}};
    FakeClock clock;
    HostPtr host{*createScriptHost(clock.interface(), fixture.mods(), gameHostOptions())};
    HandlerRegistry registry;
    ScriptInstance* instance = nullptr;
    std::vector<double> fired;

    static int record(lua_State* L) {
        auto* test = static_cast<TimersTest*>(lua_tolightuserdata(L, lua_upvalueindex(1)));
        test->fired.push_back(lua_isnil(L, 1) ? -1 : lua_tonumber(L, 1));
        return 0;
    }
    static int fail(lua_State* L) {
        lua_pushstring(L, "boom");
        lua_error(L);
    }
    static int returnFalse(lua_State* L) {
        lua_pushboolean(L, 0);
        return 1;
    }
    static int again(lua_State* L) {
        auto* test = static_cast<TimersTest*>(lua_tolightuserdata(L, lua_upvalueindex(1)));
        EXPECT_TRUE(test->add("record", 0, 99));
        return 0;
    }

    void SetUp() override {
        registry.host = host.get();
        instance = *makeScriptInstance(*host, 0, ScriptKind::global);
        lua_State* L = host->lua;
        lua_createtable(L, 0, 4);
        const std::pair<const char*, lua_CFunction> functions[] = {
            {"record", record}, {"fail", fail}, {"false", returnFalse}, {"again", again}};
        for (const auto& [name, function] : functions) {
            lua_pushlightuserdata(L, this);
            lua_pushcclosure(L, function, name, 1);
            lua_rawsetfield(L, -2, name);
        }
        instance->timers_ref = {lua_ref(L, -1), true};
        lua_pop(L, 1);
    }
    void TearDown() override { freeTimers(registry); }

    core::Result<void> add(std::string_view name, double seconds, std::optional<double> data = std::nullopt) {
        ScriptTimer timer = makeScriptTimer(*instance, name, seconds);
        if (data) {
            lua_pushnumber(host->lua, *data);
            timer.data = {lua_ref(host->lua, -1), true};
            lua_pop(host->lua, 1);
        }
        auto added = addTimer(registry, timer);
        if (!added && timer.data.valid) lua_unref(host->lua, timer.data.ref);
        return added;
    }
};

TEST_F(TimersTest, TheMostOverdueFiresFirstAndEqualOnesInTheOrderAdded) {
    ASSERT_TRUE(add("record", 0.5, 5));
    ASSERT_TRUE(add("record", 0.2, 2));
    ASSERT_TRUE(add("record", 0.3, 31));
    ASSERT_TRUE(add("record", 0.3, 32));
    ASSERT_TRUE(add("record", 1.5, 15));
    runTimers(registry, 1.0);
    EXPECT_EQ(fired, (std::vector<double>{2, 31, 32, 5}));
    runTimers(registry, 0.5);
    EXPECT_EQ(fired.back(), 15);
    EXPECT_TRUE(registry.timers.pending.empty());
}

TEST_F(TimersTest, ATimerAddedDuringARunWaitsForTheNext) {
    ASSERT_TRUE(add("record", 0));
    ASSERT_TRUE(add("again", 0));
    runTimers(registry, 0);
    EXPECT_EQ(fired, (std::vector<double>{-1}));
    ASSERT_EQ(registry.timers.pending.size(), 1u);
    runTimers(registry, 0);
    EXPECT_EQ(fired, (std::vector<double>{-1, 99}));
}

TEST_F(TimersTest, AtMost4096Wait) {
    for (std::size_t i = 0; i < timer_limit; ++i) ASSERT_TRUE(add("record", 1));
    const auto refused = add("record", 1, 7);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), core::Error::TooMany);
    EXPECT_EQ(registry.timers.pending.size(), timer_limit);
}

TEST_F(TimersTest, WhatFiringSaysOfEachOutcome) {
    test_support::LogCapture log;
    ASSERT_TRUE(add("false", 0));
    ASSERT_TRUE(add("nobody", 0));
    ASSERT_TRUE(add("fail", 0));
    runTimers(registry, 1);
    EXPECT_TRUE(log.hasLine("warning(scripts): fixture: a timer names nobody, which no script registered (async.register_timer)"))
        << log.text();
    EXPECT_TRUE(log.hasLine("warning(scripts): fixture: boom")) << log.text();
    EXPECT_TRUE(log.hasLine("warning(scripts): fixture: the timer fail failed")) << log.text();
    EXPECT_LT(log.text().find("boom"), log.text().find("the timer fail failed"));
    EXPECT_FALSE(log.contains("the timer false failed"));
    EXPECT_TRUE(registry.timers.pending.empty());
}

TEST_F(TimersTest, AStoppedInstancesTimerGoesSilently) {
    test_support::LogCapture log;
    ASSERT_TRUE(add("record", 0, 1));
    instance->stopped = 1;
    runTimers(registry, 1);
    EXPECT_TRUE(fired.empty());
    EXPECT_TRUE(registry.timers.pending.empty());
    EXPECT_EQ(log.text(), "");
}

TEST_F(TimersTest, DroppingAnInstanceTakesItsTimers) {
    ScriptInstance* other = *makeScriptInstance(*host, 0, ScriptKind::global);
    ASSERT_TRUE(add("record", 1, 1));
    ASSERT_TRUE(addTimer(registry, makeScriptTimer(*other, "record", 1)));
    ASSERT_TRUE(add("record", 1, 3));
    dropInstanceRegistrations(registry, *other);
    EXPECT_TRUE(other->stopped & 1);
    ASSERT_EQ(registry.timers.pending.size(), 2u);
    runTimers(registry, 1);
    EXPECT_EQ(fired, (std::vector<double>{1, 3}));
}

}  // namespace
}  // namespace scripting::test

namespace scripting::test {
namespace {

// Counts the takings back a registration list is asked for.
struct CountingList : RegistrationList {
    int taken = 0;
    std::uint64_t mark() const override { return 0; }
    void takeBack(ScriptInstance&, std::uint64_t) override { ++taken; }
};

TEST_F(TimersTest, DroppingTakesHandlersAndInterfacesAndStopsOnce) {
    HookRegistry hooks;
    hooks.host = host.get();
    registry.hook_registry = &hooks;
    CountingList orders;
    host->registrations[0] = &orders;
    ScriptInstance* other = *makeScriptInstance(*host, 0, ScriptKind::global);
    HookHandler handler;
    handler.instance = other;
    lua_pushboolean(host->lua, 1);
    handler.function = lua_ref(host->lua, -1);
    lua_pop(host->lua, 1);
    ASSERT_TRUE(attachHookHandler(hooks, 5, handler));
    registry.interfaces.offered.push_back({other, {}, 0, 0, {}, 0});
    registry.interfaces.offered.push_back({instance, {}, 0, 0, {}, 0});

    host->call_depth = 1;  // a call runs: the references wait for its end
    dropInstanceRegistrations(registry, *other);
    EXPECT_TRUE(hooks.lists[5].empty());
    ASSERT_EQ(registry.interfaces.offered.size(), 1u);
    EXPECT_EQ(registry.interfaces.offered[0].instance, instance);
    EXPECT_EQ(orders.taken, 1);
    EXPECT_EQ(host->released_instances, other);

    dropInstanceRegistrations(registry, *other);
    EXPECT_EQ(orders.taken, 1);
    host->call_depth = 0;
    host->registrations[0] = nullptr;
}

}  // namespace
}  // namespace scripting::test

namespace scripting::test {
namespace {

TEST(ScriptsFrameState, ItsRegistryServesTheMenuListThenThePlayerList) {
    engine::ScriptsFrameState state;
    engine::bindScriptsFrameState(state, nullptr);
    ASSERT_EQ(state.registry.lists.size(), 2u);
    EXPECT_EQ(&state.registry.lists[engine::menu_scripts_list], &state.lists[0]);
    EXPECT_EQ(&state.registry.lists[engine::player_scripts_list], &state.lists[1]);
    EXPECT_EQ(state.registry.hook_registry, nullptr);
}

}  // namespace
}  // namespace scripting::test
