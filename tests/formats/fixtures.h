// Small builders of the game's formats for tests, benchmarks and fuzz seeds. They write what the
// readers expect; the real writers come with the tool.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace fixtures {

using core::Bytes;
using core::ByteSpan;

inline Bytes bytesOf(std::initializer_list<int> list) {
    Bytes out;
    for (int v : list) out.push_back(static_cast<std::uint8_t>(v));
    return out;
}
inline Bytes bytesOf(std::string_view s) { return Bytes(s.begin(), s.end()); }

// ---- HOG archives

struct HogMember {
    std::string name;
    Bytes data;
};

inline void putBe32(Bytes& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 24);
    out[at + 1] = static_cast<std::uint8_t>(v >> 16);
    out[at + 2] = static_cast<std::uint8_t>(v >> 8);
    out[at + 3] = static_cast<std::uint8_t>(v);
}

// A well-formed archive: header, directory, then the members' bytes in order. `extra_declared`
// entries are declared beyond those written and `filler` zero bytes end the directory.
inline Bytes buildHog(const std::vector<HogMember>& members, std::uint32_t extra_declared = 0, std::size_t filler = 0) {
    std::size_t dir = 0;
    for (const auto& m : members) dir += 8 + m.name.size() + 1;
    dir += filler;
    std::size_t data_at = 16 + dir;
    Bytes out(data_at);
    std::memcpy(out.data(), "BIGF", 4);
    putBe32(out, 8, static_cast<std::uint32_t>(members.size() + extra_declared));
    putBe32(out, 12, static_cast<std::uint32_t>(16 + dir));
    std::size_t p = 16;
    for (const auto& m : members) {
        putBe32(out, p, static_cast<std::uint32_t>(out.size()));
        putBe32(out, p + 4, static_cast<std::uint32_t>(m.data.size()));
        std::memcpy(&out[p + 8], m.name.data(), m.name.size());
        p += 8 + m.name.size() + 1;
        out.insert(out.end(), m.data.begin(), m.data.end());
    }
    putBe32(out, 4, static_cast<std::uint32_t>(out.size()));
    return out;
}

// ---- RefPack

inline Bytes refPackHeader(std::size_t expanded) {
    return bytesOf({0x10, 0xFB, int(expanded >> 16) & 0xFF, int(expanded >> 8) & 0xFF, int(expanded) & 0xFF});
}

// Literals only: the simplest valid stream.
inline Bytes packRefPackLiterals(ByteSpan data) {
    Bytes out = refPackHeader(data.size());
    std::size_t n = data.size();
    const std::uint8_t* p = data.data();
    while (n >= 4) {
        std::size_t run = std::min<std::size_t>(112, n & ~std::size_t{3});
        out.push_back(static_cast<std::uint8_t>(0xE0 | (run / 4 - 1)));
        out.insert(out.end(), p, p + run);
        p += run;
        n -= run;
    }
    out.push_back(static_cast<std::uint8_t>(0xFC | n));
    out.insert(out.end(), p, p + n);
    return out;
}

