// spr info, ls and extract: the game's sprite sets counted, listed and their shapes saved as
// indexed PNG files, coloured by the nearest palette block before each shape.
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "formats/png.h"
#include "formats/sprite.h"
#include "tool/commands.h"
#include "tool/io.h"
#include "tool/listing.h"

namespace tool {
namespace {

using formats::SpriteBlockKind;

Result<void> spriteInfo(const formats::SpriteSet& set, const ToolContext& ctx) {
    std::uint64_t shapes = 0, palettes = 0, remaps = 0, placeholders = 0, pixels = 0;
    const std::vector<SpriteBlockKind> kinds = formats::classifySpriteBlocks(set);
    for (std::uint32_t i = 0; i < set.block_count; ++i) {
        switch (kinds[i]) {
        case SpriteBlockKind::shape: {
            ++shapes;
            auto bounds = formats::shapeBounds(formats::spriteBlockBytes(set, i));
            if (bounds) pixels += std::uint64_t{bounds->width()} * bounds->height();
            break;
        }
        case SpriteBlockKind::palette: ++palettes; break;
        case SpriteBlockKind::remap: ++remaps; break;
        case SpriteBlockKind::other: ++placeholders; break;
        }
    }
    ctx.out.print("blocks:       {}\n", set.block_count);
    ctx.out.print("  shapes:     {} ({} pixels)\n", shapes, pixels);
    ctx.out.print("  palettes:   {}\n", palettes);
    ctx.out.print("  remaps:     {}\n", remaps);
    ctx.out.print("  placeholder:{}\n", placeholders);
    if (shapes != 0 && palettes == 0) {
        ctx.out.put("\nNo palette travels with this set, so its shapes are drawn with whatever palette the\n"
                    "game had loaded. Extracted images fall back to greyscale.\n");
    }
    return ctx.out.status();
}

std::uint32_t blockOffset(const formats::SpriteSet& set, std::uint32_t i) { return *core::readU32le(set.file, 8 + std::size_t{i} * 8); }

Result<void> spriteList(const formats::SpriteSet& set, const ToolContext& ctx) {
    ctx.out.put("index    offset  kind       detail\n");
    const std::vector<SpriteBlockKind> kinds = formats::classifySpriteBlocks(set);
    for (std::uint32_t i = 0; i < set.block_count; ++i) {
        ctx.out.print("{:>5}  {:08x}", i, blockOffset(set, i));
        switch (kinds[i]) {
        case SpriteBlockKind::shape: {
            auto b = formats::shapeBounds(formats::spriteBlockBytes(set, i));
            if (b) ctx.out.print("  shape      {}x{} at ({},{})", b->width(), b->height(), b->x0, b->y0);
            break;
        }
        case SpriteBlockKind::palette: ctx.out.put("  palette    256 colours"); break;
        case SpriteBlockKind::remap: ctx.out.put("  remap      256 entries"); break;
        case SpriteBlockKind::other: ctx.out.put("  placeholder"); break;
        }
        ctx.out.put("\n");
        OBR_TRY_VOID(ctx.out.status());
    }
    return {};
}

// A shape's picture: width × height colour indices, 0 where nothing was drawn.
Result<std::vector<std::uint8_t>> decodeShape(core::ByteSpan rows, std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> picture(std::size_t{width} * height, 0);
    std::size_t pos = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint64_t x = 0;
        auto paint = [&](std::uint8_t index) {
            if (x < width) picture[std::size_t{y} * width + x] = index;
            ++x;
        };
        for (;;) {
            if (pos >= rows.size()) return Error::RowTruncated;
            const std::uint8_t code = rows[pos++];
            if (code == 0) break;
            if (code == 1) {
                if (pos >= rows.size()) return Error::RowTruncated;
                x += rows[pos++];
            } else if (code % 2 == 0) {
                if (pos >= rows.size()) return Error::RowTruncated;
                const std::uint8_t index = rows[pos++];
                for (int k = 0; k < code / 2; ++k) paint(index);
            } else {
                const std::size_t n = (code - 1) / 2;
                if (rows.size() - pos < n) return Error::RowTruncated;
                for (std::size_t k = 0; k < n; ++k) paint(rows[pos + k]);
                pos += n;
            }
            if (x > std::uint64_t{width} + 8192) return Error::RowTruncated;
        }
    }
    return picture;
}

Result<void> spriteExtract(const formats::SpriteSet& set, std::string_view sprite_path, std::string_view out_dir,
                           const ToolContext& ctx) {
    const std::string folder(out_dir);
    OBR_TRY_VOID(core::createFolders(folder));
    std::uint64_t written = 0, greyscale = 0;
    // Each shape takes the nearest palette before it; kinds come from one pass over the set, so a
    // crafted set of overlapping blocks costs about its size, not blocks times size.
    const std::vector<SpriteBlockKind> kinds = formats::classifySpriteBlocks(set);
    std::optional<std::uint32_t> last_palette;
    for (std::uint32_t i = 0; i < set.block_count; ++i) {
        if (kinds[i] == SpriteBlockKind::palette) last_palette = i;
        if (kinds[i] != SpriteBlockKind::shape) continue;
        formats::SpriteBlock block = formats::spriteShape(set, i);
        auto bounds = formats::shapeBounds(block.bytes);
        if (!bounds) continue;
        OBR_TRY(std::vector<std::uint8_t> picture, decodeShape(block.rows, bounds->width(), bounds->height()));
        formats::PngPalette palette{};
        const bool found = last_palette.has_value();
        if (found) {
            const core::ByteSpan colours = formats::spriteBlockBytes(set, *last_palette);
            for (std::size_t k = 0; k < 768; ++k) {
                const std::uint8_t v = colours[k];
                palette[k] = static_cast<std::uint8_t>((v << 2) | (v >> 4));
            }
        }
        if (!found) {
            for (int k = 0; k < 256; ++k) palette[k * 3] = palette[k * 3 + 1] = palette[k * 3 + 2] = static_cast<std::uint8_t>(k);
            ++greyscale;
        }
        OBR_TRY(std::string name, numberedOutputName(sprite_path, i, ".png"));
        const formats::IndexedPicture indexed{palette, bounds->width(), bounds->height(), std::uint8_t{0}};
        OBR_TRY(core::Bytes png, formats::encodeIndexedPng(indexed, picture));
        OBR_TRY_VOID(core::writeFileAtomically(joinPath(folder, name), png));
        ++written;
    }
    writeSampleReport(ctx.out, written, "image", "images", out_dir);
    if (greyscale != 0) ctx.out.print("greyscale: {} without a palette in the file\n", countNoun(greyscale, "image", "images"));
    return ctx.out.status();
}

}  // namespace

Result<void> runSprCommand(const SprCommand& c, const ToolContext& ctx) {
    OBR_TRY(core::Bytes file, readInputFile(std::string(c.sprite)));
    OBR_TRY(formats::SpriteSet set, formats::openSpriteSet(std::move(file)));
    switch (c.sub) {
    case SprCommand::Sub::info: return spriteInfo(set, ctx);
    case SprCommand::Sub::ls: return spriteList(set, ctx);
    case SprCommand::Sub::extract: return spriteExtract(set, c.sprite, c.out_dir, ctx);
    }
    return {};
}

}  // namespace tool
