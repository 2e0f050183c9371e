// What every command gets: the writer on standard output (listings and reports) and the one on
// standard error (the few messages a command prints itself before it returns Reported or its
// error). Writers buffer and remember their first failure; after that they drop what they are
// given, and status() tells the command to stop.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/result.h"

namespace tool {

class OutputWriter {
public:
    // Writes to a file descriptor (1 or 2).
    static OutputWriter toDescriptor(int fd, std::size_t buffer_size);
    // Collects everything in a string (tests).
    static OutputWriter toString(std::string* sink);

    OutputWriter(OutputWriter&&) = default;
    OutputWriter& operator=(OutputWriter&&) = default;

    void put(std::string_view text);
    template <typename... Args>
    void print(fmt::format_string<Args...> format, Args&&... args) {
        put(fmt::format(format, std::forward<Args>(args)...));
    }
    // WriteFailed once a write failed; the cause is recordedError().
    Result<void> status() const;
    Result<void> flush();
    std::optional<Error> recordedError() const { return recorded_; }
    bool isTerminal() const;

private:
    OutputWriter() = default;
    void drain();

    int fd_ = -1;
    std::string* sink_ = nullptr;
    std::string buffer_;
    std::size_t capacity_ = 0;
    bool failed_ = false;
    std::optional<Error> recorded_;
};

struct ToolContext {
    OutputWriter& out;
    OutputWriter& err;
};

}  // namespace tool
