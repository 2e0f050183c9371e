#include "support/game_copy.h"

namespace test_support {

std::filesystem::path builtGameFolder() { return OBR_GAME_FOLDER; }

std::filesystem::path copyGameFolder(const TempFolder& folder) {
    const std::filesystem::path to = folder.path() / "game";
    std::filesystem::copy(builtGameFolder(), to, std::filesystem::copy_options::recursive);
    return to;
}

}  // namespace test_support
