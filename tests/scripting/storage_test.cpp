#include <gtest/gtest.h>

#include <filesystem>
#include <limits>

#include "host_fixture.h"
#include "scripting/game_mode_progress.h"
#include "scripting/storage.h"
#include "support/log_capture.h"

namespace scripting::test {
namespace {

PlainValue text(std::string bytes) {
    PlainValue value;
    value.tag = PlainValue::Tag::string;
    value.string = std::move(bytes);
    return value;
}

ScriptStorage readyStorage(const test_support::TempFolder& game) {
    ScriptStorage storage;
    storage.game_folder = game.path().string();
    storage.ready = true;
    return storage;
}

struct StorageTest : ::testing::Test {
    FixtureMods fixture{{{"fixture", {}}, {"other", {}}}};
    test_support::TempFolder game;
    ScriptStorage storage = readyStorage(game);
    HostEnvironment environment{&storage};
    FakeClock clock;
    HostPtr host = makeHost(&environment);

    HostPtr makeHost(HostEnvironment* with) {
        ScriptHostOptions options = gameHostOptions();
        options.environment = with;
        return HostPtr(*createScriptHost(clock.interface(), fixture.mods(), options));
    }

    // Runs `source` in a new script of the mod and kind, with `s` the global section "prefs"
    // and `g` the game section "run"; gives its error's first line, "" when it ran.
    std::string run(std::uint16_t mod, ScriptKind kind, const std::string& source) {
        ScriptInstance& script = sandboxedInstance(*host, mod, kind);
        return errorOf(script, "local storage = require('obrynth.storage')\n"
                               "local s, g = storage.global_section('prefs'), storage.game_section('run')\n" + source);
    }

