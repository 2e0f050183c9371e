#include "startup/log.h"

#include <cstdio>
#include <mutex>

namespace startup {

void logMessage(LogLevel level, std::string_view scope, std::string_view text) {
    static std::recursive_mutex terminal;
    std::lock_guard lock(terminal);
    const char* word = level == LogLevel::error ? "error" : level == LogLevel::warning ? "warning" : "info";
    if (scope == "default")
        std::fprintf(stderr, "%s: %.*s\n", word, int(text.size()), text.data());
    else
        std::fprintf(stderr, "%s(%.*s): %.*s\n", word, int(scope.size()), scope.data(), int(text.size()), text.data());
}

}  // namespace startup
