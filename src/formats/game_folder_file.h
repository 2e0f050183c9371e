// Writing a file the player keeps (orvessa.ini, the pilots' profile) into the game folder: the
// file is written whole or not at all, so a failed or interrupted write leaves the old file as it
// was.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"

namespace formats {

class Folder;

// Replaces the file `path` (relative to `folder`; an existing file is found whatever the letter
// case of each component) with `bytes`, or creates it: the bytes go into a temporary file in the
// same folder, which is then renamed over the target. Errors: BadPathName for a path that could
// leave the folder, FileNotFound when a folder named in the path is missing, NameTooLong, or the
// file system's own error; on any error the old file is untouched and no temporary file is left.
Result<void> writeGameFolderFile(const Folder& folder, std::string_view path,
                                 std::span<const std::uint8_t> bytes);

}  // namespace formats