// Greedy matching with a hash of three bytes: a real compressor, for round trips and benchmarks.
inline Bytes packRefPack(ByteSpan data) {
    Bytes out = refPackHeader(data.size());
    const std::size_t size = data.size();
    std::vector<std::int64_t> last(1 << 16, -1);
    auto hash = [&](std::size_t i) {
        return ((std::uint32_t{data[i]} << 16 | std::uint32_t{data[i + 1]} << 8 | data[i + 2]) * 2654435761u) >> 16;
    };
    std::size_t lit_start = 0, i = 0;
    while (i + 3 <= size) {
        const std::uint32_t h = hash(i);
        const std::int64_t cand = last[h];
        last[h] = static_cast<std::int64_t>(i);
        std::size_t len = 0, dist = 0;
        if (cand >= 0 && i - static_cast<std::size_t>(cand) <= 131072) {
            dist = i - static_cast<std::size_t>(cand);
            const std::size_t max = std::min<std::size_t>(1028, size - i);
            while (len < max && data[cand + len] == data[i + len]) ++len;
        }
        bool ok = (len >= 3 && dist <= 1024) || (len >= 4 && dist <= 16384) || len >= 5;
        if (!ok) {
            ++i;
            continue;
        }
        // Literals before the copy: runs of four, the last 0 to 3 ride on the copy command.
        std::size_t n = i - lit_start;
        const std::uint8_t* lp = data.data() + lit_start;
        while (n >= 4) {
            std::size_t run = std::min<std::size_t>(112, n & ~std::size_t{3});
            out.push_back(static_cast<std::uint8_t>(0xE0 | (run / 4 - 1)));
            out.insert(out.end(), lp, lp + run);
            lp += run;
            n -= run;
        }
        const std::uint32_t d = static_cast<std::uint32_t>(dist - 1);
        if (len <= 10 && dist <= 1024) {
            out.push_back(static_cast<std::uint8_t>(((d >> 3) & 0x60) | ((len - 3) << 2) | n));
            out.push_back(static_cast<std::uint8_t>(d));
        } else if (len <= 67 && dist <= 16384) {
            out.push_back(static_cast<std::uint8_t>(0x80 | (len - 4)));
            out.push_back(static_cast<std::uint8_t>((n << 6) | (d >> 8)));
            out.push_back(static_cast<std::uint8_t>(d));
        } else {
            const std::uint32_t l = static_cast<std::uint32_t>(len - 5);
            out.push_back(static_cast<std::uint8_t>(0xC0 | ((d >> 16) << 4) | ((l >> 8) << 2) | n));
            out.push_back(static_cast<std::uint8_t>(d >> 8));
            out.push_back(static_cast<std::uint8_t>(d));
            out.push_back(static_cast<std::uint8_t>(l));
        }
        out.insert(out.end(), lp, lp + n);
        for (std::size_t k = i + 1; k < i + len && k + 3 <= size; ++k) last[hash(k)] = static_cast<std::int64_t>(k);
        i += len;
        lit_start = i;
    }
    std::size_t n = size - lit_start;
    const std::uint8_t* lp = data.data() + lit_start;
    while (n >= 4) {
        std::size_t run = std::min<std::size_t>(112, n & ~std::size_t{3});
        out.push_back(static_cast<std::uint8_t>(0xE0 | (run / 4 - 1)));
        out.insert(out.end(), lp, lp + run);
        lp += run;
        n -= run;
    }
    out.push_back(static_cast<std::uint8_t>(0xFC | n));
    out.insert(out.end(), lp, lp + n);
    return out;
}

// Text-like bytes that compress: words drawn from a small vocabulary.
inline Bytes sampleText(std::size_t size, unsigned seed = 7) {
    static const char* words[] = {"ship ", "carrier ", "missile ", "the ", "of ", "laser ", "shield ", "ALPHA-",
                                  "wing ", "0x1F ", "mission ", "pilot ", "\n", "armour ", "hull ", "ion "};
    std::mt19937 rng(seed);
    Bytes out;
    out.reserve(size);
    while (out.size() < size) {
        const char* w = words[rng() % 16];
        for (const char* c = w; *c && out.size() < size; ++c) out.push_back(static_cast<std::uint8_t>(*c));
        if (rng() % 8 == 0 && out.size() < size) out.push_back(static_cast<std::uint8_t>(rng()));
    }
    return out;
}

// ---- little-endian helpers

