// The mods' content report: for each loaded mod, in load order, a header line and one line per
// file telling what it replaces (another mod's file, a game file or texture, a sprite shape, a
// picture, a font, a speech line, a bank's sound, a sound or music file, a movie), the material
// map it adds to a texture, or that it adds something new. For people only: it decides nothing.
#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace mods {

struct ModGroup;
class GameNameIndex;

enum class SoundFileKind : std::uint8_t { wav, flac, mp3, ogg, opus };

// The kind of recording by the name's ending (.wav, .flac, .mp3, .ogg, .opus, ASCII case
// aside); nothing for a name under 4 bytes or with another ending.
std::optional<SoundFileKind> soundFileKind(std::string_view name);

// The line the report logs for the mod file `file` of the mod `mod`, when no earlier mod has a
// file of that name; nothing for the mod's own files (mod.ini, scripts ...).
std::optional<std::string> describeModFile(const GameNameIndex& game, std::string_view mod, std::string_view file);

// Logs the report over `loaded` against the game in `game_folder`. Fails only with OutOfMemory.
Result<void> indexModContent(const ModGroup& loaded, const std::filesystem::path& game_folder);

}  // namespace mods
