#include "formats/game_files.h"

#include <fmt/format.h>

#include "core/file_io.h"
#include "core/log.h"
#include "formats/detail_fileio.h"
#include "formats/files.h"
#include "formats/names.h"

namespace formats {

using core::LogLevel;
using core::logMessage;

std::string gameFileLookupName(std::string_view name) {
    name = name.substr(0, std::min<std::size_t>(name.size(), 128));
    const std::size_t dot = name.find('.');
    if (dot != std::string_view::npos && name.size() - dot > 2 && name[dot + 1] == 'u' && name[dot + 2] == 't')
        name = name.substr(0, dot);
    if (name.size() >= 2) {
        const std::size_t slash = name.rfind('\\');
        if (slash != std::string_view::npos && slash >= 1) name = name.substr(slash + 1);
    }
    return std::string(name);
}

std::string_view baseName(std::string_view path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

namespace {

std::optional<ModFileLocation> findInMods(const ModFileMap* mods, std::string_view name) {
    if (!mods) return std::nullopt;
    auto at = mods->findModFile(name);
    if (!at || at->source >= mods->sources().size()) return std::nullopt;
    return at;
}

Result<Bytes> readModEntry(const ModFileMap& mods, ModFileLocation at) {
    return readSourceEntry(mods.sources()[at.source], at.file, false);
}

}  // namespace

Result<Bytes> readGameFile(const GameFiles& files, std::string_view name) {
    const std::string lookup = gameFileLookupName(name);
    if (auto at = findInMods(files.mods, lookup)) return readModEntry(*files.mods, *at);
    if (files.hog) {
        if (const HogEntry* e = files.hog->find(lookup)) return readHogMember(*files.hog, e->offset, e->size);
    }
    logMessage(LogLevel::error, "bigfile", fmt::format("HOG_bigread2: error loading {}.", lookup));
    return Error::FileMissing;
}

bool findFileByName(const GameFiles& files, std::string_view name) {
    const std::string lookup = gameFileLookupName(name);
    if (findInMods(files.mods, lookup)) return true;
    return files.hog && files.hog->find(lookup) != nullptr;
}

Result<std::optional<Bytes>> readModFile(const ModFileMap* mods, std::string_view name) {
    auto at = findInMods(mods, name);
    if (!at) return std::optional<Bytes>();
    auto bytes = readModEntry(*mods, *at);
    if (bytes) return std::optional<Bytes>(std::move(*bytes));
    if (bytes.error() == Error::OutOfMemory) return Error::OutOfMemory;
    logMessage(LogLevel::warning, "mods", fmt::format("can't read {}: {}", name, errorName(bytes.error())));
    return std::optional<Bytes>();
}

Result<std::optional<Bytes>> readGameFolderFile(const ModFileMap* mods, const std::filesystem::path& game_folder,
                                                std::string_view path, std::uint64_t cap) {
    if (auto at = findInMods(mods, baseName(path))) {
        auto bytes = readModEntry(*mods, *at);
        if (!bytes) return bytes.error();
        return std::optional<Bytes>(std::move(*bytes));
    }
    // The path stays inside the game folder.
    if (!core::isSafeRelativePath(path)) return Error::BadPathName;
    auto real = detail::findPathIgnoringCase(game_folder, path);
    if (!real) return std::optional<Bytes>();
    auto bytes = detail::readWholeFile(game_folder, *real, cap);
    if (!bytes) return bytes.error();
    return std::optional<Bytes>(std::move(*bytes));
}

std::unique_ptr<InterfaceScreen> readInterfaceFile(const GameFiles& files, std::string_view name,
                                                   InterfaceScreenLoader& loader) {
    auto bytes = readGameFile(files, name);
    if (!bytes) {
        logMessage(LogLevel::warning, "interface", fmt::format("can't read {}: {}", name, errorName(bytes.error())));
        return nullptr;
    }
    return loader.loadInterfaceScreen(std::move(*bytes), name, files.mods);
}

std::string joinSlashPath(std::string_view a, std::string_view b) {
    std::string out;
    formatSlashPath(out, a, b);
    return out;
}

void formatSlashPath(std::string& out, std::string_view a, std::string_view b) {
    out.append(a);
    out.push_back('/');
    out.append(b);
}

bool matchExtension(std::string_view path, std::string_view first, std::string_view second, int mode) {
    // The root (a drive and its colon, or a network share) is not part of the file name.
    if (path.size() >= 2 && path[1] == ':') {
        path.remove_prefix(2);
    } else if (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/')) {
        // \\server\share
        std::size_t server_end = path.find_first_of("/\\", 2);
        std::size_t share_end = server_end == std::string_view::npos ? path.npos : path.find_first_of("/\\", server_end + 1);
        path = share_end == std::string_view::npos ? std::string_view() : path.substr(share_end);
    }
    while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.remove_suffix(1);
    const std::string_view name = baseName(path);
    const std::size_t dot = name.rfind('.');
    const bool has_extension = dot != std::string_view::npos && dot != 0;
    if (has_extension) {
        const std::string_view ext = name.substr(dot);
        if (equalsIgnoringAsciiCase(ext, first)) return true;
        return mode == 2 && equalsIgnoringAsciiCase(ext, second);
    }
    if (first.empty()) return true;
    return mode == 2 && second.empty();
}

void freePictureCache(PictureCache& cache) { cache.clear(); }

void logSkippingMod(std::string_view mod, std::string_view reason) {
    logMessage(LogLevel::warning, "mods", fmt::format("skipping the mod {}: {}", mod, reason));
}

}  // namespace formats
