// Sprite sets (.spr): a table of numbered blocks, each a palette, a shape (a run-length coded
// 8-bit picture with its bounds), a colour remap table or a placeholder; and the per-shape cache
// of pictures that the drawing side fills on first draw.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "formats/texture_slot.h"

namespace formats {

class ModFileMap;

struct SpriteSet {
    core::Bytes file;
    std::uint32_t block_count = 0;  // entries of 8 bytes from offset 8
};

enum class SpriteBlockKind : std::uint8_t { shape, palette, remap, other };

struct SpriteBlock {
    SpriteBlockKind kind = SpriteBlockKind::other;
    core::ByteSpan bytes;   // the whole block
    core::ByteSpan header;  // shapes: the first 24 bytes
    core::ByteSpan rows;    // shapes: what follows the header
};

struct ShapeBounds {
    std::int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint32_t width() const { return static_cast<std::uint32_t>(x1 - x0 + 1); }
    std::uint32_t height() const { return static_cast<std::uint32_t>(y1 - y0 + 1); }
};

// Refuses a file under 8 bytes or not beginning "1.40" (NotASprite), or whose entry table does
// not fit (Truncated).
Result<SpriteSet> openSpriteSet(core::Bytes file);
// The bytes of block `index`: from its offset to the next block's, or to the end of the file.
core::ByteSpan spriteBlockBytes(const SpriteSet& set, std::uint32_t index);
// Classifies block `index` (below block_count): palette, shape, remap table or other, in that order.
SpriteBlock spriteShape(const SpriteSet& set, std::uint32_t index);
// Whether a block's bytes are a palette: exactly 768 of them, none above 63.
bool isPaletteBlock(core::ByteSpan block);
// A shape header's bounds when they are within the rules of a shape.
std::optional<ShapeBounds> shapeBounds(core::ByteSpan block);
// A shape's colour indices, row by row (width times height); -1 where no pixel is painted.
std::vector<std::int16_t> decodeShapePixels(const SpriteBlock& shape);
// Classifies every block as spriteShape does, one kind per block; blocks that overlap or share an
// extent share the decoding, so a crafted set costs about its size rather than blocks times size.
std::vector<SpriteBlockKind> classifySpriteBlocks(const SpriteSet& set);
// Warns for each block whose shape header is sound but whose rows do not decode inside it.
void checkSpriteShapes(const SpriteSet& set, std::string_view name);

// Where the drawing side looks for a mod's picture of a shape: "<set base name>_<index - first_index>.png".
struct ShapeReplacementSource {
    const ModFileMap* mods = nullptr;
    std::string set_name;
    std::uint32_t first_index = 0;
    bool placement_from_first = false;  // a replaced shape is placed by block first_index's header
};

struct ShapePictures {
    const SpriteSet* sprite_set = nullptr;  // not owned
    std::vector<TextureSlot> pictures;      // one per block
    std::vector<std::uint8_t> replaced;
    std::vector<std::uint8_t> paint_opaque;
    std::optional<std::array<std::uint8_t, 768>> palette;  // none: the nearest palette block before the shape
    std::optional<ShapeReplacementSource> replacement_source;
    bool paint_opaque_all = false;
    std::vector<std::uint8_t> too_large;  // per block: 1 once a shape over the picture cap was logged
};

Result<ShapePictures> initShapePictures(const SpriteSet& set, std::optional<core::ByteSpan> palette,
                                        std::optional<ShapeReplacementSource> replacement_source);
// Releases every loaded picture and the tables; the set's bytes stay with their reader.
void deinitShapePictures(ShapePictures& pictures);

}  // namespace formats
