// Mods' replacement pictures: a .png in a mod named after a game picture ("main2opt.png" for
// "interface\main2opt.tga") or after one shape of a sprite set ("frntend5_7.png"). They are read
// only from the mods, through the mods' file map; a name from a mod never builds a path.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "formats/picture.h"
#include "formats/png.h"

namespace formats {
class ModFileMap;
}

namespace engine {

inline constexpr std::size_t picture_name_room = 260;

// The last component of `path` ('/' and '\' both separate; a drive root and trailing separators
// aside) without its last extension; a leading '.' is not an extension.
std::string_view pictureStem(std::string_view path);
// "<stem of path>_<number><extension>"; NoSpaceLeft when that is over 260 bytes.
Result<std::string> pictureBaseName(std::string_view path, std::uint64_t number, std::string_view extension);
// The .png name a mod replaces `game_name` with; none when it would be over 260 bytes.
std::optional<std::string> replacementPictureName(std::string_view game_name);

// Reads names from the mods only: nothing when no mod has the name.
formats::PngFileReader modsPngReader(const formats::ModFileMap* mods);

// A mod's picture standing in for a game picture, decoded to 8-bit RGBA; `found` clear when no mod
// has a readable one. Errors: the mods' reader's, OutOfMemory.
Result<formats::LoadedPngPicture> loadReplacementPicture(const formats::ModFileMap* mods, std::string_view game_name);

// The game files' hand-off: loadPicture's replacements from the mods.
class ModReplacementPictures final : public formats::ReplacementPictures {
public:
    Result<std::optional<formats::RgbaPicture>> loadReplacementPicture(const formats::ModFileMap* mods,
                                                                       std::string_view name) override;
};

}  // namespace engine
