// The engine's own mission 0, the sandbox: a whole mission file compiled from
// sandbox_mission.luau when the engine is built and carried as read-only data. A run plays it when
// no mod, missions folder or resource.hog has a mission0.dte. The image is constant: whoever binds
// it takes a copy, since a bound mission's script writes into its own image.
#pragma once
#include "core/bytes.h"

namespace startup {

core::ByteSpan sandboxMission();

}  // namespace startup
