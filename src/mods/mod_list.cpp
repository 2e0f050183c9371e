#include "mods/mod_list.h"

#include <algorithm>
#include <new>

#include <fmt/format.h>

#include "core/ini.h"
#include "core/log.h"
#include "formats/files.h"
#include "formats/names.h"
#include "mods/folder_entries.h"
#include "mods/mod_ini.h"

namespace mods {
namespace {

using core::LogLevel;

constexpr std::size_t max_listed_mods = 64;

void warn(std::string_view text) { core::logMessage(LogLevel::warning, "mods", text); }

// The position of `name` among the keys of [ObrynthMods]; its first line counts.
std::optional<std::size_t> listedPosition(const std::vector<std::string_view>& keys, std::string_view name) {
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (formats::equalsIgnoringAsciiCase(keys[i], name)) return i;
    return std::nullopt;
}

bool nameBefore(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(formats::foldAscii(x)) < static_cast<unsigned char>(formats::foldAscii(y));
    });
}

bool loadsBefore(std::optional<std::size_t> position_a, std::string_view a, std::optional<std::size_t> position_b,
                 std::string_view b) {
    if (position_a && position_b) return *position_a < *position_b;
    if (position_a || position_b) return position_a.has_value();
    return nameBefore(a, b);
}

struct ListedEntry {
    std::string name;
    EntryKind kind = EntryKind::unknown;
    std::optional<std::size_t> position;  // in [ObrynthMods]
};

bool endsWithSha256(std::string_view name) {
    return name.size() >= 7 && formats::equalsIgnoringAsciiCase(name.substr(name.size() - 7), ".sha256");
}

// The mods folder's entries that may be mods, in load order; nothing when it can't be read.
Result<std::optional<std::vector<ListedEntry>>> listModsFolder(const formats::Folder& folder, std::string_view path,
                                                               std::string_view settings) {
    using Entries = std::optional<std::vector<ListedEntry>>;
    auto listing = listFolderKinds(folder);
    if (!listing) {
        if (listing.error() == Error::OutOfMemory) return Error::OutOfMemory;
        warn(fmt::format("can't list {}: {}; no mods are loaded", printableName(path), errorName(listing.error())));
        return Entries();
    }
    const std::vector<std::string_view> keys = iniSectionKeys(settings, "ObrynthMods");
    std::vector<ListedEntry> entries;
    for (FolderEntryKind& entry : *listing) {
        // Checksum files travel beside their archives.
        if (entry.name.starts_with('.') || endsWithSha256(entry.name)) continue;
        EntryKind kind = entry.kind;
        if (kind == EntryKind::link || kind == EntryKind::unknown) {
            auto target = entryKindFollowingLinks(folder, entry.name);
            if (!target) {
                warn(fmt::format("skipping {}: {}", printableName(entry.name), errorName(target.error())));
                continue;
            }
            kind = *target;
        }
        const auto position = listedPosition(keys, entry.name);
        entries.push_back({std::move(entry.name), kind, position});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const ListedEntry& a, const ListedEntry& b) {
        return loadsBefore(a.position, a.name, b.position, b.name);
    });
    return Entries(std::move(entries));
}

ModGroup* groupFor(ModList& list, const Mod& mod, bool enabled, std::string_view title) {
    if (!enabled) {
        core::logMessage(LogLevel::info, "mods", fmt::format("the mod {} is off", title));
        return &list.turned_off;
    }
    if (mod.check.status == CheckStatus::failed) return &list.failed_check;
    for (std::string_view item : requiredMods(mod.mod_ini)) {
        bool found = false;
        for (std::size_t i = 0; i < list.loaded.size() && !found; ++i) found = requirementNames(item, list.loaded.name(i));
        if (!found) {
            warn(fmt::format("skipping the mod {}: it needs the mod {}, which doesn't load before it", title,
                             printableName(item)));
            return &list.unmet_requirement;
        }
    }
    return &list.loaded;
}

// The folder a --mods path names its mod in, and the mod's name there.
struct ModPath {
    std::string parent;
    std::string last;
};

