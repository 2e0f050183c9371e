// Groups of this subsystem not written yet.
#include "tool/commands.h"

namespace tool {

Result<void> runFntCommand(const FntCommand&, const ToolContext&) { return Error::NotBuiltYet; }
Result<void> runSprCommand(const SprCommand&, const ToolContext&) { return Error::NotBuiltYet; }

}  // namespace tool
