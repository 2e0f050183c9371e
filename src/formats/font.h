// Bitmap fonts (.fnt): one 8-bit picture per character code, all of one height, indexing a
// 256-colour palette that the file may carry at its end. The reader checks every glyph against
// the file; the drawing side makes each glyph's picture the first time it draws it.
#pragma once
#include <array>
#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/bytes.h"
#include "formats/texture_slot.h"

namespace formats {

struct GameFiles;
class OutlineFont;  // the drawing side's; owned by its list of outline fonts
struct Font;

// What fitting an outline font over a bitmap font needs (the built-in font or a mod's
// replacement); the drawing side implements it.
class OutlineFontSource {
public:
    virtual ~OutlineFontSource() = default;
    virtual Result<void> fitOutlineFont(Font& font, std::string_view path) = 0;
};

constexpr std::size_t glyph_slots = 255;  // character codes 0 to 254

// A checked .fnt: where its parts are.
struct FontLayout {
    std::uint32_t glyph_count = 0;
    std::uint32_t height = 0;
    std::optional<std::size_t> palette_at;  // the trailing 768-byte palette
};

struct Font {
    core::Bytes file;
    std::uint64_t glyph_count = 0;
    std::uint32_t height = 0;
    std::optional<std::size_t> palette_at;
    std::optional<std::array<std::uint8_t, 768>> hud_palette;  // 6-bit colours from outside the file
    std::array<TextureSlot, glyph_slots> glyph_pictures;
    OutlineFont* outline = nullptr;     // drawn from in place of the glyphs; not the font's
    std::bitset<256> bitmap_glyphs;     // drawn from the bitmap even with an outline font
    std::array<float, 256> color_factors{};
    std::uint8_t color_mode = 0;  // 0 built by loadBitmapFont; 1 or 2 by loadFont
    std::array<std::uint16_t, glyph_slots> glyph_widths{};
    std::optional<std::array<std::uint8_t, 3>> outline_color;

    core::ByteSpan header() const { return core::ByteSpan(file).first(16); }
    // The glyph offset of `code` (below glyph_count); 0 when it has no glyph.
    std::uint32_t glyphOffset(std::uint64_t code) const;
    // The trailing palette, or an empty span.
    core::ByteSpan palette() const;
};

// Checks a whole .fnt file: Truncated, NotAFont, BadGlyph.
Result<FontLayout> checkFont(core::ByteSpan file);
// A font of a checked file with its widths and colour mode worked out, its slots empty.
Font outlineBaseFromFont(core::Bytes file, const FontLayout& layout);

// Reads `path` (any length) through the game files; fits an outline font when `outline` is given.
Result<Font> loadFont(const GameFiles& files, std::string_view path, OutlineFontSource* outline);
// Reads an HUD font (an 11-character name) and gives it `palette` (768 bytes of 6-bit colours) or none.
Result<Font> loadBitmapFont(const GameFiles& files, std::string_view name, std::optional<core::ByteSpan> palette,
                            OutlineFontSource* outline);
// Releases every glyph picture and the file's bytes; the outline font is not the font's to free.
void deinitFont(Font& font);

}  // namespace formats
