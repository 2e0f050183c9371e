#include "tool/io.h"

#include <filesystem>
#include <system_error>

namespace tool {

Result<core::Bytes> readInputFile(const std::string& path) {
    return core::readWholeFile(core::current_folder, path, input_file_cap);
}

Result<void> createOutputFolder(std::string_view folder) {
    if (folder.empty()) return Error::BadPathName;
    return core::createFolders(folder);
}

std::string joinPath(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    std::string p(folder);
    if (p.back() != '/') p += '/';
    p += name;
    return p;
}

Result<std::vector<std::string>> listFileNames(std::string_view folder, std::vector<std::string>* links) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    if (ec) return core::fileError(ec.value());
    std::vector<std::string> names;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) return core::fileError(ec.value());
        std::error_code status_ec;
        const fs::file_status status = it->symlink_status(status_ec);
        if (status_ec) continue;
        if (links && fs::is_symlink(status)) links->push_back(it->path().filename().string());
        if (!fs::is_regular_file(status)) continue;
        names.push_back(it->path().filename().string());
    }
    if (ec) return core::fileError(ec.value());
    return names;
}

}  // namespace tool
