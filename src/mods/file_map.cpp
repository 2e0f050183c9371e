#include "mods/file_map.h"

#include <array>
#include <new>

#include "core/wyhash.h"
#include "formats/names.h"
#include "mods/content_report.h"
#include "mods/mod_list.h"

namespace mods {
namespace {

// The extension of the last path component: from its last dot on; none when that dot leads it.
std::string_view lastExtension(std::string_view name) {
    const std::size_t slash = name.find_last_of("/\\");
    const std::string_view component = slash == std::string_view::npos ? name : name.substr(slash + 1);
    const std::size_t dot = component.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return component.substr(dot);
}

const std::string& entryName(const formats::ModSource& source, std::size_t i) {
    return source.kind == formats::ModSource::Kind::folder ? source.file_names[i] : source.archive.entries[i].name;
}

}  // namespace

std::size_t ModFileMap::Hash::operator()(std::string_view key) const { return core::wyhash(key); }

std::optional<ModFileRef> ModFileMap::find(std::string_view name) const {
    if (name.size() > max_mod_file_name || map_.empty()) return std::nullopt;
    std::array<char, max_mod_file_name> lowered;
    for (std::size_t i = 0; i < name.size(); ++i) lowered[i] = formats::foldAscii(name[i]);
    const auto it = map_.find(std::string_view(lowered.data(), name.size()));
    if (it == map_.end()) return std::nullopt;
    return it->second;
}

std::string foldedName(std::string_view name) {
    std::string out(name);
    for (char& c : out) c = formats::foldAscii(c);
    return out;
}

bool isModOwnFile(std::string_view name) {
    using formats::equalsIgnoringAsciiCase;
    if (equalsIgnoringAsciiCase(name, "mod.ini") || equalsIgnoringAsciiCase(name, "mod.png") ||
        equalsIgnoringAsciiCase(name, "license.txt"))
        return true;
    const std::string_view ext = lastExtension(name);
    for (std::string_view own : {".luau", ".frag", ".glsl", ".md"})
        if (equalsIgnoringAsciiCase(ext, own)) return true;
    return false;
}

Result<void> buildModFileMap(ModList& list, const std::filesystem::path& game_folder, bool report) {
    try {
        ModFileMap& map = list.file_map;
        map.clear();
        for (std::size_t m = 0; m < list.loaded.size(); ++m) {
            const formats::ModSource& source = list.loaded.sources[m];
            for (std::size_t f = 0; f < source.fileCount(); ++f) {
                const std::string& name = entryName(source, f);
                if (name.size() > max_mod_file_name || isModOwnFile(name)) continue;
                auto [it, added] = map.map_.try_emplace(foldedName(name), ModFileRef{m, f});
                // A later mod replaces an earlier one's file; within one mod the first entry stays.
                if (!added && it->second.source != m) it->second = ModFileRef{m, f};
            }
        }
        if (report) {
            if (auto reported = indexModContent(list.loaded, game_folder); !reported) {
                deinitModList(list);
                return reported.error();
            }
        }
        return {};
    } catch (const std::bad_alloc&) {
        deinitModList(list);
        return Error::OutOfMemory;
    }
}

std::optional<ModFileRef> findModFile(const ModList& list, std::string_view name) { return list.file_map.find(name); }

}  // namespace mods
