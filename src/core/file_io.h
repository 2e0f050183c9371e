// File I/O on the ground floor: one mapping of the system's errors, one path check for names that
// come from outside, one capped whole-file read and one writer of files kept whole or not at all.
// Every area that reads a loose file or writes a player file, a cache or a tool output uses these.
// Paths are relative to an open folder's handle (`current_folder` for the current directory, where
// an absolute path also stands for itself); these routines trust the path they are given: callers
// that take paths from game files, mods, scripts or the network check them with
// isSafeRelativePath first.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"

namespace core {

// The folder handle that stands for the current directory (the system's AT_FDCWD).
inline constexpr int current_folder = -100;

// The error a failed file call stands for, from the system's error number; `otherwise` for the
// numbers that have no name of their own (a read's ReadFailed, a write's WriteFailed ...).
Error fileError(int errno_value, Error otherwise = Error::ReadFailed);

// Calls `visit` with each component of a path ("/" and "\" separate them; empty and "."
// components are skipped) until it gives false; gives whether every call gave true.
template <typename Visit>
bool forEachPathComponent(std::string_view path, Visit&& visit) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = start;
        while (end < path.size() && path[end] != '/' && path[end] != '\\') ++end;
        const std::string_view component = path.substr(start, end - start);
        if (!component.empty() && component != "." && !visit(component)) return false;
        start = end + 1;
    }
    return true;
}

// Whether `path` stays inside the folder it is relative to: no "..", no leading separator, no
// drive or stream (":"), no control character. Empty and "." components are harmless.
bool isSafeRelativePath(std::string_view path);

// Whether a name taken from inside a file may name a file of its own in a folder: not empty, not
// "." or "..", no path separator, drive colon or control character.
bool isPlainFileName(std::string_view name);

// Reads the whole file `path` of `folder`, which must be shorter than `cap` bytes: a file of `cap`
// bytes or more is StreamTooLong, found before more than `cap` bytes are held. Errors of opening
// and reading are passed on (FileNotFound, AccessDenied, IsDir ...); BadPathName for a path with
// a NUL; OutOfMemory.
Result<Bytes> readWholeFile(int folder, std::string_view path, std::uint64_t cap);

// Opens `path` of `folder` for reading when it is a regular file and gives its handle, which the
// caller closes. Anything else is refused at once: a folder is IsDir; a pipe, a device or a socket
// NotAFile, without waiting for a writer that may never come. Other errors as readWholeFile's.
Result<int> openRegularFile(int folder, std::string_view path);

// readWholeFile for a file that must be a regular file, opened by openRegularFile: the files of the
// game folder and the player's, which are never pipes or devices.
Result<Bytes> readWholeRegularFile(int folder, std::string_view path, std::uint64_t cap);

// Creates the folder `path` of `folder` and its missing parents ("/" separates them); an existing
// folder is fine, an existing file in the way is NotDir.
Result<void> createFolders(int folder, std::string_view path);
inline Result<void> createFolders(std::string_view path) { return createFolders(current_folder, path); }

// A file being written whole or not at all: its bytes go to a temporary file in the target's own
// folder, which on commit() is flushed to the disc and renamed over the target, so a failed or
// interrupted write leaves the old file as it was. A file it replaces keeps its permissions.
// Dropped without commit, the temporary file is removed and the target is untouched. A target
// that is a symbolic link is followed: the link stays and the file it names is written whole.
class AtomicFile {
public:
    // Errors: IsDir when the target is a folder, NotAFile when it is a device, a pipe or a socket
    // (found before anything is written), BadPathName for an empty file name or a loop of links,
    // or the file system's error when the temporary file can't be made (FileNotFound for a
    // missing folder).
    static Result<AtomicFile> create(int folder, std::string_view path);
    static Result<AtomicFile> create(std::string_view path) { return create(current_folder, path); }

    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;
    ~AtomicFile();

    // Errors: NoSpaceLeft, WriteFailed; after one the file can only be dropped.
    Result<void> write(ByteSpan bytes);
    Result<void> write(std::string_view text) { return write(asBytes(text)); }
    // Errors: those of write, of the flush, and of the rename (RenameFailed unless it has a name).
    Result<void> commit();

private:
    AtomicFile() = default;
    Result<void> drain();
    void discard();

    int folder_ = current_folder;
    int fd_ = -1;
    std::string path_;
    std::string temporary_;
    std::vector<std::uint8_t> buffer_;
};

// Writes `pieces`, one after another, as the whole file `path` of `folder` through AtomicFile.
Result<void> writeFileAtomically(int folder, std::string_view path, std::span<const ByteSpan> pieces);
inline Result<void> writeFileAtomically(int folder, std::string_view path, ByteSpan bytes) {
    return writeFileAtomically(folder, path, std::span<const ByteSpan>(&bytes, 1));
}
inline Result<void> writeFileAtomically(std::string_view path, ByteSpan bytes) {
    return writeFileAtomically(current_folder, path, bytes);
}

}  // namespace core