ModPath splitModPath(std::string_view entry) {
    std::string path(entry);
    std::replace(path.begin(), path.end(), '\\', '/');
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

Result<std::optional<Mod>> scanModPath(std::string_view entry) {
    const ModPath path = splitModPath(entry);
    auto missing = [&] {
        warn(fmt::format("skipping the mod {}: there's no such folder or archive", printableName(entry)));
        return std::optional<Mod>();
    };
    auto parent = formats::Folder::open(path.parent);
    if (!parent) return missing();
    auto kind = entryKindFollowingLinks(*parent, path.last);
    if (!kind) return missing();
    std::error_code error;
    std::filesystem::path where = std::filesystem::absolute(path.parent, error);
    if (error) where = path.parent;
    return scanModSource(HoldingFolder{*parent, where}, path.last, *kind, true, false);
}

struct ModsFolder {
    formats::Folder folder;
    std::filesystem::path path;
    std::string name;  // as found
};

// The game folder's mods folder, spelt in any case; nothing when there is none.
Result<std::optional<ModsFolder>> findModsFolder(const std::filesystem::path& game_folder, bool log_open_failure) {
    using Found = std::optional<ModsFolder>;
    auto game = formats::Folder::open(game_folder.string());
    if (!game) return Found();
    auto name = formats::findPathIgnoringCase(*game, "mods");
    if (!name) return name.error() == Error::OutOfMemory ? Result<Found>(Error::OutOfMemory) : Result<Found>(Found());
    auto folder = game->openFolder(*name);
    if (!folder) {
        if (folder.error() == Error::OutOfMemory) return Error::OutOfMemory;
        if (log_open_failure)
            warn(fmt::format("can't open {}: {}; no mods are loaded", printableName(*name), errorName(folder.error())));
        return Found();
    }
    return Found(ModsFolder{std::move(*folder), game_folder / *name, std::move(*name)});
}

Result<ModList> loadModList(const std::filesystem::path& game_folder, const std::optional<ModVersion>& engine,
                            std::string_view settings, bool index_content) {
    ModList list;
    OBR_TRY(auto mods_folder, findModsFolder(game_folder, true));
    if (!mods_folder) return list;
    OBR_TRY(auto entries, listModsFolder(mods_folder->folder, mods_folder->name, settings));
    if (!entries) return list;
    const HoldingFolder holder{mods_folder->folder, mods_folder->path};
    for (const ListedEntry& entry : *entries) {
        const bool enabled = core::iniValue(settings, "ObrynthMods", entry.name) != std::string_view("0");
        const bool installed = !core::iniValue(settings, "ObrynthInstalledMods", entry.name).value_or("").empty();
        OBR_TRY(std::optional<Mod> mod, scanModSource(holder, entry.name, entry.kind, enabled, installed));
        if (!mod) continue;
        OBR_TRY_VOID(readModIni(list, std::move(*mod), enabled, engine));
    }
    OBR_TRY_VOID(buildModFileMap(list, game_folder, index_content));
    return list;
}

Result<ModList> loadListedMods(const std::filesystem::path& game_folder, std::string_view settings,
                               std::string_view mods_option) {
    ModList list;
    OBR_TRY(auto mods_folder, findModsFolder(game_folder, false));
    for (std::string_view entry : splitModsOption(mods_option)) {
        Result<std::optional<Mod>> mod = std::optional<Mod>();
        if (entry.find_first_of("/\\") != std::string_view::npos) {
            mod = scanModPath(entry);
        } else if (!mods_folder) {
            warn(fmt::format("skipping the mod {}: the game's folder has no mods folder", printableName(entry)));
            continue;
        } else {
            auto found = formats::findPathIgnoringCase(mods_folder->folder, entry);
            if (!found) {
                if (found.error() == Error::OutOfMemory) return Error::OutOfMemory;
                warn(fmt::format("skipping the mod {}: the mods folder has no such mod", printableName(entry)));
                continue;
            }
            auto kind = entryKindFollowingLinks(mods_folder->folder, *found);
            if (!kind) {
                warn(fmt::format("skipping the mod {}: there's no such folder or archive", printableName(entry)));
                continue;
            }
            const bool installed = !core::iniValue(settings, "ObrynthInstalledMods", *found).value_or("").empty();
            mod = scanModSource(HoldingFolder{mods_folder->folder, mods_folder->path}, *found, *kind, true, installed);
        }
        if (!mod) return mod.error();
        if (!*mod) continue;
        OBR_TRY_VOID(readModIni(list, std::move(**mod), true, engineVersion()));
    }
    OBR_TRY_VOID(buildModFileMap(list, game_folder, true));
    return list;
}

}  // namespace

