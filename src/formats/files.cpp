#include "formats/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

#include "core/file_io.h"

namespace formats {
namespace {

// Paths are byte texts, not necessarily zero-terminated; the system wants a C string.
Result<std::string> cPath(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return Error::BadPathName;
    return std::string(path);
}

Result<int> openDirectory(int base, std::string_view path) {
    OBR_TRY(std::string c_path, cPath(path));
    const int fd = ::openat(base, c_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return core::fileError(errno);
    return fd;
}

char foldAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (foldAscii(a[i]) != foldAscii(b[i])) return false;
    return true;
}

// An open listing of a folder, closed with it on every way out.
struct ListingCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};
using Listing = std::unique_ptr<DIR, ListingCloser>;

Result<Listing> openListing(int base, std::string_view path) {
    OBR_TRY(int fd, openDirectory(base, path));
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int e = errno;
        ::close(fd);
        return core::fileError(e);
    }
    return Listing(dir);
}

// Finds `name` among the entries of `real` (relative to `base`), ignoring ASCII case.
Result<std::string> findEntry(int base, const std::string& real, std::string_view name) {
    OBR_TRY(Listing dir, openListing(base, real.empty() ? std::string_view(".") : std::string_view(real)));
    while (const dirent* entry = ::readdir(dir.get())) {
        if (equalIgnoringAsciiCase(entry->d_name, name)) return std::string(entry->d_name);
    }
    return Error::FileNotFound;
}

}  // namespace

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = other.handle_;
        other.handle_ = -1;
    }
    return *this;
}

void Folder::close() {
    if (handle_ >= 0) ::close(handle_);
    handle_ = -1;
}

Result<Folder> Folder::open(std::string_view path) {
    OBR_TRY(int fd, openDirectory(AT_FDCWD, path));
    return Folder(fd);
}

Result<Folder> Folder::openFolder(std::string_view path) const {
    OBR_TRY(int fd, openDirectory(handle_, path));
    return Folder(fd);
}

Result<std::vector<FolderEntry>> listFolder(const Folder& folder) {
    OBR_TRY(Listing dir, openListing(folder.handle(), "."));
    std::vector<FolderEntry> entries;
    try {
        while (const dirent* entry = ::readdir(dir.get())) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            bool folder_or_link = entry->d_type == DT_DIR || entry->d_type == DT_LNK;
            if (entry->d_type == DT_UNKNOWN) {
                struct stat info{};
                if (::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0)
                    folder_or_link = S_ISDIR(info.st_mode) || S_ISLNK(info.st_mode);
            }
            entries.push_back({std::string(name), folder_or_link});
        }
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return entries;
}

Result<std::string> findPathIgnoringCase(const Folder& folder, std::string_view path) {
    if (!core::isSafeRelativePath(path)) return Error::BadPathName;
    try {
        std::string real;
        Result<void> outcome;
        core::forEachPathComponent(path, [&](std::string_view component) {
            Result<std::string> entry = findEntry(folder.handle(), real, component);
            if (!entry) {
                outcome = entry.error();
                return false;
            }
            if (real.size() + (real.empty() ? 0 : 1) + entry->size() > max_real_path) {
                outcome = Error::NameTooLong;
                return false;
            }
            if (!real.empty()) real += '/';
            real += *entry;
            return true;
        });
        if (!outcome) return outcome.error();
        return real;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

Result<std::vector<std::uint8_t>> readWholeFile(const Folder& folder, std::string_view path, std::uint64_t cap) {
    if (!core::isSafeRelativePath(path)) return Error::BadPathName;
    return core::readWholeRegularFile(folder.handle(), path, cap);
}

}  // namespace formats
