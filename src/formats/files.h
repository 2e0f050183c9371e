// Folders, whole files and case-insensitive paths: the ground under every reader of a loose file.
// Game files are named as the game spells them on Windows, where letter case doesn't count, so a
// relative path is matched component by component against a folder's entries ignoring ASCII case.
// Paths handed to these routines come from game files, mods and scripts: one that could climb out
// of its folder ("..", an absolute path, a drive, a control character) is refused, never resolved.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace formats {

// An open folder of the file system. Paths are resolved relative to it, so a folder found once
// (the game folder) stays the same folder whatever the current directory does.
class Folder {
public:
    Folder() = default;
    Folder(Folder&& other) noexcept : handle_(other.handle_) { other.handle_ = -1; }
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    ~Folder() { close(); }

    // Opens `path` (relative to the current directory, or absolute) as a folder. A path that is no
    // folder is NotDir; one that doesn't exist FileNotFound.
    static Result<Folder> open(std::string_view path);
    // Opens `path` relative to this folder (an absolute path stands for itself).
    Result<Folder> openFolder(std::string_view path) const;

    bool isOpen() const { return handle_ >= 0; }
    void close();
    // The system's handle, for the platform code that creates files in the folder.
    int handle() const { return handle_; }

private:
    explicit Folder(int handle) : handle_(handle) {}
    int handle_ = -1;
};

// One entry of a folder's listing, as the folder spells it.
struct FolderEntry {
    std::string name;
    bool folder_or_link = false;  // a folder, or a symbolic link that may lead to one
};

// Lists `folder`'s entries in the order the file system gives them, without "." and "..". An error
// while walking ends the listing with the entries read so far; failing to open it is an error.
Result<std::vector<FolderEntry>> listFolder(const Folder& folder);

// The longest real path that findPathIgnoringCase gives, in bytes.
inline constexpr std::size_t max_real_path = 260;
// The cap on game, settings and mods' files that readWholeFile is given (256 MiB).
inline constexpr std::uint64_t game_file_cap = 268435456;

// Finds `path` (components separated by "/" or "\", empty and "." components skipped) in `folder`
// whatever the ASCII case of its components, taking at each step the first entry the file system
// lists, and gives it as the folder spells it, components joined by "/". Errors: BadPathName for a
// path that isn't safe, NameTooLong past max_real_path bytes, FileNotFound for a missing component
// or the error of a folder that can't be opened. Nothing is created.
Result<std::string> findPathIgnoringCase(const Folder& folder, std::string_view path);

// Reads the whole file `path` of `folder`, which must be shorter than `cap` bytes: a file of `cap`
// bytes or more is StreamTooLong. Only a regular file is read: a pipe or a device is NotAFile, found
// without waiting on it. Errors of opening and reading are passed on (FileNotFound, AccessDenied,
// IsDir ...); BadPathName for a path that isn't safe; OutOfMemory.
Result<std::vector<std::uint8_t>> readWholeFile(const Folder& folder, std::string_view path, std::uint64_t cap);

}  // namespace formats
