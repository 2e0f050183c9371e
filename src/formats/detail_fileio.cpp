#include "formats/detail_fileio.h"

#include "formats/files.h"

namespace formats::detail {

Result<core::Bytes> readWholeFile(const std::filesystem::path& folder, std::string_view path, std::uint64_t cap) {
    OBR_TRY(const Folder opened, Folder::open(folder.string()));
    return formats::readWholeFile(opened, path, cap);
}

std::optional<std::string> findPathIgnoringCase(const std::filesystem::path& folder, std::string_view path) {
    auto opened = Folder::open(folder.string());
    if (!opened) return std::nullopt;
    auto real = formats::findPathIgnoringCase(*opened, path);
    if (!real) return std::nullopt;
    return std::move(*real);
}

}  // namespace formats::detail
