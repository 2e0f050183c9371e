#include <gtest/gtest.h>

#include "host_fixture.h"
#include "support/log_capture.h"

namespace scripting::test {
namespace {

// A host's registration list as the areas that keep one behave: entries are never removed, a
// take-back marks the instance's entries from the mark on as out of use.
struct RecordingList : RegistrationList {
    struct Entry {
        ScriptInstance* instance;
        bool in_use;
    };
    std::vector<Entry> entries;
    ScriptInstance* other = nullptr;  // registered for by register_other()

    std::uint64_t mark() const override { return entries.size(); }
    void takeBack(ScriptInstance& instance, std::uint64_t mark) override {
        for (std::size_t i = mark; i < entries.size(); ++i) {
            if (entries[i].instance == &instance) entries[i].in_use = false;
        }
    }
};

int registerEntry(lua_State* L) {
    auto* list = static_cast<RecordingList*>(lua_touserdata(L, lua_upvalueindex(1)));
    auto* caller = static_cast<ScriptInstance*>(lua_getthreaddata(L));
    list->entries.push_back({lua_toboolean(L, 1) ? list->other : caller, true});
    return 0;
}

struct RequireForInstanceTest : ::testing::Test {
    FixtureMods fixture{{{"fixture",
                          {{"fails.luau", "register() register(true) ran = true error('boom')"},
                           {"quiet.luau", "register()"}}}}};
    FakeClock clock;
    HostPtr host{*createScriptHost(clock.interface(), fixture.mods(), gameHostOptions())};
    RecordingList orders;

    void SetUp() override {
        host->registrations[std::size_t(RegistrationListId::custom_orders)] = &orders;
        lua_State* L = host->lua;
        lua_setreadonly(L, LUA_GLOBALSINDEX, 0);
        lua_pushlightuserdatatagged(L, &orders, 0);
        lua_pushcclosurek(L, registerEntry, "register", 1, nullptr);
        lua_setglobal(L, "register");
        lua_setreadonly(L, LUA_GLOBALSINDEX, 1);
    }
};

TEST_F(RequireForInstanceTest, AFailedStartTakesBackOnlyWhatTheInstanceRegisteredDuringIt) {
    ScriptInstance& script = **makeScriptInstance(*host, 0, ScriptKind::global);
    ScriptInstance& other = **makeScriptInstance(*host, 0, ScriptKind::global);
    orders.other = &other;
    std::optional<int> before = requireForInstance(*host, script, "quiet");
    ASSERT_TRUE(before);
    lua_unref(host->lua, *before);

    test_support::LogCapture log;
    EXPECT_FALSE(requireForInstance(*host, script, "fails"));
    ASSERT_EQ(orders.entries.size(), 3u);
    EXPECT_TRUE(orders.entries[0].in_use);   // from before the call
    EXPECT_FALSE(orders.entries[1].in_use);  // the failed start's own
    EXPECT_TRUE(orders.entries[2].in_use);   // another instance's, made meanwhile
    EXPECT_TRUE(log.contains("warning(scripts): fixture: fixture/fails.luau:1: boom"));
}

TEST_F(RequireForInstanceTest, AStoppedInstanceRunsNothing) {
    ScriptInstance& script = **makeScriptInstance(*host, 0, ScriptKind::global);
    script.stopped = 1;
    EXPECT_FALSE(requireForInstance(*host, script, "quiet"));
    EXPECT_TRUE(orders.entries.empty());
}

TEST_F(RequireForInstanceTest, AChunkThatReturnsNothingGivesTrue) {
    ScriptInstance& script = **makeScriptInstance(*host, 0, ScriptKind::global);
    std::optional<int> value = requireForInstance(*host, script, "quiet");
    ASSERT_TRUE(value);
    lua_getref(host->lua, *value);
    EXPECT_EQ(lua_type(host->lua, -1), LUA_TBOOLEAN);
    EXPECT_TRUE(lua_toboolean(host->lua, -1));
    lua_pop(host->lua, 1);
    lua_unref(host->lua, *value);
}

}  // namespace
}  // namespace scripting::test
