// A temporary folder for a test's files, and small helpers to write and read them.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

#include "core/bytes.h"

namespace test_support {

// A fresh folder under the system's temporary folder (mkdtemp), removed with all it holds when
// the object goes: in a destructor, because a failed ASSERT returns from the test at once. A
// folder that can't be made throws std::system_error, which fails the test that wanted it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The path of `name` inside the folder, as text, ready to be a command's argument.
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

    // Writes the file `name` inside the folder, making the folders on its way.
    void write(std::string_view name, core::ByteSpan bytes) const;
    void write(std::string_view name, std::string_view text) const;

private:
    std::filesystem::path path_;
};

// Replaces `file` with `bytes`, making the folders on its way; a failure shows in what the test
// reads back, not here.
void writeFile(const std::filesystem::path& file, core::ByteSpan bytes);
void writeFile(const std::filesystem::path& file, std::string_view text);
// The whole of `file`; empty when it can't be read.
std::string readText(const std::filesystem::path& file);

}  // namespace test_support
