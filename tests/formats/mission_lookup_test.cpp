#include "formats/mission_lookup.h"

#include <array>
#include <cstdio>

#include <gtest/gtest.h>

#include "fixtures.h"
#include "formats/files.h"
#include "formats/game_files.h"
#include "mission_fixture.h"
#include "mods_double.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

using namespace formats;
using core::Bytes;
using fixtures::bytesOf;
using mission_fixture::Code;
using O = formats::ScriptOpcode;

namespace {

// A game folder on disk, its resource.hog in memory and the mods' map.
struct Game {
    test_support::TempFolder folder;
    Folder open_folder;
    HogArchive hog;
    fixtures::FakeModFileMap mods;

    // An archive holds at least one member.
    explicit Game(std::vector<fixtures::HogMember> archive = {{"palette.tga", bytesOf("x")}}) {
        hog = std::move(*openHogArchive(memoryStorage(fixtures::buildHog(archive))));
        open_folder = std::move(*Folder::open(folder.path().string()));
    }
    GameFiles files() const { return GameFiles{&hog, &mods}; }
    void addMod(const std::string& mod, std::vector<fixtures::HogMember> members) {
        mods.addArchive(mod, fixtures::buildHog(members));
    }
    Result<std::optional<FoundMission>> lookup(std::string_view path) const {
        return lookupMission(open_folder, files(), path);
    }
};

// What loadStartMission wrote to its error stream, and its result.
struct Started {
    Result<Bytes> bytes = Error::NotBuiltYet;
    std::string err;
};
Started start(const Game& game, std::uint16_t number, const ModAdditions* additions = nullptr) {
    std::FILE* err = std::tmpfile();
    StartMissionContext context;
    context.mod_additions = additions;
    context.err = err;
    Started out;
    out.bytes = loadStartMission(game.open_folder, game.files(), number, false, context);
    std::rewind(err);
    for (int c; (c = std::fgetc(err)) != EOF;) out.err.push_back(static_cast<char>(c));
    std::fclose(err);
    return out;
}

std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(MissionFilePath, NumberAndEndingFollowTheCampaignsSecondParts) {
    std::array<bool, 30> records{};
    records[12] = true;
    struct Case {
        std::uint16_t number;
        bool second_part;
        std::span<const bool> records;
        std::string expected;
    };
    const Case cases[] = {
        {7, false, {}, ".\\missions\\mission7.dte"},
        {0, false, {}, ".\\missions\\mission0.dte"},
        {25, true, {}, ".\\missions\\mission251.dte"},
        {25, false, {}, ".\\missions\\mission25.dte"},
        {24, true, {}, ".\\missions\\mission24.dte"},
        {65535, true, {}, ".\\missions\\mission65535.dte"},
        {13, true, records, ".\\missions\\mission131.dte"},
        {25, true, records, ".\\missions\\mission25.dte"},
        // Beyond the records, mission 25 alone has a second part again.
        {0, true, records, ".\\missions\\mission0.dte"},
        {31, true, records, ".\\missions\\mission31.dte"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string path = missionFilePath(c.number, c.second_part, c.records);
        EXPECT_EQ(path, c.expected);
        EXPECT_LE(path.size(), 32u);
    }
    std::array<bool, 30> last{};
    last[29] = true;
    EXPECT_EQ(missionFilePath(30, true, last), ".\\missions\\mission301.dte");
}

TEST(ParseMissionFileNumber, AcceptsOnlyMissionNumberDte) {
    struct Case {
        std::string_view name;
        std::optional<std::uint16_t> expected;
    };
    const Case cases[] = {
        {"MISSION12.DTE", 12},  {"mission0.dte", 0},         {"Mission65535.Dte", 65535},
        {"mission.dte", {}},    {"mission70000.dte", {}},    {"mission65536.dte", {}},
        {"mission12.dtx", {}},  {"mission1x.dte", {}},       {"missio12.dte", {}},
        {"mission-1.dte", {}},  {"xmission1.dte", {}},       {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseMissionFileNumber(c.name), c.expected) << c.name;
}

TEST(WriteFailsToBind, EndsTheLineWithTheReason) {
    std::string line = "mission7.dte  mod  ";
    writeFailsToBind(line, "Truncated");
    EXPECT_EQ(line, "mission7.dte  mod  fails to bind: Truncated\n");
}

TEST(LookupMission, AModWinsOverTheMissionsFolderWhichWinsOverTheArchive) {
    Game game({{"mission7.dte", bytesOf("archive")}});
    game.folder.write("Missions/MISSION7.DTE", bytesOf("loose"));
    game.addMod("Fleet", {{"MISSION7.DTE", bytesOf("mod")}});

    auto found = game.lookup(missionFilePath(7, false));
    ASSERT_TRUE(found.ok() && found->has_value());
    EXPECT_EQ(text((*found)->bytes), "mod");
    EXPECT_EQ(missionSourceName((*found)->source), "mod");

    game.mods.list.clear();
    found = game.lookup(missionFilePath(7, false));
    ASSERT_TRUE(found.ok() && found->has_value());
    EXPECT_EQ(text((*found)->bytes), "loose");
    EXPECT_EQ(missionSourceName((*found)->source), "loose");

    std::filesystem::remove(game.folder.path() / "Missions/MISSION7.DTE");
    found = game.lookup(missionFilePath(7, false));
    ASSERT_TRUE(found.ok() && found->has_value());
    EXPECT_EQ(text((*found)->bytes), "archive");
    EXPECT_EQ(missionSourceName((*found)->source), "archive");

    found = game.lookup(missionFilePath(8, false));
    ASSERT_TRUE(found.ok());
    EXPECT_FALSE(found->has_value());
}

TEST(LookupMission, ReadErrorsArePassedOn) {
    Game game;
    game.addMod("Broken", {{"mission7.dte", bytesOf({0x10, 0xFB, 0, 0, 9, 0xFC})}});
    EXPECT_EQ(game.lookup(missionFilePath(7, false)).error(), Error::SizeMismatch);

    std::filesystem::create_directories(game.folder.path() / "missions" / "mission8.dte");
    EXPECT_EQ(game.lookup(missionFilePath(8, false)).error(), Error::IsDir);
}

TEST(LookupMission, ALooseFileLongerThanTheGameReadsIsCutWithAWarning) {
    Game game;
    Bytes longer(mission_read_length + 1);
    for (std::size_t i = 0; i < longer.size(); ++i) longer[i] = static_cast<std::uint8_t>(i * 7);
    game.folder.write("missions/mission4.dte", longer);
    game.folder.write("missions/mission5.dte", Bytes(mission_read_length, 0xAB));

    test_support::LogCapture log;
    auto found = game.lookup(missionFilePath(4, false));
    const std::string warning =
        "warning(mission): .\\missions\\mission4.dte is 1024001 bytes: the game reads the first 1024000\n";
    EXPECT_EQ(log.text(), warning);
    ASSERT_TRUE(found.ok() && found->has_value());
    EXPECT_EQ((*found)->bytes, Bytes(longer.begin(), longer.end() - 1));
    EXPECT_EQ((*found)->source, MissionSource::loose);

    found = game.lookup(missionFilePath(5, false));
    EXPECT_EQ(log.text(), warning);  // the whole of mission5.dte is read: no more warning
    ASSERT_TRUE(found.ok() && found->has_value());
    EXPECT_EQ((*found)->bytes.size(), mission_read_length);
}

TEST(LoadStartMission, AMissionNoPlaceHasIsReportedOnTheErrorStream) {
    Game game;
    test_support::LogCapture log;
    Started started = start(game, 3);
    EXPECT_EQ(started.bytes.error(), Error::MissingMission);
    EXPECT_EQ(started.err,
              "obrynth: the game has no mission 3: mission3.dte isn't in a mod, the missions folder or resource.hog\n");
    // Not through the log.
    EXPECT_EQ(log.text(), "");

    // Without a sandbox handed in, mission 0 is missing like any other.
    started = start(game, 0);
    EXPECT_EQ(started.bytes.error(), Error::MissingMission);
    EXPECT_EQ(started.err,
              "obrynth: the game has no mission 0: mission0.dte isn't in a mod, the missions folder or resource.hog\n");
}

TEST(LoadStartMission, MissionZeroFoundNowhereIsACopyOfTheSandbox) {
    Game game;
    const std::array<std::uint8_t, 4> sandbox = {1, 2, 3, 4};
    StartMissionContext context;
    context.sandbox = sandbox;
    Result<Bytes> zero = loadStartMission(game.open_folder, game.files(), 0, false, context);
    ASSERT_TRUE(zero.ok()) << errorName(zero.error());
    EXPECT_EQ(*zero, Bytes(sandbox.begin(), sandbox.end()));
    EXPECT_NE(zero->data(), sandbox.data());
    // Only mission 0 has it.
    std::FILE* err = std::tmpfile();
    context.err = err;
    EXPECT_EQ(loadStartMission(game.open_folder, game.files(), 1, false, context).error(), Error::MissingMission);
    std::fclose(err);
}

namespace {

// A mission with two ships and a part whose code reads and selects game variables.
mission_fixture::Mission namingMission(std::uint16_t type, std::uint8_t pilot, std::uint8_t read_variable,
                                       std::uint8_t selected_variable) {
    mission_fixture::Mission m;
    m.ships.push_back({0, "Alpha", 255, pilot, 0, type, 0, 0, 0, 0, 0, 0, {}});
    m.ships.push_back({1, "Beta", 255, 7, 0, 12, 0, 0, 0, 0, 0, 0, {}});
    Code code;
    code.emit(O::select_array, {selected_variable}).emit(O::push_array, {read_variable}).emit(O::assign);
    code.emit(O::push_byte, {2}).emit(O::return_);
    m.script = mission_fixture::block(code.bytes);
    m.parts.push_back({"Start", 0, 0, 0, static_cast<std::uint16_t>(m.script.size() / 2)});
    return m;
}

// The second type word (record byte 40) of ship `ship`.
void setSecondType(Bytes& image, std::size_t ship, std::uint16_t type) {
    const std::size_t at = mission_fixture::entryOffset(image, 3) + ship * 76 + 40;
    image[at] = static_cast<std::uint8_t>(type);
    image[at + 1] = static_cast<std::uint8_t>(type >> 8);
}

// Fleet adds ship types, pilots and game variables; Other adds the same keys for itself.
ModAdditions fleetAdditions() {
    ModAdditions a;
    a.ship_types = {{"Other", 5, true}, {"Fleet", 3, true}, {"Fleet", 9, false}, {"Fleet", 5, true}};
    a.ship_type_references = {{"Fleet", 40, 1000}};
    a.pilots = {{"Other", 20, true}, {"Fleet", 20, true}};
    a.pilot_references = {{"Fleet", 21, 3}};
    a.game_variables = {{"Other", 2, true}, {"Fleet", 2, true}, {"Fleet", 3, true}};
    a.game_variable_references = {{"Fleet", 4, 70}};
    return a;
}

}  // namespace

TEST(LoadStartMission, AModsMissionNamesItsAdditionsByTheEnginesNumbers) {
    struct Case {
        std::string_view what;
        std::uint16_t type, second_type;
        std::uint8_t pilot, read, selected;
        std::uint16_t expected_type, expected_second_type;
        std::uint8_t expected_pilot, expected_read, expected_selected;
    };
    const Case cases[] = {
        {"own additions", 5, 3, 20, 2, 3, 259, 257, 195, 65, 66},
        {"references", 40, 40, 21, 4, 4, 1000, 1000, 3, 70, 70},
        {"keys nothing names stay", 6, 9, 22, 9, 1, 6, 9, 22, 9, 1},
    };
    const ModAdditions additions = fleetAdditions();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = mission_fixture::buildMission(namingMission(c.type, c.pilot, c.read, c.selected));
        setSecondType(image, 0, c.second_type);
        Bytes expected = mission_fixture::buildMission(
            namingMission(c.expected_type, c.expected_pilot, c.expected_read, c.expected_selected));
        setSecondType(expected, 0, c.expected_second_type);

        Game game({{"mission7.dte", bytesOf("archive")}});
        game.addMod("Fleet", {{"MISSION7.DTE", image}});
        const Started started = start(game, 7, &additions);
        ASSERT_TRUE(started.bytes.ok()) << errorName(started.bytes.error());
        EXPECT_EQ(*started.bytes, expected);
        EXPECT_EQ(started.err, "");
    }
}

TEST(LoadStartMission, RenumberingReadsOnlyTheModThatSuppliedTheMission) {
    const ModAdditions additions = fleetAdditions();
    const Bytes image = mission_fixture::buildMission(namingMission(3, 20, 3, 2));
    Game game;
    game.addMod("Quiet", {{"mission7.dte", image}});
    EXPECT_EQ(*start(game, 7, &additions).bytes, image);

    // A mod with no game variables of its own leaves the script alone, even where the ships change.
    ModAdditions ships_only;
    ships_only.ship_types = {{"Quiet", 3, true}};
    ships_only.game_variables = {{"Other", 3, true}};
    Bytes expected = mission_fixture::buildMission(namingMission(256, 20, 3, 2));
    EXPECT_EQ(*start(game, 7, &ships_only).bytes, expected);

    // The game's own missions are never renumbered.
    Game loose;
    loose.folder.write("missions/mission7.dte", image);
    ModAdditions quiet = additions;
    for (ModAddition& a : quiet.ship_types) a.mod = "Quiet";
    EXPECT_EQ(*start(loose, 7, &quiet).bytes, image);
}

TEST(LoadStartMission, ImagesThatCantBeRenumberedComeUnchanged) {
    const ModAdditions additions = fleetAdditions();
    // A packed image is one that failed to expand.
    Bytes packed = mission_fixture::buildMission(namingMission(5, 20, 2, 2));
    packed[0] = 0x10, packed[1] = 0xFB;
    const Bytes cases[] = {bytesOf("short"), Bytes(215, 5), packed};
    for (const Bytes& image : cases) {
        Bytes renumbered = image;
        EXPECT_TRUE(renumberModMission(renumbered, "Fleet", additions, "mission7.dte").ok());
        EXPECT_EQ(renumbered, image);
    }

    // Ship records that run past the file: the ships stay, the script is still renumbered.
    Bytes image = mission_fixture::buildMission(namingMission(5, 20, 2, 2));
    Bytes expected = mission_fixture::buildMission(namingMission(5, 20, 65, 65));
    for (Bytes* b : {&image, &expected}) mission_fixture::setEntry(*b, 3, 60000, mission_fixture::entryOffset(*b, 3));
    Game game;
    game.addMod("Fleet", {{"mission7.dte", image}});
    EXPECT_EQ(*start(game, 7, &additions).bytes, expected);
}

TEST(LoadStartMission, AnEngineNumberThatDoesntFitLeavesTheMissionOutWithAWarning) {
    struct Case {
        std::string_view what;
        ModAdditions additions;
        std::string warning;
    };
    ModAdditions pilots;
    pilots.pilots.resize(62);
    pilots.pilots.push_back({"Fleet", 20, true});  // 194 + 62 = 256
    ModAdditions pilot_reference;
    pilot_reference.pilot_references = {{"Fleet", 20, 300}};
    ModAdditions variables;
    variables.game_variables.resize(192);
    variables.game_variables.push_back({"Fleet", 2, true});  // 64 + 192 = 256
    ModAdditions ship_reference;
    ship_reference.ship_type_references = {{"Fleet", 5, 70000}};
    const Case cases[] = {
        {"pilot", pilots, "warning(mission): mission7.dte is left out: its pilot 20 is the engine's pilot 256, which doesn't fit a byte\n"},
        {"pilot reference", pilot_reference, "warning(mission): mission7.dte is left out: its pilot 20 is the engine's pilot 300, which doesn't fit a byte\n"},
        {"game variable", variables, "warning(mission): mission7.dte is left out: its game variable 2 is the engine's game variable 256, which doesn't fit a byte\n"},
        {"ship type", ship_reference, "warning(mission): mission7.dte is left out: its ship type 5 is the engine's ship type 70000, which doesn't fit a 16-bit word\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Game game;
        game.addMod("Fleet", {{"mission7.dte", mission_fixture::buildMission(namingMission(5, 20, 2, 2))}});
        test_support::LogCapture log;
        const Started started = start(game, 7, &c.additions);
        EXPECT_EQ(log.text(), c.warning);
        EXPECT_EQ(started.bytes.error(), Error::RenumberOverflow);
    }
    // The last numbers that fit are taken.
    ModAdditions fits;
    fits.pilot_references = {{"Fleet", 20, 255}};
    fits.ship_type_references = {{"Fleet", 5, 65535}};
    fits.game_variable_references = {{"Fleet", 2, 255}};
    Game game;
    game.addMod("Fleet", {{"mission7.dte", mission_fixture::buildMission(namingMission(5, 20, 2, 2))}});
    EXPECT_EQ(*start(game, 7, &fits).bytes, mission_fixture::buildMission(namingMission(65535, 255, 255, 255)));
}

TEST(FindModShipType, OwnAdditionInUseFirstThenReferences) {
    const ModAdditions additions = fleetAdditions();
    EXPECT_EQ(findModShipType(additions, "Fleet", 5), 259u);
    EXPECT_EQ(findModShipType(additions, "Other", 5), 256u);
    EXPECT_EQ(findModShipType(additions, "Fleet", 9), std::nullopt);  // not in use
    EXPECT_EQ(findModShipType(additions, "Fleet", 40), 1000u);
    EXPECT_EQ(findModShipType(additions, "fleet", 5), std::nullopt);  // names match byte for byte
}

// A routine that jumps into the block of another reaches the same instruction twice; its
// operand is renumbered once, not renumbered again as if the engine's number were a key.
TEST(RenumberModMission, AnInstructionTwoRoutinesReachIsRenumberedOnce) {
    Code code;
    code.emit(O::nop);
    const int over = code.branch(O::jump);
    code.raw(4, {0});  // the second routine's size word, at byte 6 of the block
    code.place(over).emit(O::select_array, {2}).emit(O::return_);
    mission_fixture::Mission m;
    m.script = mission_fixture::block(code.bytes);
    const auto halfwords = static_cast<std::uint16_t>(m.script.size() / 2);
    m.parts.push_back({"Outer", 0, 0, 0, halfwords});
    m.parts.push_back({"Inner", 3, 0, 0, 2});
    Bytes image = mission_fixture::buildMission(m);
    Bytes expected = image;
    expected[mission_fixture::entryOffset(image, 6) + 9] = 65;

    ModAdditions additions = fleetAdditions();
    additions.game_variable_references.push_back({"Fleet", 65, 99});
    ASSERT_TRUE(renumberModMission(image, "Fleet", additions, "mission7.dte").ok());
    EXPECT_EQ(image, expected);
}
