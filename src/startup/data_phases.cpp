#include "startup/data_phases.h"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "core/ini.h"
#include "core/log.h"
#include "engine/run/game_run.h"
#include "formats/files.h"
#include "formats/game_files.h"
#include "formats/palette_picture.h"
#include "startup/options.h"
#include "startup/sandbox_mission.h"
#include "startup/ship_option.h"

namespace startup {

std::uint32_t leadingNumber(std::string_view value) {
    std::uint64_t n = 0;
    for (const char c : value) {
        if (c < '0' || c > '9') break;
        n = std::min<std::uint64_t>(n * 10 + static_cast<std::uint64_t>(c - '0'), std::numeric_limits<std::uint32_t>::max());
    }
    return static_cast<std::uint32_t>(n);
}

DeviceSettings readDeviceSettings(std::string_view text, bool screenshot) {
    DeviceSettings d;
    const auto number = [&](std::string_view key) -> std::optional<std::uint32_t> {
        const auto value = core::iniValue(text, "Device", key);
        if (!value) return std::nullopt;
        return leadingNumber(*value);
    };
    if (const auto v = number("View")) d.view = *v;
    if (const auto v = number("Gamma"); v && *v != 0) d.gamma = static_cast<float>(*v) / 100.0f;
    if (const auto v = number("Transitions")) d.transitions = *v != 0;
    if (const auto v = number("Tdetail")) d.texture_detail = *v;
    if (const auto v = number("Gdetail")) d.geometry_detail = std::min<std::uint32_t>(*v, 2);
    if (const auto v = number("Lmaps")) d.light_maps = *v != 0;
    if (screenshot) {
        d.texture_detail = 2;
        d.geometry_detail = 2;
        d.light_maps = true;
    }
    return d;
}

std::optional<std::uint32_t> textureSizeCap(std::uint32_t texture_detail) {
    if (texture_detail == 0) return 128;
    if (texture_detail == 1) return 256;
    return std::nullopt;
}

namespace {

// Text numbers are u16; the last one, 65,535, still names a text.
constexpr std::size_t last_text_number = 65'535;

void appendText(formats::LanguageStrings& strings, const std::optional<std::string>& text,
                std::optional<std::uint16_t>& number) {
    if (!text) return;
    strings.push_back(*text);
    number.reset();
    if (strings.size() <= last_text_number) number = static_cast<std::uint16_t>(strings.size());
}

}  // namespace

formats::LanguageStrings appendModTexts(const formats::LanguageStrings& game, mods::ModDefinitions& d) {
    formats::LanguageStrings strings = game;
    for (mods::ModShipType& t : d.ship_types.entries) appendText(strings, t.display_name, t.name_text);
    for (mods::ModGun& g : d.guns.entries) appendText(strings, g.title, g.name_text_number);
    for (mods::ModMissile& m : d.missiles.entries) appendText(strings, m.title, m.name_text_number);
    for (mods::ModPilot& p : d.pilots.entries) {
        appendText(strings, p.title, p.name_text_number);
        if (p.name_text_number) p.faces.name_text_number = *p.name_text_number;
    }
    for (mods::ModMissile& m : d.missiles.entries) appendText(strings, m.description, m.description_text_number);
    return strings;
}

namespace {

using engine::PhaseOutcome;
using engine::RunPhase;

engine::RunPhaseFn& slot(engine::RunContext& run, RunPhase phase) { return run.phases[static_cast<std::size_t>(phase)]; }

const formats::ModFileMap* modFiles(const DataPhaseInputs& in) { return &**in.mod_list; }

Result<PhaseOutcome> readDefinitions(const DataPhaseInputs& in, GameData& data) {
    const std::vector<mods::DefinitionMod> definition_mods = mods::definitionMods((*in.mod_list)->loaded);
    OBR_TRY(data.definitions, mods::readModDefinitions(definition_mods));
    data.mod_additions = mods::modAdditions(data.definitions);
    if (in.options->ship) {
        OBR_TRY(data.player_ship, parseShipOption(*in.options->ship, data.definitions.ship_types));
    }
    return PhaseOutcome::go_on;
}

Result<PhaseOutcome> openGameArchive(const DataPhaseInputs& in, GameData& data) {
    OBR_TRY(const std::string hog_path, formats::findPathIgnoringCase(*in.game_folder, "resource.hog"));
    OBR_TRY(formats::HogArchive opened, formats::openHogArchive(in.game_folder_path, hog_path));
    data.hog.emplace(std::move(opened));
    // The mission the command line asks for is found, renumbered by its mod's definitions, as
    // soon as the game files are open, so a missing one ends the run before the long start-up;
    // the game flow starts it from these bytes.
    if (in.options->mission) {
        const formats::GameFiles files{&*data.hog, modFiles(in)};
        formats::StartMissionContext context;
        context.mod_additions = &data.mod_additions;
        context.err = in.err;
        context.sandbox = sandboxMission();
        OBR_TRY(data.start_mission,
                formats::loadStartMission(*in.game_folder, files, *in.options->mission, false, context));
    }
    return PhaseOutcome::go_on;
}

Result<PhaseOutcome> readTextureCache(const DataPhaseInputs& in, GameData& data) {
    OBR_TRY(std::optional<core::Bytes> file,
            formats::readGameFolderFile(modFiles(in), in.game_folder_path, "tcachehw.dat", formats::game_data_cap));
    if (!file) return Error::FileNotFound;
    OBR_TRY_VOID(engine::setTextureCache(data.pictures, std::move(*file)));
    return PhaseOutcome::go_on;
}

Result<PhaseOutcome> makePictureCache(const DataPhaseInputs& in, GameData& data) {
    const formats::GameFiles files{&*data.hog, modFiles(in)};
    auto tga = formats::readGameFile(files, "palette.tga");
    auto palette = tga ? formats::readPalettePicture(*tga) : Result<formats::PngPalette>(tga.error());
    if (!palette) {
        // The texture cache goes with the picture cache it was read for.
        data.pictures = engine::MaterialManager{};
        return palette.error();
    }
    data.device = readDeviceSettings(in.settings->text, in.options->screenshot_path.has_value());
    engine::MaterialManager& p = data.pictures;
    p.palette = *palette;
    p.largest_size = textureSizeCap(data.device.texture_detail);
    const formats::ModFileMap* mods = modFiles(in);
    p.read_mod_file = [mods](std::string_view name) { return formats::readModFile(mods, name); };
    data.pictures_made = true;
    return PhaseOutcome::go_on;
}

Result<PhaseOutcome> readStrings(const DataPhaseInputs& in, GameData& data) {
    OBR_TRY(const formats::LanguageStrings game,
            formats::readLanguageStrings(modFiles(in), in.game_folder_path, "LANGUAGE.DLL"));
    data.strings = appendModTexts(game, data.definitions);
    return PhaseOutcome::go_on;
}

Result<PhaseOutcome> readStatsTables(const DataPhaseInputs& in, GameData& data) {
    OBR_TRY(mods::StatsTables built, mods::buildStatsTables({modFiles(in), in.game_folder_path}, data.definitions));
    data.stats.emplace(std::move(built));
    data.game_variables = mods::buildGameVariableSettings(data.definitions.game_variables);
    return PhaseOutcome::go_on;
}

Result<PhaseOutcome> readItacStrings(const DataPhaseInputs& in, GameData& data) {
    auto strings = formats::readLanguageStrings(modFiles(in), in.game_folder_path, "ITACLANG.DLL");
    if (!strings) {
        if (strings.error() == Error::OutOfMemory) return Error::OutOfMemory;
        core::logMessage(core::LogLevel::warning, "default",
                         fmt::format("can't read ITACLANG.DLL: {}", errorName(strings.error())));
        data.itac_strings.clear();
        return PhaseOutcome::go_on;
    }
    data.itac_strings = std::move(*strings);
    return PhaseOutcome::go_on;
}

}  // namespace

void installDataPhases(engine::RunContext& run, const DataPhaseInputs& in, GameData& data) {
    using Phase = Result<PhaseOutcome> (*)(const DataPhaseInputs&, GameData&);
    const auto install = [&](RunPhase phase, Phase fn) {
        slot(run, phase) = [in, &data, fn](engine::RunContext&) { return fn(in, data); };
    };
    install(RunPhase::mod_definitions, &readDefinitions);
    install(RunPhase::game_archive, &openGameArchive);
    install(RunPhase::texture_cache, &readTextureCache);
    install(RunPhase::palette_and_device, &makePictureCache);
    install(RunPhase::language_strings, &readStrings);
    install(RunPhase::stats_tables, &readStatsTables);
    install(RunPhase::itac_strings, &readItacStrings);

    run.release.setRelease(engine::ReleaseStep::picture_cache, [&data] {
        data.pictures = engine::MaterialManager{};
        data.pictures_made = false;
    });
    run.release.setRelease(engine::ReleaseStep::game_archive, [&data] { data.hog.reset(); });
}

}  // namespace startup
