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
#include "tool/ship_type_models.h"
#include "mounted_model_fixture.h"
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
    tool_test::TempFolder dir;
    tool_test::writeFile(dir / "Model.SHP", std::string_view("a"));
    tool_test::writeFile(dir / "m.dte", std::string_view("b"));
    std::filesystem::create_directories(dir.path() / "Sub");
    auto folder = tool::listInputFolder(dir / "m.dte");
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->names.size(), 2u);
    EXPECT_EQ(folder->names.at("model.shp"), "Model.SHP");
    EXPECT_FALSE(tool::listInputFolder(dir / "missing/m.dte"));
}

namespace {

// The subject column of each trigger row, from the object's kind word on.
std::vector<std::string> subjects(const std::string& listing) {
    std::vector<std::string> out;
    std::size_t pos = listing.find('\n') + 1;
    while (pos < listing.size()) {
        const std::size_t end = listing.find('\n', pos);
        const std::string line = listing.substr(pos, end - pos);
        out.push_back(line.substr(line.find("ship ")));
        pos = end + 1;
    }
    return out;
}

}  // namespace

TEST(DteListings, ComponentsNamedFromTheShipsModels) {
    namespace mm = mounted_model_fixture;
    tool_test::TempFolder dir;
    tool_test::writeFile(dir / "Fighter.SHP", mm::listing({{"hull  "}, {"engine", false}, {"wing", true, {{1, 1}}}}));
    tool_test::writeFile(dir / "02_gat_laser.shp", mm::listing({{"barrel"}}));
    tool_test::writeFile(dir / "broken.shp", std::string_view("not a model\n"));
    tool_test::writeFile(dir / "plain.shp", mm::model(0, {{"hull"}}));
    std::vector<std::string_view> names(244);
    names[3] = "fighter.shp";
    names[5] = "gone.shp";
    names[6] = "broken.shp";
    names[7] = "plain.shp";
    const tool::ShipTypeModels types(names);
    tool::InputFolder folder = tool::listInputFolder(dir / "m.dte").value();
    const tool::ComponentNaming naming{folder, types};

    // Ship 0 is a fighter with components hull, wing and a turret's barrel; the others' models
    // are missing in one way or another.
    mf::Mission m;
    const std::uint16_t ship_types[] = {3, 4, 995, 5, 6, 7, 247};
    for (std::uint16_t i = 0; i < std::size(ship_types); ++i) {
        mf::Ship ship;
        ship.object = i;
        ship.name = "s" + std::to_string(i);
        ship.type = ship_types[i];
        m.ships.push_back(ship);
        m.objects.push_back({0, static_cast<std::uint8_t>(i == 0 ? 5 : 1), static_cast<std::uint16_t>(i == 0 ? 0 : i + 4)});
    }
    for (std::uint8_t component : {0, 1, 2, 3, 255, 0, 0, 0, 0, 0, 0}) {
        mf::Trigger t;
        t.component = component;
        m.triggers.push_back(t);
    }
    const core::Bytes image = mf::buildMission(m);
    const formats::MissionFile mission = *formats::viewMissionFile(image);
    const auto list = [&](const tool::ComponentNaming* components) {
        std::string text;
        tool::OutputWriter out = tool::OutputWriter::toString(&text);
        EXPECT_TRUE(tool::listMissionTriggers(out, mission, components));
        (void)out.flush();
        return subjects(text);
    };
    const std::vector<std::string> named = {
        "ship 0  s0, component \"hull\"",
        "ship 0  s0, component \"wing\"",
        "ship 0  s0, component \"barrel\" on 02_gat_laser.shp",
        "ship 0  s0, component out of range: fighter.shp lists 3",
        "ship 0  s0",
        "ship 1  s1, component",                                 // a type without a model
        "ship 2  s2, component",                                 // not a ship type
        "ship 3  s3, component",                                 // no such file
        "ship 4  s4, component",                                 // not a model
        "ship 5  s5, component out of range: plain.shp lists 0",  // lists no components
        "ship 6  s6, component",                                 // t_fighter.shp is missing
    };
    EXPECT_EQ(list(&naming), named);
    std::vector<std::string> bare = named;
    for (std::string& s : bare) s = s.substr(0, s.find(", component") == std::string::npos ? s.size() : s.find(", component") + 11);
    EXPECT_EQ(list(nullptr), bare);

    // The script listing names a pushed component the same way.
    mf::Code code;
    code.emit(O::push_component, {0, 2}).emit(O::push_component, {0, 9}).emit(O::push_component, {1, 0}).emit(O::return_);
    m.script = mf::block(code.bytes, {});
    m.parts = {{"p", 0, 0, 0, static_cast<std::uint16_t>(m.script.size() / 2)}};
    const core::Bytes with_script = mf::buildMission(m);
    const formats::MissionFile scripted = *formats::viewMissionFile(with_script);
    const core::ByteSpan script = *formats::scriptSection(scripted);
    const auto analysis = formats::analyseMissionScript(script, 0).value();
    std::string text;
    tool::OutputWriter out = tool::OutputWriter::toString(&text);
    EXPECT_TRUE(tool::disassembleScript(out, scripted, *analysis, {}, {}, &naming));
    (void)out.flush();
    const auto operands = operandTexts(text);
    ASSERT_GE(operands.size(), 3u);
    EXPECT_EQ(operands[0], "   0  s0, component 2 \"barrel\" on 02_gat_laser.shp");
    EXPECT_EQ(operands[1], "   0  s0, component 9 out of range: fighter.shp lists 3");
    EXPECT_EQ(operands[2], "   1  s1, component 0");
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
