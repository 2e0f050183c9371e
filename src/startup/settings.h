// The settings file orvessa.ini in the game folder: the game's own sections beside the engine's
// [Obrynth], whose keys are the engine's persistent options. It is read once at start-up; the
// options screens edit the text in memory and saveGameSettings writes it back whole when it has
// changed. A file that exists but can't be read is never replaced, so its sections aren't lost.
#pragma once
#include <array>
#include <string>
#include <string_view>

#include "core/ini.h"
#include "core/result.h"

namespace formats {
class Folder;
}

namespace startup {

struct Options;

// One [Obrynth] key: its name, the accepted values as the warning words them, and the routine
// that sets its field of Options (only when it accepts the value; else BadValue).
struct SettingRow {
    std::string_view key;
    std::string_view description;
    Result<void> (*parse)(Options& options, std::string_view value);
};

inline constexpr std::size_t setting_count = 28;
extern const std::array<SettingRow, setting_count> settings_table;

// Reads orvessa.ini (found whatever its letter case) from the game folder. Never fails: a missing
// file gives an empty text; one that can't be read logs a warning, gives an empty text and is
// marked so that it is never overwritten.
core::IniFile readSettingsFile(const formats::Folder& game_folder);

// Applies the [Obrynth] keys of `text` to `options` in the table's order; a refused value leaves
// its field alone and logs the left-out warning (scope "settings").
void applyObrynthSettings(std::string_view text, Options& options);

// "[Obrynth] <key>=<value> is left out: it takes <description>" and a newline.
std::string writeSettingLeftOut(std::string_view key, std::string_view value,
                                std::string_view description);
// Logs that text as a warning of scope "settings".
void printSettingLeftOut(std::string_view key, std::string_view value, std::string_view description);

enum class SettingsSave : std::uint8_t {
    frame,     // once a frame: after a failed write, waits for the next edit
    shutdown,  // the run's end: tries once more whatever failed before
};

// Writes the text back to orvessa.ini (atomically) when it has changed. A failed write logs its
// warning and keeps the text marked changed, so a later save tries again.
void saveGameSettings(core::IniFile& settings, const formats::Folder& game_folder,
                      SettingsSave when = SettingsSave::frame);

}  // namespace startup
