// The game folder: named on the command line, or searched for in the current directory, the
// folders in it, the program's folder and the folders in that one. A folder holds the game when
// it has resource.hog, tcachehw.dat, shipstats.bin and LANGUAGE.DLL, whatever their letter case.
#pragma once
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "formats/files.h"

namespace startup {

// Tested in this order; the first missing one is the one reported.
inline constexpr std::array<std::string_view, 4> required_game_files{"resource.hog", "tcachehw.dat",
                                                                     "shipstats.bin", "LANGUAGE.DLL"};
// Among sibling folders, one named like this (ignoring ASCII case) is tested first.
inline constexpr std::string_view game_folder_name = "orvessa";

struct GameFolderCheck {
    enum class Kind { holds_game, no_folder, missing_file };
    Kind kind = Kind::no_folder;
    formats::Folder folder;         // holds_game: the opened folder, the caller's to close
    std::string_view missing_file;  // missing_file: as required_game_files spells it
};

// Opens `path` relative to `from` and tells whether it holds the game. A path that doesn't exist
// or isn't a folder is no_folder; any other failure to open it is its error.
Result<GameFolderCheck> checkGameFolder(const formats::Folder& from, std::string_view path);

// With a folder named, gives it unchanged. Else the first folder that holds the game: "." (the
// current directory, which `current` is), a folder in it, the folder of `program_file`, or a
// folder in that one; "." when none does. Only OutOfMemory ends the search with an error.
Result<std::string> findGameFolder(const formats::Folder& current, std::optional<std::string_view> named,
                                   const Result<std::string>& program_file);

// The folder a file path is in: up to its last separator, trailing separators dropped.
std::string parentFolder(std::string_view file_path);
// Joins a folder's path and a name with "/", unless a separator already stands between them.
std::string joinPath(std::string_view folder, std::string_view name);

}  // namespace startup
