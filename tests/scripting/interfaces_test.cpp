#include <gtest/gtest.h>

#include <cstring>

#include "host_fixture.h"
#include "scripting/interfaces.h"
#include "scripting/require.h"

namespace scripting::test {
namespace {

ScriptInterfaces interfacesOf(ScriptHost* host) {
    ScriptInterfaces interfaces;
    interfaces.host = host;
    return interfaces;
}

struct InterfacesTest : ::testing::Test {
    FixtureMods fixture{{{"fixture", {}}}};
    FakeClock clock;
    HostPtr host{*createScriptHost(clock.interface(), fixture.mods(), gameHostOptions())};
    ScriptInterfaces interfaces = interfacesOf(host.get());
    int built_in_ref = 0;

    void SetUp() override { makeInterfacesPackage(*host, interfaces); }

    // `instance` offers {who = who} under `name`.
    void offer(ScriptInstance& instance, std::string_view name, const char* who) {
        lua_State* L = host->lua;
        lua_createtable(L, 0, 1);
        lua_pushstring(L, who);
        lua_rawsetfield(L, -2, "who");
        OfferedInterface offered;
        offered.instance = &instance;
        offered.has_owner = instance.owner.present;
        offered.owner = instance.owner;
        offered.ref = lua_ref(L, -1);
        lua_pop(L, 1);
        std::memcpy(offered.name.data(), name.data(), name.size());
        offered.name_length = std::uint8_t(name.size());
        interfaces.offered.push_back(offered);
    }

    // Who offers the interface `name` as `reader` sees it ("nil" for none), or the error.
    std::string whoOffers(ScriptInstance& reader, const std::string& name) {
        pushChunk(reader, "local I = require('obrynth.interfaces') local x = I['" + name + "'] return x and x.who or 'nil'");
        const CallResult result = callProtected(*host, reader, 0);
        std::string text = lua_tostring(reader.thread, -1);
        lua_pop(reader.thread, 1);
        return result.status == 0 ? text : text.substr(0, text.find('\n'));
    }
};

ScriptOwner objectOwner(std::uint16_t slot, std::uint32_t generation) {
    ScriptOwner owner;
    owner.present = 1;
    owner.slot = slot;
    owner.generation = generation;
    return owner;
}

TEST_F(InterfacesTest, EachScopeSeesItsOwnNewestOfferThenTheBuiltInOnes) {
    ScriptInstance& global = **makeScriptInstance(*host, 0, ScriptKind::global);
    ScriptInstance& player = **makeScriptInstance(*host, 0, ScriptKind::player);
    ScriptInstance& ship = **makeScriptInstance(*host, 0, ScriptKind::object, objectOwner(4, 1));
    ScriptInstance& same_ship = **makeScriptInstance(*host, 0, ScriptKind::object, objectOwner(4, 1));
    ScriptInstance& new_ship = **makeScriptInstance(*host, 0, ScriptKind::object, objectOwner(4, 2));
    offer(global, "Trade", "global");
    offer(ship, "Trade", "ship");
    offer(player, "Trade", "player");
    offer(ship, "Shields", "ship");

    lua_createtable(host->lua, 0, 1);
    lua_pushstring(host->lua, "engine");
    lua_rawsetfield(host->lua, -2, "who");
    built_in_ref = lua_ref(host->lua, -1);
    lua_pop(host->lua, 1);
    static InterfacesTest* self = nullptr;
    self = this;
    interfaces.built_in_interface = [](ScriptInterfaces&, ScriptKind kind, std::string_view name) -> std::optional<int> {
        if (name == "Flight" || (name == "Missions" && kind == ScriptKind::global)) return self->built_in_ref;
        return std::nullopt;
    };

    EXPECT_EQ(whoOffers(global, "Trade"), "player");
    EXPECT_EQ(whoOffers(global, "Shields"), "nil");
    EXPECT_EQ(whoOffers(same_ship, "Trade"), "ship");
    EXPECT_EQ(whoOffers(same_ship, "Shields"), "ship");
    EXPECT_EQ(whoOffers(new_ship, "Trade"), "nil");
    EXPECT_EQ(whoOffers(global, "Missions"), "engine");
    EXPECT_EQ(whoOffers(player, "Missions"), "nil");
    EXPECT_EQ(whoOffers(ship, "Flight"), "engine");
    EXPECT_EQ(whoOffers(global, "trade"), "nil");
}

TEST_F(InterfacesTest, RefusalsOfTheInterfacesPackage) {
    ScriptInstance& global = **makeScriptInstance(*host, 0, ScriptKind::global);
    ScriptInstance& load = **makeScriptInstance(*host, 0, ScriptKind::load);
    EXPECT_EQ(errorOf(global, "local I = require('obrynth.interfaces') I.Trade = {}"),
              "fixture/main.luau:1: interfaces are offered by returning interface_name and interface, not set");
    EXPECT_EQ(errorOf(global, "local I = require('obrynth.interfaces') return I[1]"),
              "fixture/main.luau:1: interfaces: expected a name, got number");
    EXPECT_EQ(errorOf(global, "local I = require('obrynth.interfaces')\n"
                              "assert(typeof(I) == 'interfaces') assert(getmetatable(I) == 'The metatable is locked')"), "");
    // Called as the package's __index would be, from a load script's thread.
    lua_State* L = load.thread;
    for (const bool package : {false, true}) {
        lua_pushcfunction(L, findInterface, "find");
        if (package) {
            lua_getref(L, host->packages[std::size_t(PackageId::interfaces)].ref);
        } else {
            lua_pushnumber(L, 1);
        }
        lua_pushstring(L, "Trade");
        ASSERT_NE(lua_pcall(L, 2, 1, 0), 0);
        EXPECT_STREQ(lua_tostring(L, -1), package ? "load scripts have no interfaces yet" : "expected the interfaces package, got number");
        lua_settop(L, 0);
    }
}

}  // namespace
}  // namespace scripting::test
