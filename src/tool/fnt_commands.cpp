// fnt info and fnt render: the game's bitmap fonts summarised, and drawn into an atlas of
// sixteen codes to a row. The font is checked whole first, so neither reads outside it.
#include <fmt/format.h>

#include "formats/font.h"
#include "formats/png.h"
#include "tool/commands.h"
#include "tool/io.h"

namespace tool {
namespace {

// An atlas above this many pixels is refused before anything is allocated for it: a glyph of
// no rows may declare any width without the file holding a byte of it.
constexpr std::uint64_t max_atlas_pixels = 1ull << 28;

std::uint32_t glyphOffset(core::ByteSpan file, std::uint64_t code) {
    return *core::readU32le(file, 16 + static_cast<std::size_t>(code) * 4);
}

std::uint32_t glyphWidth(core::ByteSpan file, std::uint32_t offset) { return *core::readU32le(file, offset); }

void fontInfo(core::ByteSpan file, const formats::FontLayout& layout, const ToolContext& ctx) {
    const std::uint32_t n = layout.glyph_count;
    std::uint64_t glyphs = 0;
    for (std::uint32_t c = 0; c < n; ++c) glyphs += glyphOffset(file, c) != 0;
    ctx.out.print("version {}, {} codes of which {} have a glyph, {} rows tall, {}\n\n", core::asText(file.first(2)), n, glyphs,
                  layout.height, layout.palette_at ? "with a trailing palette" : "no palette");
    ctx.out.put("widths, by character code:\n");
    const std::uint32_t shown = std::min<std::uint32_t>(n, 256);
    for (std::uint32_t first = 0; first < shown; first += 16) {
        ctx.out.print("  {:02x}:", first);
        for (std::uint32_t c = first; c < std::min(first + 16, shown); ++c) {
            const std::uint32_t at = glyphOffset(file, c);
            if (at == 0) ctx.out.put("  -");
            else ctx.out.print(" {:>2}", glyphWidth(file, at));
        }
        ctx.out.put("\n");
    }
}

Result<void> fontRender(core::ByteSpan file, const formats::FontLayout& layout, std::string_view out, const ToolContext& ctx) {
    const std::uint32_t codes = std::min<std::uint32_t>(layout.glyph_count, 256);
    std::uint64_t widest = 1;
    for (std::uint32_t c = 0; c < codes; ++c) {
        if (const std::uint32_t at = glyphOffset(file, c)) widest = std::max<std::uint64_t>(widest, glyphWidth(file, at));
    }
    const std::uint64_t cell_width = widest + 1, cell_height = std::uint64_t{layout.height} + 1;
    const std::uint64_t rows = (codes + 15) / 16;
    const std::uint64_t width = 16 * cell_width + 1, height = rows * cell_height + 1;
    if (width > 0xFFFFFFFFull || height > 0xFFFFFFFFull || width * height > max_atlas_pixels) return Error::OutOfMemory;
    std::vector<std::uint8_t> atlas(static_cast<std::size_t>(width * height), 0);
    for (std::uint32_t c = 0; c < codes; ++c) {
        const std::uint32_t at = glyphOffset(file, c);
        if (at == 0) continue;
        const std::uint32_t w = glyphWidth(file, at);
        const std::uint64_t x0 = (c % 16) * cell_width + 1, y0 = (c / 16) * cell_height + 1;
        for (std::uint32_t y = 0; y < layout.height; ++y) {
            const std::uint8_t* src = file.data() + at + 4 + static_cast<std::size_t>(y) * w;
            std::copy(src, src + w, atlas.begin() + static_cast<std::ptrdiff_t>((y0 + y) * width + x0));
        }
    }
    formats::PngPalette grey{};
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(std::min(255, i * 255 / 16));
        grey[i * 3] = grey[i * 3 + 1] = grey[i * 3 + 2] = v;
    }
    const formats::IndexedPicture picture{grey, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), std::uint8_t{0}};
    OBR_TRY(core::Bytes png, formats::encodeIndexedPng(picture, atlas));
    OBR_TRY_VOID(core::writeFileAtomically(out, png));
    ctx.out.print("wrote a {}x{} atlas to {}\n", width, height, out);
    return ctx.out.status();
}

}  // namespace

Result<void> runFntCommand(const FntCommand& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes file, readInputFile(std::string(c.font)));
    OBR_TRY(formats::FontLayout layout, formats::checkFont(file));
    if (c.sub == FntCommand::Sub::info) {
        fontInfo(file, layout, ctx);
        return ctx.out.status();
    }
    return fontRender(file, layout, c.out, ctx);
}

}  // namespace tool
