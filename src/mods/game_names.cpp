#include "mods/game_names.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <new>
#include <vector>

#include <fmt/format.h>

#include "core/bytes.h"
#include "core/file_io.h"
#include "core/log.h"
#include "core/wyhash.h"
#include "formats/files.h"
#include "formats/hog.h"
#include "formats/names.h"
#include "mods/file_map.h"
#include "mods/folder_entries.h"
#include "mods/mod_sources.h"

namespace mods {
namespace {

constexpr std::size_t cache_table_end = 240'012;
constexpr std::size_t cache_entry_size = 240;
constexpr std::uint32_t cache_format = 102;
constexpr std::uint32_t cache_slots = 1000;

void warn(std::string_view text) { core::logMessage(core::LogLevel::warning, "mods", text); }

bool isOutOfMemory(Error e) { return e == Error::OutOfMemory; }

// One folder of the walk: its open handle, path from the game folder (backslashes, for messages),
// where it really is (a name may hold a backslash here) and its entries.
struct WalkFolder {
    formats::Folder folder;
    std::string path;
    std::filesystem::path real;
    std::vector<FolderEntryKind> entries;
    std::size_t next = 0;
};

std::string joinBackslash(std::string_view parent, std::string_view name) {
    return parent.empty() ? std::string(name) : fmt::format("{}\\{}", parent, name);
}

// Adds the members of the archive `name` in the walked folder.
Result<void> addArchiveMembers(GameNameIndex& index, const std::filesystem::path& folder, std::string_view name,
                               std::string_view path) {
    auto archive = formats::openHogArchive(folder, name);
    if (!archive) {
        if (isOutOfMemory(archive.error())) return Error::OutOfMemory;
        warn(fmt::format("can't list the game's archive {}, so the log may say a mod adds a file it replaces: {}",
                         printableName(path), errorName(archive.error())));
        return {};
    }
    for (const formats::HogEntry& entry : archive->entries) index.add(entry.name, false);
    return {};
}

// Makes room for one more folder on the walk; false when there is none.
bool pushFolder(std::vector<WalkFolder>& stack, formats::Folder folder, const std::string& path,
                const std::filesystem::path& parent, std::string_view name, std::vector<FolderEntryKind> entries) {
    try {
        stack.push_back({std::move(folder), path, parent / name, std::move(entries), 0});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Walks the game folder depth first, adding its files' and archive members' names.
Result<void> addGameFiles(GameNameIndex& index, const std::filesystem::path& game_folder, formats::Folder top) {
    auto list_failed = [](Error e) {
        warn(fmt::format("can't list the game's files, so the log may say a mod adds a file it replaces: {}",
                         errorName(e)));
    };
    std::vector<WalkFolder> stack;
    {
        auto entries = listFolderKinds(top);
        if (!entries) {
            if (isOutOfMemory(entries.error())) return Error::OutOfMemory;
            list_failed(entries.error());
            return {};
        }
        stack.push_back({std::move(top), "", game_folder, std::move(*entries), 0});
    }
    while (!stack.empty()) {
        WalkFolder& current = stack.back();
        if (current.next == current.entries.size()) {
            stack.pop_back();
            continue;
        }
        const FolderEntryKind& entry = current.entries[current.next++];
        if (entry.name.starts_with('.')) continue;
        std::string path;
        try {
            path = joinBackslash(current.path, entry.name);
        } catch (const std::bad_alloc&) {
            // The names gathered so far stay; the texture cache is still read.
            list_failed(Error::OutOfMemory);
            return {};
        }
        if (entry.kind == EntryKind::file) {
            if (isHogFileName(entry.name)) {
                OBR_TRY_VOID(addArchiveMembers(index, current.real, entry.name, path));
            } else {
                index.add(entry.name, false);
            }
            continue;
        }
        if (entry.kind != EntryKind::folder) continue;
        // The top-level mods folder holds the mods themselves.
        if (stack.size() == 1 && formats::equalsIgnoringAsciiCase(entry.name, "mods")) continue;
        auto folder_failed = [&](Error e) {
            warn(fmt::format("can't list the game's folder {}, so the log may say a mod adds a file it replaces: {}",
                             printableName(path), errorName(e)));
        };
        auto folder = current.folder.openFolder(entry.name);
        if (!folder) {
            folder_failed(folder.error());
            continue;
        }
        auto entries = listFolderKinds(*folder);
        if (!entries) {
            // A folder the walk has no room for is left out; any other listing failure ends the walk,
            // and the names gathered so far stay (the texture cache is still read).
            if (isOutOfMemory(entries.error())) {
                folder_failed(Error::OutOfMemory);
                continue;
            }
            list_failed(entries.error());
            return {};
        }
        if (!pushFolder(stack, std::move(*folder), path, current.real, entry.name, std::move(*entries)))
            folder_failed(Error::OutOfMemory);
    }
    return {};
}

// Reads up to `out.size()` bytes from the start of the file; gives the count read.
Result<std::size_t> readHead(int fd, std::span<std::uint8_t> out) {
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return core::fileError(errno);
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

Result<void> addTextureCache(GameNameIndex& index, const formats::Folder& game) {
    auto found = formats::findPathIgnoringCase(game, "tcachehw.dat");
    if (!found) return isOutOfMemory(found.error()) ? Result<void>(Error::OutOfMemory) : Result<void>();
    auto fail = [](Error e) -> Result<void> {
        if (isOutOfMemory(e)) return e;
        warn(fmt::format("can't list the textures of tcachehw.dat, so the log may say a mod adds a texture it "
                         "replaces: {}",
                         errorName(e)));
        return {};
    };
    auto opened = core::openRegularFile(game.handle(), *found);
    if (!opened) return fail(opened.error());
    const int fd = *opened;
    std::vector<std::uint8_t> head;
    try {
        head.resize(cache_table_end);
    } catch (const std::bad_alloc&) {
        ::close(fd);
        return Error::OutOfMemory;
    }
    auto got = readHead(fd, head);
    ::close(fd);
    if (!got) return fail(got.error());
    auto added = addCacheTextures(index, std::string_view(reinterpret_cast<const char*>(head.data()), *got));
    if (!added) return fail(added.error());
    return {};
}

}  // namespace

std::size_t GameNameIndex::Hash::operator()(std::string_view key) const { return core::wyhash(key); }

void GameNameIndex::add(std::string_view name, bool texture) {
    if (name.size() > max_mod_file_name) return;
    names_.try_emplace(foldedName(name), texture);
}

GameNameKind GameNameIndex::kind(std::string_view name) const {
    if (name.size() > max_mod_file_name) return GameNameKind::absent;
    std::array<char, max_mod_file_name> lowered;
    for (std::size_t i = 0; i < name.size(); ++i) lowered[i] = formats::foldAscii(name[i]);
    const auto it = names_.find(std::string_view(lowered.data(), name.size()));
    if (it == names_.end()) return GameNameKind::absent;
    return it->second ? GameNameKind::texture : GameNameKind::game_file;
}

Result<void> addCacheTextures(GameNameIndex& index, std::string_view head) {
    if (head.size() < cache_table_end) return Error::Truncated;
    core::ByteReader reader(core::asBytes(head));
    const std::uint32_t format = *reader.u32();
    const std::uint32_t count = *reader.u32();
    if (format != cache_format) return Error::NotACache;
    if (count > cache_slots) return Error::TooManyEntries;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string_view entry = head.substr(12 + std::size_t{i} * cache_entry_size, cache_entry_size);
        if (static_cast<std::uint8_t>(entry[112]) & 8) continue;
        std::string_view name = entry.substr(72, 32);
        name = name.substr(0, name.find('\0'));
        for (std::string_view ext : {".ktx2", ".dds", ".png"}) index.add(fmt::format("{}{}", name, ext), true);
    }
    return {};
}

Result<GameNameIndex> buildGameNameIndex(const std::filesystem::path& game_folder) {
    try {
        GameNameIndex index;
        auto game = formats::Folder::open(game_folder.string());
        if (!game) {
            if (isOutOfMemory(game.error())) return Error::OutOfMemory;
            warn(fmt::format("can't list the game's files, so the log may say a mod adds a file it replaces: {}",
                             errorName(game.error())));
            return index;
        }
        auto again = game->openFolder(".");
        if (!again) {
            if (isOutOfMemory(again.error())) return Error::OutOfMemory;
            warn(fmt::format("can't list the game's files, so the log may say a mod adds a file it replaces: {}",
                             errorName(again.error())));
            return index;
        }
        OBR_TRY_VOID(addGameFiles(index, game_folder, std::move(*again)));
        OBR_TRY_VOID(addTextureCache(index, *game));
        return index;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace mods
