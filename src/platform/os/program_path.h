// The path of the running program file, as the system gives it; the game folder is searched for
// beside it.
#pragma once
#include <string>

#include "core/result.h"

namespace platform {

// OutOfMemory when the path can't be held; FileNotFound when the system can't tell.
Result<std::string> programFilePath();

}  // namespace platform
