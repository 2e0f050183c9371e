// TGA pictures, decoded to opaque 8-bit RGB, and a mod's picture standing in for a game picture
// when its size fits. Pictures over 8192 pixels on a side are refused before any allocation.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/bytes.h"

namespace formats {

struct GameFiles;
class ModFileMap;

constexpr std::uint32_t max_picture_side = 8192;

struct RgbPicture {
    core::Bytes pixels;  // red, green, blue; the top row first
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::size_t byteCount() const { return std::size_t{width} * height * 3; }
};

struct RgbaPicture {
    core::Bytes pixels;  // red, green, blue, alpha; the top row first
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// Where a mod's picture of a game picture's name comes from (the drawing side decodes it).
class ReplacementPictures {
public:
    virtual ~ReplacementPictures() = default;
    // Nothing when no mod replaces `name`.
    virtual Result<std::optional<RgbaPicture>> loadReplacementPicture(const ModFileMap* mods, std::string_view name) = 0;
};

// Decodes a TGA held in memory: types 1, 2, 9 and 10.
Result<RgbPicture> decodeTga(core::ByteSpan file);
// Reads `name` through the game files and decodes it.
Result<RgbPicture> loadTgaPicture(const GameFiles& files, std::string_view name);
// The game's picture, or a mod's of the same size (or, with `allow_multiples`, a whole multiple of it).
Result<RgbPicture> loadPicture(const GameFiles& files, std::string_view name, bool allow_multiples,
                               ReplacementPictures& replacements);

}  // namespace formats
