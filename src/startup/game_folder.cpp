#include "startup/game_folder.h"

#include <algorithm>
#include <new>
#include <vector>

namespace startup {
namespace {

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool namedLikeTheGame(std::string_view name) {
    if (name.size() != game_folder_name.size()) return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != game_folder_name[i]) return false;
    }
    return true;
}

// The folders in `base`, in the order they are tested: one named like the game first, then by
// their bytes as unsigned numbers.
Result<std::vector<std::string>> candidateFolders(const formats::Folder& base) {
    Result<std::vector<formats::FolderEntry>> entries = formats::listFolder(base);
    if (!entries) {
        if (entries.error() == Error::OutOfMemory) return Error::OutOfMemory;
        return std::vector<std::string>{};
    }
    try {
        std::vector<std::string> names;
        for (formats::FolderEntry& entry : *entries)
            if (entry.folder_or_link) names.push_back(std::move(entry.name));
        std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
            const bool a_game = namedLikeTheGame(a), b_game = namedLikeTheGame(b);
            if (a_game != b_game) return a_game;
            return a < b;  // char_traits<char> compares as unsigned bytes
        });
        return names;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

bool holdsGame(const formats::Folder& from, std::string_view path) {
    Result<GameFolderCheck> check = checkGameFolder(from, path);
    return check && check->kind == GameFolderCheck::Kind::holds_game;
}

}  // namespace

Result<GameFolderCheck> checkGameFolder(const formats::Folder& from, std::string_view path) {
    Result<formats::Folder> folder = from.openFolder(path);
    if (!folder) {
        if (folder.error() == Error::FileNotFound || folder.error() == Error::NotDir)
            return GameFolderCheck{GameFolderCheck::Kind::no_folder, {}, {}};
        return folder.error();
    }
    for (const std::string_view file : required_game_files)
        if (!formats::findPathIgnoringCase(*folder, file))
            return GameFolderCheck{GameFolderCheck::Kind::missing_file, {}, file};
    return GameFolderCheck{GameFolderCheck::Kind::holds_game, std::move(*folder), {}};
}

std::string parentFolder(std::string_view file_path) {
    std::size_t end = file_path.size();
    while (end > 0 && !isSeparator(file_path[end - 1])) --end;         // the file's name
    while (end > 1 && isSeparator(file_path[end - 1])) --end;          // the separators before it
    return std::string(file_path.substr(0, end));
}

std::string joinPath(std::string_view folder, std::string_view name) {
    std::string joined(folder);
    const bool separated = (!folder.empty() && isSeparator(folder.back())) || (!name.empty() && isSeparator(name.front()));
    if (!separated) joined += '/';
    joined += name;
    return joined;
}

Result<std::string> findGameFolder(const formats::Folder& current, std::optional<std::string_view> named,
                                   const Result<std::string>& program_file) {
    try {
        if (named) return std::string(*named);
        std::vector<std::string> bases{"."};
        if (program_file) {
            std::string folder = parentFolder(*program_file);
            if (!folder.empty()) bases.push_back(std::move(folder));
        } else if (program_file.error() == Error::OutOfMemory) {
            return Error::OutOfMemory;
        }
        for (const std::string& base_path : bases) {
            if (holdsGame(current, base_path)) return base_path;
            Result<formats::Folder> base = current.openFolder(base_path);
            if (!base) continue;
            OBR_TRY(std::vector<std::string> names, candidateFolders(*base));
            for (const std::string& name : names)
                if (holdsGame(*base, name)) return joinPath(base_path, name);
        }
        return std::string(".");
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace startup
