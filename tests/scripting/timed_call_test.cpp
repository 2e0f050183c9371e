#include <gtest/gtest.h>

#include "host_fixture.h"
#include "support/log_capture.h"

namespace scripting::test {
namespace {

struct TimedCallTest : ::testing::Test {
    FixtureMods fixture{{{"fixture", {}}, {"other", {}}}};
    FakeClock clock;

    HostPtr makeHost(ScriptHostOptions options) {
        return HostPtr(*createScriptHost(clock.interface(), fixture.mods(), options));
    }
};

TEST_F(TimedCallTest, AnEndlessLoopIsStoppedWithATimeOutAndATraceback) {
    clock.step = 1'000'000;  // each reading moves a millisecond
    HostPtr host = makeHost(gameHostOptions());
    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
    test_support::LogCapture log;
    pushChunk(script, "return function(x)\n  while true do end\nend");
    ASSERT_EQ(callProtected(*host, script, 0).status, 0);
    EXPECT_EQ(callWithNumber(*host, script, 1), CallOutcome::timed_out);
    EXPECT_TRUE(log.contains("warning(scripts): fixture: fixture/main.luau:2: script timed out after 100ms\n"
                             "fixture/main.luau:2"))
        << log.text();
    EXPECT_EQ(lua_gettop(script.thread), 0);
    EXPECT_FALSE(host->call_running);
}

TEST_F(TimedCallTest, ATimeOutCaughtByPcallIsRaisedAgainAtTheNextCheck) {
    clock.step = 1'000'000;
    HostPtr host = makeHost(gameHostOptions());
    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
    test_support::LogCapture log;
    EXPECT_EQ(runChunk(script, "local caught = pcall(function() while true do end end)\nwhile not caught do end"),
              CallOutcome::timed_out);
    EXPECT_TRUE(log.contains("script timed out after 100ms")) << log.text();
}

// Coroutines resume through LuaJIT's own functions: a runaway loop inside one still ends the call.
TEST_F(TimedCallTest, ARunawayLoopInsideACoroutineEndsTheCall) {
    static constexpr const char* runaways[] = {
        "coroutine.wrap(function() while true do end end)()",
        "local ok = coroutine.resume(coroutine.create(function() while true do end end))\nwhile not ok do end",
        "local f = coroutine.wrap(function() while true do coroutine.yield() end end)\nwhile true do f() end",
        "coroutine.wrap(function() coroutine.resume(coroutine.create(function() while true do end end)) while true do end end)()",
    };
    for (const char* source : runaways) {
        SCOPED_TRACE(source);
        clock.step = 1'000'000;
        HostPtr host = makeHost(gameHostOptions());
        ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
        test_support::LogCapture log;
        EXPECT_EQ(runChunk(script, source), CallOutcome::timed_out);
        EXPECT_TRUE(log.contains("script timed out after 100ms")) << log.text();
        EXPECT_FALSE(host->call_running);
    }
}

// Runs the instance's function `handler` kept in the registry under the upvalue: what a binding
// that calls another script's handler does.
int callNested(lua_State* L) {
    auto* inner = static_cast<ScriptInstance*>(lua_tolightuserdatatagged(L, lua_upvalueindex(1), 0));
    lua_getglobal(inner->thread, "handler");
    const CallOutcome outcome = callWithNumber(*inner->host, *inner, 0);
    lua_pushinteger(L, int(outcome));
    return 1;
}

TEST_F(TimedCallTest, ANestedHandlerHasItsOwnBudgetAndPausesTheOuterOne) {
    HostPtr host = makeHost(gameHostOptions());
    ScriptInstance& outer = sandboxedInstance(*host, 0, ScriptKind::global);
    ScriptInstance& inner = sandboxedInstance(*host, 1, ScriptKind::global);
    ASSERT_EQ(runChunk(inner, "function handler() advance(90) for i = 1, 300000 do end end", &clock), CallOutcome::nil);
    lua_pushlightuserdatatagged(outer.thread, &inner, 0);
    lua_pushcclosurek(outer.thread, callNested, "nested", 1, nullptr);
    lua_setglobal(outer.thread, "nested");
    EXPECT_EQ(runChunk(outer,
                       "advance(60)\nlocal inner = nested()\nadvance(30)\nfor i = 1, 300000 do end\nreturn inner",
                       &clock),
              CallOutcome::truthy);
    EXPECT_EQ(lua_gettop(outer.thread), 0);
    // The inner call's outcome was "returned nothing" and the outer one went on.
    EXPECT_EQ(runChunk(outer, "return nested() == 3", &clock), CallOutcome::truthy);
}

TEST_F(TimedCallTest, TheLoadHostAllowsASecond) {
    HostPtr host = makeHost(loadHostOptions());
    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::load);
    EXPECT_EQ(runChunk(script, "advance(900) for i = 1, 300000 do end", &clock), CallOutcome::nil);
    test_support::LogCapture log;
    EXPECT_EQ(runChunk(script, "advance(1000) for i = 1, 300000 do end", &clock), CallOutcome::timed_out);
    EXPECT_TRUE(log.contains("fixture: fixture/main.luau:1: script timed out after 1s")) << log.text();
}

TEST_F(TimedCallTest, OutcomesFollowTheResult) {
    HostPtr host = makeHost(gameHostOptions());
    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
    struct Case {
        const char* body;
        CallOutcome outcome;
    };
    const Case cases[] = {
        {"return", CallOutcome::nil},       {"return nil", CallOutcome::nil}, {"return false", CallOutcome::false_value},
        {"return 0", CallOutcome::truthy},  {"return {}", CallOutcome::truthy}, {"error('no')", CallOutcome::failed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        pushChunk(script, std::string("return function(x) ") + c.body + " end");
        ASSERT_EQ(callProtected(*host, script, 0).status, 0);
        EXPECT_EQ(callWithNumber(*host, script, 7), c.outcome);
        EXPECT_EQ(lua_gettop(script.thread), 0);
    }
}

TEST_F(TimedCallTest, AnErrorWithoutTextIsReportedByItsTracebackAlone) {
    HostPtr host = makeHost(gameHostOptions());
    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
    test_support::LogCapture log;
    EXPECT_EQ(runChunk(script, "error({})"), CallOutcome::failed);
    EXPECT_TRUE(log.hasLine("warning(scripts): fixture: fixture/main.luau:1")) << log.text();
    lua_createtable(script.thread, 0, 0);
    reportScriptError(*host, 0, script.thread);
    EXPECT_TRUE(log.hasLine("warning(scripts): fixture: an error that isn't a string")) << log.text();
}

TEST_F(TimedCallTest, TheUnprotectedErrorLineSaysTheEngineStops) {
    test_support::LogCapture log;
    reportUnprotectedError("boom");
    EXPECT_TRUE(log.hasLine("error(scripts): a script's error was raised outside every protected call, and Obrynth "
                            "stops: boom"))
        << log.text();
}

TEST(DurationText, WritesTheLargestUnitsFirst) {
    struct Case {
        std::int64_t nanoseconds;
        const char* text;
    };
    const Case cases[] = {
        {100'000'000, "100ms"},
        {1'000'000'000, "1s"},
        {0, "0ns"},
        {999, "999ns"},
        {1'500, "1.5us"},
        {1'234'567, "1.234ms"},
        {90'000'000'000, "1m30s"},
        {60'000'000'000, "1m"},
        {3'600'000'000'000 + 1'000'000, "1h1ms"},
        {-2'000'000'000, "-2s"},
        {8 * 86'400'000'000'000, "1w1d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(durationText(c.nanoseconds), c.text);
    }
}

}  // namespace
}  // namespace scripting::test
