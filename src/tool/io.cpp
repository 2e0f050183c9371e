#include "tool/io.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace tool {
namespace {

constexpr std::size_t output_buffer_size = 64 * 1024;

}  // namespace

Error errorFromErrno(int err) {
    switch (err) {
    case ENOENT: return Error::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return Error::AccessDenied;
    case EISDIR: return Error::IsDir;
    case ENOTDIR: return Error::NotDir;
    case ENAMETOOLONG: return Error::NameTooLong;
    case ENOSPC: return Error::NoSpaceLeft;
    case ENOMEM: return Error::OutOfMemory;
    case EILSEQ:
    case EINVAL: return Error::BadPathName;
    default: return Error::ReadFailed;
    }
}

Result<core::Bytes> readInputFile(const std::string& path) { return readFileUpTo(path, input_file_cap - 1); }

Result<core::Bytes> readFileUpTo(const std::string& path, std::uint64_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errorFromErrno(errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) return errorFromErrno(errno);
    if (S_ISDIR(st.st_mode)) return Error::IsDir;
    core::Bytes bytes;
    if (S_ISREG(st.st_mode)) {
        if (static_cast<std::uint64_t>(st.st_size) > limit) return Error::StreamTooLong;
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno == EISDIR ? Error::IsDir : Error::ReadFailed;
        if (n == 0) break;
        if (bytes.size() + static_cast<std::uint64_t>(n) > limit) return Error::StreamTooLong;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return bytes;
}

Result<void> createFolders(const std::string& path) {
    if (path.empty()) return {};
    std::string partial;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        partial = path.substr(0, slash);
        pos = slash + 1;
        if (partial.empty() || partial == "." || partial == "..") continue;
        if (::mkdir(partial.c_str(), 0777) != 0 && errno != EEXIST) return errorFromErrno(errno);
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return errorFromErrno(errno);
    if (!S_ISDIR(st.st_mode)) return Error::NotDir;
    return {};
}

std::string joinPath(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string p(folder);
    if (p.back() != '/') p += '/';
    p += name;
    return p;
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

Result<OutputFile> OutputFile::create(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    OutputFile f;
    f.path_ = path;
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    f.temp_path_ = fmt::format("{}.{}.{}-{}.part", dir, base, ::getpid(), counter++);
    f.fd_ = ::open(f.temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (f.fd_ < 0) return errorFromErrno(errno);
    f.buffer_.reserve(output_buffer_size);
    return f;
}

OutputFile::OutputFile(OutputFile&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)), temp_path_(std::move(other.temp_path_)), buffer_(std::move(other.buffer_)) {
    other.fd_ = -1;
}

OutputFile& OutputFile::operator=(OutputFile&& other) noexcept {
    if (this != &other) {
        discard();
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        temp_path_ = std::move(other.temp_path_);
        buffer_ = std::move(other.buffer_);
        other.fd_ = -1;
    }
    return *this;
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlink(temp_path_.c_str());
    fd_ = -1;
}

Result<void> OutputFile::drain() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 && errno == ENOSPC ? Error::NoSpaceLeft : Error::WriteFailed;
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
    return {};
}

Result<void> OutputFile::write(core::ByteSpan bytes) {
    if (fd_ < 0) return Error::WriteFailed;
    while (!bytes.empty()) {
        std::size_t room = output_buffer_size - buffer_.size();
        std::size_t n = std::min(room, bytes.size());
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        bytes = bytes.subspan(n);
        if (buffer_.size() == output_buffer_size) OBR_TRY_VOID(drain());
    }
    return {};
}

Result<void> OutputFile::commit() {
    if (fd_ < 0) return Error::WriteFailed;
    OBR_TRY_VOID(drain());
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        ::unlink(temp_path_.c_str());
        return Error::WriteFailed;
    }
    if (::rename(temp_path_.c_str(), path_.c_str()) != 0) {
        int err = errno;
        ::unlink(temp_path_.c_str());
        return err == EISDIR ? Error::IsDir : Error::RenameFailed;
    }
    return {};
}

Result<void> writeWholeFile(const std::string& path, core::ByteSpan bytes) {
    OBR_TRY(OutputFile file, OutputFile::create(path));
    OBR_TRY_VOID(file.write(bytes));
    return file.commit();
}

}  // namespace tool
