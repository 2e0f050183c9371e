// Running qvtool in-process with captured output, and small fixture helpers.
#pragma once
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "support/temp_folder.h"

namespace tool_test {

struct Run {
    int status = -1;
    std::string out;
    std::string err;
};

Run runTool(std::initializer_list<std::string_view> words);
Run runTool(const std::vector<std::string>& words);

using test_support::TempFolder;
using test_support::writeFile;

core::Bytes readFile(const std::filesystem::path& path);

// Sorted list of the files and folders below `root`, as relative paths ("a/", "a/b.txt").
std::vector<std::string> listTree(const std::filesystem::path& root);

}  // namespace tool_test
