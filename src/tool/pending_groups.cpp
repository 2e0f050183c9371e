// Groups of this subsystem not written yet.
#include "tool/commands.h"

namespace tool {

Result<void> runSprCommand(const SprCommand&, const ToolContext&) { return Error::NotBuiltYet; }

}  // namespace tool
