// The listings' own rules beyond the golden texts: order notes, command naming, section names,
// source positions, the input folder, and listings of thousands of damaged missions.
#include <gtest/gtest.h>

#include <random>

#include "../formats/fixtures.h"
#include "../formats/mission_fixture.h"
#include "formats/mission_file.h"
#include "formats/script_analysis.h"
#include "tool/context.h"
#include "tool/dte_listings.h"
#include "tool/dte_source.h"
#include "tool/mission_listing.h"
#include "tool_test_support.h"

namespace mf = mission_fixture;
using formats::ScriptOpcode;
using O = ScriptOpcode;

namespace {

// The disassembly of one part whose code is `code`, with the given naming.
std::string disassembly(const mf::Code& code, const std::vector<std::uint32_t>& constants = {},
                        tool::CommandNaming naming = {}) {
    mf::Mission m;
    m.script = mf::block(code.bytes, constants);
    m.parts = {{"p", 0, 0, 0, static_cast<std::uint16_t>(m.script.size() / 2)}};
    const core::Bytes image = mf::buildMission(m);
    const formats::MissionFile mission = *formats::viewMissionFile(image);
    const core::ByteSpan script = *formats::scriptSection(mission);
    const auto analysis = formats::analyseMissionScript(script, 0).value();
    std::string text;
    tool::OutputWriter out = tool::OutputWriter::toString(&text);
    EXPECT_TRUE(tool::disassembleScript(out, mission, *analysis, formats::routineConstants(script, 0, script.size()), naming, nullptr));
    (void)out.flush();
    return text;
}

// The text after the opcode's name on each line.
std::vector<std::string> operandTexts(const std::string& listing) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < listing.size()) {
        const std::size_t end = listing.find('\n', pos);
        const std::string line = listing.substr(pos, end - pos);
        const std::size_t name = line.find_first_not_of(' ', 21);
        const std::size_t after = line.find(' ', name);
        out.push_back(after == std::string::npos ? "" : line.substr(after));
        pos = end + 1;
    }
    return out;
}

}  // namespace

TEST(DteListings, OrderNotesOnTheAiModeArgument) {
    struct Case {
        const char* what;
        int order;
        std::string note;
    };
    for (const Case& c : {Case{"named", 1, "  Fly Aimlessly"}, Case{"no display name", 3, "  launch_jack_hammer"},
                          Case{"no order", 46, ""}}) {
        SCOPED_TRACE(c.what);
        mf::Code code;
        code.emit(O::push_ship, {0}).emit(O::push_byte, {c.order}).emit(O::push_byte, {0}).emit(O::push_null).emit(O::command, {11});
        EXPECT_EQ(operandTexts(disassembly(code))[1], "   " + std::to_string(c.order) + c.note);
    }
    // Order 200 through the constants; a push that is not contiguous with the command gets none.
    mf::Code constant;
    constant.emit(O::push_ship, {0}).emit(O::push_constant, {0}).emit(O::push_byte, {0}).emit(O::push_null).emit(O::command, {11});
    EXPECT_EQ(operandTexts(disassembly(constant, {200}))[1], "   = 200  order 200");
    mf::Code gap;
    gap.emit(O::push_ship, {0}).emit(O::push_byte, {1}).emit(O::push_byte, {0}).emit(O::push_null);
    const int over = gap.branch(O::jump);
    gap.raw(0xEE).place(over).emit(O::command, {11});
    EXPECT_EQ(operandTexts(disassembly(gap))[1], "   1");
    // Too many pushes for the command's four parameters: the first is no argument.
    mf::Code five;
    five.emit(O::push_byte, {1}).emit(O::push_byte, {1}).emit(O::push_byte, {1}).emit(O::push_byte, {0}).emit(O::push_null).emit(O::command, {11});
    const auto texts = operandTexts(disassembly(five));
    EXPECT_EQ(texts[0], "   1");
    EXPECT_EQ(texts[2], "   1  Fly Aimlessly");
    // Other namings never annotate, and name commands their own way.
    const std::string_view names[] = {"Zero", "One"};
    mf::Code listed;
    listed.emit(O::push_ship, {0}).emit(O::push_byte, {1}).emit(O::push_byte, {0}).emit(O::push_null).emit(O::command, {1});
    listed.emit(O::command, {11}).emit(O::command, {200}).emit(O::command_b, {11});
    const auto with_list = operandTexts(disassembly(listed, {}, {tool::CommandNaming::Kind::list, names}));
    EXPECT_EQ(with_list[1], "   1");
    EXPECT_EQ(with_list[4], "   One");
    EXPECT_EQ(with_list[5], "   0x0B");
    EXPECT_EQ(operandTexts(disassembly(listed, {}, {tool::CommandNaming::Kind::none, {}}))[6], "   0xC8");
    const auto catalogue = operandTexts(disassembly(listed));
    EXPECT_EQ(catalogue[6], "");
    EXPECT_EQ(catalogue[7], "   11");
}

