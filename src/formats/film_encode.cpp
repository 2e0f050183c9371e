// The face film encoder: one palette for the whole film (exact for up to 256 colours, else a
// weighted median cut), a RefPack key frame and delta frames of motion copies, four-colour and
// full blocks.
#include <algorithm>
#include <cstring>
#include <limits>
#include <map>
#include <new>
#include <unordered_map>

#include "formats/film.h"
#include "formats/refpack_pack.h"

namespace formats {
namespace {

constexpr std::uint32_t see_through = 0xFF00D8;

std::uint32_t channel(std::uint32_t colour, int c) { return (colour >> (16 - 8 * c)) & 0xFF; }

struct Item {
    std::uint32_t colour;
    std::uint64_t count;
};

std::vector<std::uint32_t> medianCut(std::vector<Item> items, std::size_t target) {
    std::vector<std::vector<Item>> boxes;
    boxes.push_back(std::move(items));
    while (boxes.size() < target) {
        int best_box = -1, best_channel = 0;
        int best_range = -1;
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            if (boxes[b].size() < 2) continue;
            for (int c = 0; c < 3; ++c) {
                std::uint32_t lo = 255, hi = 0;
                for (const Item& it : boxes[b]) {
                    lo = std::min(lo, channel(it.colour, c));
                    hi = std::max(hi, channel(it.colour, c));
                }
                const int range = static_cast<int>(hi - lo);
                if (best_box < 0 || range > best_range) {
                    best_box = static_cast<int>(b);
                    best_channel = c;
                    best_range = range;
                }
            }
        }
        if (best_box < 0) break;
        std::vector<Item>& box = boxes[static_cast<std::size_t>(best_box)];
        std::sort(box.begin(), box.end(), [&](const Item& a, const Item& b) {
            const std::uint32_t x = channel(a.colour, best_channel), y = channel(b.colour, best_channel);
            return x != y ? x < y : a.colour < b.colour;
        });
        std::uint64_t total = 0;
        for (const Item& it : box) total += it.count;
        std::size_t cut = 0;
        std::uint64_t sum = 0;
        while (cut < box.size() - 1) {
            sum += box[cut].count;
            ++cut;
            if (2 * sum >= total) break;
        }
        std::vector<Item> rest(box.begin() + static_cast<std::ptrdiff_t>(cut), box.end());
        box.resize(cut);
        boxes.push_back(std::move(rest));
    }
    std::vector<std::uint32_t> palette;
    for (const auto& box : boxes) {
        std::uint64_t count = 0, sums[3] = {};
        for (const Item& it : box) {
            count += it.count;
            for (int c = 0; c < 3; ++c) sums[c] += it.count * channel(it.colour, c);
        }
        std::uint32_t colour = 0;
        for (int c = 0; c < 3; ++c) colour |= static_cast<std::uint32_t>((sums[c] + count / 2) / count) << (16 - 8 * c);
        palette.push_back(colour);
    }
    return palette;
}

std::uint32_t pixelColour(const std::uint8_t* p) {
    if (p[3] < 128) return see_through;
    return std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
}

class BitSink {
public:
    explicit BitSink(std::uint8_t* at) : at_(at) {}
    void put(std::uint64_t bit, std::uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i, ++bit)
            if ((value >> i) & 1) at_[bit / 8] |= static_cast<std::uint8_t>(1u << (bit % 8));
    }

private:
    std::uint8_t* at_;
};

