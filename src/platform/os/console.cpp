#include "platform/os/console.h"

#include <unistd.h>

namespace platform {

bool isTerminal(StandardStream stream) {
    const int fd = stream == StandardStream::input ? STDIN_FILENO
                   : stream == StandardStream::output ? STDOUT_FILENO
                                                      : STDERR_FILENO;
    return ::isatty(fd) == 1;
}

}  // namespace platform