TEST(DteListings, SectionNamesAndSourcePositions) {
    std::string text;
    tool::OutputWriter out = tool::OutputWriter::toString(&text);
    tool::writeSectionName(out, 5, 0);
    tool::writeSectionName(out, 5, 1);
    tool::writeSectionName(out, 27, 1);
    tool::writeSectionNumber(out, 200);
    out.put("\n");
    tool::writeSourcePosition(out, {0, 0});
    out.put(" ");
    tool::writeSourcePosition(out, {9, 99});
    out.put("\n");
    tool::writeSourceError(out, {"", {0, 4}});
    out.put("\n");
    tool::writeSourceErrorLine(out, "missions/a b/m.luau", {"`x` isn't a statement", {2, 0}});
    (void)out.flush();
    EXPECT_EQ(text, "\n, Orvessa's triggers\n, Orvessa's 27\nsection 200\n1:1 10:100\n1:5: \nmissions/a b/m.luau:3:1: `x` isn't a statement\n");
    EXPECT_EQ(tool::missionSectionName(21), "obrynth_name");
    EXPECT_EQ(tool::missionSectionName(27), "27");
}

TEST(DteListings, StringsSkipEmptyAndUnterminatedTexts) {
    std::string text;
    tool::OutputWriter out = tool::OutputWriter::toString(&text);
    const std::string pool("\0\0abc\0de", 8);
    tool::listStrings(out, core::asBytes(pool));
    tool::listStrings(out, {});
    (void)out.flush();
    EXPECT_EQ(text, "     2  abc\n");
}

TEST(DteListings, InputFolderNamesByLowerCase) {
    tool_test::TempDir dir;
    tool_test::writeFile(dir / "Model.SHP", std::string_view("a"));
    tool_test::writeFile(dir / "m.dte", std::string_view("b"));
    std::filesystem::create_directories(dir.path() / "Sub");
    auto folder = tool::listInputFolder(dir / "m.dte");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->names.size(), 2u);
    EXPECT_EQ(folder->names.at("model.shp"), "Model.SHP");
    EXPECT_FALSE(tool::listInputFolder(dir / "missing/m.dte"));
}

TEST(DteListings, DamagedMissionsListWithoutFault) {
    std::mt19937 rng(703);
    const core::Bytes seed = mf::buildMission(mf::sampleMission());
    for (int i = 0; i < 2000; ++i) {
        const core::Bytes image = fixtures::mutate(seed, rng);
        auto mission = formats::viewMissionFile(image);
        if (!mission) continue;
        std::string text;
        tool::OutputWriter out = tool::OutputWriter::toString(&text);
        (void)tool::listMissionParts(out, *mission);
        (void)tool::listMissionTriggers(out, *mission, nullptr);
        (void)tool::listMissionScript(out, *mission, nullptr, {});
        (void)out.flush();
    }
}