inline void putLe16(Bytes& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void putLe32(Bytes& out, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
inline void appendLe16(Bytes& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void appendLe32(Bytes& out, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// ---- language files: a 32-bit PE image whose one section holds the resource tree

using LanguageTable = std::map<std::uint32_t, std::u16string>;  // string id -> text

// Each table is one language of every string block, listed in this order.
inline Bytes buildLanguageDll(const std::vector<LanguageTable>& languages, std::uint16_t magic = 0x10B) {
    constexpr std::uint32_t section_rva = 0x1000, section_at = 512;
    std::set<std::uint32_t> blocks;
    for (const auto& l : languages)
        for (const auto& [id, text] : l) blocks.insert(id / 16 + 1);
    // Resource section: root, type directory, one language directory per block, data entries, data.
    Bytes rs;
    auto dir = [&](std::size_t entries) {
        const std::size_t at = rs.size();
        rs.resize(at + 16 + 8 * entries);
        putLe16(rs, at + 14, static_cast<std::uint32_t>(entries));
        return at;
    };
    const std::size_t root = dir(1);
    const std::size_t types = dir(blocks.size());
    putLe32(rs, root + 16, 6);
    putLe32(rs, root + 20, 0x80000000u | static_cast<std::uint32_t>(types));
    std::size_t k = 0;
    for (std::uint32_t b : blocks) {
        const std::size_t langs = dir(languages.size());
        putLe32(rs, types + 16 + 8 * k, b);
        putLe32(rs, types + 20 + 8 * k, 0x80000000u | static_cast<std::uint32_t>(langs));
        for (std::size_t l = 0; l < languages.size(); ++l) {
            Bytes block;
            for (std::uint32_t i = 0; i < 16; ++i) {
                auto it = languages[l].find((b - 1) * 16 + i);
                const std::u16string text = it == languages[l].end() ? std::u16string() : it->second;
                appendLe16(block, static_cast<std::uint32_t>(text.size()));
                for (char16_t c : text) appendLe16(block, c);
            }
            const std::size_t entry = rs.size();
            rs.resize(entry + 16);
            putLe32(rs, langs + 16 + 8 * l, 0x409 + static_cast<std::uint32_t>(l));
            putLe32(rs, langs + 20 + 8 * l, static_cast<std::uint32_t>(entry));
            putLe32(rs, entry, section_rva + static_cast<std::uint32_t>(rs.size()));
            putLe32(rs, entry + 4, static_cast<std::uint32_t>(block.size()));
            rs.insert(rs.end(), block.begin(), block.end());
        }
        ++k;
    }
    Bytes out(section_at, 0);
    out[0] = 'M';
    out[1] = 'Z';
    putLe32(out, 60, 64);
    std::memcpy(&out[64], "PE\0\0", 4);
    putLe16(out, 64 + 4, 0x14C);
    putLe16(out, 64 + 6, 1);
    putLe16(out, 64 + 20, 224);
    putLe16(out, 64 + 24, magic);
    putLe32(out, 64 + 24 + 92, 16);
    if (!languages.empty()) {
        putLe32(out, 64 + 120 + 16, section_rva);
        putLe32(out, 64 + 120 + 20, static_cast<std::uint32_t>(rs.size()));
    }
    const std::size_t section = 64 + 24 + 224;
    std::memcpy(&out[section], ".rsrc", 5);
    putLe32(out, section + 8, static_cast<std::uint32_t>(rs.size()));
    putLe32(out, section + 12, section_rva);
    putLe32(out, section + 16, static_cast<std::uint32_t>(rs.size()));
    putLe32(out, section + 20, section_at);
    out.insert(out.end(), rs.begin(), rs.end());
    return out;
}

// ---- bitmap fonts

struct Glyph {
    std::uint32_t code;
    std::uint32_t width;
    std::uint8_t colour;  // every pixel
};

// Header, offsets, glyphs in order, then `trailing` bytes (768 of them make the palette).
inline Bytes buildFont(std::uint32_t count, std::uint32_t height, const std::vector<Glyph>& glyphs, std::size_t trailing = 0) {
    Bytes out(16 + 4 * std::size_t{count}, 0);
    out[0] = '1';
    out[1] = '.';
    putLe32(out, 4, count);
    putLe32(out, 8, height);
    for (const Glyph& g : glyphs) {
        putLe32(out, 16 + 4 * g.code, static_cast<std::uint32_t>(out.size()));
        appendLe32(out, g.width);
        out.insert(out.end(), std::size_t{g.width} * height, g.colour);
    }
    for (std::size_t i = 0; i < trailing; ++i) out.push_back(static_cast<std::uint8_t>(i % 64));
    return out;
}

// ---- TGA pictures

struct TgaSpec {
    std::uint8_t type = 2;         // 1, 2, 9, 10
    std::uint8_t depth = 24;
    std::uint8_t map_type = 0;
    std::uint16_t map_length = 0;
    std::uint8_t map_bits = 24;
    std::uint8_t descriptor = 0;
    std::uint16_t width = 0, height = 0;
    std::uint8_t id_length = 0;
};

// The header, the image id, a colour map of `map_length` entries (entry i = i, i+1, i+2 as BGR),
// then `data` as given.
inline Bytes buildTga(const TgaSpec& t, const Bytes& data) {
    Bytes out(18, 0);
    out[0] = t.id_length;
    out[1] = t.map_type;
    out[2] = t.type;
    putLe16(out, 5, t.map_length);
    out[7] = t.map_bits;
    putLe16(out, 12, t.width);
    putLe16(out, 14, t.height);
    out[16] = t.depth;
    out[17] = t.descriptor;
    out.insert(out.end(), t.id_length, 'i');
    if (t.map_type == 1)
        for (std::size_t i = 0; i < t.map_length * ((t.map_bits + 7u) / 8u); ++i) out.push_back(static_cast<std::uint8_t>(i / 3 + i % 3));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// ---- sprite sets

inline Bytes buildSprite(const std::vector<Bytes>& blocks) {
    Bytes out(8 + 8 * blocks.size(), 0);
    std::memcpy(out.data(), "1.40", 4);
    putLe32(out, 4, static_cast<std::uint32_t>(blocks.size()));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        putLe32(out, 8 + 8 * i, static_cast<std::uint32_t>(out.size()));
        out.insert(out.end(), blocks[i].begin(), blocks[i].end());
    }
    return out;
}

inline Bytes shapeBlock(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, const Bytes& rows) {
    Bytes out(24, 0);
    putLe32(out, 8, static_cast<std::uint32_t>(x0));
    putLe32(out, 12, static_cast<std::uint32_t>(y0));
    putLe32(out, 16, static_cast<std::uint32_t>(x1));
    putLe32(out, 20, static_cast<std::uint32_t>(y1));
    out.insert(out.end(), rows.begin(), rows.end());
    return out;
}

// ---- SHP models

struct ShpBuilder {
    Bytes out;
    // A chunk of `count` records of `size` bytes; record i is filled with the byte `fill + i`
    // unless `payload` is given.
    ShpBuilder& chunk(std::uint16_t kind, std::uint16_t size, std::uint16_t count, int fill = 0, const Bytes* payload = nullptr) {
        appendLe16(out, kind);
        appendLe16(out, size);
        appendLe16(out, count);
        if (payload) {
            out.insert(out.end(), payload->begin(), payload->end());
        } else {
            for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), size, static_cast<std::uint8_t>(fill + i));
        }
        return *this;
    }
    // Records given whole.
    ShpBuilder& records(std::uint16_t kind, std::uint16_t size, const std::vector<Bytes>& recs) {
        Bytes payload;
        for (const Bytes& r : recs) {
            Bytes padded = r;
            padded.resize(size, 0);
            payload.insert(payload.end(), padded.begin(), padded.end());
        }
        return chunk(kind, size, static_cast<std::uint16_t>(recs.size()), 0, &payload);
    }
    ShpBuilder& end(std::size_t trailing = 0) {
        appendLe16(out, 0xFFFF);
        appendLe16(out, 0);
        appendLe16(out, 0);
        out.insert(out.end(), trailing, 0xEE);
        return *this;
    }
    // A part with no content: its six per-part chunks, all empty.
    ShpBuilder& emptyPart() {
        for (std::uint16_t k : {2, 7, 9, 10, 13, 15}) chunk(k, k == 9 ? 124 : static_cast<std::uint16_t>(k == 2 || k == 13 ? 4 : k == 7 ? 72 : k == 10 ? 24 : 16), 0);
        return *this;
    }
};

inline Bytes u32Record(std::uint32_t v) {
    Bytes b;
    appendLe32(b, v);
    return b;
}

inline Bytes partRecord(std::string_view name, std::uint32_t part_class = 1) {
    Bytes r(312, 0);
    std::memcpy(r.data(), name.data(), std::min<std::size_t>(name.size(), 64));
    putLe32(r, 64, part_class);
    return r;
}

// A model of one part with one level (3 vertices, 1 face, 1 material), one tree node over face 0,
// one attachment, one clip with two keys and an event, one point list of kind 3 with one point,
// one trigger polygon, and one firing arc.
inline Bytes sampleShp() {
    ShpBuilder b;
    b.chunk(0, 88, 1, 0x11);
    b.records(1, 312, {partRecord("hull")});
    b.records(2, 4, {u32Record(0)});
    b.chunk(7, 72, 1, 0x22);
    b.chunk(9, 124, 1, 0x33);
    b.chunk(10, 24, 1, 0x44);
    b.records(13, 4, {u32Record(3)});
    b.chunk(15, 16, 1, 0x55);
    b.chunk(4, 32, 3, 0x60);
    b.chunk(3, 80, 1, 0x70);
    b.chunk(6, 64, 1, 'a');
    b.records(8, 4, {u32Record(0)});
    b.chunk(11, 28, 2, 0x80);
    b.chunk(12, 12, 1, 0x90);
    b.chunk(14, 20, 1, 0xA0);
    b.chunk(16, 76, 1, 0xB0);
    b.end(3);
    return b.out;
}

// ---- random mutations for the randomised-input tests

inline Bytes mutate(const Bytes& seed, std::mt19937& rng) {
    Bytes b = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
        switch (rng() % 6) {
        case 0:
        case 1:
            if (!b.empty()) b[rng() % b.size()] = static_cast<std::uint8_t>(rng());
            break;
        case 2:
            if (!b.empty()) b[rng() % b.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
        case 3:
            if (!b.empty()) b.resize(rng() % b.size());
            break;
        case 4: {
            const std::size_t at = b.empty() ? 0 : rng() % (b.size() + 1);
            b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), 1 + rng() % 8, static_cast<std::uint8_t>(rng()));
            break;
        }
        case 5:
            // Interesting values where offsets and counts live.
            if (b.size() >= 4) {
                static const std::uint32_t values[] = {0, 1, 0x7F, 0x80, 0xFF, 0xFFFF, 0x10000, 0x7FFFFFFF, 0xFFFFFFFF};
                const std::uint32_t v = values[rng() % 9];
                const std::size_t at = rng() % (b.size() - 3);
                for (int k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
            }
            break;
        }
    }
    return b;
}


// ---- texture cache

// A tcachehw.dat built entry by entry (format 0 index8, 1 index8 with alpha, 2 rgb565); the
// pixels follow the table.
struct TextureCacheBuilder {
    Bytes file = Bytes(240012, 0);
    std::uint32_t count = 0;

    void add(std::string_view name, std::uint32_t format, std::uint32_t w, std::uint32_t h, std::uint32_t levels,
             const Bytes& pixels, std::uint32_t flags = 0) {
        const std::size_t e = 12 + 240 * std::size_t{count++};
        static constexpr std::uint32_t records[3][16] = {
            {1, 0xFF, 0, 0, 0, 0, 8, 0, 0, 8, 0, 0, 8, 0, 0, 8},
            {2, 0xFF, 0, 0, 0, 0, 8, 0, 0, 8, 0, 0, 8, 0xFF00, 8, 0},
            {2, 0, 0, 8, 0xF800, 11, 3, 0x7E0, 5, 2, 0x1F, 0, 3, 0, 0, 8},
        };
        for (int k = 0; k < 16; ++k) putLe32(file, e + 4 * k, records[format][k]);
        putLe32(file, e + 64, w);
        putLe32(file, e + 68, h);
        std::copy(name.begin(), name.end(), file.begin() + static_cast<std::ptrdiff_t>(e + 72));
        putLe32(file, e + 112, flags | (levels > 1 ? 2 : 0));
        putLe32(file, e + 116, levels);
        putLe32(file, e + 224, static_cast<std::uint32_t>(file.size()));
        file.insert(file.end(), pixels.begin(), pixels.end());
    }
    Bytes finish() {
        putLe32(file, 0, 102);
        putLe32(file, 4, count);
        return file;
    }
};

}  // namespace fixtures
