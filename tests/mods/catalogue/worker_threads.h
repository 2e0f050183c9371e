// Counting this process's threads, so that a test can tell whether a worker's are gone; the
// catalogue names its workers' threads, and the threads they start inherit the name.
#pragma once
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace mods {

inline std::size_t threadsOfThisProcess() {
    std::size_t count = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator task("/proc/self/task", error), end; !error && task != end;
         task.increment(error))
        ++count;
    return count;
}

inline std::size_t threadsNamed(std::string_view name) {
    std::size_t count = 0;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
        std::ifstream comm(task.path() / "comm");
        std::string line;
        if (std::getline(comm, line) && line == name) ++count;
    }
    return count;
}

}  // namespace mods
