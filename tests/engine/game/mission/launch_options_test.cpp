#include "engine/game/mission/launch_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/game/gameobj/world.h"
#include "engine/run/run_records.h"
#include "formats/mission_file.h"
#include "mission_fixture.h"
#include "mission_vm_fixture.h"
#include "scripting/game_scripts.h"
#include "support/counting_allocator.h"
#include "support/log_capture.h"

namespace {

using namespace engine;
using mission_fixture::Mission;
using mission_fixture::Part;
using mission_fixture::Ship;

constexpr std::uint16_t no_code = 0xFFFF;

Part part(std::string name, std::uint16_t code = 0, std::uint8_t args = 0) { return Part{std::move(name), code, 0, args, 0}; }
Ship ship(std::string name, std::uint16_t type) {
    Ship s;
    s.name = std::move(name);
    s.type = type;
    return s;
}

Mission withParts(std::vector<Part> parts) {
    Mission m;
    m.parts = std::move(parts);
    return m;
}

NameMatch findPart(const core::Bytes& image, std::string_view text) {
    const Result<formats::MissionFile> mission = formats::viewMissionFile(image);
    EXPECT_TRUE(mission.ok());
    const Result<NameMatch> match = findScriptPart(*mission, text);
    EXPECT_TRUE(match.ok());
    return match.ok() ? *match : NameMatch{0, 99};
}

TEST(LaunchOptions, TextsReadAsRecordNumbersOrNames) {
    struct Case {
        std::string_view text;
        std::optional<std::uint64_t> number;
    };
    const Case cases[] = {{"5", 5},          {"+5", 5},         {"1_000", 1000},        {"18446744073709551615", UINT64_MAX},
                          {"5a", {}},        {"-0", {}},        {"_5", {}},             {"5_", {}},
                          {"", {}},          {"+", {}},         {" 5", {}},             {"18446744073709551616", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(recordNumber(c.text), c.number);
    }
}

TEST(LaunchOptions, ScriptPartsAreFoundByNumberExactNameOrOneContainingName) {
    struct Case {
        std::string_view what;
        std::vector<Part> parts;
        std::string_view text;
        NameMatch expected;
    };
    const Case cases[] = {
        {"a number whose part has no code, though a name holds the digit",
         {part("zero"), part("one"), part("Part 3"), part("three", no_code)}, "3", {0, name_missing}},
        {"a number past the parts", {part("zero")}, "1", {0, name_missing}},
        {"a number", {part("zero"), part("one"), part("two"), part("three"), part("four"), part("five")}, "5", {5, name_found}},
        {"a number with a plus", {part("zero"), part("one"), part("two"), part("three"), part("four"), part("five")}, "+5", {5, name_found}},
        {"digits then letters are a name", {part("zero"), part("Wave 5a")}, "5a", {1, name_found}},
        {"the exact case-blind name over one that contains it", {part("Intro Two"), part("intro")}, "Intro", {1, name_found}},
        {"two names containing the text", {part("Intro"), part("Outro")}, "tro", {0, name_ambiguous}},
        {"one name containing the text", {part("Intro")}, "tro", {0, name_found}},
        {"spaces round a name are not part of it", {part("Ambush later"), part("Ambush on"), part("  Ambush  ")}, "ambush", {2, name_found}},
        {"two exact names", {part("Start"), part("start")}, "start", {0, name_ambiguous}},
        {"a part without code is never found by name", {part("Intro", no_code)}, "Intro", {0, name_missing}},
        {"only ASCII letters fold", {part("\xC3\x89t\xC3\xA9")}, "\xC3\xA9t\xC3\xA9", {0, name_missing}},
        {"no parts", {}, "Intro", {0, name_missing}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(findPart(mission_fixture::buildMission(withParts(c.parts)), c.text), c.expected);
    }
}

TEST(LaunchOptions, PartsSectionPastTheImageIsTruncated) {
    core::Bytes image = mission_fixture::buildMission(withParts({part("Intro")}));
    mission_fixture::setEntry(image, 8, 1, static_cast<std::uint32_t>(image.size() - 20));
    const Result<formats::MissionFile> mission = formats::viewMissionFile(image);
    ASSERT_TRUE(mission.ok());
    const Result<NameMatch> found = findScriptPart(*mission, "Intro");
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error(), Error::Truncated);
}

TEST(LaunchOptions, NameRunningToTheImageEndIsReadToThere) {
    core::Bytes image = mission_fixture::buildMission(withParts({part("x")}));
    // The part's name is the image's last bytes, with no NUL after them.
    const std::uint32_t strings = mission_fixture::entryOffset(image, 0);
    const auto name_at = static_cast<std::uint16_t>(image.size() - strings);
    const std::uint32_t parts = mission_fixture::entryOffset(image, 8);
    image[parts] = static_cast<std::uint8_t>(name_at);
    image[parts + 1] = static_cast<std::uint8_t>(name_at >> 8);
    for (char c : std::string_view("Finale")) image.push_back(static_cast<std::uint8_t>(c));
    EXPECT_EQ(findPart(image, "finale"), (NameMatch{0, name_found}));
}

TEST(LaunchOptions, WatchedShipsOfMarkerTypesAreNeverFound) {
    Mission m;
    m.ships = {ship("Alpha", 12), ship("Marker", 997), ship("Gate", 998), ship("Nav", 995), ship("Way", 996), ship("Point", 999)};
    const core::Bytes image = mission_fixture::buildMission(m);
    const Result<formats::MissionFile> mission = formats::viewMissionFile(image);
    ASSERT_TRUE(mission.ok());
    struct Case {
        std::string_view text;
        NameMatch expected;
    };
    const Case cases[] = {{"1", {0, name_missing}}, {"2", {2, name_found}},      {"Marker", {0, name_missing}},
                          {"gate", {2, name_found}}, {"a", {0, name_ambiguous}}, {"6", {0, name_missing}},
                          {"nav", {0, name_missing}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<NameMatch> found = findWatchedShip(*mission, c.text);
        ASSERT_TRUE(found.ok());
        EXPECT_EQ(*found, c.expected);
    }
}

struct Resolution {
    Result<LaunchPlan> plan = Error::NotBuiltYet;
    std::vector<std::string> lines;
};

Resolution resolve(const core::Bytes& image, std::vector<std::string_view> parts, std::optional<std::string_view> watch = {}) {
    test_support::LogCapture log;
    LaunchRequest request;
    request.mission = 7;
    request.parts = parts;
    request.watch = watch;
    Resolution r;
    r.plan = resolveLaunchOptions(image, request);
    r.lines = log.lines();
    return r;
}

TEST(LaunchOptions, ResolutionKeepsThePartsInOrderAndTheWatchedShip) {
    Mission m = withParts({part("Intro", 0), part("Ambush", 4), part("Outro", 8)});
    m.ships = {ship("Alpha", 12), ship("Beta", 14)};
    const core::Bytes image = mission_fixture::buildMission(m);
    const Resolution r = resolve(image, {"outro", "1"}, "beta");
    ASSERT_TRUE(r.plan.ok()) << errorName(r.plan.error());
    EXPECT_TRUE(r.lines.empty());
    ASSERT_EQ(r.plan->part_count, 2);
    EXPECT_EQ(r.plan->parts[0].startBlock(), 8);
    EXPECT_EQ(r.plan->parts[1].startBlock(), 4);
    EXPECT_EQ(r.plan->watched_ship, std::optional<std::uint16_t>(1));

    const Resolution none = resolve(image, {});
    ASSERT_TRUE(none.plan.ok());
    EXPECT_EQ(none.plan->part_count, 0);
    EXPECT_FALSE(none.plan->watched_ship);
}

TEST(LaunchOptions, ResolutionFailuresLogTheirMessageAndEndTheRun) {
    Mission m = withParts({part("Intro"), part("Outro"), part("Briefing", 0, 2)});
    m.ships = {ship("Alpha", 12), ship("Alpine", 12), ship("Marker", 997)};
    const core::Bytes image = mission_fixture::buildMission(m);
    struct Case {
        std::vector<std::string_view> parts;
        std::optional<std::string_view> watch;
        Error error;
        std::string line;
    };
    const Case cases[] = {
        {{"Finale"}, {}, Error::UnknownPart, "error: --part: mission 7 has no script part 'Finale'; qvtool dte parts lists them"},
        {{"tro"}, {}, Error::UnknownPart, "error: --part: 'tro' is in the names of more than one script part; qvtool dte parts lists them"},
        {{"brief"}, {}, Error::UnknownPart, "error: --part: script part 'brief' takes arguments, which it can't be given"},
        {{}, " Beta", Error::UnknownShip, "error: --watch: mission 7 has no ship ' Beta'; qvtool dte ships lists them"},
        {{}, "2", Error::UnknownShip, "error: --watch: mission 7 has no ship '2'; qvtool dte ships lists them"},
        {{}, "alp", Error::UnknownShip, "error: --watch: 'alp' is in the names of more than one ship; qvtool dte ships lists them"},
        // The first failing --part stops the resolution: the later part and --watch are not looked at.
        {{"Intro", "Finale", "tro"}, "alp", Error::UnknownPart, "error: --part: mission 7 has no script part 'Finale'; qvtool dte parts lists them"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Resolution r = resolve(image, c.parts, c.watch);
        ASSERT_FALSE(r.plan.ok());
        EXPECT_EQ(r.plan.error(), c.error);
        EXPECT_EQ(r.lines, std::vector<std::string>{c.line});
    }
}

TEST(LaunchOptions, ImagesThatAreNoMissionEndTheRunWithoutAMessage) {
    core::Bytes compressed(300, 0);
    compressed[0] = 0x10;
    compressed[1] = 0xFB;
    core::Bytes ships_outside = mission_fixture::buildMission(Mission{});
    mission_fixture::setEntry(ships_outside, 3, 2, static_cast<std::uint32_t>(ships_outside.size() - 76));
    struct Case {
        std::string_view what;
        core::Bytes image;
        bool part;
        Error error;
    };
    const Case cases[] = {
        {"one byte, --part", core::Bytes(1, 0), true, Error::NotAMission},
        {"RefPack, --part", compressed, true, Error::Compressed},
        {"215 bytes, --part", core::Bytes(215, 0), true, Error::NotAMission},
        {"one byte, --watch", core::Bytes(1, 0), false, Error::NotAMission},
        {"RefPack, --watch", compressed, false, Error::Compressed},
        {"215 bytes, --watch", core::Bytes(215, 0), false, Error::NotAMission},
        {"ships past the image", ships_outside, false, Error::Truncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Resolution r = c.part ? resolve(c.image, {"Intro"}) : resolve(c.image, {}, "Alpha");
        ASSERT_FALSE(r.plan.ok());
        EXPECT_EQ(r.plan.error(), c.error);
        EXPECT_TRUE(r.lines.empty());
    }
    // Nothing asked of the image: nothing checked.
    EXPECT_TRUE(resolve(core::Bytes(1, 0), {}).plan.ok());
}

TEST(LaunchOptions, PartsStartAsThreadsOnceTheLaunchIsOver) {
    vm_fixture::Machine machine;
    machine.mission.globals = {{"g", 0}};
    for (const int add : {1, 10}) {
        vm_fixture::Code code;
        code.emit(vm_fixture::O::select_global, {0}).emit(vm_fixture::O::push_byte, {add}).emit(vm_fixture::O::add_assign);
        machine.addPart(code.emit(vm_fixture::O::return_));
    }
    machine.build();
    const Result<formats::SectionRecords> records = formats::sectionRecords(machine.bound.view(), 8, 28);
    ASSERT_TRUE(records.ok());
    std::array<PartRecord, 4> parts{};
    for (std::size_t i = 0; i < 2; ++i) std::copy_n(records->record(i).begin(), 28, parts[i].bytes.begin());
    parts[2] = parts[1];
    parts[3] = parts[0];
    parts[3].bytes[10] = parts[3].bytes[11] = 0xFF;  // no code: nothing starts

    SimContext current = machine.context;
    current.difficulty = 2;
    startLaunchParts(*machine.vm, current, parts);
    EXPECT_EQ(machine.global(0), 21);
    EXPECT_EQ(machine.vm->context.difficulty, 2);
    EXPECT_TRUE(machine.vm->context_valid);
}

TEST(LaunchOptions, PointBuffersFreeOnlyPresentUnkeptOnesAndAllAreCleared) {
    test_support::CountingAllocator allocator;
    std::array<PointBuffer, 10> buffers{};
    auto fill = [&](PointBuffer& b, std::uint8_t present, std::uint8_t keep) {
        b.count = 3;
        b.points = core::allocateArray<Vec3>(allocator, 3);
        b.present = present;
        b.keep = keep;
    };
    fill(buffers[0], 1, 0);  // freed
    fill(buffers[1], 1, 2);  // freed: only bit 0 keeps
    fill(buffers[2], 1, 1);  // kept: its owner frees it
    fill(buffers[3], 0, 0);  // not present: not this record's to free
    Vec3* kept = buffers[2].points;
    Vec3* absent = buffers[3].points;
    releasePointBuffers(buffers, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 2u);
    EXPECT_EQ(allocator.bad_frees, 0);
    for (const PointBuffer& b : buffers) {
        EXPECT_EQ(b.points, nullptr);
        EXPECT_EQ(b.count, 0u);
        EXPECT_EQ(b.present, 0);
        EXPECT_EQ(b.keep, 0);
    }
    core::releaseArray(allocator, kept, 3);
    core::releaseArray(allocator, absent, 3);
}

TEST(LaunchOptions, RestartTakesTheKeptStartDataOnceAndFreesIt) {
    test_support::CountingAllocator allocator;
    ScriptsRecord record;
    ASSERT_TRUE(allocateSlice(allocator, record.restart_state, 4));
    scripting::ScriptsContext scripts;
    test_support::LogCapture log;
    EXPECT_TRUE(restartScripts(record, scripts, allocator).ok());
    EXPECT_FALSE(record.restart_state.present());
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
    EXPECT_TRUE(scripts.started);
    EXPECT_TRUE(restartScripts(record, scripts, allocator).ok());
    EXPECT_EQ(allocator.allocations, 1);
}

}  // namespace
