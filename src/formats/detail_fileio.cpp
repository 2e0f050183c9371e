#include "formats/detail_fileio.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <new>
#include <vector>

#include "formats/names.h"

namespace formats::detail {

Error fileErrorFromErrno(int err) {
    switch (err) {
    case ENOENT: return Error::FileNotFound;
    case EACCES:
    case EPERM: return Error::AccessDenied;
    case EISDIR: return Error::IsDirectory;
    case ENOTDIR: return Error::NotDirectory;
    case ENAMETOOLONG: return Error::NameTooLong;
    case ENOMEM: return Error::OutOfMemory;
    default: return Error::ReadFailed;
    }
}

Result<core::Bytes> readWholeFile(const std::filesystem::path& folder, std::string_view path, std::uint64_t cap) {
    const std::string full = (folder / std::filesystem::path(std::string(path))).string();
    const int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fileErrorFromErrno(errno);
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        return fileErrorFromErrno(err);
    }
    if (S_ISDIR(st.st_mode)) {
        ::close(fd);
        return Error::IsDirectory;
    }
    core::Bytes out;
    try {
        // The size is only a hint: the file may change under us, so the cap is checked on what is read.
        if (st.st_size > 0 && static_cast<std::uint64_t>(st.st_size) < cap) out.reserve(static_cast<std::size_t>(st.st_size));
        std::uint8_t chunk[65536];
        for (;;) {
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n < 0) {
                if (errno == EINTR) continue;
                const int err = errno;
                ::close(fd);
                return fileErrorFromErrno(err);
            }
            if (n == 0) break;
            if (out.size() + static_cast<std::uint64_t>(n) >= cap) {
                ::close(fd);
                return Error::StreamTooLong;
            }
            out.insert(out.end(), chunk, chunk + n);
        }
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return Error::OutOfMemory;
    }
    ::close(fd);
    out.shrink_to_fit();
    return out;
}

std::optional<std::string> findPathIgnoringCase(const std::filesystem::path& folder, std::string_view path) {
    constexpr std::size_t max_path = 260;
    std::string real;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view component = path.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        const std::string dir = real.empty() ? folder.string() : (folder / real).string();
        DIR* d = ::opendir(dir.c_str());
        if (!d) return std::nullopt;
        std::optional<std::string> found;
        while (const dirent* e = ::readdir(d)) {
            if (equalsIgnoringAsciiCase(e->d_name, component)) {
                found = e->d_name;
                break;
            }
        }
        ::closedir(d);
        if (!found) return std::nullopt;
        const std::size_t grown = real.size() + (real.empty() ? 0 : 1) + found->size();
        if (grown > max_path) return std::nullopt;
        if (!real.empty()) real += '/';
        real += *found;
    }
    return real;
}

}  // namespace formats::detail
