// The build's step that makes the synthetic game folder: game_folder_builder <sources> <out>.
// The folder is made beside <out> and moved into place whole, so an interrupted build leaves no
// half folder that a later step would take as made.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "core/error.h"
#include "game_folder_builder.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: game_folder_builder <sources> <out>\n", stderr);
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path out = argv[2];
    const fs::path staging = out.parent_path() / (out.filename().string() + ".new");
    std::error_code ec;
    fs::remove_all(staging, ec);
    std::string fault;
    if (Result<void> built = game_folder_builder::buildGameFolder(argv[1], staging, fault); !built) {
        std::fprintf(stderr, "game_folder_builder: %s\nerror: %s\n", fault.c_str(), std::string(errorName(built.error())).c_str());
        return 1;
    }
    fs::remove_all(out, ec);
    fs::rename(staging, out, ec);
    if (ec) {
        std::fprintf(stderr, "game_folder_builder: can't move the folder into place: %s\n", ec.message().c_str());
        return 1;
    }
    return 0;
}