void ModGroup::add(Mod&& mod) {
    sources.push_back(std::move(mod.source));
    mod_inis.push_back(std::move(mod.mod_ini));
    checks.push_back(std::move(mod.check));
    places.push_back(std::move(mod.place));
}

bool modLoadOrder(std::string_view settings, std::string_view a, std::string_view b) {
    const std::vector<std::string_view> keys = iniSectionKeys(settings, "ObrynthMods");
    return loadsBefore(listedPosition(keys, a), a, listedPosition(keys, b), b);
}

Result<void> readModIni(ModList& list, Mod&& mod, bool enabled, const std::optional<ModVersion>& engine) {
    try {
        const std::string title = printableName(modTitle(mod.name(), mod.mod_ini));
        const std::string_view needs = core::iniValue(mod.mod_ini, "Mod", "Obrynth").value_or("");
        if (engine && !needs.empty()) {
            const auto needed = parseModVersion(needs);
            if (!needed) {
                warn(fmt::format("{}: mod.ini: ignoring Obrynth={}, which is not a valid version",
                                 printableName(mod.name()), printableName(needs)));
            } else if (compareModVersions(*needed, *engine) > 0) {
                warn(fmt::format("skipping the mod {}: it needs Obrynth {}, and this is {}", title,
                                 printableName(formatModVersion(*needed)), formatModVersion(*engine)));
                closeModSource(mod.source);
                return {};
            }
        }
        ModGroup* group = groupFor(list, mod, enabled, title);
        if (group == &list.loaded) {
            // Two mods of one name would share, and overwrite, one storage file and one owner
            // name in the definitions: the first keeps it.
            for (std::size_t i = 0; i < list.loaded.size(); ++i) {
                if (!formats::equalsIgnoringAsciiCase(list.loaded.name(i), mod.name())) continue;
                warn(fmt::format("skipping the mod {} at {}: the mod {} at {} already loads under that name", title,
                                 printableName(mod.place.string()), printableName(list.loaded.name(i)),
                                 printableName(list.loaded.places[i].string())));
                closeModSource(mod.source);
                return {};
            }
        }
        group->add(std::move(mod));
        return {};
    } catch (const std::bad_alloc&) {
        closeModSource(mod.source);
        return Error::OutOfMemory;
    }
}

void deinitModList(ModList& list) {
    for (ModGroup* group : {&list.loaded, &list.turned_off, &list.failed_check, &list.unmet_requirement})
        *group = ModGroup();
    list.file_map.clear();
}

Result<ModList> loadMods(const std::filesystem::path& game_folder, const std::optional<ModVersion>& engine,
                         std::string_view settings, bool index_content) {
    try {
        return loadModList(game_folder, engine, settings, index_content);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

Result<ModList> loadRunMods(const std::filesystem::path& game_folder, std::string_view settings, bool use_mods,
                            std::optional<std::string_view> mods_option) {
    if (!use_mods) return ModList();
    if (!mods_option) return loadMods(game_folder, engineVersion(), settings, true);
    try {
        return loadListedMods(game_folder, settings, *mods_option);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

std::vector<std::string_view> splitModsOption(std::string_view value) {
    std::vector<std::string_view> names;
    while (names.size() < max_listed_mods) {
        const std::size_t comma = value.find(',');
        std::string_view piece = value.substr(0, comma);
        const std::size_t first = piece.find_first_not_of(" \t");
        if (first != std::string_view::npos) names.push_back(piece.substr(first, piece.find_last_not_of(" \t") - first + 1));
        if (comma == std::string_view::npos) break;
        value.remove_prefix(comma + 1);
    }
    return names;
}

}  // namespace mods
