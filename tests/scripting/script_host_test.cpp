#include <gtest/gtest.h>

#include "host_fixture.h"
#include "scripting/glue.h"
#include "support/log_capture.h"

namespace scripting::test {
namespace {

struct HostTest : ::testing::Test {
    FixtureMods fixture{{{"fixture", {}}, {"other", {}}}};
    FakeClock clock;

    HostPtr makeHost(ScriptHostOptions options) {
        auto host = createScriptHost(clock.interface(), fixture.mods(), options);
        EXPECT_TRUE(host.ok());
        return HostPtr(*host);
    }
};

TEST_F(HostTest, SandboxTakesAwayEnvironmentsAndInTheGameHostOs) {
    HostPtr game = makeHost(gameHostOptions());
    ScriptInstance& script = sandboxedInstance(*game, 0, ScriptKind::global);
    EXPECT_EQ(runChunk(script, "return getfenv == nil and setfenv == nil and os == nil and math.randomseed == nil"),
              CallOutcome::truthy);
    HostPtr presentation = makeHost(presentationHostOptions());
    ScriptInstance& menu = sandboxedInstance(*presentation, 0, ScriptKind::menu);
    EXPECT_EQ(runChunk(menu, "return getfenv == nil and type(os.clock) == 'function' and type(math.randomseed) == "
                             "'function' and math.random(3, 3) == 3"),
              CallOutcome::truthy);
}

TEST_F(HostTest, GlobalsAndLibraryTablesAreReadOnly) {
    HostPtr host = makeHost(gameHostOptions());
    ScriptInstance* script = *makeScriptInstance(*host, 0, ScriptKind::global);  // the shared globals
    for (const char* write : {"x = 1", "math.random = nil", "string.len = print", "table.insert = nil"}) {
        SCOPED_TRACE(write);
        EXPECT_NE(errorOf(*script, write).find("readonly"), std::string::npos);
    }
}

TEST_F(HostTest, MathRandomRefusesWhatLuauWouldNotDraw) {
    HostPtr host = makeHost(gameHostOptions());
    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
    struct Case {
        const char* call;
        const char* error;  // "" when it draws
    };
    const Case cases[] = {
        {"assert(math.random(1) == 1)", ""},
        {"assert(math.random(3, 3) == 3)", ""},
        {"local x = math.random() assert(x >= 0 and x < 1)", ""},
        {"local x = math.random(-5, 5) assert(x >= -5 and x <= 5 and x == math.floor(x))", ""},
        {"math.random(2, 1)", "fixture/main.luau:1: math.random: interval is empty"},
        {"math.random(0)", "fixture/main.luau:1: math.random: interval is empty"},
        {"math.random(1.5)", "fixture/main.luau:1: math.random: expected a whole number, got 1.5"},
        {"math.random(0/0)", "fixture/main.luau:1: math.random: expected a whole number, got nan"},
        {"math.random(1, 2^53)", "fixture/main.luau:1: math.random: expected a whole number, got 9007199254740992"},
        {"math.random('3')", "fixture/main.luau:1: math.random: expected a number, got string"},
        {"math.random(1, 2, 3)", "fixture/main.luau:1: math.random: expected at most 2 arguments"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(errorOf(script, c.call), c.error);
    }
}

TEST_F(HostTest, HostsOfOneSeedDrawTheSameSequence) {
    HostPtr first = makeHost(gameHostOptions());
    HostPtr second = makeHost(gameHostOptions());
    std::vector<double> draws[2];
    int which = 0;
    for (ScriptHost* host : {first.get(), second.get()}) {
        ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
        pushChunk(script, "return math.random(1, 1000000) + math.random()");
        for (int i = 0; i < 8; ++i) {
            lua_pushvalue(script.thread, -1);
            ASSERT_EQ(callProtected(*host, script, 0).status, 0);
            draws[which].push_back(lua_tonumber(script.thread, -1));
            lua_pop(script.thread, 1);
        }
        ++which;
    }
    EXPECT_EQ(draws[0], draws[1]);
    EXPECT_NE(draws[0][0], draws[0][1]);
}

TEST_F(HostTest, MathRandomOutsideModScriptsIsRefused) {
    HostPtr host = makeHost(gameHostOptions());
    lua_State* L = host->lua;
    lua_getglobal(L, "math");
    lua_getfield(L, -1, "random");
    ASSERT_NE(lua_pcall(L, 0, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "math.random can only be used by mod scripts");
    lua_settop(L, 0);
}

TEST_F(HostTest, PrintLogsTheModsNameAndTabJoinedTexts) {
    HostPtr host = makeHost(gameHostOptions());
    ScriptInstance& script = sandboxedInstance(*host, 1, ScriptKind::global);
    test_support::LogCapture log;
    EXPECT_EQ(runChunk(script, "print() print(1, nil, true) print(setmetatable({}, {__tostring = function() "
                               "return 'shown' end}), 0.5)"),
              CallOutcome::nil);
    EXPECT_TRUE(log.hasLine("info(scripts): other: ")) << log.text();
    EXPECT_TRUE(log.hasLine("info(scripts): other: 1\tnil\ttrue")) << log.text();
    EXPECT_TRUE(log.hasLine("info(scripts): other: shown\t0.5")) << log.text();
}

TEST_F(HostTest, PrintOutsideModScriptsDoesNothing) {
    HostPtr host = makeHost(gameHostOptions());
    test_support::LogCapture log;
    lua_getglobal(host->lua, "print");
    lua_pushstring(host->lua, "unseen");
    EXPECT_EQ(lua_pcall(host->lua, 1, 0, 0), 0);
    EXPECT_EQ(log.text(), "");
}

TEST_F(HostTest, AModAtItsMemoryCapFailsAloneAndAnotherModStillAllocates) {
    HostPtr host = makeHost(gameHostOptions());
    ScriptInstance& greedy = sandboxedInstance(*host, 0, ScriptKind::global);
    ScriptInstance& modest = sandboxedInstance(*host, 1, ScriptKind::global);
    test_support::LogCapture log;
    const char* hoard = "local kept = {} for i = 1, 100 do kept[i] = string.rep('x', 1048576) .. i end";
    EXPECT_EQ(runChunk(greedy, std::string("held = {} ") + hoard), CallOutcome::failed);
    EXPECT_TRUE(log.contains("warning(scripts): fixture: not enough memory")) << log.text();
    EXPECT_EQ(runChunk(modest, "local s = string.rep('y', 8 * 1048576) return #s"), CallOutcome::truthy);
    // Outside a timed call the engine's own allocations are never refused.
    lua_pushlstring(host->lua, std::string(1 << 20, 'z').data(), 1 << 20);
    lua_pop(host->lua, 1);
}

}  // namespace
}  // namespace scripting::test
