#include "mods/folder_entries.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "core/file_io.h"
#include "formats/files.h"

namespace mods {
namespace {

EntryKind kindOfMode(mode_t mode) {
    if (S_ISREG(mode)) return EntryKind::file;
    if (S_ISDIR(mode)) return EntryKind::folder;
    if (S_ISLNK(mode)) return EntryKind::link;
    return EntryKind::other;
}

EntryKind kindOfType(unsigned char type) {
    switch (type) {
    case DT_REG: return EntryKind::file;
    case DT_DIR: return EntryKind::folder;
    case DT_LNK: return EntryKind::link;
    case DT_UNKNOWN: return EntryKind::unknown;
    default: return EntryKind::other;
    }
}

}  // namespace

Result<std::vector<FolderEntryKind>> listFolderKinds(const formats::Folder& folder) {
    const int fd = ::openat(folder.handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return core::fileError(errno);
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        const int e = errno;
        ::close(fd);
        return core::fileError(e);
    }
    std::vector<FolderEntryKind> entries;
    Result<void> outcome;
    try {
        for (;;) {
            errno = 0;
            const dirent* entry = ::readdir(dir);
            if (!entry) {
                if (errno != 0) outcome = core::fileError(errno);
                break;
            }
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            EntryKind kind = kindOfType(entry->d_type);
            if (kind == EntryKind::unknown) {
                struct stat info{};
                if (::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) kind = kindOfMode(info.st_mode);
            }
            entries.push_back({std::string(name), kind});
        }
    } catch (const std::bad_alloc&) {
        outcome = Error::OutOfMemory;
    }
    ::closedir(dir);
    if (!outcome) return outcome.error();
    return entries;
}

Result<EntryKind> entryKindFollowingLinks(const formats::Folder& folder, std::string_view name) {
    if (name.find('\0') != std::string_view::npos) return Error::BadPathName;
    const std::string c_name(name);
    struct stat info{};
    if (::fstatat(folder.handle(), c_name.c_str(), &info, 0) != 0) return core::fileError(errno);
    return kindOfMode(info.st_mode);
}

}  // namespace mods
