// A mod's mission renumbered with the tables the mods' definitions read.
#include <gtest/gtest.h>

#include "../formats/mission_fixture.h"
#include "formats/mission_lookup.h"
#include "mods/mod_definitions.h"

using namespace mods;
using core::Bytes;
using O = formats::ScriptOpcode;

namespace {

// One ship of `type` flown by `pilot`, and a script that reads and selects game variables.
Bytes mission(std::uint16_t type, std::uint8_t pilot, std::uint8_t read, std::uint8_t selected) {
    mission_fixture::Mission m;
    m.ships.push_back({0, "Alpha", 255, pilot, 0, type, 0, 0, 0, 0, 0, 0, {}});
    mission_fixture::Code code;
    code.emit(O::select_array, {selected}).emit(O::push_array, {read}).emit(O::assign);
    code.emit(O::push_byte, {2}).emit(O::return_);
    m.script = mission_fixture::block(code.bytes);
    m.parts.push_back({"Start", 0, 0, 0, static_cast<std::uint16_t>(m.script.size() / 2)});
    return mission_fixture::buildMission(m);
}

}  // namespace

TEST(ModMissionNumbers, AModsMissionNamesItsDefinitionsAndItsClaimsByTheEnginesNumbers) {
    const std::string base_ini =
        "[ShipTypes]\ncruiser=300\n[ShipType cruiser]\nModel=c.shp\n"
        "[Pilots]\nace=200\n[Pilot ace]\nBase=1\n"
        "[GameVariables]\nflag=40\n";
    const std::string fleet_ini =
        "[Mod]\nRequires=base\n"
        "[ShipTypes]\nteapot=256\nbase:cruiser=257\n[ShipType teapot]\nModel=t.shp\n"
        "[Pilots]\nrookie=194\nbase:ace=195\n[Pilot rookie]\nBase=2\n"
        "[GameVariables]\nscore=38\nbase:flag=39\n";
    const std::vector<DefinitionMod> mods = {{"base", base_ini, nullptr}, {"Fleet.hog", fleet_ini, nullptr}};
    const Result<ModDefinitions> d = readModDefinitions(mods);
    ASSERT_TRUE(d.ok());
    const formats::ModAdditions additions = modAdditions(*d);

    struct Case {
        std::string_view what;
        std::string_view mod;
        std::uint16_t type;
        std::uint8_t pilot, read, selected;
        std::uint16_t expected_type;
        std::uint8_t expected_pilot, expected_read, expected_selected;
    };
    const Case cases[] = {
        {"its own", "Fleet.hog", 256, 194, 38, 38, 257, 195, 65, 65},
        {"what it claims", "Fleet.hog", 257, 195, 39, 39, 256, 194, 64, 64},
        {"the game's own numbers", "Fleet.hog", 12, 7, 20, 20, 12, 7, 20, 20},
        {"the other mod's keys mean its own", "base", 300, 200, 40, 38, 256, 194, 64, 38},
        {"a mod that adds nothing", "Other", 256, 194, 38, 38, 256, 194, 38, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes image = mission(c.type, c.pilot, c.read, c.selected);
        ASSERT_TRUE(formats::renumberModMission(image, c.mod, additions, "mission7.dte").ok());
        EXPECT_EQ(image, mission(c.expected_type, c.expected_pilot, c.expected_read, c.expected_selected));
    }
}
