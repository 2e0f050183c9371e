// Reads any bytes as a mission image: binding, the directory, the routine index, the objects and formations,
// then analyses and decodes every routine the index finds and writes each reached instruction.
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/mission_bind.h"
#include "formats/mission_file.h"
#include "formats/script_analysis.h"
#include "formats/script_listing.h"
#include "formats/script_statements.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const core::ByteSpan image(data, size);
    (void)formats::bindMissionFile(core::Bytes(image.begin(), image.end()));
    auto mission = formats::viewMissionFile(image);
    if (!mission) return 0;
    (void)formats::missionOwnName(*mission);
    (void)formats::readMissionObjects(*mission);
    (void)formats::readFormationRecord(*mission, 0);
    auto routines = formats::indexMissionSections(*mission);
    if (!routines) return 0;
    const core::ByteSpan script = *formats::scriptSection(*mission);
    for (const formats::ScriptRoutine& r : *routines) {
        auto analysis = formats::analyseMissionScript(script, r.start).valueOr(std::nullopt);
        if (!analysis) continue;
        const auto constants = formats::routineConstants(script, r.start, r.length);
        std::string text;
        for (const formats::ScriptInstruction& in : analysis->instructions) formats::writeInstruction(text, *mission, in, constants);
        formats::StatementDecoder decoder = formats::statementDecoder(script, r.start, analysis->instructions);
        (void)formats::decodeStatements(decoder, UINT64_MAX);
    }
    return 0;
}
