#include "engine/draw2d/sprite_draw.h"

#include <fmt/format.h>

#include <memory>
#include <new>

#include "core/log.h"
#include "engine/draw2d/replacement_pictures.h"
#include "engine/kelvane/kvtexture/mip_chain.h"

namespace engine {

namespace {

using formats::SpriteBlockKind;

constexpr std::uint32_t max_replacement_side = 8192;

// The palette a shape is drawn through: the set's, else the nearest palette block before it.
std::optional<core::ByteSpan> shapePalette(const formats::ShapePictures& pictures, std::uint32_t entry) {
    if (pictures.palette) return core::ByteSpan(*pictures.palette);
    for (std::uint32_t i = entry; i-- > 0;) {
        const core::ByteSpan block = formats::spriteBlockBytes(*pictures.sprite_set, i);
        if (formats::isPaletteBlock(block)) return block;
    }
    return std::nullopt;
}

// A mod's picture of the shape, halved until it fits; nothing when no mod has one.
Result<std::unique_ptr<DrawTexture>> replacementTexture(const formats::ShapeReplacementSource& source,
                                                        std::uint32_t entry) {
    if (entry < source.first_index) return std::unique_ptr<DrawTexture>();
    auto name = pictureBaseName(source.set_name, entry - source.first_index, ".png");
    if (!name) return std::unique_ptr<DrawTexture>();
    OBR_TRY(formats::LoadedPngPicture loaded, formats::loadPngPicture(modsPngReader(source.mods), *name));
    if (!loaded.found) return std::unique_ptr<DrawTexture>();
    Picture picture{std::move(loaded.picture.pixels), loaded.picture.width, loaded.picture.height, false};
    while (picture.width > max_replacement_side || picture.height > max_replacement_side) {
        OBR_TRY(picture, halvePicture(picture, MipKind::color));
    }
    auto texture = std::unique_ptr<DrawTexture>(new (std::nothrow) DrawTexture);
    if (!texture) return Error::OutOfMemory;
    texture->levels.push_back({std::move(picture.pixels), picture.width, picture.height, TextureFormat::rgba8});
    return texture;
}

// The shape decoded through its palette; nothing when there is no palette to draw it with.
std::unique_ptr<DrawTexture> decodedTexture(const formats::ShapePictures& pictures, const formats::SpriteBlock& shape,
                                            const formats::ShapeBounds& bounds, std::uint32_t entry) {
    const std::optional<core::ByteSpan> six_bit = shapePalette(pictures, entry);
    if (!six_bit) return nullptr;
    const std::array<std::uint8_t, 768> palette = widenPalette(*six_bit);
    const bool opaque_zero =
        pictures.paint_opaque_all || (entry < pictures.paint_opaque.size() && pictures.paint_opaque[entry] != 0);
    const std::vector<std::int16_t> indices = formats::decodeShapePixels(shape);
    auto texture = std::make_unique<DrawTexture>();
    TextureLevel& level = texture->levels.emplace_back();
    level.width = bounds.width();
    level.height = bounds.height();
    level.pixels.resize(indices.size() * 4);
    for (std::size_t p = 0; p < indices.size(); ++p) {
        const std::int16_t painted = indices[p];
        const std::size_t index = painted < 0 ? 0 : static_cast<std::size_t>(painted);
        std::uint8_t* out = &level.pixels[p * 4];
        out[0] = palette[index * 3];
        out[1] = palette[index * 3 + 1];
        out[2] = palette[index * 3 + 2];
        out[3] = (opaque_zero ? painted >= 0 : painted > 0) ? 255 : 0;
    }
    return texture;
}

}  // namespace

std::array<std::uint8_t, 768> widenPalette(core::ByteSpan six_bit) {
    std::array<std::uint8_t, 768> wide{};
    for (std::size_t i = 0; i < wide.size() && i < six_bit.size(); ++i) {
        const std::uint8_t v = six_bit[i] & 63;
        wide[i] = static_cast<std::uint8_t>(v << 2 | v >> 4);
    }
    return wide;
}

Result<void> drawSpriteShape(formats::ShapePictures& pictures, Canvas& canvas, std::uint64_t entry, std::int32_t x,
                             std::int32_t y, const Color& color, float scale, const QuadStyle& style) try {
    const formats::SpriteSet& set = *pictures.sprite_set;
    if (entry >= set.block_count || entry >= pictures.pictures.size()) return {};
    const auto i = static_cast<std::uint32_t>(entry);
    formats::TextureSlot& slot = pictures.pictures[i];
    // A loaded slot was checked as a shape when it was made; later draws only build the quad.
    const formats::SpriteBlock shape =
        slot.loaded() ? formats::SpriteBlock{SpriteBlockKind::shape, formats::spriteBlockBytes(set, i), {}, {}}
                      : formats::spriteShape(set, i);
    if (shape.kind != SpriteBlockKind::shape) return {};
    const formats::ShapeBounds own = *formats::shapeBounds(shape.bytes);

    if (!slot.loaded()) {
        if (pictures.replacement_source) {
            OBR_TRY(std::unique_ptr<DrawTexture> replacement, replacementTexture(*pictures.replacement_source, i));
            if (replacement) {
                slot.texture = std::move(replacement);
                if (i < pictures.replaced.size()) pictures.replaced[i] = 1;
            }
        }
    }
    if (!slot.loaded()) {
        if (std::uint64_t{own.width()} * own.height() > max_shape_pixels) {
            if (i < pictures.too_large.size() && pictures.too_large[i] == 0) {
                pictures.too_large[i] = 1;
                core::logMessage(core::LogLevel::warning, "hud",
                                 fmt::format("shape {} is left out: it is {}x{} pixels, more than a picture may have", i,
                                             own.width(), own.height()));
            }
            return {};
        }
        slot.texture = decodedTexture(pictures, shape, own, i);
        if (!slot.loaded()) return {};
    }

    formats::ShapeBounds bounds = own;
    const auto& source = pictures.replacement_source;
    if (source && source->placement_from_first && i < pictures.replaced.size() && pictures.replaced[i] == 1) {
        if (source->first_index >= set.block_count) return {};
        const formats::SpriteBlock base = formats::spriteShape(set, source->first_index);
        if (base.kind != SpriteBlockKind::shape) return {};
        bounds = *formats::shapeBounds(base.bytes);
    }
    // Only this file fills shape slots, so the slot holds a DrawTexture.
    const auto* texture = static_cast<const DrawTexture*>(slot.texture.get());
    drawTexturedQuads(canvas, texture, bounds.width(), bounds.height(),
                      static_cast<float>(bounds.x0) * scale + static_cast<float>(x),
                      static_cast<float>(bounds.y0) * scale + static_cast<float>(y), color, scale, style);
    return {};
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

}  // namespace engine
