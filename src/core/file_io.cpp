#include "core/file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <ctime>
#include <new>

#include <fmt/format.h>

namespace core {
namespace {

static_assert(current_folder == AT_FDCWD);

constexpr std::size_t write_buffer_size = 64 * 1024;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// A temporary file's name: 16 lowercase hex digits, the bytes of a random 64-bit number in memory
// order. Should the system's random source fail, the clock and a counter still make names apart.
std::string temporaryName() {
    static std::atomic<std::uint64_t> counter{0};
    std::uint8_t bytes[8];
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        std::uint64_t mixed = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15u +
                              counter.fetch_add(1) * 0xBF58476D1CE4E5B9u +
                              static_cast<std::uint64_t>(std::time(nullptr));
        for (std::uint8_t& b : bytes) {
            b = static_cast<std::uint8_t>(mixed);
            mixed >>= 8;
        }
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string name(16, '0');
    for (std::size_t i = 0; i < 8; ++i) {
        name[2 * i] = digits[bytes[i] >> 4];
        name[2 * i + 1] = digits[bytes[i] & 15];
    }
    return name;
}

// Paths are byte texts, not necessarily zero-terminated; the system wants a C string.
Result<std::string> cPath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return Error::BadPathName;
    try {
        return std::string(path);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

Result<void> writeAll(int fd, ByteSpan bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return fileError(errno, Error::WriteFailed);
        }
        if (n == 0) return Error::WriteFailed;
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

// Makes a rename in `folder`'s sub-folder `parent` durable; a failure leaves the file written.
void syncFolder(int folder, const std::string& parent) {
    const int fd = ::openat(folder, parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

}  // namespace

Error fileError(int errno_value, Error otherwise) {
    switch (errno_value) {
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
    default: return otherwise;
    }
}

bool isSafeRelativePath(std::string_view path) {
    if (!path.empty() && isSeparator(path.front())) return false;
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == ':') return false;
    }
    return forEachPathComponent(path, [](std::string_view component) { return component != ".."; });
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const unsigned char c : name) {
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    }
    return true;
}

namespace {

struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
};

Result<Bytes> readOpenFile(int fd, std::uint64_t cap) {
    Bytes bytes;
    try {
        // The size is only a hint for the first allocation: the file may change while it is read.
        struct stat info{};
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
            if (std::uint64_t(info.st_size) >= cap) return Error::StreamTooLong;
            bytes.reserve(static_cast<std::size_t>(std::uint64_t(info.st_size) + 1));
        }
        for (;;) {
            if (bytes.size() >= cap) return Error::StreamTooLong;
            if (bytes.size() == bytes.capacity())
                bytes.reserve(static_cast<std::size_t>(
                    std::min<std::uint64_t>(std::max<std::size_t>(bytes.capacity() * 2, 4096), cap)));
            const std::size_t room = bytes.capacity() - bytes.size();
            const std::size_t old_size = bytes.size();
            bytes.resize(bytes.capacity());
            const ssize_t n = ::read(fd, bytes.data() + old_size, room);
            if (n < 0) {
                bytes.resize(old_size);
                if (errno == EINTR) continue;
                return fileError(errno);
            }
            bytes.resize(old_size + static_cast<std::size_t>(n));
            if (n == 0) break;
        }
        bytes.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return bytes;
}

}  // namespace

