// Thousands of mutated mission images and script blocks from a fixed seed: the reader, the
// routine analysis and the statement decoder may refuse them but never read outside what they
// were given or break their own promises. The fuzz targets go further under the sanitizers.
#include <gtest/gtest.h>

#include <random>

#include "fixtures.h"
#include "formats/mission_bind.h"
#include "formats/mission_file.h"
#include "formats/script_analysis.h"
#include "formats/script_listing.h"
#include "formats/script_statements.h"
#include "mission_fixture.h"

using namespace formats;
namespace mf = mission_fixture;

namespace {

constexpr int rounds = 3000;

// Checks the analysis' promises for the block at `start` and decodes it as statements.
void checkRoutine(const MissionFile& mission, core::ByteSpan script, std::uint64_t start, std::uint64_t extent) {
    const std::optional<ScriptAnalysis> analysis = analyseMissionScript(script, start).value();
    const std::vector<std::uint32_t> constants = routineConstants(script, start, extent);
    if (!analysis) {
        ASSERT_TRUE(constants.empty());
        return;
    }
    const BlockBody body = *blockBody(script, start);
    ASSERT_LE(body.end, script.size());
    std::uint64_t previous = 0;
    for (std::size_t i = 0; i < analysis->instructions.size(); ++i) {
        const ScriptInstruction& in = analysis->instructions[i];
        ASSERT_TRUE(i == 0 || in.offset > previous);
        ASSERT_GE(in.offset, body.start);
        ASSERT_LE(in.end(), body.end);
        previous = in.offset;
        std::string text;
        writeInstruction(text, mission, in, constants);
        ASSERT_FALSE(text.empty());
    }
    StatementDecoder decoder = statementDecoder(script, start, analysis->instructions);
    (void)decodeStatements(decoder, UINT64_MAX);
}

void checkImage(const core::Bytes& image) {
    (void)bindMissionFile(image);
    auto mission = viewMissionFile(image);
    if (!mission) return;
    (void)missionOwnName(*mission);
    (void)readMissionObjects(*mission);
    (void)readFormationRecord(*mission, 0);
    (void)bindTriggers(*mission);
    auto routines = indexMissionSections(*mission);
    if (!routines) return;
    const core::ByteSpan script = *scriptSection(*mission);
    for (const ScriptRoutine& r : *routines) {
        ASSERT_TRUE(r.owner == ScriptRoutine::Owner::part || !r.triggers.empty());
        checkRoutine(*mission, script, r.start, r.length);
    }
}

}  // namespace

TEST(MissionRandomInputs, Images) {
    std::mt19937 rng(701);
    const core::Bytes seed = mf::buildMission(mf::sampleMission());
    for (int i = 0; i < rounds; ++i) {
        SCOPED_TRACE(i);
        checkImage(fixtures::mutate(seed, rng));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(MissionRandomInputs, ScriptBlocks) {
    std::mt19937 rng(702);
    const core::Bytes image = mf::buildMission(mf::sampleMission());
    const MissionFile mission = *viewMissionFile(image);
    const core::Bytes script(scriptSection(mission)->begin(), scriptSection(mission)->end());
    for (int i = 0; i < rounds; ++i) {
        SCOPED_TRACE(i);
        const core::Bytes mutated = fixtures::mutate(script, rng);
        for (std::uint64_t start : {0, 28, 52, 184}) checkRoutine(mission, mutated, start, 200);
        if (::testing::Test::HasFatalFailure()) return;
    }
}
