#include "formats/sprite.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "core/log.h"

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

// Where the code at `p` ends and how many pixels it covers; a 0 code ends its row.
struct Code {
    std::size_t next;
    std::uint32_t pixels;
};
Code codeAt(ByteSpan bytes, std::size_t p) {
    const std::uint8_t code = bytes[p];
    if (code == 0) return {p + 1, 0};
    if (code == 1) return {p + 2, p + 1 < bytes.size() ? bytes[p + 1] : 0u};
    if (code % 2 == 0) return {p + 2, code / 2u};
    return {p + 1 + (code - 1) / 2u, (code - 1) / 2u};
}

// The rows of a whole file, decoded once: for a row starting at any position, where its 0 code
// lies and how many pixels it covers. A shape's rows are then one lookup per row, so blocks that
// overlap (a block whose successor lies before it runs to the end of the file) don't decode the
// same bytes again.
class FileRows {
public:
    explicit FileRows(ByteSpan file) : file_(file) {}

    // Whether the rows of a shape with `bounds`, from `begin` to a block end `end`, decode inside it.
    bool rowsDecode(std::size_t begin, std::size_t end, const ShapeBounds& bounds) {
        const std::uint64_t limit = bounds.width() + max_overrun;
        std::size_t p = begin;
        for (std::uint32_t row = 0; row < bounds.height(); ++row) {
            if (p >= end) return false;
            const Row r = rowAt(p);
            // Every code before a 0 that lies inside the block ends before that 0, so inside it too.
            if (r.end == no_end || r.end >= end || r.covered > limit) return false;
            p = std::size_t{r.end} + 1;
        }
        return true;
    }

private:
    static constexpr std::uint32_t unknown = 0xFFFFFFFF;
    static constexpr std::uint32_t no_end = 0xFFFFFFFE;  // the row runs past the end of the file
    static constexpr std::uint32_t max_covered = 0xFFFF;  // beyond any row's limit
    struct Row {
        std::uint32_t end;
        std::uint32_t covered;
    };

    Row rowAt(std::size_t p) {
        if (ends_.empty()) {
            ends_.assign(file_.size(), unknown);
            covered_.assign(file_.size(), 0);
        }
        // Walk the codes up to the row's 0 or a position already known, then fill the path back.
        path_.clear();
        Row known{no_end, 0};
        for (std::size_t q = p; q < file_.size();) {
            if (ends_[q] != unknown) {
                known = {ends_[q], covered_[q]};
                break;
            }
            if (file_[q] == 0) {
                known = {static_cast<std::uint32_t>(q), 0};
                ends_[q] = known.end;
                break;
            }
            const Code c = codeAt(file_, q);
            if (c.next > file_.size()) {
                ends_[q] = no_end;
                break;
            }
            path_.push_back(static_cast<std::uint32_t>(q));
            q = c.next;
        }
        for (auto it = path_.rbegin(); it != path_.rend(); ++it) {
            known.covered = std::min<std::uint32_t>(max_covered, known.covered + codeAt(file_, *it).pixels);
            ends_[*it] = known.end;
            covered_[*it] = static_cast<std::uint16_t>(known.covered);
        }
        return known;
    }

    ByteSpan file_;
    std::vector<std::uint32_t> ends_;     // per position: the row's 0, no_end, or unknown
    std::vector<std::uint16_t> covered_;  // per position: pixels up to that 0, saturated
    std::vector<std::uint32_t> path_;
};

}  // namespace

bool isPaletteBlock(ByteSpan b) {
    return b.size() == 768 && std::all_of(b.begin(), b.end(), [](std::uint8_t v) { return v <= 63; });
}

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
    if (isPaletteBlock(b)) {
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

std::vector<SpriteBlockKind> classifySpriteBlocks(const SpriteSet& set) {
    std::vector<SpriteBlockKind> kinds(set.block_count, SpriteBlockKind::other);
    const ByteSpan file(set.file);
    // Positions are kept in 32 bits; a file too large for them is classified block by block.
    if (file.size() >= 0xFFFFFFF0u) {
        for (std::uint32_t i = 0; i < set.block_count; ++i) kinds[i] = spriteShape(set, i).kind;
        return kinds;
    }
    FileRows rows(file);
    std::unordered_map<std::uint64_t, SpriteBlockKind> by_extent;  // a block's kind depends on its extent only
    for (std::uint32_t i = 0; i < set.block_count; ++i) {
        const ByteSpan b = spriteBlockBytes(set, i);
        const std::size_t begin = b.empty() ? 0 : static_cast<std::size_t>(b.data() - file.data());
        const std::uint64_t extent = std::uint64_t{begin} << 32 | (begin + b.size());
        if (auto known = by_extent.find(extent); known != by_extent.end()) {
            kinds[i] = known->second;
            continue;
        }
        SpriteBlockKind kind;
        if (isPaletteBlock(b)) kind = SpriteBlockKind::palette;
        else if (auto bounds = shapeBounds(b); bounds && rows.rowsDecode(begin + 24, begin + b.size(), *bounds))
            kind = SpriteBlockKind::shape;
        else kind = b.size() == 256 ? SpriteBlockKind::remap : SpriteBlockKind::other;
        by_extent.emplace(extent, kind);
        kinds[i] = kind;
    }
    return kinds;
}

void checkSpriteShapes(const SpriteSet& set, std::string_view name) {
    const std::vector<SpriteBlockKind> kinds = classifySpriteBlocks(set);
    for (std::uint32_t i = 0; i < set.block_count; ++i) {
        if (kinds[i] != SpriteBlockKind::other || !shapeBounds(spriteBlockBytes(set, i))) continue;
        core::logMessage(core::LogLevel::warning, "hud",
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
    pictures.too_large.assign(set.block_count, 0);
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
    pictures.too_large = {};
}

}  // namespace formats