void putLe(core::Bytes& b, std::size_t at, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

core::Bytes deltaChunk(const core::Bytes& prev, const core::Bytes& cur, std::uint32_t width, std::uint32_t height, Result<void>& status) {
    std::vector<std::pair<int, int>> vectors;
    std::vector<std::array<std::uint8_t, 16>> full;
    std::vector<std::array<std::uint8_t, 8>> quads;
    struct Block {
        int kind;
        std::uint32_t entry;
    };
    std::vector<Block> blocks;
    const int w = static_cast<int>(width), h = static_cast<int>(height);
    auto rowWord = [&](const core::Bytes& f, int x, int y) {
        std::uint32_t v;
        std::memcpy(&v, f.data() + static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x), 4);
        return v;
    };
    for (int by = 0; by < h / 4; ++by) {
        for (int bx = 0; bx < w / 4; ++bx) {
            std::uint32_t rows[4];
            for (int r = 0; r < 4; ++r) rows[r] = rowWord(cur, 4 * bx, 4 * by + r);
            bool matched = false;
            for (int ring = 0; ring <= 8 && !matched; ++ring) {
                for (int dy = -ring; dy <= ring && !matched; ++dy) {
                    for (int dx = -ring; dx <= ring && !matched; ++dx) {
                        if (std::max(std::abs(dx), std::abs(dy)) != ring) continue;
                        const int x = 4 * bx + dx, y = 4 * by + dy;
                        if (x < 0 || y < 0 || x + 4 > w || y + 4 > h) continue;
                        bool same = true;
                        for (int r = 0; r < 4 && same; ++r) same = rowWord(prev, x, y + r) == rows[r];
                        if (!same) continue;
                        matched = true;
                        auto found = std::find(vectors.begin(), vectors.end(), std::make_pair(dx, dy));
                        if (found == vectors.end()) found = vectors.insert(vectors.end(), {dx, dy});
                        blocks.push_back({0, static_cast<std::uint32_t>(found - vectors.begin())});
                    }
                }
            }
            if (matched) continue;
            std::array<std::uint8_t, 16> pixels;
            for (int r = 0; r < 4; ++r) std::memcpy(&pixels[4 * r], &rows[r], 4);
            std::vector<std::uint8_t> distinct;
            for (std::uint8_t p : pixels)
                if (std::find(distinct.begin(), distinct.end(), p) == distinct.end()) distinct.push_back(p);
            if (distinct.size() <= 4) {
                std::array<std::uint8_t, 8> q{};
                for (int i = 0; i < 4; ++i) q[i] = i < static_cast<int>(distinct.size()) ? distinct[i] : distinct[0];
                std::uint32_t selectors = 0;
                for (int p = 0; p < 16; ++p) {
                    const auto place = static_cast<std::uint32_t>(std::find(distinct.begin(), distinct.end(), pixels[p]) - distinct.begin());
                    selectors |= place << (30 - 2 * p);
                }
                for (int i = 0; i < 4; ++i) q[4 + i] = static_cast<std::uint8_t>(selectors >> (8 * i));
                quads.push_back(q);
                blocks.push_back({2, static_cast<std::uint32_t>(quads.size() - 1)});
            } else {
                full.push_back(pixels);
                blocks.push_back({1, static_cast<std::uint32_t>(full.size() - 1)});
            }
        }
    }
    const std::uint64_t v = vectors.size(), f = full.size(), q = quads.size(), entries = v + f + q;
    if (v > 0xFFFF || f > 0xFFFF || q > 0xFFFF || entries > 65536) {
        status = Error::TooLarge;  // more entries than 16-bit counts and indices can number
        return {};
    }
    unsigned bits = 1;
    while (entries > 1 && (std::uint64_t{1} << bits) < entries) ++bits;
    const std::uint64_t n = blocks.size();
    const std::size_t vector_bytes = 4 * ((20 * v + 31) / 32), index_bytes = 4 * ((bits * n + 31) / 32);
    const std::size_t size = 20 + vector_bytes + 16 * f + 8 * q + index_bytes;
    core::Bytes chunk(size, 0);
    std::memcpy(chunk.data(), "fLED", 4);
    putLe(chunk, 4, static_cast<std::uint32_t>(size), 4);
    putLe(chunk, 8, bits, 2);
    putLe(chunk, 10, static_cast<std::uint32_t>(f), 2);
    putLe(chunk, 12, static_cast<std::uint32_t>(v), 2);
    putLe(chunk, 14, static_cast<std::uint32_t>(q), 2);
    BitSink motion(chunk.data() + 20);
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        const auto [dx, dy] = vectors[i];
        motion.put(20 * i, static_cast<std::uint32_t>(dx) & 0x3FF, 10);
        motion.put(20 * i + 10, static_cast<std::uint32_t>(dy) & 0x3FF, 10);
    }
    std::size_t at = 20 + vector_bytes;
    for (const auto& b : full) std::memcpy(chunk.data() + at, b.data(), 16), at += 16;
    for (const auto& b : quads) std::memcpy(chunk.data() + at, b.data(), 8), at += 8;
    BitSink indices(chunk.data() + at);
    for (std::size_t j = 0; j < blocks.size(); ++j) {
        const std::uint32_t base = blocks[j].kind == 0 ? 0 : blocks[j].kind == 1 ? static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v + f);
        indices.put(bits * j, base + blocks[j].entry, bits);
    }
    return chunk;
}

}  // namespace

