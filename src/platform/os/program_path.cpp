#include "platform/os/program_path.h"

#include <unistd.h>

#include <new>

namespace platform {

Result<std::string> programFilePath() {
    try {
        // readlink doesn't say whether it cut the path short, so grow until it fits with room.
        std::string path(256, '\0');
        for (;;) {
            const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
            if (n < 0) return Error::FileNotFound;
            if (static_cast<std::size_t>(n) < path.size()) {
                path.resize(static_cast<std::size_t>(n));
                return path;
            }
            if (path.size() >= 65536) return Error::NameTooLong;
            path.resize(path.size() * 2);
        }
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace platform
