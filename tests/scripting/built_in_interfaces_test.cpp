#include <gtest/gtest.h>

#include "host_fixture.h"
#include "scripting/built_in_interfaces.h"

namespace scripting::test {
namespace {

int builds = 0;
bool refuse = false;

// Counts its builds; raises while `refuse` is set, as a builder out of memory would.
int countingBuilder(lua_State* L) {
    if (refuse) luaL_error(L, "out of memory");
    ++builds;
    auto* slot = static_cast<BuiltTable*>(lua_touserdata(L, 1));
    lua_newtable(L);
    lua_pushnumber(L, builds);
    lua_rawsetfield(L, -2, "build");
    slot->ref = lua_ref(L, -1);
    slot->present = true;
    lua_pop(L, 1);
    return 0;
}

int leavesNothing(lua_State*) { return 0; }

struct BuiltInInterfacesTest : ::testing::Test {
    FixtureMods fixture{{{"fixture", {}}}};
    FakeClock clock;
    HostPtr host{*createScriptHost(clock.interface(), fixture.mods(), gameHostOptions())};
    ScriptInterfaces interfaces;
    InterfaceBuilders builders{};

    void SetUp() override {
        builds = 0;
        refuse = false;
        builders.fill(countingBuilder);
        interfaces.host = host.get();
        useBuiltInInterfaces(interfaces, builders);
    }
    void TearDown() override { releaseBuiltInInterfaces(interfaces); }
};

TEST_F(BuiltInInterfacesTest, EachNameIsOpenToItsKinds) {
    // Columns: load, global, object, player, menu.
    struct Row {
        const char* name;
        const char* open;
    };
    const Row rows[] = {
        {"Flight", "11111"},   {"AI", "01100"},       {"Combat", "01100"},   {"Carriers", "01100"},
        {"Camera", "00010"},   {"Controls", "00011"}, {"HUD", "00010"},      {"Audio", "00011"},
        {"Missions", "01000"}, {"Campaign", "01000"}, {"FrontEnd", "00011"}, {"hud", "00000"},
        {"Hud", "00000"},      {"", "00000"},         {"Flight ", "00000"},
    };
    for (const Row& row : rows) {
        for (std::uint8_t kind = 0; kind < 5; ++kind) {
            SCOPED_TRACE(std::string(row.name) + " for " + std::string(scriptKindName(ScriptKind(kind))));
            EXPECT_EQ(builtInInterface(interfaces, ScriptKind(kind), row.name).has_value(), row.open[kind] == '1');
        }
    }
}

TEST_F(BuiltInInterfacesTest, OneBuildPerHostAndAFilledSlotOpensNothingToOtherKinds) {
    const std::optional<int> first = builtInInterface(interfaces, ScriptKind::player, "HUD");
    const std::optional<int> second = builtInInterface(interfaces, ScriptKind::player, "HUD");
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(builds, 1);
    EXPECT_FALSE(builtInInterface(interfaces, ScriptKind::menu, "HUD"));

    // Another host builds its own.
    HostPtr other{*createScriptHost(clock.interface(), fixture.mods(), gameHostOptions())};
    ScriptInterfaces other_interfaces;
    other_interfaces.host = other.get();
    useBuiltInInterfaces(other_interfaces, builders);
    EXPECT_TRUE(builtInInterface(other_interfaces, ScriptKind::player, "HUD"));
    EXPECT_EQ(builds, 2);
    releaseBuiltInInterfaces(other_interfaces);
}

TEST_F(BuiltInInterfacesTest, AFailedBuildCachesNothingAndTheNextLookupBuildsAgain) {
    refuse = true;
    const int top = lua_gettop(host->lua);
    EXPECT_FALSE(builtInInterface(interfaces, ScriptKind::global, "Missions"));
    EXPECT_EQ(lua_gettop(host->lua), top);
    refuse = false;
    EXPECT_TRUE(builtInInterface(interfaces, ScriptKind::global, "Missions"));
    EXPECT_EQ(builds, 1);

    builders[std::size_t(BuiltInInterface::audio)] = leavesNothing;
    EXPECT_FALSE(builtInInterface(interfaces, ScriptKind::menu, "Audio"));
}

TEST_F(BuiltInInterfacesTest, ScriptsReadThemThroughTheInterfacesPackage) {
    makeInterfacesPackage(*host, interfaces);
    ScriptInstance& menu = sandboxedInstance(*host, 0, ScriptKind::menu);
    ScriptInstance& global = sandboxedInstance(*host, 0, ScriptKind::global);
    const std::string read = "local I = require('obrynth.interfaces') return I.Camera == nil and I.Flight ~= nil";
    EXPECT_EQ(runChunk(menu, read), CallOutcome::truthy);
    EXPECT_EQ(runChunk(global, "local I = require('obrynth.interfaces') return I.Missions ~= nil"), CallOutcome::truthy);
}

}  // namespace
}  // namespace scripting::test
