#include <gtest/gtest.h>

#include "host_fixture.h"
#include "formats/mod_source.h"
#include "scripting/glue.h"
#include "scripting/mod_scripts.h"
#include "scripting/require.h"
#include "support/log_capture.h"

namespace scripting::test {
namespace {

int indexThing(lua_State* L) {
    lua_pushstring(L, "field");
    return 1;
}

struct GlueTest : ::testing::Test {
    FixtureMods fixture{{{"fixture",
                          {{"Main.LUAU", "return {name = 'main'}"},
                           {"tools.luau", "return nil"},
                           {"readme.txt", "not a script"},
                           {"a.luau", "local b = require('b') return b"},
                           {"b.luau", "local a = require('A.luau') return a"},
                           {"fails.luau", "attempts = (attempts or 0) + 1\nerror('fails once')"},
                           {"peek.luau", "return secret"},
                           {"broken.luau", "local = 1"}}},
                         {"other", {{"theirs.luau", "return 1"}}}}};
    FakeClock clock;
    HostPtr host{*createScriptHost(clock.interface(), fixture.mods(), gameHostOptions())};
};

TEST_F(GlueTest, ARaisedMessageCarriesTheCallersLine) {
    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
    EXPECT_EQ(errorOf(script, std::string(11, '\n') + "math.random(0)"),
              "fixture/main.luau:12: math.random: interval is empty");
}

TEST_F(GlueTest, ARaisedMessageIsCutAt512Bytes) {
    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
    const std::string name = "obrynth." + std::string(600, 'p');
    const std::string error = errorOf(script, "require('" + name + "')");
    const std::string whole = "unknown package " + name;
    EXPECT_EQ(error, "fixture/main.luau:1: " + whole.substr(0, 512));
}

TEST_F(GlueTest, BindingsRefuseThreadsOfNoScriptAndStoppedScripts) {
    lua_State* L = host->lua;
    lua_getglobal(L, "require");
    lua_pushstring(L, "obrynth.core");
    ASSERT_NE(lua_pcall(L, 1, 1, 0), 0);
    EXPECT_STREQ(lua_tostring(L, -1), "require can only be used by mod scripts");
    lua_settop(L, 0);

    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
    pushChunk(script, "return coroutine.wrap(function() return require('tools') end)");
    ASSERT_EQ(callProtected(*host, script, 0).status, 0);
    script.stopped = 1;
    ASSERT_NE(lua_pcall(script.thread, 0, 1, 0), 0);
    EXPECT_NE(std::string(lua_tostring(script.thread, -1)).find("require: this script has stopped"), std::string::npos);
    lua_settop(script.thread, 0);
}

TEST_F(GlueTest, UserdataTypesHaveLockedMetatablesAndTheirTypeName) {
    lua_State* L = host->lua;
    const Metamethod methods[] = {{"__index", indexThing}};
    registerUserdataType(L, UserdataTag::turret, "turret", methods);
    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
    lua_newuserdatatagged(script.thread, 8, int(UserdataTag::turret));
    lua_setglobal(script.thread, "thing");
    EXPECT_EQ(runChunk(script, "return getmetatable(thing) == 'The metatable is locked' and typeof(thing) == "
                               "'turret' and thing.anything == 'field' and not pcall(setmetatable, thing, {})"),
              CallOutcome::truthy);
    lua_getglobal(script.thread, "thing");
    EXPECT_EQ(typeName(script.thread, -1), "turret");
    EXPECT_EQ(typeName(script.thread, 5), "no value");
    lua_settop(script.thread, 0);
}

TEST_F(GlueTest, ValueHelpersTakeOnlyTheirOwnType) {
    lua_State* L = host->lua;
    lua_pushnumber(L, 3);
    lua_pushstring(L, "text");
    lua_pushvector(L, 1, 2, 3);
    EXPECT_FALSE(optString(L, 1));
    EXPECT_EQ(optString(L, 2), "text");
    EXPECT_FALSE(optString(L, 9));
    EXPECT_FALSE(toVector(L, 1));
    EXPECT_EQ(toVector(L, 3), (std::array<float, 3>{1, 2, 3}));
    lua_settop(L, 0);
}

TEST_F(GlueTest, PackagesFollowTheKindsThatMayHaveThem) {
    const char* names[] = {"core", "records", "hooks", "world", "self", "nearby", "orders", "radio",
                           "hud", "ui", "input", "camera", "audio", "postprocessing", "shaders", "storage",
                           "async", "interfaces", "util", "vfs", "options", "debug", "rooms"};
    // kinds: load, global, object, player, menu
    const char* allowed[] = {"LGOPM", "LGOPM", "-GO--", "-G---", "--OP-", "--OP-", "-GO--", "-GO--",
                             "---P-", "---PM", "---PM", "---P-", "---PM", "---P-", "---P-", "LGOPM",
                             "-GOPM", "-GOPM", "LGOPM", "LGOPM", "LGOPM", "---P-", "---PM"};
    const char* kind_names[] = {"load", "global", "object", "player", "menu"};
    // Every package but records is built here; self needs none.
    for (int id = 0; id < package_count; ++id) {
        if (PackageId(id) == PackageId::records || PackageId(id) == PackageId::self) continue;
        lua_createtable(host->lua, 0, 0);
        setPackageTable(*host, PackageId(id));
    }
    for (int kind = 0; kind < 5; ++kind) {
        ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind(kind));
        for (int id = 0; id < package_count; ++id) {
            const std::string name = std::string("obrynth.") + names[id];
            SCOPED_TRACE(name + " in " + kind_names[kind]);
            const std::string error = errorOf(script, "local p = require('" + name + "') assert(p == require('" + name +
                                                          "'))");
            if (allowed[id][kind] == '-') {
                EXPECT_EQ(error, "fixture/main.luau:1: " + name + " is not available to " + kind_names[kind] + " scripts");
            } else if (PackageId(id) == PackageId::records) {
                EXPECT_EQ(error, "fixture/main.luau:1: " + name + " is not available here");
            } else {
                EXPECT_EQ(error, "");
            }
        }
    }
    ScriptInstance& player = sandboxedInstance(*host, 0, ScriptKind::player);
    EXPECT_EQ(runChunk(player, "return require('obrynth.self') == nil"), CallOutcome::truthy);
    EXPECT_EQ(errorOf(player, "require('obrynth.Hud')"), "fixture/main.luau:1: unknown package obrynth.Hud");
    EXPECT_EQ(errorOf(player, "require('obrynth.x')"), "fixture/main.luau:1: unknown package obrynth.x");
    EXPECT_EQ(errorOf(player, "require(5)"), "fixture/main.luau:1: require: expected a string, got number");
}

TEST_F(GlueTest, ModulesLoadOncePerInstanceUnderTheirScriptName) {
    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
    EXPECT_EQ(runChunk(script, "local m = require('Main') return m.name == 'main' and require('main.luau') == m and "
                               "require('MAIN.Luau') == m and require('tools') == true"),
              CallOutcome::truthy);
    ScriptInstance& second = sandboxedInstance(*host, 0, ScriptKind::global);
    lua_getref(script.thread, script.modules_ref);
    lua_getfield(script.thread, -1, "main");
    lua_setglobal(second.thread, "firsts");
    lua_settop(script.thread, 0);
    EXPECT_EQ(runChunk(second, "return require('main') ~= firsts"), CallOutcome::truthy);
    EXPECT_EQ(errorOf(script, "require('main.lua')"), "fixture/main.luau:1: mod fixture has no script main.lua.luau");
    EXPECT_EQ(errorOf(script, "require('readme')"), "fixture/main.luau:1: mod fixture has no script readme.luau");
    EXPECT_EQ(errorOf(script, "require('theirs')"), "fixture/main.luau:1: mod fixture has no script theirs.luau");
    EXPECT_EQ(errorOf(script, "require('" + std::string(256, 'n') + "')"),
              "fixture/main.luau:1: require: the name " + std::string(256, 'n') + " is too long");
}

TEST_F(GlueTest, ACircularRequireFailsAndNeitherModuleIsKept) {
    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
    EXPECT_EQ(errorOf(script, "require('a')"), "fixture/b.luau:1: circular require of a");
    lua_getref(script.thread, script.modules_ref);
    lua_pushnil(script.thread);
    EXPECT_EQ(lua_next(script.thread, -2), 0);
    lua_settop(script.thread, 0);
}

TEST_F(GlueTest, AFailedModuleIsTriedAgainAndSeesNoOtherGlobals) {
    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
    EXPECT_EQ(errorOf(script, "require('fails')"), "fixture/fails.luau:2: fails once");
    EXPECT_EQ(errorOf(script, "require('fails')"), "fixture/fails.luau:2: fails once");
    EXPECT_EQ(runChunk(script, "secret = 1 return require('peek') == true"), CallOutcome::truthy);
}

TEST_F(GlueTest, ModScriptsAreCompiledOnceAndABrokenOneFailsWhenRequired) {
    test_support::LogCapture log;
    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
    const std::string error = errorOf(script, "require('broken')");
    EXPECT_NE(error.find("fixture/broken.luau:1:"), std::string::npos) << error;
    std::vector<std::string> names;
    for (const CompiledScript& compiled : host->mod_scripts.at(0).scripts) names.push_back(compiled.name);
    EXPECT_EQ(names, (std::vector<std::string>{"main", "tools", "a", "b", "fails", "peek", "broken"}));
    EXPECT_TRUE(log.contains("warning(scripts): fixture/broken.luau:1:")) << log.text();
}

TEST(ScriptNames, DropLuauInAnyCaseAndLowerTheLetters) {
    EXPECT_EQ(scriptNameOf("HUD"), "hud");
    EXPECT_EQ(scriptNameOf("Hud.LUAU"), "hud");
    EXPECT_EQ(scriptNameOf("dir/Sub.luau"), "dir/sub");
    EXPECT_EQ(scriptNameOf("a.luau/b"), "a.luau/b");
    EXPECT_EQ(scriptNameOf(".luau"), ".luau");
    EXPECT_EQ(scriptNameOf("x.lua"), "x.lua");
    EXPECT_EQ(scriptNameOf(std::string(255, 'a') + ".luau"), std::string(255, 'a'));
    EXPECT_FALSE(scriptNameOf(std::string(256, 'a') + ".luau"));
}

TEST(ScriptNames, AModCarriesAScriptWhenAFilesLastPartEndsInLuau) {
    struct Case {
        std::vector<std::string> files;
        bool carries;
    };
    const Case cases[] = {
        {{"readme.txt", "Scripts\\MAIN.LUAU"}, true},
        {{"scripts/hud.luau"}, true},
        {{".luau"}, false},             // the extension alone is no name
        {{"scripts/.luau"}, false},
        {{"hud.luau.bak"}, false},      // a further extension after it
        {{"a.luau/readme.txt"}, false},
        {{}, false},
    };
    for (const Case& c : cases) {
        formats::ModSource source;
        source.file_names = c.files;
        EXPECT_EQ(carriesScriptFile(source), c.carries) << (c.files.empty() ? "" : c.files.back());
    }
}

}  // namespace
}  // namespace scripting::test

namespace scripting::test {
namespace {

bool takesTypeKeys(void*, std::string_view key, std::string_view) {
    return key.starts_with("type.");
}

TEST(ScriptsKeys, KeysThatNameNoKindAreWarnedOfInOrder) {
    std::vector<mods::Mod> mods(2);
    mods[0].source.name = "first";
    mods[0].mod_ini = "[Scripts]\nGlobals = a\nglobal = b\nGLOBAL = c\nmenu = d\ntype.falcon = e\nFighter = f\n"
                      "[Other]\nNope = g\n";
    mods[1].source.name = "second.hog";
    mods[1].mod_ini = "[scripts]\n Turret = a\nMissile=b\nLoad=c\nPlayer=d\n";
    test_support::LogCapture log;
    checkScriptsKeys(mods, ObjectScriptsKeys{nullptr, takesTypeKeys});
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"warning(scripts): first: unknown script kind 'Globals' in [Scripts]",
                                                     "warning(scripts): first: unknown script kind 'Fighter' in [Scripts]"}));
}

}  // namespace
}  // namespace scripting::test
