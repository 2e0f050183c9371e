#include "tool_test_support.h"

#include <algorithm>
#include <fstream>
#include <iterator>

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