    std::string fileOf(std::string_view mod) { return test_support::readText(game / storageFileName(mod)); }
};

TEST_F(StorageTest, ScriptsReadWriteAndRemoveFieldsWithTheirSizesCounted) {
    EXPECT_EQ(run(0, ScriptKind::global, "s.k = 'vv' s.n = 1.5 s.t = {1, 2, {x = true}}\n"
                                         "assert(s.k == 'vv' and s.n == 1.5 and s.t[3].x and s.missing == nil)\n"
                                         "s.n = nil assert(s.n == nil) g.K = 1 assert(g.k == nil)"),
              "");
    StorageSection& prefs = **findSection(storage, "fixture", "prefs", true);
    ASSERT_EQ(prefs.size(), 2u);
    EXPECT_EQ(prefs.entries.back().key, "t");
    // The section, "k" with its two bytes, and "t": a table of three pairs, one a table of one.
    EXPECT_EQ(prefs.byte_size, 72 + 7 + 5 + (48 + 1 + 2) + (48 + 1 + 3 * 64 + 64 + 1));
    EXPECT_EQ(storage.changed, std::vector<std::string>{"fixture"});

    storage.changed.clear();
    EXPECT_EQ(run(1, ScriptKind::global, "s.never = nil"), "");
    EXPECT_EQ(storage.changed, std::vector<std::string>{"other"});
}

// Many keys added, removed and added again: each key is found by its index, the order of
// insertion holds through the removals, and the sizes of the section and its scope follow.
TEST_F(StorageTest, ManyKeysKeepTheirOrderThroughRemovals) {
    StorageSection& many = **findSection(storage, "fixture", "many", true);
    const std::uint64_t empty = many.byte_size;
    for (int i = 0; i < 3000; ++i) ASSERT_TRUE(setSectionValue(storage, many, "k" + std::to_string(i), text("v")));
    for (int i = 0; i < 3000; i += 3) ASSERT_TRUE(setSectionValue(storage, many, "k" + std::to_string(i), PlainValue()));
    for (int i = 0; i < 3000; i += 2) ASSERT_TRUE(setSectionValue(storage, many, "k" + std::to_string(i), PlainValue()));
    ASSERT_TRUE(setSectionValue(storage, many, "k0", text("again")));
    std::vector<std::string> kept;
    for (int i = 0; i < 3000; ++i)
        if (i % 3 != 0 && i % 2 != 0) kept.push_back("k" + std::to_string(i));
    kept.push_back("k0");
    EXPECT_EQ(many.size(), kept.size());
    std::uint64_t sizes = empty;
    for (const std::string& key : kept) sizes += entrySize(key, key == "k0" ? text("again") : text("v"));
    EXPECT_EQ(many.byte_size, sizes);
    EXPECT_EQ(modScopeSize(storage, "fixture", true), sizes);
    EXPECT_EQ(findStorageValue(storage, "fixture", "many", "k1")->string, "v");
    EXPECT_FALSE(findStorageValue(storage, "fixture", "many", "k2"));
    EXPECT_EQ(findStorageValue(storage, "fixture", "many", "k0")->string, "again");

    // The file holds the kept keys in their order, and reads back as they were.
    auto file = buildStorageFile(storage, "fixture");
    ASSERT_TRUE(file);
    ScriptStorage again;
    ASSERT_TRUE(readStorageFile(again, *file, "fixture"));
    const StorageSection& read = **findSection(again, "fixture", "many", true);
    std::vector<std::string> keys;
    for (const StorageEntry& entry : read.entries) keys.push_back(entry.key);
    EXPECT_EQ(keys, kept);
    EXPECT_EQ(read.byte_size, many.byte_size);
    EXPECT_EQ(modScopeSize(again, "fixture", true), sizes);

    // A script walks the same keys.
    EXPECT_EQ(run(0, ScriptKind::global, "local n = 0 for k, v in storage.global_section('many') do n += 1 end\n"
                                         "assert(n == " + std::to_string(kept.size()) + ", n)"),
              "");
}

// Assigns `count` fields of the section at 1 from C, as a builtin that writes to it would: no
// interrupt comes between the assignments.
int fillFromC(lua_State* L) {
    const int count = int(lua_tointeger(L, 2));
    for (int i = 0; i < count; ++i) {
        lua_pushinteger(L, i);
        lua_setfield(L, 1, ("k" + std::to_string(i)).c_str());
    }
    return 0;
}

// Where no interrupt comes (a builtin assigning field after field, the copy of a large section
// for a loop) the time limit still holds inside the storage functions, reported as a time-out.
TEST_F(StorageTest, TheTimeLimitHoldsInsideTheStorageFunctions) {
    StorageSection& many = **findSection(storage, "fixture", "many", true);
    for (int i = 0; i < 8192; ++i) ASSERT_TRUE(setSectionValue(storage, many, "k" + std::to_string(i), text("v")));
    struct Case {
        const char* what;
        std::string source;
    };
    const Case cases[] = {
        {"a loop's copy", "for k in storage.global_section('many') do break end"},
        {"a builtin's assignments", "fill(s, 20000)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
        pushChunk(script, "local storage = require('obrynth.storage')\nlocal s = storage.global_section('prefs')\n"
                          "return function(fill) " + c.source + " end");
        ASSERT_EQ(callProtected(*host, script, 0).status, 0);
        lua_pushcfunction(script.thread, fillFromC, "fill");
        test_support::LogCapture log;
        clock.step = 30'000'000;  // each reading of the clock moves 30 ms
        const CallResult result = callProtected(*host, script, 1);
        clock.step = 0;
        EXPECT_TRUE(result.timed_out);
        if (result.status != 0) reportScriptError(*host, 0, script.thread);
        EXPECT_TRUE(log.contains("warning(scripts): fixture: ")) << log.text();
        EXPECT_TRUE(log.contains("script timed out after 100ms")) << log.text();
        EXPECT_LT((**findSection(storage, "fixture", "prefs", true)).size(), 1000u);
    }
}

TEST_F(StorageTest, IteratingWhileAssigningWalksASnapshot) {
    EXPECT_EQ(run(0, ScriptKind::global, "s.a = 1 s.b = 2\n"
                                         "local seen = 0\n"
                                         "for key, value in s do seen += 1 s[key .. key] = value s.a = nil end\n"
                                         "assert(seen == 2, seen) assert(s.bb == 2 and s.aa == 1 and s.a == nil)"),
              "");
}

TEST_F(StorageTest, AssignmentsAreRefusedByKindValueAndKey) {
    const std::string at = "fixture/main.luau:3: ";
    struct Case {
        ScriptKind kind;
        const char* source;
        std::string error;
    };
    const std::vector<Case> cases = {
        {ScriptKind::load, "s.x = 1", ""},
        {ScriptKind::load, "g.x = 1", at + "load scripts can only read a game section"},
        {ScriptKind::player, "g.x = 1", at + "player scripts can only read a game section"},
        {ScriptKind::menu, "local v = g.x s.x = 1", ""},
        {ScriptKind::object, "g.x = 1 s.x = 1", ""},
        {ScriptKind::global, "s[1] = 2", at + "a storage section's fields are named by strings, not number"},
        {ScriptKind::global, "local v = s[true]", at + "a storage section's fields are named by strings, not boolean"},
        {ScriptKind::global, "s.f = {print}", at + "storage: only plain data can be kept, not function"},
        {ScriptKind::global, "storage.global_section('options')",
         at + "storage.global_section: the section 'options' keeps the mod's options; read them with obrynth.options"},
        {ScriptKind::global, "storage.game_section('options').x = 1", ""},
        {ScriptKind::global, "storage.game_section(3)", at + "storage.game_section: expected a section's name, got number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        EXPECT_EQ(run(0, c.kind, c.source), c.error);
    }
}

TEST_F(StorageTest, SectionsOfAHostWithoutStorageAreRefused) {
    host = makeHost(nullptr);
    ScriptInstance& script = sandboxedInstance(*host, 0, ScriptKind::global);
    EXPECT_EQ(errorOf(script, "require('obrynth.storage').global_section('x')"),
              "fixture/main.luau:1: storage.global_section: storage isn't kept here");
    StorageSection& section = **findSection(storage, "fixture", "x", true);
    pushSection(script.thread, section);
    lua_setglobal(script.thread, "section");
    EXPECT_EQ(errorOf(script, "section.x = 1"), "fixture/main.luau:1: storage: storage isn't kept here");
}

TEST_F(StorageTest, TheLimitIsPerModAndScopeAndNeverRefusesWhatDoesntGrow) {
    StorageSection& fill = **findSection(storage, "fixture", "fill", true);
    ASSERT_TRUE(setSectionValue(storage, fill, "f", text(std::string(15'000'000, 'f'))));
    // Room left once the section "prefs" exists, for an entry "x" (48 + 1 + its string).
    const std::uint64_t room = storage_limit - modScopeSize(storage, "fixture", true) - (72 + 7 + 5);
    const std::string fits = "s.x = string.rep('a', " + std::to_string(room - 49) + ")";
    const std::string full = "fixture/main.luau:3: storage: storage: the mod's global sections would take more than 15728630 bytes";
    EXPECT_EQ(run(0, ScriptKind::global, fits), "");
    EXPECT_EQ(run(0, ScriptKind::global, "s.y = ''"), full);
    EXPECT_EQ(run(0, ScriptKind::global, "s.x = string.rep('b', " + std::to_string(room - 49) + ")"), "");
    EXPECT_EQ(run(0, ScriptKind::global, "s.x = string.rep('c', " + std::to_string(room - 48) + ")"), full);
    EXPECT_EQ(run(0, ScriptKind::global, "local t = storage.global_section('t')"),
              "fixture/main.luau:3: storage.global_section: storage: the mod's global sections would take more than 15728630 bytes");
    EXPECT_EQ(run(1, ScriptKind::global, "s.x = string.rep('o', 1000000)"), "");
    EXPECT_EQ(run(0, ScriptKind::global, "g.x = string.rep('g', 1000000)"), "");
}

TEST_F(StorageTest, FilesRoundTripAndOnlyChangedModsAreWritten) {
    EXPECT_EQ(run(0, ScriptKind::global, "s.a = {1, 'two', vector.create(1, 2, 3)} storage.global_section('empty')"), "");
    EXPECT_EQ(run(1, ScriptKind::global, "local read = s.nothing"), "");
    saveModsStorage(storage);
    EXPECT_TRUE(storage.changed.empty());
    EXPECT_FALSE(std::filesystem::exists(game / storageFileName("other")));
    const std::string written = fileOf("fixture");
    ASSERT_EQ(written.substr(0, 6), std::string("OBST\x01\x00", 6));

    ScriptStorage again = readyStorage(game);
    test_support::LogCapture log;
    ASSERT_TRUE(loadModsStorage(again, fixture.mods()));
    EXPECT_EQ(log.text(), "");
    EXPECT_TRUE(again.changed.empty());
    ASSERT_EQ(again.sections.size(), 2u);
    EXPECT_EQ(again.sections[1]->name, "empty");
    EXPECT_EQ(again.sections[0]->byte_size, (**findSection(storage, "fixture", "prefs", true)).byte_size);
    // Read and not changed: nothing written; changed: the empty section goes back with it.
    std::filesystem::remove(game / storageFileName("fixture"));
    saveModsStorage(again);
    EXPECT_FALSE(std::filesystem::exists(game / storageFileName("fixture")));
    ASSERT_TRUE(setSectionValue(again, *again.sections[0], "a", (**findSection(storage, "fixture", "prefs", true)).entries[0].value));
    saveModsStorage(again);
    EXPECT_EQ(fileOf("fixture"), written);
}

TEST_F(StorageTest, AFileThatFailsToReadIsLeftOutAndNeverWrittenOver) {
    ScriptStorage good = readyStorage(game);
    StorageSection& section = **findSection(good, "fixture", "a", true);
    ASSERT_TRUE(setSectionValue(good, section, "k", text("v")));
    (**findSection(good, "fixture", "b", true)).byte_size += 0;
    ASSERT_TRUE(setSectionValue(good, **findSection(good, "fixture", "c", true), "k", text("third")));
    const core::Bytes whole = *buildStorageFile(good, "fixture");
    struct Case {
        const char* what;
        std::string bytes;
        std::string warning;
    };
    const std::string text_of(whole.begin(), whole.end());
    std::string version_2 = text_of;
    version_2[4] = 2;
    const std::vector<Case> cases = {
        {"ends inside its third section", text_of.substr(0, text_of.size() - 3), "fixture: its storage is damaged, and left out"},
        {"version 2", version_2, "fixture: its storage is damaged, and left out"},
        {"another id", "OBSX" + text_of.substr(4), "fixture: its storage is damaged, and left out"},
        {"a folder", "", "fixture: its storage can't be read: IsDir"},
        {"over 16 MiB", std::string(storage_file_limit + 1, 'x'), "fixture: its storage can't be read: FileTooBig"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(game / "storage");
        if (std::string_view(c.what) == "a folder") {
            std::filesystem::create_directories(game / storageFileName("fixture"));
        } else {
            game.write(storageFileName("fixture"), c.bytes);
        }
        ScriptStorage storage = readyStorage(game);
        test_support::LogCapture log;
        ASSERT_TRUE(loadModsStorage(storage, fixture.mods()));
        EXPECT_TRUE(storage.sections.empty());
        ASSERT_TRUE(setSectionValue(storage, **findSection(storage, "fixture", "a", true), "new", text("x")));
        saveModsStorage(storage);
        EXPECT_EQ(log.lines(), (std::vector<std::string>{
                                   "warning(scripts): " + c.warning,
                                   "warning(scripts): fixture: its storage file couldn't be read, so it is kept as it was "
                                   "and this run's changes are lost"}));
        if (std::string_view(c.what) != "a folder") {
            EXPECT_EQ(fileOf("fixture"), c.bytes);
        }
    }
}

TEST_F(StorageTest, AModWhoseNameCantNameAFileKeepsNoFile) {
    struct Case {
        std::string name, why;
    };
    const Case cases[] = {
        {"odd:name", "the name can't name a file"},
        // With ".data" the storage file's name would pass the 255 characters a file name takes.
        {std::string(251, 'n'), "the name is longer than the 250 characters a storage file's name leaves it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        mods::Mod odd;
        odd.source.name = c.name;
        ScriptStorage storage = readyStorage(game);
        test_support::LogCapture log;
        ASSERT_TRUE(loadModsStorage(storage, std::span<const mods::Mod>(&odd, 1)));
        ASSERT_TRUE(setSectionValue(storage, **findSection(storage, c.name, "a", true), "k", text("v")));
        saveModsStorage(storage);
        EXPECT_EQ(log.lines(), std::vector<std::string>{"warning(scripts): " + c.name + ": its storage isn't kept: " + c.why});
        EXPECT_TRUE(std::filesystem::is_empty(game / "storage"));
    }
}

TEST_F(StorageTest, AFileWithOneEmptySectionGivesThatSection) {
    game.write(storageFileName("fixture"), std::string("OBST\x01\x00\x01\x00\x00\x00\x04\x01\x00\x00\x00" "e\x00\x00\x00\x00", 20));
    ScriptStorage storage = readyStorage(game);
    ASSERT_TRUE(loadModsStorage(storage, fixture.mods()));
    ASSERT_EQ(storage.sections.size(), 1u);
    EXPECT_EQ(storage.sections[0]->name, "e");
    EXPECT_TRUE(storage.sections[0]->entries.empty());
}

TEST_F(StorageTest, NoFileIsNoStorageAndACountOfNoSectionsIsAccepted) {
    game.write(storageFileName("other"), std::string("OBST\x01\x00\x00\x00\x00\x00", 10));
    ScriptStorage storage = readyStorage(game);
    test_support::LogCapture log;
    ASSERT_TRUE(loadModsStorage(storage, fixture.mods()));
    EXPECT_TRUE(storage.sections.empty());
    EXPECT_TRUE(storage.unreadable.empty());
    EXPECT_EQ(log.text(), "");
}

TEST_F(StorageTest, ReadingASavedStatesGameSectionsEmptiesTheOldOnes) {
    ASSERT_TRUE(setSectionValue(storage, **findSection(storage, "fixture", "old", false), "k", text("v")));
    core::ByteWriter writer;
    writer.u32(1);
    writer.u8(4);
    writer.u32(5);
    writer.text("other");
    StorageSection saved;
    saved.mod = "other";
    saved.name = "run";
    saved.entries.push_back({"hp", text("full")});
    writeStorageSection(writer, saved);
    core::ByteReader reader(writer.data());
    ASSERT_TRUE(readGameSections(storage, reader));
    const StorageSection& old = **findSection(storage, "fixture", "old", false);
    EXPECT_TRUE(old.entries.empty());
    EXPECT_EQ(old.byte_size, 72u + 7 + 3);
    const StorageSection& run = **findSection(storage, "other", "run", false);
    ASSERT_EQ(run.entries.size(), 1u);
    EXPECT_EQ(run.entries[0].value, text("full"));
    EXPECT_TRUE(storage.changed.empty());

    core::ByteReader short_reader(core::ByteSpan(writer.data().data(), writer.data().size() - 1));
    EXPECT_EQ(readGameSections(storage, short_reader).error(), Error::Damaged);
}

}  // namespace
}  // namespace scripting::test

namespace scripting::test {
namespace {

PlainValue progressValue(PlainValue::Tag tag, double number = 0) {
    PlainValue value;
    value.tag = tag;
    value.number = number;
    value.string = "3";
    return value;
}

TEST(GameModeProgress, ANumberBelowTheMissionCountLosesItsFraction) {
    struct Case {
        const char* what;
        PlainValue value;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {"3.7 of 5", progressValue(PlainValue::Tag::number, 3.7), 3},
        {"0", progressValue(PlainValue::Tag::number, 0), 0},
        {"4.99 of 5", progressValue(PlainValue::Tag::number, 4.99), 4},
        {"5 of 5", progressValue(PlainValue::Tag::number, 5), 0},
        {"-1", progressValue(PlainValue::Tag::number, -1), 0},
        {"NaN", progressValue(PlainValue::Tag::number, std::numeric_limits<double>::quiet_NaN()), 0},
        {"text", progressValue(PlainValue::Tag::string), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gameModeProgress(&c.value, 5), c.expected);
    }
    EXPECT_EQ(gameModeProgress(nullptr, 5), 0u);
}

TEST(GameModeProgress, TheKeyIsTheModesOwnNameInItsModsCampaignsSection) {
    ScriptStorage storage;
    StorageSection& campaigns = **findSection(storage, "mod", "campaigns", true);
    ASSERT_TRUE(setSectionValue(storage, campaigns, "tour", progressValue(PlainValue::Tag::number, 2)));
    StorageSection& game = **findSection(storage, "mod", "campaigns", false);
    ASSERT_TRUE(setSectionValue(storage, game, "war", progressValue(PlainValue::Tag::number, 2)));
    EXPECT_EQ(gameModeKey("mod:tour"), "tour");
    EXPECT_EQ(gameModeKey("a:b:c"), "c");
    EXPECT_EQ(gameModeKey("plain"), "plain");
    EXPECT_EQ(storedGameModeProgress(storage, "mod", "mod:tour", 5), 2u);
    EXPECT_EQ(storedGameModeProgress(storage, "other", "other:tour", 5), 0u);
    EXPECT_EQ(storedGameModeProgress(storage, "mod", "mod:war", 5), 0u);  // a game section isn't the mod's storage
    EXPECT_EQ(findStorageValue(storage, "mod", "campaigns", "missing"), nullptr);
}

}  // namespace
}  // namespace scripting::test