Result<Bytes> readWholeFile(int folder, std::string_view path, std::uint64_t cap) {
    OBR_TRY(std::string c_path, cPath(path));
    const int fd = ::openat(folder, c_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fileError(errno);
    const Closer closer{fd};
    return readOpenFile(fd, cap);
}

Result<int> openRegularFile(int folder, std::string_view path) {
    OBR_TRY(std::string c_path, cPath(path));
    // Without O_NONBLOCK, opening a pipe waits for a writer; the check comes after the open so
    // that it looks at the very file that was opened.
    const int fd = ::openat(folder, c_path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return fileError(errno);
    struct stat info{};
    Error refused = Error::NotAFile;
    if (::fstat(fd, &info) != 0) {
        refused = fileError(errno);
    } else if (S_ISDIR(info.st_mode)) {
        refused = Error::IsDir;
    } else if (S_ISREG(info.st_mode)) {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return fd;
        refused = fileError(errno);
    }
    ::close(fd);
    return refused;
}

Result<Bytes> readWholeRegularFile(int folder, std::string_view path, std::uint64_t cap) {
    OBR_TRY(const int fd, openRegularFile(folder, path));
    const Closer closer{fd};
    return readOpenFile(fd, cap);
}

Result<void> createFolders(int folder, std::string_view path) {
    if (path.empty()) return {};
    OBR_TRY(std::string c_path, cPath(path));
    for (std::size_t pos = 0; pos <= c_path.size();) {
        std::size_t slash = c_path.find('/', pos);
        if (slash == std::string::npos) slash = c_path.size();
        const std::string partial = c_path.substr(0, slash);
        const std::string_view last(c_path.data() + pos, slash - pos);
        pos = slash + 1;
        if (partial.empty() || last.empty() || last == "." || last == "..") continue;
        if (::mkdirat(folder, partial.c_str(), 0777) != 0 && errno != EEXIST) return fileError(errno, Error::WriteFailed);
    }
    struct stat info{};
    if (::fstatat(folder, c_path.c_str(), &info, 0) != 0) return fileError(errno);
    if (!S_ISDIR(info.st_mode)) return Error::NotDir;
    return {};
}

namespace {

// Follows `path` of `folder` while it is a symbolic link, so that the file written is the link's
// target and the link stays; a dangling link gives the path its target would have. A link
// relative to its own folder is read from there.
Result<std::string> followLinks(int folder, std::string path) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat info{};
        if (::fstatat(folder, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(info.st_mode)) return path;
        std::string target(std::size_t(PATH_MAX), '\0');
        const ssize_t n = ::readlinkat(folder, path.c_str(), target.data(), target.size());
        if (n < 0) return fileError(errno);
        if (std::size_t(n) >= target.size()) return Error::NameTooLong;
        target.resize(std::size_t(n));
        if (target.empty()) return Error::FileNotFound;
        const std::size_t slash = path.rfind('/');
        if (target.front() != '/' && slash != std::string::npos) target = path.substr(0, slash + 1) + target;
        path = std::move(target);
    }
    return Error::BadPathName;  // a loop of links names no file
}

}  // namespace

Result<AtomicFile> AtomicFile::create(int folder, std::string_view path) {
    OBR_TRY(std::string named_path, cPath(path));
    OBR_TRY(std::string c_path, followLinks(folder, std::move(named_path)));
    const std::size_t slash = c_path.rfind('/');
    const std::string parent = slash == std::string::npos ? std::string() : c_path.substr(0, slash + 1);
    const std::string leaf = slash == std::string::npos ? c_path : c_path.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") return Error::BadPathName;

    // The new file keeps the permissions of the one it replaces.
    mode_t mode = 0666;
    bool replacing = false;
    struct stat old_file{};
    if (::fstatat(folder, c_path.c_str(), &old_file, 0) == 0) {
        if (S_ISDIR(old_file.st_mode)) return Error::IsDir;
        // A device, a pipe or a socket would be replaced by a file, not written to.
        if (!S_ISREG(old_file.st_mode)) return Error::NotAFile;
        mode = old_file.st_mode & 07777;
        replacing = true;
    }

    AtomicFile file;
    file.folder_ = folder;
    file.path_ = std::move(c_path);
    for (unsigned attempt = 0; file.fd_ < 0; ++attempt) {
        std::string candidate = parent + temporaryName();
        const int fd = ::openat(folder, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            file.fd_ = fd;
            file.temporary_ = std::move(candidate);
        } else if (errno != EEXIST || attempt >= 100) {
            return fileError(errno, Error::WriteFailed);
        }
    }
    // Undoes the umask's narrowing; should it fail, the file is still written.
    if (replacing) (void)::fchmod(file.fd_, mode);
    try {
        file.buffer_.reserve(write_buffer_size);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return file;
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : folder_(other.folder_),
      fd_(other.fd_),
      path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      buffer_(std::move(other.buffer_)) {
    other.fd_ = -1;
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        discard();
        folder_ = other.folder_;
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        temporary_ = std::move(other.temporary_);
        buffer_ = std::move(other.buffer_);
        other.fd_ = -1;
    }
    return *this;
}

AtomicFile::~AtomicFile() { discard(); }

void AtomicFile::discard() {
    if (fd_ < 0) return;
    ::close(fd_);
    ::unlinkat(folder_, temporary_.c_str(), 0);
    fd_ = -1;
}

Result<void> AtomicFile::drain() {
    Result<void> written = writeAll(fd_, buffer_);
    buffer_.clear();
    return written;
}

Result<void> AtomicFile::write(ByteSpan bytes) {
    if (fd_ < 0) return Error::WriteFailed;
    // Large pieces skip the buffer rather than being copied through it.
    if (bytes.size() >= write_buffer_size) {
        OBR_TRY_VOID(drain());
        return writeAll(fd_, bytes);
    }
    if (buffer_.size() + bytes.size() > write_buffer_size) OBR_TRY_VOID(drain());
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    return {};
}

Result<void> AtomicFile::commit() {
    if (fd_ < 0) return Error::WriteFailed;
    Result<void> done = drain();
    if (done && ::fsync(fd_) != 0) done = fileError(errno, Error::WriteFailed);
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && done) done = fileError(errno, Error::WriteFailed);
    if (done && ::renameat(folder_, temporary_.c_str(), folder_, path_.c_str()) != 0)
        done = fileError(errno, Error::RenameFailed);
    if (!done) {
        ::unlinkat(folder_, temporary_.c_str(), 0);
        return done;
    }
    const std::size_t slash = path_.rfind('/');
    syncFolder(folder_, slash == std::string::npos ? std::string() : path_.substr(0, slash + 1));
    return {};
}

Result<void> writeFileAtomically(int folder, std::string_view path, std::span<const ByteSpan> pieces) {
    OBR_TRY(AtomicFile file, AtomicFile::create(folder, path));
    for (const ByteSpan piece : pieces) OBR_TRY_VOID(file.write(piece));
    return file.commit();
}

}  // namespace core
