#include "tool/context.h"

#include <cerrno>
#include <unistd.h>

namespace tool {

OutputWriter OutputWriter::toDescriptor(int fd, std::size_t buffer_size) {
    OutputWriter w;
    w.fd_ = fd;
    w.capacity_ = buffer_size;
    w.buffer_.reserve(buffer_size);
    return w;
}

OutputWriter OutputWriter::toString(std::string* sink) {
    OutputWriter w;
    w.sink_ = sink;
    w.capacity_ = 4096;
    return w;
}

void OutputWriter::put(std::string_view text) {
    if (failed_) return;
    if (buffer_.size() + text.size() > capacity_) drain();
    if (failed_) return;
    if (text.size() >= capacity_) {
        buffer_.assign(text);
        drain();
        return;
    }
    buffer_.append(text);
}

void OutputWriter::drain() {
    if (buffer_.empty() || failed_) {
        buffer_.clear();
        return;
    }
    if (sink_) {
        sink_->append(buffer_);
        buffer_.clear();
        return;
    }
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            if (n < 0 && errno == EPIPE) recorded_ = Error::BrokenPipe;
            else if (n < 0 && errno == ENOSPC) recorded_ = Error::NoSpaceLeft;
            else if (n < 0 && errno == EACCES) recorded_ = Error::AccessDenied;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

Result<void> OutputWriter::status() const {
    if (failed_) return Error::WriteFailed;
    return {};
}

Result<void> OutputWriter::flush() {
    drain();
    return status();
}

bool OutputWriter::isTerminal() const { return fd_ >= 0 && ::isatty(fd_) == 1; }

}  // namespace tool
