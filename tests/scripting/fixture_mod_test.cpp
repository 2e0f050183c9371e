// A fixture mod's scripts in each kind of host: they load, run, keep storage, time out and fail
// cleanly, the way the game's start-up and the game's scripts drive them.
#include <gtest/gtest.h>

#include "host_fixture.h"
#include "scripting/script_contract.h"
#include "scripting/storage.h"
#include "support/log_capture.h"

namespace scripting::test {
namespace {

TEST(FixtureMod, ScriptsLoadRunTimeOutKeepStorageAndFailCleanlyInEveryHost) {
    struct HostKind {
        const char* what;
        ScriptHostOptions options;
        ScriptKind kind;
        const char* handler;
        const char* limit;
    };
    const HostKind hosts[] = {
        {"presentation", presentationHostOptions(), ScriptKind::player, "on_frame", "100ms"},
        {"game", gameHostOptions(), ScriptKind::global, "on_update", "100ms"},
        {"load", loadHostOptions(), ScriptKind::load, "on_records_loaded", "1s"},
    };
    for (const HostKind& kind : hosts) {
        SCOPED_TRACE(kind.what);
        FixtureMods fixture{{{"fixture",
                              {{"main.luau", std::string("local s = require('obrynth.storage').global_section('kept')\n"
                                                         "s.runs = (s.runs or 0) + 1\n"
                                                         "return {engine_handlers = {") +
                                                 kind.handler + " = function() return s.runs end}}"},
                               {"spin.luau", "while true do end"},
                               {"fails.luau", "local t = {}\nreturn t.missing.field"}}}}};
        test_support::TempFolder game;
        ScriptStorage storage;
        storage.game_folder = game.path().string();
        storage.ready = true;
        ASSERT_TRUE(loadModsStorage(storage, fixture.mods()));
        HostEnvironment environment{&storage};
        ScriptHostOptions options = kind.options;
        options.environment = &environment;
        FakeClock clock;
        clock.step = 1'000'000;
        HostPtr host{*createScriptHost(clock.interface(), fixture.mods(), options)};
        ScriptInstance& script = **makeScriptInstance(*host, 0, kind.kind);

        test_support::LogCapture log;
        std::optional<int> value = requireForInstance(*host, script, "main");
        ASSERT_TRUE(value);
        std::optional<ScriptContract> contract = installScriptContract(script, "main", *value);
        lua_unref(host->lua, *value);
        ASSERT_TRUE(contract);
        const OptionalRef handler = contract->engine_handlers[std::size_t(*engineHandlerNamed(kind.handler))];
        ASSERT_TRUE(handler.valid);
        lua_getref(script.thread, handler.ref);
        ASSERT_EQ(callProtected(*host, script, 0).status, 0);
        EXPECT_EQ(lua_tonumber(script.thread, -1), 1);
        lua_pop(script.thread, 1);

        EXPECT_FALSE(requireForInstance(*host, script, "spin"));
        EXPECT_FALSE(requireForInstance(*host, script, "fails"));
        const std::vector<std::string> lines = log.lines();
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[0], std::string("warning(scripts): fixture: fixture/spin.luau:1: script timed out after ") + kind.limit);
        EXPECT_TRUE(log.hasLine("warning(scripts): fixture: fixture/fails.luau:2: attempt to index nil with 'field'"))
            << log.text();
        EXPECT_EQ(lua_gettop(script.thread), 0);
        releaseContract(*host, *contract);

        saveModsStorage(storage);
        ScriptStorage again;
        again.game_folder = game.path().string();
        ASSERT_TRUE(loadModsStorage(again, fixture.mods()));
        ASSERT_EQ(again.sections.size(), 1u);
        ASSERT_EQ(again.sections[0]->entries.size(), 1u);
        EXPECT_EQ(again.sections[0]->entries[0].value.number, 1);
    }
}

}  // namespace
}  // namespace scripting::test
