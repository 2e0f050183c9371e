#include "startup/settings.h"

#include <cstdint>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "core/log.h"
#include "formats/files.h"
#include "formats/game_folder_file.h"
#include "startup/options.h"

namespace startup {

namespace {

constexpr std::string_view settings_file = "orvessa.ini";
constexpr std::string_view scope = "settings";

// "1 or 0": any whole number of 32 bits; 0 is off.
std::optional<bool> parseSwitch(std::string_view value) {
    auto n = parseSigned(value, std::numeric_limits<std::int32_t>::min(),
                         std::numeric_limits<std::int32_t>::max());
    if (!n) return std::nullopt;
    return *n != 0;
}

template <bool Options::*field>
Result<void> switchRow(Options& o, std::string_view value) {
    auto on = parseSwitch(value);
    if (!on) return Error::BadValue;
    o.*field = *on;
    return {};
}

Result<void> originalRow(Options& o, std::string_view value) {
    auto on = parseSwitch(value);
    if (!on) return Error::BadValue;
    if (*on) applyOriginal(o);
    return {};
}

Result<void> sizeRow(Options& o, std::string_view value) {
    auto size = parseFrameSize(value);
    if (!size) return Error::BadValue;
    o.size = *size;
    return {};
}

std::optional<float> decimalIn(std::string_view value, float lowest, float highest) {
    auto n = parseDecimal(value);
    if (!n || !(*n >= lowest && *n <= highest)) return std::nullopt;  // NaN fails too
    return n;
}

Result<void> frameRateRow(Options& o, std::string_view value) {
    auto rate = decimalIn(value, 0.0f, 10000.0f);
    if (!rate) return Error::BadValue;
    o.frame_rate = *rate;
    return {};
}

Result<void> fieldOfViewRow(Options& o, std::string_view value) {
    auto degrees = decimalIn(value, 34.0f, 94.0f);
    if (!degrees) return Error::BadValue;
    o.field_of_view = *degrees;
    return {};
}

Result<void> uiScaleRow(Options& o, std::string_view value) {
    auto n = parseUnsigned(value, 0xFF);
    if (!n || *n < 50 || *n > 100) return Error::BadValue;
    o.ui_scale = static_cast<std::uint8_t>(*n);
    return {};
}

Result<void> samplesRow(Options& o, std::string_view value) {
    auto n = parseUnsigned(value, 0xFF);
    if (!n || (*n != 1 && *n != 2 && *n != 4 && *n != 8)) return Error::BadValue;
    o.samples = static_cast<std::uint8_t>(*n);
    return {};
}

Result<void> filterRow(Options& o, std::string_view value) {
    auto filter = parseTextureFilter(value);
    if (!filter) return Error::BadValue;
    o.filter = *filter;
    return {};
}

Result<void> shadowsRow(Options& o, std::string_view value) {
    auto shadows = parseShadowQuality(value);
    if (!shadows) return Error::BadValue;
    o.shadows = *shadows;
    return {};
}

// The sound rows accept their value but change nothing without sound options.
Result<void> hrtfRow(Options& o, std::string_view value) {
    HrtfMode mode;
    if (value == "auto") mode = HrtfMode::automatic;
    else if (value == "on") mode = HrtfMode::on;
    else if (value == "off") mode = HrtfMode::off;
    else return Error::BadValue;
    if (o.sound) {
        useOwnMix(*o.sound);
        o.sound->mix.own.hrtf = mode;
    }
    return {};
}

Result<void> reverbRow(Options& o, std::string_view value) {
    auto on = parseSwitch(value);
    if (!on) return Error::BadValue;
    if (o.sound) {
        useOwnMix(*o.sound);
        o.sound->mix.own.reverb = *on;
    }
    return {};
}

Result<void> compressorRow(Options& o, std::string_view value) {
    auto on = parseSwitch(value);
    if (!on) return Error::BadValue;
    if (o.sound) {
        Compressor compressor;
        if (!*on) {
            // Off keeps the limiter: the mix's loudness is left alone.
            compressor.ratio = 1.0f;
            compressor.makeup_db = 0.0f;
        }
        o.sound->compressor = compressor;
    }
    return {};
}

constexpr std::string_view switch_values = "1 or 0";

}  // namespace

const std::array<SettingRow, setting_count> settings_table = {{
    {"Original", switch_values, originalRow},
    {"Fullscreen", switch_values, switchRow<&Options::fullscreen>},
    {"Size", "<width>x<height> or <percent>%", sizeRow},
    {"FrameRate", "<rate>", frameRateRow},
    {"Vsync", switch_values, switchRow<&Options::vsync>},
    {"FieldOfView", "34 to 94", fieldOfViewRow},
    {"UiScale", "50 to 100", uiScaleRow},
    {"SixteenBit", switch_values, switchRow<&Options::sixteen_bit>},
    {"Samples", "1, 2, 4 or 8", samplesRow},
    {"Filter", "original, trilinear or crisp", filterRow},
    {"Bloom", switch_values, switchRow<&Options::bloom>},
    {"Dither", switch_values, switchRow<&Options::dither>},
    {"PixelLighting", switch_values, switchRow<&Options::pixel_lighting>},
    {"LinearLight", switch_values, switchRow<&Options::linear_light>},
    {"Materials", switch_values, switchRow<&Options::materials>},
    {"Shadows", "off, low or high", shadowsRow},
    {"CockpitShadows", switch_values, switchRow<&Options::cockpit_shadows>},
    {"SmoothMotion", switch_values, switchRow<&Options::smooth_motion>},
    {"ShotLights", switch_values, switchRow<&Options::shot_lights>},
    {"RealLights", switch_values, switchRow<&Options::real_lights>},
    {"OutlineFonts", switch_values, switchRow<&Options::outline_fonts>},
    {"ModEffects", switch_values, switchRow<&Options::mod_effects>},
    {"Hrtf", "auto, on or off", hrtfRow},
    {"Reverb", switch_values, reverbRow},
    {"Compressor", switch_values, compressorRow},
    {"UpdateCheck", switch_values, switchRow<&Options::update_check>},
    {"DeveloperMode", switch_values, switchRow<&Options::developer_mode>},
    {"TextureCompression", switch_values, switchRow<&Options::texture_compression>},
}};

core::IniFile readSettingsFile(const formats::Folder& game_folder) {
    core::IniFile settings;
    Result<std::string> path = formats::findPathIgnoringCase(game_folder, settings_file);
    if (!path) {
        // No file: the first save creates it. A folder that can't be listed may still hold one,
        // which a save must not replace.
        if (path.error() != Error::FileNotFound) settings.keep_file = true;
        return settings;
    }
    auto bytes = formats::readWholeFile(game_folder, *path, formats::game_file_cap);
    if (!bytes) {
        core::logMessage(core::LogLevel::warning, scope,
                   fmt::format("can't read orvessa.ini, so every setting keeps its default: {}",
                               errorName(bytes.error())));
        settings.keep_file = true;
        return settings;
    }
    settings.text.assign(bytes->begin(), bytes->end());
    return settings;
}

std::string writeSettingLeftOut(std::string_view key, std::string_view value,
                                std::string_view description) {
    return fmt::format("[Obrynth] {}={} is left out: it takes {}\n", key, value, description);
}

void printSettingLeftOut(std::string_view key, std::string_view value, std::string_view description) {
    std::string line = writeSettingLeftOut(key, value, description);
    line.pop_back();  // the log ends its own lines
    core::logMessage(core::LogLevel::warning, scope, line);
}

void applyObrynthSettings(std::string_view text, Options& options) {
    for (const SettingRow& row : settings_table) {
        std::optional<std::string_view> value = core::iniValue(text, "Obrynth", row.key);
        if (!value) continue;
        if (!row.parse(options, *value)) printSettingLeftOut(row.key, *value, row.description);
    }
}

void saveGameSettings(core::IniFile& settings, const formats::Folder& game_folder, SettingsSave when) {
    if (!settings.changed) return;
    if (settings.keep_file) {
        if (!settings.keep_file_logged) {
            core::logMessage(core::LogLevel::warning, scope,
                       "the settings aren't saved to orvessa.ini in this run: it couldn't be read, "
                       "and saving would replace what it holds");
            settings.keep_file_logged = true;
        }
        return;
    }
    // After a failed write, the next try waits for a new edit or the run's end, so a folder that
    // refuses writes doesn't get a warning every frame.
    if (when == SettingsSave::frame && settings.failed_save_at == settings.edits) return;
    std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(settings.text.data()),
                                        settings.text.size());
    Result<void> written = writeGameFolderFile(game_folder, settings_file, bytes);
    if (!written) {
        settings.failed_save_at = settings.edits;
        core::logMessage(core::LogLevel::warning, scope,
                   fmt::format("the settings can't be saved to orvessa.ini: {}",
                               errorName(written.error())));
        return;
    }
    settings.changed = false;
    settings.failed_save_at.reset();
}

}  // namespace startup
