#include "support/temp_folder.h"

#include <stdlib.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace test_support {

namespace {

// A test may leave a folder it took the write or search permission from; give them back so that
// everything below `root` can be removed. Links are not followed out of the folder.
void giveBackPermissions(const fs::path& root) {
    std::error_code ec;
    fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ec);
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ignored;
        if (!it->is_symlink(ignored) && it->is_directory(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
}

}  // namespace

TempFolder::TempFolder() {
    const fs::path parent = fs::temp_directory_path();
    std::string pattern = (parent / "obr-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), "can't make a temporary folder in " + parent.string());
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
    if (!ec) return;
    giveBackPermissions(path_);
    fs::remove_all(path_, ec);
}

void TempFolder::write(std::string_view name, core::ByteSpan bytes) const { writeFile(path_ / name, bytes); }

void TempFolder::write(std::string_view name, std::string_view text) const { writeFile(path_ / name, text); }

void writeFile(const fs::path& file, core::ByteSpan bytes) {
    std::error_code ignored;
    fs::create_directories(file.parent_path(), ignored);
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const fs::path& file, std::string_view text) { writeFile(file, core::asBytes(text)); }

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace test_support
