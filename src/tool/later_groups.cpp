// Command groups whose handlers belong to the tool's model and sibling-game parts. They are parsed
// and dispatched already and answer NotBuiltYet until those parts arrive, rather than printing
// anything that might be taken for their output.
#include "tool/commands.h"

namespace tool {

Result<void> runDkfCommand(const DkfCommand&, const ToolContext&) { return Error::NotBuiltYet; }
Result<void> runVarnCommand(const ToolContext&, std::string_view, std::optional<std::string_view>) {
    return Error::NotBuiltYet;
}

}  // namespace tool
