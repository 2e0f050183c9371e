#include "formats/film.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "formats/hog.h"
#include "formats/scramble_key.h"

namespace formats {
namespace {

std::uint32_t le16(core::ByteSpan b, std::size_t at) { return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8; }
std::uint32_t le32(core::ByteSpan b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// `count` bits at bit `bit` of `bytes`, least significant first; the caller keeps them inside.
std::uint32_t bitsAt(core::ByteSpan bytes, std::uint64_t bit, unsigned count) {
    std::uint32_t v = 0;
    for (unsigned i = 0; i < count; ++i, ++bit) v |= ((bytes[bit / 8] >> (bit % 8)) & 1u) << i;
    return v;
}

std::uint64_t wordBytes(std::uint64_t bits) { return 4 * ((bits + 31) / 32); }

std::int32_t signExtend10(std::uint32_t v) { return (v & 0x200) ? static_cast<std::int32_t>(v) - 1024 : static_cast<std::int32_t>(v); }

Result<bool> decodeKeyFrame(FilmDecoder& d, core::ByteSpan c) {
    if (c.size() < 20) return Error::BadChunk;
    const std::uint32_t w8 = le16(c, 8), w10 = le16(c, 10), w12 = le16(c, 12), w14 = le16(c, 14);
    std::uint32_t width, height, count, first;
    if (w12 >= w14) height = w8, width = w10, count = w12, first = w14;
    else width = w8, height = w10, first = w12, count = w14;
    if (width == 0 || height == 0 || width % 4 || height % 4) return Error::BadChunk;
    if (c.size() < 788 + 3 * std::uint64_t{first} || c.size() < 20 + 3 * std::uint64_t{count}) return Error::BadChunk;
    if (std::uint64_t{width} * height > film_max_pixels) return Error::TooLarge;

    std::memcpy(d.palette.data(), c.data() + 20 + 3 * first, 768);
    d.see_through.reset();
    for (std::uint32_t i = first; i < std::min<std::uint32_t>(count, 256); ++i) {
        if (isSeeThroughColour(&d.palette[3 * i])) {
            d.see_through = static_cast<std::uint8_t>(i);
            break;
        }
    }
    const std::size_t pixels = std::size_t{width} * height;
    d.width = width;
    d.height = height;
    d.frame_a.assign(pixels, 0);
    d.frame_b.assign(pixels, 0);
    d.block_indices.assign(pixels / 16, 0);

    const core::ByteSpan data = c.subspan(20 + 3 * std::size_t{count});
    if (data.size() < 2 || data[1] != 0xFB) return Error::BadChunk;
    const std::size_t field = (data[0] & 0x80) ? 4 : 3;
    const std::size_t header = 2 + field + ((data[0] & 1) ? field : 0);
    if (data.size() < header) return Error::BadChunk;
    core::Bytes& target = d.parity ? d.frame_b : d.frame_a;
    auto produced = decodeRefPack(target, data.subspan(header));
    if (!produced || *produced != pixels) return Error::BadChunk;
    return true;
}

struct DeltaCounts {
    std::uint32_t bits, full, vectors, quads;
};

Result<bool> decodeDeltaFrame(FilmDecoder& d, core::ByteSpan c) {
    if (c.size() < 20 || d.width == 0) return Error::BadChunk;
    const std::uint32_t w8 = le16(c, 8), f = le16(c, 10), w12 = le16(c, 12), w14 = le16(c, 14);
    const std::uint64_t blocks = std::uint64_t{d.width} * d.height / 16;
    const DeltaCounts orders[3] = {{w8, f, w12, w14}, {w14, f, w8, w12}, {w12, f, w14, w8}};
    std::optional<DeltaCounts> fit;
    for (const DeltaCounts& o : orders) {
        const std::uint64_t entries = std::uint64_t{o.vectors} + o.full + o.quads;
        if (o.bits > 16 || (std::uint64_t{1} << o.bits) < entries) continue;
        const std::uint64_t size = 20 + wordBytes(20 * std::uint64_t{o.vectors}) + 16 * std::uint64_t{o.full} + 8 * std::uint64_t{o.quads} +
                                   wordBytes(std::uint64_t{o.bits} * blocks);
        if (size == c.size()) {
            fit = o;
            break;
        }
    }
    if (!fit) return Error::BadChunk;
    const DeltaCounts k = *fit;
    d.parity ^= 1;
    if (d.motion.size() < k.vectors) d.motion.resize(k.vectors);
    if (d.codebook.size() < 16 * std::size_t{k.full + k.quads}) d.codebook.resize(16 * std::size_t{k.full + k.quads});

    std::size_t at = 20;
    const core::ByteSpan vectors = c.subspan(at, static_cast<std::size_t>(wordBytes(20 * std::uint64_t{k.vectors})));
    for (std::uint32_t v = 0; v < k.vectors; ++v) {
        const std::uint32_t bits = bitsAt(vectors, 20 * std::uint64_t{v}, 20);
        d.motion[v] = signExtend10(bits & 0x3FF) + signExtend10(bits >> 10) * static_cast<std::int32_t>(d.width);
    }
    at += vectors.size();
    if (k.full > 0) std::memcpy(d.codebook.data(), c.data() + at, 16 * std::size_t{k.full});
    at += 16 * std::size_t{k.full};
    for (std::uint32_t q = 0; q < k.quads; ++q, at += 8) {
        std::uint8_t* entry = d.codebook.data() + 16 * (std::size_t{k.full} + q);
        const std::uint32_t word = le32(c, at + 4);
        for (int p = 0; p < 16; ++p) entry[p] = c[at + ((word >> (30 - 2 * p)) & 3)];
    }
    const core::ByteSpan indices = c.subspan(c.size() - static_cast<std::size_t>(wordBytes(std::uint64_t{k.bits} * blocks)));
    for (std::uint64_t i = 0; i < blocks; ++i) d.block_indices[i] = bitsAt(indices, i * k.bits, k.bits);

    // Paint the destination from the previous picture and the codebook.
    const core::Bytes& src = d.parity ? d.frame_a : d.frame_b;
    core::Bytes& dst = d.parity ? d.frame_b : d.frame_a;
    const std::int64_t w = d.width;
    const std::uint64_t columns = d.width / 4;
    for (std::uint64_t i = 0; i < blocks; ++i) {
        const std::int64_t offset = 4 * w * static_cast<std::int64_t>(i / columns) + 4 * static_cast<std::int64_t>(i % columns);
        const std::uint32_t x = d.block_indices[i];
        if (x < k.vectors) {
            const std::int64_t s = offset + d.motion[x];
            if (s < 0 || s + 3 * w + 4 > static_cast<std::int64_t>(src.size())) continue;
            for (int row = 0; row < 4; ++row) std::memcpy(dst.data() + offset + row * w, src.data() + s + row * w, 4);
        } else if (x < std::uint64_t{k.vectors} + k.full + k.quads) {
            const std::uint8_t* entry = d.codebook.data() + 16 * std::size_t{x - k.vectors};
            for (int row = 0; row < 4; ++row) std::memcpy(dst.data() + offset + row * w, entry + 4 * row, 4);
        }
    }
    return true;
}

}  // namespace

FilmChunkKind filmChunkKind(core::ByteSpan chunk) {
    if (chunk.size() < 4) return FilmChunkKind::other;
    const std::string_view tag = core::asText(chunk.first(4));
    if (tag == "fYEK") return FilmChunkKind::key_frame;
    if (tag == "fLED") return FilmChunkKind::delta_frame;
    if (tag == "fDNE") return FilmChunkKind::end;
    return FilmChunkKind::other;
}

bool isSeeThroughColour(const std::uint8_t rgb[3]) {
    if (rgb[1] != 0) return false;
    return (rgb[0] == 254 && (rgb[2] == 215 || rgb[2] == 216)) || (rgb[0] == 255 && rgb[2] == 216);
}

void scrambleFilmChunk(std::span<std::uint8_t> chunk) {
    if (chunk.size() < 17) return;
    scramblePayload(chunk.subspan(8, chunk.size() - 16));
}

Result<bool> decodeFilmFrame(FilmDecoder& d, core::ByteSpan chunk) try {
    switch (filmChunkKind(chunk)) {
    case FilmChunkKind::key_frame: return decodeKeyFrame(d, chunk);
    case FilmChunkKind::delta_frame: return decodeDeltaFrame(d, chunk);
    default: return false;
    }
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

void freeFilmDecoder(FilmDecoder& d) { d = FilmDecoder{}; }

}  // namespace formats
