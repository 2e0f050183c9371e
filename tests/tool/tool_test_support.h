// Running qvtool in-process with captured output, and small fixture helpers.
#pragma once
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace tool_test {

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

Run runTool(std::initializer_list<std::string_view> words);
Run runTool(const std::vector<std::string>& words);

// A fresh folder under the system's temporary folder, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string operator/(std::string_view name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

void writeFile(const std::filesystem::path& path, core::ByteSpan bytes);
void writeFile(const std::filesystem::path& path, std::string_view text);
core::Bytes readFile(const std::filesystem::path& path);

// Sorted list of the files and folders below `root`, as relative paths ("a/", "a/b.txt").
std::vector<std::string> listTree(const std::filesystem::path& root);

}  // namespace tool_test