Result<core::Bytes> encodeFaceFilm(std::uint32_t width, std::uint32_t height, std::span<const core::ByteSpan> frames) try {
    if (width == 0 || height == 0 || width % 4 || height % 4 || width > 0xFFFF || height > 0xFFFF || frames.empty())
        return Error::BadFrames;
    const std::size_t pixels = std::size_t{width} * height;
    for (const core::ByteSpan& f : frames)
        if (f.size() != pixels * 4) return Error::BadFrames;

    std::unordered_map<std::uint32_t, std::uint64_t> histogram;
    for (const core::ByteSpan& f : frames)
        for (std::size_t i = 0; i < pixels; ++i) ++histogram[pixelColour(&f[4 * i])];
    std::vector<std::uint32_t> palette;
    if (histogram.size() <= 256) {
        for (const auto& [colour, count] : histogram) palette.push_back(colour);
        std::sort(palette.begin(), palette.end());
    } else {
        std::vector<Item> items;
        for (const auto& [colour, count] : histogram)
            if (colour != see_through) items.push_back({colour, count});
        std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.colour < b.colour; });
        const bool has_see_through = histogram.count(see_through) != 0;
        palette = medianCut(std::move(items), has_see_through ? 255 : 256);
        if (has_see_through) {
            palette.resize(255, 0);
            palette.push_back(see_through);
        }
    }
    palette.resize(256, 0);
    histogram.clear();

    std::array<std::uint8_t, 768> table{};
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) table[3 * i + c] = static_cast<std::uint8_t>(channel(palette[i], c));

    auto indexFrame = [&](core::ByteSpan f) {
        std::unordered_map<std::uint32_t, std::uint8_t> nearest;
        core::Bytes out(pixels);
        for (std::size_t i = 0; i < pixels; ++i) {
            const std::uint32_t colour = pixelColour(&f[4 * i]);
            auto known = nearest.find(colour);
            if (known == nearest.end()) {
                const bool clear = colour == see_through;
                std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
                std::uint8_t best_entry = 0;
                for (int e = 0; e < 256; ++e) {
                    if ((palette[e] == see_through) != clear) continue;
                    std::uint64_t d = 0;
                    for (int c = 0; c < 3; ++c) {
                        const std::int64_t delta = static_cast<std::int64_t>(channel(colour, c)) - channel(palette[e], c);
                        d += static_cast<std::uint64_t>(delta * delta);
                    }
                    if (d < best) best = d, best_entry = static_cast<std::uint8_t>(e);
                }
                known = nearest.emplace(colour, best_entry).first;
            }
            out[i] = known->second;
        }
        return out;
    };

    core::Bytes film;
    core::Bytes previous = indexFrame(frames[0]);
    {
        OBR_TRY(MatchFinder finder, makeMatchFinder());
        OBR_TRY(core::Bytes stream, refpackCompress(finder, previous, refpack_no_slack_limit));
        core::Bytes chunk(788, 0);
        std::memcpy(chunk.data(), "fYEK", 4);
        putLe(chunk, 4, static_cast<std::uint32_t>(788 + stream.size()), 4);
        putLe(chunk, 8, height, 2);
        putLe(chunk, 10, width, 2);
        putLe(chunk, 12, 256, 2);
        std::memcpy(chunk.data() + 20, table.data(), 768);
        chunk.insert(chunk.end(), stream.begin(), stream.end());
        scrambleFilmChunk(chunk);
        film = std::move(chunk);
    }
    for (std::size_t i = 1; i < frames.size(); ++i) {
        core::Bytes current = indexFrame(frames[i]);
        Result<void> status;
        core::Bytes chunk = deltaChunk(previous, current, width, height, status);
        if (!status) return status.error();
        scrambleFilmChunk(chunk);
        film.insert(film.end(), chunk.begin(), chunk.end());
        previous = std::move(current);
    }
    film.insert(film.end(), {'f', 'D', 'N', 'E', 8, 0, 0, 0});
    film.shrink_to_fit();
    return film;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

}  // namespace formats
