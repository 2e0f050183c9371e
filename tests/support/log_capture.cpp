#include "support/log_capture.h"

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "core/log.h"

namespace test_support {

LogCapture::LogCapture() : stream_(::open_memstream(&buffer_, &size_)) {
    if (stream_ == nullptr) throw std::system_error(errno, std::generic_category(), "can't capture the log");
    core::setLogTerminal(stream_, core::TerminalColours::none);
}

LogCapture::~LogCapture() {
    core::setLogTerminal(nullptr);
    std::fclose(stream_);
    std::free(buffer_);
}

std::string LogCapture::text() const {
    // Another thread may be logging: the terminal lock keeps its line whole and the buffer still.
    const core::TerminalLock hold;
    std::fflush(stream_);
    return std::string(buffer_, size_);
}

std::vector<std::string> LogCapture::lines() const {
    const std::string all = text();
    std::vector<std::string> out;
    for (std::size_t start = 0, end; (end = all.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(all.substr(start, end - start));
    return out;
}

bool LogCapture::hasLine(std::string_view line) const {
    for (const std::string& l : lines())
        if (l == line) return true;
    return false;
}

bool LogCapture::contains(std::string_view part) const { return text().find(part) != std::string::npos; }

}  // namespace test_support
