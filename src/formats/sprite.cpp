#include "formats/sprite.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "startup/log.h"

namespace formats {

using core::ByteSpan;
using core::Bytes;

namespace {

constexpr std::int64_t max_coordinate = 8192;
constexpr std::int64_t max_extent = 8191;
constexpr std::uint64_t max_overrun = 8192;  // pixels a row may cover beyond its width

std::uint32_t le32(ByteSpan b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 | std::uint32_t{b[at + 3]} << 24;
}

bool rowsDecode(ByteSpan rows, const ShapeBounds& bounds) {
    const std::uint64_t limit = bounds.width() + max_overrun;
    std::size_t p = 0;
    for (std::uint32_t row = 0; row < bounds.height(); ++row) {
        std::uint64_t covered = 0;
        for (;;) {
            if (p >= rows.size()) return false;
            const std::uint8_t code = rows[p++];
            if (code == 0) break;
            std::size_t needs;
            std::uint64_t pixels;
            if (code == 1) {
                if (p >= rows.size()) return false;
                needs = 1;
                pixels = rows[p];
            } else if (code % 2 == 0) {
                needs = 1;
                pixels = code / 2;
            } else {
                needs = (code - 1) / 2;
                pixels = needs;
            }
            if (rows.size() - p < needs) return false;
            p += needs;
            covered += pixels;
            if (covered > limit) return false;
        }
    }
    return true;
}

}  // namespace

Result<SpriteSet> openSpriteSet(Bytes file) {
    if (file.size() < 8 || std::memcmp(file.data(), "1.40", 4) != 0) return Error::NotASprite;
    const std::uint32_t n = le32(file, 4);
    if ((file.size() - 8) / 8 < n) return Error::Truncated;
    SpriteSet set;
    set.block_count = n;
    set.file = std::move(file);
    return set;
}

ByteSpan spriteBlockBytes(const SpriteSet& set, std::uint32_t index) {
    const ByteSpan file(set.file);
    if (index >= set.block_count) return {};
    const std::uint32_t begin = le32(file, 8 + 8 * std::size_t{index});
    if (begin >= file.size()) return {};
    std::size_t end = file.size();
    if (index + 1 < set.block_count) {
        const std::uint32_t next = le32(file, 8 + 8 * (std::size_t{index} + 1));
        if (next <= file.size() && next >= begin) end = next;
    }
    return file.subspan(begin, end - begin);
}

std::optional<ShapeBounds> shapeBounds(ByteSpan block) {
    if (block.size() < 24) return std::nullopt;
    ShapeBounds b;
    b.x0 = static_cast<std::int32_t>(le32(block, 8));
    b.y0 = static_cast<std::int32_t>(le32(block, 12));
    b.x1 = static_cast<std::int32_t>(le32(block, 16));
    b.y1 = static_cast<std::int32_t>(le32(block, 20));
    for (std::int64_t v : {b.x0, b.y0, b.x1, b.y1})
        if (v < -max_coordinate || v > max_coordinate) return std::nullopt;
    const std::int64_t dx = std::int64_t{b.x1} - b.x0, dy = std::int64_t{b.y1} - b.y0;
    if (dx < 0 || dx > max_extent || dy < 0 || dy > max_extent) return std::nullopt;
    return b;
}

SpriteBlock spriteShape(const SpriteSet& set, std::uint32_t index) {
    SpriteBlock block;
    block.bytes = spriteBlockBytes(set, index);
    const ByteSpan b = block.bytes;
    if (b.size() == 768 && std::all_of(b.begin(), b.end(), [](std::uint8_t v) { return v <= 63; })) {
        block.kind = SpriteBlockKind::palette;
        return block;
    }
    if (auto bounds = shapeBounds(b); bounds && rowsDecode(b.subspan(24), *bounds)) {
        block.kind = SpriteBlockKind::shape;
        block.header = b.first(24);
        block.rows = b.subspan(24);
        return block;
    }
    block.kind = b.size() == 256 ? SpriteBlockKind::remap : SpriteBlockKind::other;
    return block;
}

std::vector<std::int16_t> decodeShapePixels(const SpriteBlock& shape) {
    if (shape.kind != SpriteBlockKind::shape) return {};
    const ShapeBounds b = *shapeBounds(shape.bytes);
    const std::size_t width = b.width();
    std::vector<std::int16_t> out(width * b.height(), -1);
    const ByteSpan rows = shape.rows;
    std::size_t p = 0;  // the rows were checked by spriteShape
    for (std::size_t row = 0; row < b.height(); ++row) {
        std::size_t x = 0;
        auto paint = [&](std::uint8_t index) {
            if (x < width) out[row * width + x] = index;
            ++x;
        };
        for (std::uint8_t code = rows[p++]; code != 0; code = rows[p++]) {
            if (code == 1) {
                x += rows[p++];
            } else if (code % 2 == 0) {
                const std::uint8_t index = rows[p++];
                for (int i = 0; i < code / 2; ++i) paint(index);
            } else {
                for (int i = 0; i < (code - 1) / 2; ++i) paint(rows[p++]);
            }
        }
    }
    return out;
}

void checkSpriteShapes(const SpriteSet& set, std::string_view name) {
    for (std::uint32_t i = 0; i < set.block_count; ++i) {
        const SpriteBlock block = spriteShape(set, i);
        if (block.kind != SpriteBlockKind::other || !shapeBounds(block.bytes)) continue;
        startup::logMessage(startup::LogLevel::warning, "hud",
                            fmt::format("{}: shape {} is cut short: its rows run past the end of its block, so it draws nothing",
                                        name, i));
    }
}

Result<ShapePictures> initShapePictures(const SpriteSet& set, std::optional<ByteSpan> palette,
                                        std::optional<ShapeReplacementSource> replacement_source) try {
    ShapePictures pictures;
    pictures.sprite_set = &set;
    pictures.pictures.resize(set.block_count);
    pictures.replaced.assign(set.block_count, 0);
    pictures.paint_opaque.assign(set.block_count, 0);
    if (palette && palette->size() == 768) {
        pictures.palette.emplace();
        std::copy(palette->begin(), palette->end(), pictures.palette->begin());
    }
    pictures.replacement_source = std::move(replacement_source);
    return pictures;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

void deinitShapePictures(ShapePictures& pictures) {
    pictures.pictures.clear();
    pictures.pictures.shrink_to_fit();
    pictures.replaced = {};
    pictures.paint_opaque = {};
}

}  // namespace formats
