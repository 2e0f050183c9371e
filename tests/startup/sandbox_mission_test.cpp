// The sandbox mission the engine carries: the bytes the engine promises of it, that they are what
// our source compiles to today, and that the mission plays on the engine's own readers.
#include "startup/sandbox_mission.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formats/mission_bind.h"
#include "formats/mission_file.h"
#include "formats/script_analysis.h"
#include "formats/script_statements.h"
#include "mods/game_tables.h"
#include "tool/mission_compile.h"
#include "tool/mission_tree.h"

namespace {

using formats::MissionSection;

std::size_t sectionIndex(MissionSection s) { return static_cast<std::size_t>(s); }

formats::BoundMission boundSandbox() {
    const core::ByteSpan image = startup::sandboxMission();
    Result<formats::BoundMission> bound = formats::bindMissionFile(core::Bytes(image.begin(), image.end()));
    EXPECT_TRUE(bound.ok()) << errorName(bound.error());
    return bound ? std::move(*bound) : formats::BoundMission{};
}

std::uint32_t le32(core::ByteSpan b, std::size_t at) { return formats::fieldU32(b.subspan(at, 4), 0); }

TEST(SandboxMission, TheImageHoldsTheFactsTheEngineStatesOfIt) {
    const formats::BoundMission bound = boundSandbox();
    ASSERT_EQ(bound.image.size(), 850'935u);
    const formats::MissionFile view = bound.view();
    struct Count {
        MissionSection section;
        std::uint16_t count;
    };
    const Count counts[] = {
        {MissionSection::ships, 22},          {MissionSection::flight_groups, 5}, {MissionSection::triggers, 0},
        {MissionSection::script, 102},        {MissionSection::script_flags, 204},
        {MissionSection::command_flags, 95},  {MissionSection::obrynth_name, 16},
    };
    for (const Count& c : counts) {
        EXPECT_EQ(view.entry(sectionIndex(c.section)).count, c.count) << *formats::missionSectionName(sectionIndex(c.section));
    }
    // The directory's 128 slots all carry flag byte 15, so the format flags are 0xF; slot 27's
    // offset is the file's length and the own-name section lies right after the template.
    for (std::size_t slot = 0; slot < 128; ++slot) EXPECT_EQ(bound.image[slot * 8 + 3], 15) << "slot " << slot;
    EXPECT_EQ(bound.flags_summary, 0xF);
    EXPECT_EQ(le32(bound.image, 220), 850'935u);
    EXPECT_EQ(view.entry(sectionIndex(MissionSection::obrynth_name)).offset, 850'919u);
    const std::uint8_t own_name[] = {'O', 'B', 'M', 'N', 1, 0, 7, 0, 'S', 'a', 'n', 'd', 'b', 'o', 'x', 0};
    EXPECT_TRUE(std::equal(std::begin(own_name), std::end(own_name), bound.image.begin() + 850'919));
    EXPECT_EQ(formats::missionOwnName(view), "Sandbox");

    Result<formats::SectionRecords> ships =
        formats::sectionRecords(view, sectionIndex(MissionSection::ships), formats::record_size::ship);
    ASSERT_TRUE(ships.ok() && ships->count == 22);
    const core::ByteSpan player = ships->record(0);
    EXPECT_EQ(formats::missionText(view, formats::fieldU16(player, 4)), "Player");
    EXPECT_EQ(formats::fieldU16(player, 24), 0);
    EXPECT_EQ(formats::fieldU16(player, 40), 0xFFFF);  // no launch
}

// The embedded image is what the in-tree source compiles to now, and the compile gives the same
// bytes each time: a change of the source or the compiler that the build didn't carry over, or a
// compile that depends on more than its source, shows here.
TEST(SandboxMission, TheSourceCompilesToTheEmbeddedBytesEachTime) {
    std::ifstream in(OBR_SANDBOX_SOURCE, std::ios::binary);
    ASSERT_TRUE(in) << OBR_SANDBOX_SOURCE;
    std::ostringstream text;
    text << in.rdbuf();
    const core::ByteSpan embedded = startup::sandboxMission();
    for (int time = 0; time < 2; ++time) {
        Result<tool::MissionTree> tree = tool::parseMissionText(text.str());
        ASSERT_TRUE(tree.ok()) << errorName(tree.error());
        tool::SourceError error;
        Result<core::Bytes> image = tool::buildMission(*tree, error);
        ASSERT_TRUE(image.ok()) << errorName(image.error()) << ": " << error.message;
        EXPECT_TRUE(std::equal(image->begin(), image->end(), embedded.begin(), embedded.end())) << "compile " << time;
    }
}

TEST(SandboxMission, ItsScriptDecodesARunsAtStartAndEveryShipHasAModel) {
    const formats::BoundMission bound = boundSandbox();
    const formats::MissionFile view = bound.view();
    Result<core::ByteSpan> script = formats::scriptSection(view);
    ASSERT_TRUE(script.ok());
    Result<std::vector<formats::ScriptRoutine>> routines = formats::readSectionIndex(view);
    ASSERT_TRUE(routines.ok());
    ASSERT_FALSE(routines->empty());
    for (const formats::ScriptRoutine& r : *routines) {
        SCOPED_TRACE(r.start);
        Result<std::optional<formats::ScriptAnalysis>> analysis = formats::analyseMissionScript(*script, r.start);
        ASSERT_TRUE(analysis.ok() && analysis->has_value());
        EXPECT_FALSE((*analysis)->undecodable);
        EXPECT_EQ((*analysis)->unreached_bytes, 0u);
        const std::optional<formats::BlockBody> body = formats::blockBody(*script, r.start);
        ASSERT_TRUE(body);
        formats::StatementDecoder decoder = formats::statementDecoder(*script, r.start, (*analysis)->instructions);
        Result<std::vector<formats::Statement>> statements = formats::decodeStatements(decoder, body->end);
        ASSERT_TRUE(statements.ok()) << errorName(statements.error());
        EXPECT_FALSE(statements->empty());
    }

    // A part runs at start (bit 0 of byte 12 of its record), and it has code.
    Result<formats::SectionRecords> parts =
        formats::sectionRecords(view, sectionIndex(MissionSection::parts), formats::record_size::part);
    ASSERT_TRUE(parts.ok());
    bool starts = false;
    for (std::size_t i = 0; i < parts->count; ++i) {
        if ((formats::fieldU8(parts->record(i), 12) & 1) && bound.parts[i].exists && bound.parts[i].offset != 0) starts = true;
    }
    EXPECT_TRUE(starts);

    // Markers (types 995 to 999) aside, every ship is of a game type with a model file.
    Result<formats::SectionRecords> ships =
        formats::sectionRecords(view, sectionIndex(MissionSection::ships), formats::record_size::ship);
    ASSERT_TRUE(ships.ok());
    std::size_t markers = 0;
    for (std::size_t i = 0; i < ships->count; ++i) {
        const std::uint16_t type = formats::fieldU16(ships->record(i), 24);
        if (type >= 995 && type <= 999) {
            ++markers;
            continue;
        }
        EXPECT_TRUE(mods::gameShipTypeModelFile(type).has_value()) << "ship " << i << " of type " << type;
    }
    EXPECT_GT(markers, 0u);
}

}  // namespace
