#include "formats/game_folder_file.h"

#include <new>
#include <string>

#include "core/file_io.h"
#include "formats/files.h"

namespace formats {

namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

Result<void> writeGameFolderFile(const Folder& folder, std::string_view path,
                                 std::span<const std::uint8_t> bytes) {
    if (!core::isSafeRelativePath(path)) return Error::BadPathName;
    while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
    std::size_t split = path.find_last_of("/\\");
    std::string_view parent = split == std::string_view::npos ? std::string_view{} : path.substr(0, split);
    std::string_view leaf = split == std::string_view::npos ? path : path.substr(split + 1);
    if (leaf.empty() || leaf == ".") return Error::BadPathName;

    try {
        Folder parent_folder;
        const Folder* target_folder = &folder;
        std::string real_parent;
        if (!parent.empty()) {
            OBR_TRY(real_parent, findPathIgnoringCase(folder, parent));
            if (!real_parent.empty()) {
                OBR_TRY(parent_folder, folder.openFolder(real_parent));
                target_folder = &parent_folder;
            }
        }
        std::string name;
        Result<std::string> existing = findPathIgnoringCase(*target_folder, leaf);
        if (existing) {
            name = std::move(*existing);
        } else if (existing.error() == Error::FileNotFound) {
            name = std::string(leaf);
        } else {
            return existing.error();
        }
        if (real_parent.size() + 1 + name.size() > max_real_path) return Error::NameTooLong;
        return core::writeFileAtomically(target_folder->handle(), name, bytes);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace formats
