// Command groups whose handlers belong to the tool's mission, model, archive, film, stats and
// sibling-game parts, and the speech codec. They are parsed and dispatched already and answer
// NotBuiltYet until those parts arrive, rather than printing anything that might be taken for
// their output.
#include "tool/commands.h"
#include "tool/mission_listing.h"
#include "tool/save_form.h"
#include "tool/speech_codec.h"

namespace tool {

Result<void> runDkfCommand(const DkfCommand&, const ToolContext&) { return Error::NotBuiltYet; }
Result<void> runFm8Command(const Fm8Command&, const ToolContext&) { return Error::NotBuiltYet; }
Result<void> runHogCommand(const HogCommand&, const ToolContext&) { return Error::NotBuiltYet; }
Result<void> runShpCommand(const ShpCommand&, const ToolContext&) { return Error::NotBuiltYet; }
Result<void> listStatsTable(std::string_view, const ToolContext&) { return Error::NotBuiltYet; }
Result<void> runVarnCommand(const ToolContext&, std::string_view, std::optional<std::string_view>) {
    return Error::NotBuiltYet;
}

// The mission listings that varn parts and varn script share with the dte commands.
Result<void> listMissionParts(const ToolContext&, core::ByteSpan, const MissionDirectory&) { return Error::NotBuiltYet; }
Result<void> listMissionScript(const ToolContext&, core::ByteSpan, const MissionDirectory&) { return Error::NotBuiltYet; }

// save info's printer.
Result<void> printSaveInfo(OutputWriter&, const SaveForm&) { return Error::NotBuiltYet; }

Result<std::vector<std::int16_t>> decodeSpeech(const SpeechHeader&, core::ByteSpan) { return Error::NotBuiltYet; }
std::optional<std::array<std::uint8_t, 4>> speechScrambleKey() { return std::nullopt; }
Result<void> encodeSpeechFile(std::string_view, std::string_view, OutputWriter&) { return Error::NotBuiltYet; }

}  // namespace tool
