#include "startup/game_folder_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <fmt/format.h>

#include "formats/files.h"

namespace startup {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

// Closes a descriptor on every way out, and removes the temporary file unless it was renamed.
struct TemporaryFile {
    int folder_fd;
    std::string name;
    int fd = -1;
    bool renamed = false;
    ~TemporaryFile() {
        if (fd >= 0) ::close(fd);
        if (!renamed && !name.empty()) ::unlinkat(folder_fd, name.c_str(), 0);
    }
};

Result<void> writeAll(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return formats::fileError(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(n));
    }
    return {};
}

Result<void> replaceFile(const formats::Folder& folder, const std::string& name,
                         std::span<const std::uint8_t> bytes) {
    const int folder_fd = folder.handle();
    // The new file keeps the permissions of the one it replaces.
    mode_t mode = 0666;
    bool replacing = false;
    struct stat old_file {};
    if (::fstatat(folder_fd, name.c_str(), &old_file, 0) == 0) {
        if (S_ISDIR(old_file.st_mode)) return Error::IsDir;
        mode = old_file.st_mode & 07777;
        replacing = true;
    }

    TemporaryFile temporary{folder_fd, {}};
    for (unsigned attempt = 0; temporary.fd < 0; ++attempt) {
        std::string candidate = fmt::format(".{}.{}-{}.tmp", name, ::getpid(), attempt);
        if (candidate.size() > 255) return Error::NameTooLong;
        int fd = ::openat(folder_fd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            temporary.fd = fd;
            temporary.name = std::move(candidate);
        } else if (errno != EEXIST || attempt >= 100) {
            return formats::fileError(errno);
        }
    }
    // Undoes the umask's narrowing; should it fail, the file is still written.
    if (replacing) (void)::fchmod(temporary.fd, mode);
    OBR_TRY_VOID(writeAll(temporary.fd, bytes));
    if (::fsync(temporary.fd) != 0) return formats::fileError(errno);
    int fd = temporary.fd;
    temporary.fd = -1;
    if (::close(fd) != 0) return formats::fileError(errno);
    if (::renameat(folder_fd, temporary.name.c_str(), folder_fd, name.c_str()) != 0) {
        return formats::fileError(errno);
    }
    temporary.renamed = true;
    (void)::fsync(folder_fd);  // makes the rename itself durable; a failure leaves the file written
    return {};
}

}  // namespace

Result<void> writeGameFolderFile(const formats::Folder& folder, std::string_view path,
                                 std::span<const std::uint8_t> bytes) {
    if (!formats::isSafeRelativePath(path)) return Error::BadPathName;
    while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
    std::size_t split = path.find_last_of("/\\");
    std::string_view parent = split == std::string_view::npos ? std::string_view{} : path.substr(0, split);
    std::string_view leaf = split == std::string_view::npos ? path : path.substr(split + 1);
    if (leaf.empty() || leaf == ".") return Error::BadPathName;

    try {
        formats::Folder parent_folder;
        const formats::Folder* target_folder = &folder;
        std::string real_parent;
        if (!parent.empty()) {
            OBR_TRY(real_parent, formats::findPathIgnoringCase(folder, parent));
            if (!real_parent.empty()) {
                OBR_TRY(parent_folder, folder.openFolder(real_parent));
                target_folder = &parent_folder;
            }
        }
        std::string name;
        Result<std::string> existing = formats::findPathIgnoringCase(*target_folder, leaf);
        if (existing) {
            name = std::move(*existing);
        } else if (existing.error() == Error::FileNotFound) {
            name = std::string(leaf);
        } else {
            return existing.error();
        }
        if (real_parent.size() + 1 + name.size() > formats::max_real_path) return Error::NameTooLong;
        return replaceFile(*target_folder, name, bytes);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace startup
