// The console: whether a standard stream is a terminal, which decides colours in the log and
// whether the install command may ask questions.
#pragma once

namespace platform {

enum class StandardStream { input, output, error };

bool isTerminal(StandardStream stream);

}  // namespace platform
