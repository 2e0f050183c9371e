// Capturing what the log writes, for tests that check a message was (or wasn't) logged.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// While it lives, the log's terminal lines go to memory, uncoloured ("warning(mods): text");
// standard error is the terminal again when it goes. One at a time: they don't nest.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    // Everything logged so far.
    std::string text() const;
    // The whole lines logged so far, without their line ends.
    std::vector<std::string> lines() const;
    // Whether one whole line is exactly `line`; whether `part` shows anywhere in the text.
    bool hasLine(std::string_view line) const;
    bool contains(std::string_view part) const;
    // The memory stream, for a test that sends the log there with other colours.
    std::FILE* stream() const { return stream_; }

private:
    // open_memstream moves these as the stream grows.
    mutable char* buffer_ = nullptr;
    mutable std::size_t size_ = 0;
    std::FILE* stream_ = nullptr;
};

}  // namespace test_support
