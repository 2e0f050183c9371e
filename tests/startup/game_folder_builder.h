// The synthetic game folder: every file of the run's game files table made from the text under
// tests/fixtures/game/ and from code, with qvtool's own commands where one writes the format.
// The build runs it once into build/tests/fixtures/game/; tests take writable copies of that.
#pragma once
#include <filesystem>
#include <string>

#include "core/result.h"

namespace game_folder_builder {

// Builds into `out`, which must not exist yet; `sources` is tests/fixtures/game/. On failure
// `fault` says which file and why (Invalid), or the error is the file system's; what was made so
// far is removed. The same sources give the same bytes on every run.
Result<void> buildGameFolder(const std::filesystem::path& sources, const std::filesystem::path& out, std::string& fault);

}  // namespace game_folder_builder
