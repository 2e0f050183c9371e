// The debugger's text of one instruction.
#include <gtest/gtest.h>

#include "formats/mission_file.h"
#include "formats/script_analysis.h"
#include "formats/script_listing.h"
#include "mission_fixture.h"

using namespace formats;
namespace mf = mission_fixture;

namespace {

// The line body of the instruction whose bytes are `code`, placed at `offset`.
std::string line(const MissionFile& mission, const core::Bytes& code, std::uint64_t offset = 5,
                 std::vector<std::uint32_t> constants = {7, 0xFFFFFFFF}) {
    core::Bytes bytes(offset, 0);
    bytes.insert(bytes.end(), code.begin(), code.end());
    const std::optional<ScriptInstruction> in = decodeInstruction(bytes, bytes.size(), offset);
    EXPECT_TRUE(in);
    std::string out;
    if (in) writeInstruction(out, mission, *in, constants);
    return out;
}

}  // namespace

TEST(ScriptListing, DebuggerLines) {
    const core::Bytes image = mf::buildMission(mf::sampleMission());
    const MissionFile m = *viewMissionFile(image);
    struct Case {
        core::Bytes code;
        std::uint64_t offset;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{66, 0x00, 0x10}, 120, "   120  42 00 10    jump   -> 137"},
        {{35, 0x00, 0x09}, 88, "    88  23 00 09    branch_if_zero   -> 98 if zero"},
        {{33, 0x0B}, 5, "     5  21 0b       command   SetAI"},
        {{33, 95}, 5, "     5  21 5f       command"},
        {{44, 0x00}, 5, "     5  2c 00       push_ship   0  Alpha"},
        {{44, 0x02}, 5, "     5  2c 02       push_ship   2"},  // a ship without a name
        {{77, 1}, 5, "     5  4d 01       spawn_part   1  Helper"},
        {{74, 1}, 5, "     5  4a 01       call_part_b   1"},
        {{64, 1}, 1234567, "1234567  40 01       select_global   1  count"},
        {{81, 2, 0, 12, 0, 12, 50, 0, 0xFF, 0xFF, 1, 0}, 5, "     5  51 02 00 0c random_branch   -> 17 | 17 | 65540"},
        {{42, 5, 'a', 'b', 'c', 0}, 5, "     5  2a 05 61 62 push_string   \"abc\""},
        {{42, 3, 7, 0}, 5, "     5  2a 03 07 00 push_string   07 00"},
        {{42, 0}, 5, "     5  2a 00       push_string  "},
        {{42, 2, 0}, 5, "     5  2a 02 00    push_string   \"\""},  // a text of its NUL alone
        {{42, 3, 'H', 0}, 5, "     5  2a 03 48 00 push_string   \"H\""},
        {{42, 3, 0, 'i'}, 5, "     5  2a 03 00 69 push_string   00 69"},
        {{40, 1}, 5, "     5  28 01       push_constant   = 4294967295"},
        {{40, 2}, 5, "     5  28 02       push_constant   (past the constants)"},
        {{41, 0, 1}, 5, "     5  29 00 01    push_constant_wide   = 4294967295"},
        {{71, 1, 4}, 5, "     5  47 01 04    push_component   1  Beta, component 4"},
        {{71, 2, 4}, 5, "     5  47 02 04    push_component   2  , component 4"},  // a name past the file
        {{71, 9, 4}, 5, "     5  47 09 04    push_component   9, component 4"},
        {{75, 1, 2, 3}, 5, "     5  4b 01 02 03 push_event_value"},
        {{67}, 5, "     5  43          return"},
        {{37}, 5, "     5  25          return_alt"},
        {{72}, 5, "     5  48          push_null"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(line(m, c.code, c.offset), c.expected);
    }
}

TEST(ScriptListing, OrderNames) {
    std::string text;
    for (std::uint16_t order : {3, 46, 200, 0x8000}) writeOrderNameAfter(text, order);
    EXPECT_EQ(text, "  launch_jack_hammer  order 46  order 200  order -32768");
}

TEST(ScriptListing, ComponentsWithoutAShipsSection) {
    mf::Mission mission = mf::sampleMission();
    mission.absent = {3};
    const core::Bytes image = mf::buildMission(mission);
    EXPECT_EQ(line(*viewMissionFile(image), {71, 1, 4}), "     5  47 01 04    push_component   1, component 4");
}
