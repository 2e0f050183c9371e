#include "tool_test_support.h"

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <random>

#include <unistd.h>

#include "tool/context.h"
#include "tool/tool.h"

namespace tool_test {

Run runTool(std::initializer_list<std::string_view> words) {
    return runTool(std::vector<std::string>(words.begin(), words.end()));
}

Run runTool(const std::vector<std::string>& words) {
    std::vector<std::string_view> views(words.begin(), words.end());
    Run run;
    auto out = tool::OutputWriter::toString(&run.out);
    auto err = tool::OutputWriter::toString(&run.err);
    run.status = tool::toolMain(views, out, err, false);
    return run;
}

TempDir::TempDir() {
    static std::atomic<unsigned> counter{0};
    std::random_device rd;
    path_ = std::filesystem::temp_directory_path() /
            ("qvtool-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void writeFile(const std::filesystem::path& path, core::ByteSpan bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeFile(const std::filesystem::path& path, std::string_view text) { writeFile(path, core::asBytes(text)); }

core::Bytes readFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    return core::Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::vector<std::string> listTree(const std::filesystem::path& root) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        std::string rel = std::filesystem::relative(e.path(), root).generic_string();
        if (e.is_directory()) rel += "/";
        names.push_back(rel);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tool_test
