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
Result<void> runShpCommand(const ShpCommand&, const ToolContext&) { return Error::NotBuiltYet; }
Result<void> runVarnCommand(const ToolContext&, std::string_view, std::optional<std::string_view>) {
    return Error::NotBuiltYet;
}

// The mission listings that varn parts and varn script share with the dte commands.
Result<void> listMissionParts(const ToolContext&, core::ByteSpan, const MissionDirectory&) { return Error::NotBuiltYet; }
Result<void> listMissionScript(const ToolContext&, core::ByteSpan, const MissionDirectory&) { return Error::NotBuiltYet; }

}  // namespace tool
