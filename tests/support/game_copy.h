// The synthetic game folder that the build makes (build/tests/fixtures/game/), copied for a test
// that runs the programs on it or changes it: each test gets its own writable copy.
#pragma once
#include <filesystem>

#include "support/temp_folder.h"

namespace test_support {

// Where the build made the folder; tests that only read may open it there.
std::filesystem::path builtGameFolder();

// Copies the whole folder into `folder`/game and gives that path. A copy that can't be made
// throws std::filesystem::filesystem_error, which fails the test that wanted it.
std::filesystem::path copyGameFolder(const TempFolder& folder);

}  // namespace test_support
