// The dte commands on missions built by the mission fixture: listings right to the byte against
// the golden texts in tests/data/mission/, and the reading errors of the group.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../formats/mission_fixture.h"
#include "tool_test_support.h"

using namespace tool_test;
namespace mf = mission_fixture;

namespace {

std::string golden(const std::string& name) {
    std::ifstream in(std::string(OBR_TEST_DATA) + "/mission/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// OBR_UPDATE_GOLDEN=1 rewrites the golden texts from the current output (then review the diff).
void expectGolden(const std::string& name, const tool_test::Run& run) {
    EXPECT_EQ(run.status, 0) << run.err;
    if (const char* update = std::getenv("OBR_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream(std::string(OBR_TEST_DATA) + "/mission/" + name, std::ios::binary) << run.out;
        return;
    }
    EXPECT_EQ(run.out, golden(name));
}

class DteSample : public ::testing::Test {
protected:
    void SetUp() override { writeFile(dir / "sample.dte", mf::buildMission(mf::sampleMission())); }
    tool_test::Run dte(std::string_view sub) { return runTool({"dte", sub, dir / "sample.dte"}); }
    TempFolder dir;
};

}  // namespace

TEST_F(DteSample, ListingsMatchTheGoldenTexts) {
    for (std::string_view sub : {"info", "sections", "ships", "strings", "parts", "triggers", "script"}) {
        SCOPED_TRACE(sub);
        expectGolden(std::string(sub) + ".txt", dte(sub));
    }
}

TEST(DteCommands, ReadingRefusesWhatIsNoMission) {
    TempFolder dir;
    struct Case {
        std::string what;
        core::Bytes file;
        std::string error;
    };
    core::Bytes compressed(100, 0);
    compressed[0] = 0x10, compressed[1] = 0xFB;
    const std::vector<Case> cases = {
        {"one byte", core::Bytes(1, 0), "error: NotAMission\n"},
        {"compressed, before the length test", compressed, "error: Compressed\n"},
        {"215 bytes", core::Bytes(215, 0), "error: NotAMission\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(dir / "m.dte", c.file);
        const tool_test::Run r = runTool({"dte", "info", dir / "m.dte"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.error);
    }
    EXPECT_EQ(runTool({"dte", "info", dir / "missing.dte"}).err, "error: FileNotFound\n");
}

TEST(DteCommands, SectionsOfADirectoryPointingPastTheEnd) {
    TempFolder dir;
    core::Bytes image(216, 0);
    for (std::size_t i = 0; i < 27; ++i) mf::setEntry(image, i, static_cast<std::uint16_t>(i), 0x10000 + static_cast<std::uint32_t>(i));
    mf::setEntry(image, 1, 3, 0xFFFF);
    writeFile(dir / "m.dte", image);
    const tool_test::Run r = runTool({"dte", "sections", dir / "m.dte"});
    EXPECT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::vector<std::string> all;
    for (std::string line; std::getline(lines, line);) all.push_back(line);
    ASSERT_EQ(all.size(), 28u);
    EXPECT_EQ(all[1], "  0      0   0x00  00010000  strings");  // count 0 with an offset is listed as it is
    EXPECT_EQ(all[2], "  1      -      -    unused  operands_a");
    EXPECT_EQ(all[27], " 26     26   0x00  0001001a  operands_c");
}

TEST(DteCommands, SectionsRunningPastTheFileAreTruncated) {
    TempFolder dir;
    core::Bytes image = mf::buildMission(mf::sampleMission());
    image.resize(image.size() - 1);
    mf::setEntry(image, 3, 200, mf::entryOffset(image, 3));
    mf::setEntry(image, 5, 200, mf::entryOffset(image, 5));
    mf::setEntry(image, 6, 0x7FFF, mf::entryOffset(image, 6));
    writeFile(dir / "m.dte", image);
    for (std::string_view sub : {"info", "ships", "triggers", "parts", "script"}) {
        SCOPED_TRACE(sub);
        const tool_test::Run r = runTool({"dte", sub, dir / "m.dte"});
        EXPECT_EQ(r.err, "error: Truncated\n");
        // ships prints its header first; the others check before their first line.
        EXPECT_EQ(r.out, sub == "ships" ? golden("ships.txt").substr(0, 125) : "");
    }
}

TEST(DteCommands, EmptyMissionListsHeadersAlone) {
    TempFolder dir;
    writeFile(dir / "m.dte", mf::buildMission({}));
    EXPECT_EQ(runTool({"dte", "ships", dir / "m.dte"}).out, golden("ships.txt").substr(0, 125));
    EXPECT_EQ(runTool({"dte", "triggers", dir / "m.dte"}).out,
              "index  condition                   component  repeat   start  block  subject\n");
    EXPECT_EQ(runTool({"dte", "script", dir / "m.dte"}).out, "0 bytes of script in 0 routines\n");
    EXPECT_EQ(runTool({"dte", "parts", dir / "m.dte"}).out,
              "0 parts over 0 bytes of script\n\n  #  offset  bytes  args  block  name\n\n0 of 0 entry blocks decode cleanly\n");
    const tool_test::Run info = runTool({"dte", "info", dir / "m.dte"});
    EXPECT_EQ(info.out, "image:     220B\nships:     0 (0 named)\ntriggers:  0\nglobals:   0\nstrings:   1 in a 4-byte pool\n"
                        "script:    0 bytes\n");
}

TEST(DteCommands, StringsWithoutAPoolPrintNothing) {
    TempFolder dir;
    core::Bytes image = mf::buildMission(mf::sampleMission());
    mf::setEntry(image, 0, 10, 0xFFFF);
    writeFile(dir / "m.dte", image);
    const tool_test::Run r = runTool({"dte", "strings", dir / "m.dte"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

TEST(DteCommands, LaterCommandsAreNotBuiltYet) {
    TempFolder dir;
    EXPECT_EQ(runTool({"dte", "definitions"}).err, "error: NotBuiltYet\n");
    EXPECT_EQ(runTool({"dte", "check", dir / "m.dte"}).err, "error: NotBuiltYet\n");
}

TEST(DteCommands, BuildReportsTheSourcesFirstFault) {
    TempFolder dir;
    const std::string source = dir / "m.luau";
    auto build = [&](std::string_view text) {
        writeFile(dir / "m.luau", core::Bytes(text.begin(), text.end()));
        return runTool({"dte", "build", source, dir / "out.dte"});
    };
    const tool_test::Run invalid = build("a = ship(\"A\")\na = squad(\"S\", {})\nx = = 1\n");
    EXPECT_EQ(invalid.status, 1);
    EXPECT_EQ(invalid.out, source + ":3:5: Expected identifier when parsing expression, got '='\n");
    EXPECT_EQ(invalid.err, "");
    const tool_test::Run twice = build("a = ship(\"A\")\na = squad(\"S\", {})\n");
    EXPECT_EQ(twice.out, source + ":2:1: `a` is declared already, at 1:5\n");
    // A source that compiles is written whole: the empty source is the bare template.
    const tool_test::Run passes = build("");
    EXPECT_EQ(passes.status, 0);
    EXPECT_EQ(passes.err, "");
    EXPECT_EQ(std::filesystem::file_size(dir / "out.dte"), 850'919u);
    EXPECT_EQ(runTool({"dte", "build", dir / "none.luau", dir / "out.dte"}).err, "error: FileNotFound\n");
}

TEST(DteCommands, SmallMissionsAndTheirCounts) {
    TempFolder dir;
    auto run = [&](std::string_view sub, const mf::Mission& m) {
        writeFile(dir / "m.dte", mf::buildMission(m));
        const tool_test::Run r = runTool({"dte", sub, dir / "m.dte"});
        EXPECT_EQ(r.err, "");
        return r.out;
    };
    // Parts over an absent script: the blocks read as 0 and none is clean.
    mf::Mission no_script;
    no_script.parts = {{"a", 0, 0, 0, 1}, {"b", 0xFFFF, 0, 0, 0}};
    EXPECT_EQ(run("parts", no_script), "2 parts over 0 bytes of script\n\n  #  offset  bytes  args  block  name\n"
                                       "  0       0      2     0      0  a\n  1       -      -     -      -  b\n\n"
                                       "0 of 1 entry blocks decode cleanly\n");
    // One part over two bytes of script, which hold a size word of 2: no block.
    mf::Mission two;
    two.script = {2, 0};
    two.parts = {{"", 0, 0, 0, 1}};
    EXPECT_EQ(run("parts", two).substr(0, 32), "1 part over 2 bytes of script\n\n ");
    EXPECT_EQ(run("script", two), "2 bytes of script in 1 routine\n\n0 to 2: part 0\n  no block here\n");
    // Without objects no trigger has an owner.
    mf::Mission unowned;
    unowned.triggers.resize(2);
    const std::string triggers = run("triggers", unowned);
    EXPECT_EQ(triggers.substr(triggers.find('\n') + 1),
              "    0  shot_at                             -  once     now        -  none, so it never fires\n"
              "    1  shot_at                             -  once     now        -  none, so it never fires\n");
    // Ships whose names are all empty: none named, and an empty player line.
    mf::Mission nameless;
    nameless.ships.resize(2);
    const std::string info = run("info", nameless);
    EXPECT_NE(info.find("ships:     2 (0 named)\n"), std::string::npos);
    EXPECT_EQ(info.substr(info.size() - 12), "player:    \n");
}
