#include "mods/content_report.h"

#include <charconv>
#include <new>
#include <unordered_map>

#include <fmt/format.h>

#include "core/log.h"
#include "formats/names.h"
#include "mods/file_map.h"
#include "mods/game_names.h"
#include "mods/mod_ini.h"
#include "mods/mod_list.h"

namespace mods {
namespace {

struct MaterialSuffix {
    std::string_view suffix;
    std::string_view map;
};
constexpr MaterialSuffix material_suffixes[] = {
    {"_normal", "normal map"},       {"_orm", "material map"},         {"_occlusion", "occlusion map"},
    {"_roughness", "roughness map"}, {"_metallic", "metallic map"}, {"_emissive", "emissive map"},
};

bool endsWithIgnoringCase(std::string_view name, std::string_view end) {
    return name.size() >= end.size() && formats::equalsIgnoringAsciiCase(name.substr(name.size() - end.size()), end);
}

// The name less `ext` when it ends in it and is longer; an extension never leaves an empty stem.
std::optional<std::string_view> stemOf(std::string_view name, std::string_view ext) {
    if (name.size() <= ext.size() || !endsWithIgnoringCase(name, ext)) return std::nullopt;
    return name.substr(0, name.size() - ext.size());
}

std::optional<std::string_view> stemOfAny(std::string_view name, std::initializer_list<std::string_view> exts) {
    for (std::string_view ext : exts)
        if (auto stem = stemOf(name, ext)) return stem;
    return std::nullopt;
}

// A recording's name less its ending.
std::optional<std::string_view> recordingStem(std::string_view name) {
    return stemOfAny(name, {".wav", ".flac", ".mp3", ".ogg", ".opus"});
}

// "hud_3": set "hud", number 3. The number reads back the same in decimal (no 07, no +7).
struct NumberedName {
    std::string_view set;
    std::uint64_t number = 0;
};
std::optional<NumberedName> numberedName(std::string_view stem) {
    const std::size_t underscore = stem.rfind('_');
    if (underscore == std::string_view::npos) return std::nullopt;
    const std::string_view digits = stem.substr(underscore + 1);
    if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    for (char c : digits)
        if (c < '0' || c > '9') return std::nullopt;
    NumberedName out{stem.substr(0, underscore), 0};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out.number);
    if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return out;
}

bool isGameFile(const GameNameIndex& game, std::string_view name) { return game.kind(name) == GameNameKind::game_file; }
bool isTexture(const GameNameIndex& game, std::string_view name) { return game.kind(name) == GameNameKind::texture; }
std::string joined(std::string_view a, std::string_view b) { return fmt::format("{}{}", a, b); }

}  // namespace

std::optional<SoundFileKind> soundFileKind(std::string_view name) {
    if (name.size() < 4) return std::nullopt;
    struct Ending {
        std::string_view ext;
        SoundFileKind kind;
    };
    constexpr Ending endings[] = {{".wav", SoundFileKind::wav},
                                  {".flac", SoundFileKind::flac},
                                  {".mp3", SoundFileKind::mp3},
                                  {".ogg", SoundFileKind::ogg},
                                  {".opus", SoundFileKind::opus}};
    for (const Ending& e : endings)
        if (endsWithIgnoringCase(name, e.ext)) return e.kind;
    return std::nullopt;
}

std::optional<std::string> describeModFile(const GameNameIndex& game, std::string_view mod, std::string_view file) {
    if (isModOwnFile(file)) return std::nullopt;
    const std::string m = printableName(mod);
    const std::string f = printableName(file);
    if (file.size() <= max_mod_file_name) {
        switch (game.kind(file)) {
        case GameNameKind::texture: {
            const std::string_view texture = stemOfAny(file, {".ktx2", ".dds", ".png"}).value_or(file);
            return fmt::format("{} replaces the texture {}", m, printableName(texture));
        }
        case GameNameKind::game_file: return fmt::format("{} replaces {}", m, f);
        case GameNameKind::absent: break;
        }
    }
    if (auto stem = stemOfAny(file, {".ktx2", ".dds", ".png"})) {
        for (const MaterialSuffix& s : material_suffixes) {
            auto base = stemOf(*stem, s.suffix);
            if (base && isTexture(game, joined(*base, ".png")))
                return fmt::format("{} adds the {} of the texture {}", m, s.map, printableName(*base));
        }
    }
    if (auto stem = stemOf(file, ".png")) {
        if (auto shape = numberedName(*stem); shape && isGameFile(game, joined(shape->set, ".spr")))
            return fmt::format("{} replaces shape {} of the sprite set {}", m, shape->number, printableName(shape->set));
        if (isGameFile(game, joined(*stem, ".tga")))
            return fmt::format("{} replaces the picture {}", m, printableName(*stem));
    }
    if (auto stem = stemOfAny(file, {".ttf", ".otf"}); stem && isGameFile(game, joined(*stem, ".fnt")))
        return fmt::format("{} replaces the font {}", m, printableName(*stem));
    const auto recording = recordingStem(file);
    if (auto line = recording ? recording : stemOf(file, ".ut"); line && isGameFile(game, *line))
        return fmt::format("{} replaces the line {}", m, printableName(*line));
    if (recording) {
        if (auto sound = numberedName(*recording); sound && isGameFile(game, joined(sound->set, ".fat")))
            return fmt::format("{} replaces sound {} of the sound bank {}", m, sound->number, printableName(sound->set));
        for (std::string_view ext : {".wav", ".box"})
            if (isGameFile(game, joined(*recording, ext)))
                return fmt::format("{} replaces {}{}", m, printableName(*recording), ext);
    }
    if (auto stem = stemOfAny(file, {".webm", ".mkv"}); stem && isGameFile(game, joined(*stem, ".bik")))
        return fmt::format("{} replaces the movie {}.bik", m, printableName(*stem));
    return fmt::format("{} adds {}", m, f);
}

Result<void> indexModContent(const ModGroup& loaded, const std::filesystem::path& game_folder) {
    if (loaded.empty()) return {};
    try {
        OBR_TRY(const GameNameIndex game, buildGameNameIndex(game_folder));
        // Each name (A-Z folded) with the latest mod so far that carries it.
        std::unordered_map<std::string, std::size_t> earlier;
        for (std::size_t i = 0; i < loaded.size(); ++i) {
            const std::string& mod = loaded.name(i);
            core::logMessage(core::LogLevel::info, "mods",
                             fmt::format("mod {} of {}: {}", i + 1, loaded.size(),
                                         printableName(modTitle(mod, loaded.mod_inis[i]))));
            const formats::ModSource& source = loaded.sources[i];
            for (std::size_t f = 0; f < source.fileCount(); ++f) {
                const std::string& file = source.kind == formats::ModSource::Kind::folder
                                              ? source.file_names[f]
                                              : source.archive.entries[f].name;
                if (isModOwnFile(file)) continue;
                std::optional<std::string> line;
                if (auto it = earlier.find(foldedName(file)); it != earlier.end() && it->second != i)
                    line = fmt::format("{} replaces {}'s {}", printableName(mod), printableName(loaded.name(it->second)),
                                       printableName(file));
                else
                    line = describeModFile(game, mod, file);
                if (line) core::logMessage(core::LogLevel::info, "mods", *line);
            }
            for (std::size_t f = 0; f < source.fileCount(); ++f) {
                const std::string& file = source.kind == formats::ModSource::Kind::folder
                                              ? source.file_names[f]
                                              : source.archive.entries[f].name;
                earlier[foldedName(file)] = i;
            }
        }
        return {};
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace mods
