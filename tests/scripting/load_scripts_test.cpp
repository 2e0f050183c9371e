#include <gtest/gtest.h>

#include "host_fixture.h"
#include "scripting/load_scripts.h"
#include "scripting/script_lists.h"
#include "support/log_capture.h"

namespace scripting::test {
namespace {

// The records as one number, copied whole.
struct FakeRecords : RecordsCopies {
    int value = 0;
    int copies = 0;
    core::Result<void*> clone() override {
        ++copies;
        return static_cast<void*>(new int(value));
    }
    void restore(void* copy) override { value = *static_cast<int*>(copy); }
    void free(void* copy) override {
        --copies;
        delete static_cast<int*>(copy);
    }
};

FakeRecords* records = nullptr;
int runs = 0;

int setRecord(lua_State* L) {
    records->value = int(lua_tonumber(L, 1));
    return 0;
}

// The real runner, after giving the host's scripts `set(n)`, which changes the records.
core::Result<std::optional<int>> runWithSet(ScriptHost& host, ScriptInstance& instance, std::string_view name) {
    if (runs++ == 0) {
        lua_setreadonly(host.lua, LUA_GLOBALSINDEX, 0);
        lua_pushcfunction(host.lua, setRecord, "set");
        lua_setglobal(host.lua, "set");
        lua_setreadonly(host.lua, LUA_GLOBALSINDEX, 1);
    }
    return requireLoadScript(host, instance, name);
}

std::vector<std::string> printed(const test_support::LogCapture& log) {
    std::vector<std::string> lines;
    for (const std::string& line : log.lines()) {
        if (line.rfind("info(scripts): ", 0) == 0) lines.push_back(line.substr(15));
    }
    return lines;
}

struct LoadScriptsTest : ::testing::Test {
    FakeRecords fake;
    FakeClock clock;
    void SetUp() override {
        records = &fake;
        runs = 0;
    }
};

TEST_F(LoadScriptsTest, ListsRunInLoadOrderAndTheirFunctionsAfterAllOfThem) {
    FixtureMods fixture{{
        {"first",
         {{"mod.ini", "[Scripts]\nLoad = a, ,b,\n"},
          {"a.luau", "print('a') return function() print('a again') set(1) error('undone') end"},
          {"b.luau", "print('b') return function() print('b again') set(2) return false end"},
          {"skipped.luau", "print('skipped')"}}},
        {"second",
         {{"mod.ini", "[Scripts]\nload=c\n"}, {"c.luau", "print('c') return function() print('c again') set(20) end"}}},
    }};
    test_support::LogCapture log;
    ASSERT_TRUE(runLoadScripts(fixture.mods(), clock.interface(), loadHostOptions(), fake, runWithSet));
    EXPECT_EQ(printed(log), (std::vector<std::string>{"first: a", "first: b", "second: c", "first: a again",
                                                      "first: b again", "second: c again"}));
    EXPECT_EQ(fake.value, 20);
    EXPECT_EQ(fake.copies, 0);
}

TEST_F(LoadScriptsTest, AFailingFunctionLeavesTheRecordsAsBeforeItsCall) {
    FixtureMods fixture{{{"mod",
                          {{"mod.ini", "[Scripts]\nLoad = keep, fail\n"},
                           {"keep.luau", "return function() set(5) return false end"},
                           {"fail.luau", "return function() set(9) error('no') end"}}}}};
    test_support::LogCapture log;
    ASSERT_TRUE(runLoadScripts(fixture.mods(), clock.interface(), loadHostOptions(), fake, runWithSet));
    EXPECT_EQ(fake.value, 5);
}

TEST_F(LoadScriptsTest, NoListedLoadScriptMakesNoHost) {
    FixtureMods fixture{{{"mod", {{"mod.ini", "[Scripts]\nLoad = , \t,\nMenu = m\n"}, {"m.luau", "print('m')"}}}}};
    ASSERT_TRUE(runLoadScripts(fixture.mods(), clock.interface(), loadHostOptions(), fake, runWithSet));
    EXPECT_EQ(runs, 0);
}

TEST(ScriptLists, ItemsAreTrimmedAndEmptyOnesSkipped) {
    EXPECT_EQ(scriptListItems("a, ,b,"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(scriptListItems(" \ta\t ,,c d "), (std::vector<std::string>{"a", "c d"}));
    EXPECT_TRUE(scriptListItems(", ,\t,").empty());
    EXPECT_TRUE(scriptListItems("").empty());
}

}  // namespace
}  // namespace scripting::test
