#include "formats/font.h"

#include <algorithm>
#include <cstring>

#include "formats/game_files.h"

namespace formats {

using core::ByteSpan;
using core::Bytes;

namespace {

std::uint32_t le32(ByteSpan b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 | std::uint32_t{b[at + 3]} << 24;
}

void fillWidths(Font& font) {
    font.glyph_widths.fill(0);
    const std::uint64_t codes = std::min<std::uint64_t>(font.glyph_count, glyph_slots);
    for (std::uint64_t c = 0; c < codes; ++c) {
        const std::uint32_t at = font.glyphOffset(c);
        if (at != 0 && std::uint64_t{at} + 4 <= font.file.size())
            font.glyph_widths[c] = static_cast<std::uint16_t>(font.file[at] | font.file[at + 1] << 8);
    }
}

}  // namespace

std::uint32_t Font::glyphOffset(std::uint64_t code) const {
    if (code >= glyph_count) return 0;
    return le32(file, 16 + 4 * code);
}

ByteSpan Font::palette() const {
    if (!palette_at) return {};
    return ByteSpan(file).subspan(*palette_at, 768);
}

Result<FontLayout> checkFont(ByteSpan file) {
    if (file.size() < 16) return Error::Truncated;
    if (file[0] < '0' || file[0] > '9' || file[1] != '.' || file[2] != 0 || file[3] != 0) return Error::NotAFont;
    FontLayout layout;
    layout.glyph_count = le32(file, 4);
    layout.height = le32(file, 8);
    if ((file.size() - 16) / 4 < layout.glyph_count) return Error::Truncated;
    std::uint64_t end = 16 + 4 * std::uint64_t{layout.glyph_count};
    for (std::uint32_t c = 0; c < layout.glyph_count; ++c) {
        const std::uint32_t at = le32(file, 16 + 4 * std::size_t{c});
        if (at == 0) continue;
        if (at > file.size() || file.size() - at < 4) return Error::BadGlyph;
        const std::uint64_t glyph_end = std::uint64_t{at} + 4 + std::uint64_t{le32(file, at)} * layout.height;
        if (glyph_end > file.size()) return Error::BadGlyph;
        end = std::max(end, glyph_end);
    }
    if (file.size() - end == 768) layout.palette_at = static_cast<std::size_t>(end);
    return layout;
}

Font outlineBaseFromFont(Bytes file, const FontLayout& layout) {
    Font font;
    font.file = std::move(file);
    font.glyph_count = layout.glyph_count;
    font.height = layout.height;
    font.palette_at = layout.palette_at;
    fillWidths(font);
    font.color_mode = 1;
    if (!font.palette_at) return font;

    // Fonts drawn in their own colours (indices above 15) get one factor per palette index, so
    // that an outline font can be tinted like the bitmap glyphs.
    std::uint64_t low = 0, high = 0;
    std::array<bool, 256> used{};
    static constexpr std::string_view letters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    for (char ch : letters) {
        const auto code = static_cast<std::uint8_t>(ch);
        const std::uint32_t at = font.glyphOffset(code);
        if (at == 0) continue;
        const std::uint64_t count = std::uint64_t{le32(font.file, at)} * font.height;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint8_t index = font.file[at + 4 + i];
            if (index >= 1 && index <= 15) ++low;
            if (index > 15) ++high;
            if (index != 0) used[index] = true;
        }
    }
    if (high <= low) return font;
    const ByteSpan pal = font.palette();
    auto colour = [&](std::size_t i) { return std::array<float, 3>{float(pal[3 * i]), float(pal[3 * i + 1]), float(pal[3 * i + 2])}; };
    std::size_t brightest = 0;
    float best = -1;
    for (std::size_t i = 1; i < 256; ++i) {
        if (!used[i]) continue;
        const auto c = colour(i);
        if (c[0] + c[1] + c[2] > best) {
            best = c[0] + c[1] + c[2];
            brightest = i;
        }
    }
    if (best <= 0) return font;
    const auto b = colour(brightest);
    const float bb = b[0] * b[0] + b[1] * b[1] + b[2] * b[2];
    for (std::size_t i = 0; i < 256; ++i) {
        const auto c = colour(i);
        font.color_factors[i] = std::clamp((c[0] * b[0] + c[1] * b[1] + c[2] * b[2]) / bb, 0.0f, 1.0f);
    }
    font.color_mode = 2;
    return font;
}

namespace {

Result<Font> fitOutline(Font font, std::string_view path, OutlineFontSource* outline) {
    if (outline) {
        auto fitted = outline->fitOutlineFont(font, path);
        if (!fitted) return fitted.error();
    }
    return font;
}

}  // namespace

Result<Font> loadFont(const GameFiles& files, std::string_view path, OutlineFontSource* outline) {
    auto bytes = readGameFile(files, path);
    if (!bytes) return bytes.error();
    auto layout = checkFont(*bytes);
    if (!layout) return layout.error();
    return fitOutline(outlineBaseFromFont(std::move(*bytes), *layout), path, outline);
}

Result<Font> loadBitmapFont(const GameFiles& files, std::string_view name, std::optional<ByteSpan> palette,
                            OutlineFontSource* outline) {
    auto bytes = readGameFile(files, name);
    if (!bytes) return bytes.error();
    auto layout = checkFont(*bytes);
    if (!layout) return layout.error();
    Font font;
    font.file = std::move(*bytes);
    font.glyph_count = layout->glyph_count;
    font.height = layout->height;
    font.palette_at = layout->palette_at;
    if (palette && palette->size() == 768) {
        font.hud_palette.emplace();
        std::copy(palette->begin(), palette->end(), font.hud_palette->begin());
    }
    fillWidths(font);
    font.color_mode = 0;
    return fitOutline(std::move(font), name, outline);
}

void deinitFont(Font& font) {
    for (TextureSlot& slot : font.glyph_pictures) slot.release();
    font.file.clear();
    font.file.shrink_to_fit();
    font.glyph_count = 0;
    font.palette_at.reset();
}

}  // namespace formats
