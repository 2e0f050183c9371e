#include "formats/png.h"

#include <algorithm>
#include <cstring>
#include <new>

#include <fmt/format.h>
#include <zlib.h>
#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include "core/log.h"

namespace formats {
namespace {

constexpr std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}
std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t{p[0]} << 8 | p[1]; }

void putBe32(core::Bytes& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

struct Pass {
    std::uint32_t x0, y0, dx, dy;
};
constexpr Pass single_pass[1] = {{0, 0, 1, 1}};
constexpr Pass adam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

std::uint32_t passExtent(std::uint32_t size, std::uint32_t origin, std::uint32_t step) {
    return size > origin ? (size - origin + step - 1) / step : 0;
}

int channelsOf(int colour_type) {
    switch (colour_type) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
    }
}

// Whether a chunk's stored CRC-32 matches its type and data. Fuzzing builds take every CRC as
// right, so that mutated inputs reach the reader's later steps rather than stopping here.
bool crcMatches(const std::uint8_t* type, std::uint32_t length) {
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    (void)type;
    (void)length;
    return true;
#else
    const uLong crc = ::crc32_z(::crc32(0L, Z_NULL, 0), type, std::size_t{length} + 4);
    return static_cast<std::uint32_t>(crc) == be32(type + 4 + length);
#endif
}

struct Header {
    std::uint32_t width = 0, height = 0;
    int depth = 0, colour_type = 0;
    bool interlaced = false;
};

struct Key {
    bool present = false;
    std::uint32_t v[3] = {};
};

// Stores one converted pixel, 8 or 16 bits a channel.
struct Sink {
    std::uint8_t* out;
    bool sixteen;
    void put(std::size_t pixel, std::uint32_t r, std::uint32_t g, std::uint32_t b, std::uint32_t a) const {
        if (sixteen) {
            const std::uint16_t v[4] = {static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(g), static_cast<std::uint16_t>(b),
                                        static_cast<std::uint16_t>(a)};
            std::memcpy(out + pixel * 8, v, 8);
        } else {
            std::uint8_t* p = out + pixel * 4;
            p[0] = static_cast<std::uint8_t>(r);
            p[1] = static_cast<std::uint8_t>(g);
            p[2] = static_cast<std::uint8_t>(b);
            p[3] = static_cast<std::uint8_t>(a);
        }
    }
};

std::uint32_t sampleAt(const std::uint8_t* row, std::size_t index, int depth) {
    if (depth == 8) return row[index];
    if (depth == 16) return be16(row + index * 2);
    const std::size_t bit = index * static_cast<std::size_t>(depth);
    const int shift = 8 - depth - static_cast<int>(bit % 8);
    return (row[bit / 8] >> shift) & ((1u << depth) - 1);
}

// Whole rows of 8-bit or 16-bit truecolour, converted without the per-sample path.
void convertRowFast(const std::uint8_t* row, std::uint32_t columns, const Header& h, std::uint8_t* out) {
    const bool alpha = h.colour_type == 6;
    if (h.depth == 8 && alpha) {
        std::memcpy(out, row, std::size_t{columns} * 4);
    } else if (h.depth == 8) {
        for (std::uint32_t x = 0; x < columns; ++x, row += 3, out += 4) {
            out[0] = row[0];
            out[1] = row[1];
            out[2] = row[2];
            out[3] = 255;
        }
    } else {
        const int n = alpha ? 4 : 3;
        for (std::uint32_t x = 0; x < columns; ++x, out += 4) {
            for (int c = 0; c < n; ++c, row += 2) out[c] = static_cast<std::uint8_t>((be16(row) * 255 + 32767) / 65535);
            if (!alpha) out[3] = 255;
        }
    }
}

// Paeth's predictor without branches: p - a = b - c, p - b = a - c and p - c = a + b - 2c, and the
// ties go to a, then b, as the filter defines.
inline int paethPredictor(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int ab = pb < pa ? b : a;
    return pc < std::min(pa, pb) ? c : ab;
}

// Paeth over a row with a row above, its first pixel done (left and upper-left count as 0 there).
// Each pixel waits on the one before it, so the predictor of a whole pixel is worked out at once:
// its bytes in 16-bit lanes with SSE2, else byte by byte in a loop of fixed length.
template <std::size_t Bpp>
void unpaethRow(std::uint8_t* r, const std::uint8_t* prev, std::size_t row_bytes) {
    std::size_t i = Bpp;
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i zero = _mm_setzero_si128();
    auto load = [&](const std::uint8_t* p) {
        std::uint64_t v = 0;
        std::memcpy(&v, p, Bpp);
        return _mm_unpacklo_epi8(_mm_cvtsi64_si128(static_cast<long long>(v)), zero);
    };
    auto abs16 = [&](__m128i v) { return _mm_max_epi16(v, _mm_sub_epi16(zero, v)); };
    auto select = [](__m128i mask, __m128i yes, __m128i no) {
        return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    };
    __m128i a = load(r), c = load(prev);
    for (; i + Bpp <= row_bytes; i += Bpp) {
        const __m128i b = load(prev + i);
        const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(a, c);
        const __m128i pa = abs16(bc), pb = abs16(ac), pc = abs16(_mm_add_epi16(bc, ac));
        const __m128i ab = select(_mm_cmplt_epi16(pb, pa), b, a);
        const __m128i pred = select(_mm_cmplt_epi16(pc, _mm_min_epi16(pa, pb)), c, ab);
        a = _mm_and_si128(_mm_add_epi16(load(r + i), pred), _mm_set1_epi16(0xFF));
        const std::uint64_t out = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_packus_epi16(a, zero)));
        std::memcpy(r + i, &out, Bpp);
        c = b;
    }
#endif
    for (; i + Bpp <= row_bytes; i += Bpp) {
        for (std::size_t k = 0; k < Bpp; ++k) {
            r[i + k] = static_cast<std::uint8_t>(r[i + k] + paethPredictor(r[i + k - Bpp], prev[i + k], prev[i + k - Bpp]));
        }
    }
}

void unpaethRow(std::uint8_t* r, const std::uint8_t* prev, std::size_t row_bytes, std::size_t bpp) {
    switch (bpp) {
    case 1: return unpaethRow<1>(r, prev, row_bytes);
    case 2: return unpaethRow<2>(r, prev, row_bytes);
    case 3: return unpaethRow<3>(r, prev, row_bytes);
    case 4: return unpaethRow<4>(r, prev, row_bytes);
    case 6: return unpaethRow<6>(r, prev, row_bytes);
    case 8: return unpaethRow<8>(r, prev, row_bytes);
    default:
        for (std::size_t i = bpp; i < row_bytes; ++i)
            r[i] = static_cast<std::uint8_t>(r[i] + paethPredictor(r[i - bpp], prev[i], prev[i - bpp]));
    }
}

// Undoes one row's filter against the row above (nullptr for a pass's first row).
bool unfilterRow(std::uint8_t filter, std::uint8_t* r, const std::uint8_t* prev, std::size_t row_bytes, std::size_t bpp) {
    switch (filter) {
    case 0: return true;
    case 1:
        if (bpp == 4 || bpp == 8) {
            // Four bytes at a time, lane by lane, so that a pixel's sum waits only on the pixel
            // before it rather than on each byte in turn.
            for (std::size_t i = bpp; i + 4 <= row_bytes; i += 4) {
                std::uint32_t a, b;
                std::memcpy(&a, r + i, 4);
                std::memcpy(&b, r + i - bpp, 4);
                const std::uint32_t sum = ((a & 0x7F7F7F7Fu) + (b & 0x7F7F7F7Fu)) ^ ((a ^ b) & 0x80808080u);
                std::memcpy(r + i, &sum, 4);
            }
            return true;
        }
        for (std::size_t i = bpp; i < row_bytes; ++i) r[i] = static_cast<std::uint8_t>(r[i] + r[i - bpp]);
        return true;
    case 2:
        if (prev)
            for (std::size_t i = 0; i < row_bytes; ++i) r[i] = static_cast<std::uint8_t>(r[i] + prev[i]);
        return true;
    case 3:
        for (std::size_t i = 0; i < row_bytes; ++i) {
            const unsigned left = i >= bpp ? r[i - bpp] : 0, up = prev ? prev[i] : 0;
            r[i] = static_cast<std::uint8_t>(r[i] + (left + up) / 2);
        }
        return true;
    case 4:
        // Above the first row Paeth is Sub; on the first pixel, with nothing to the left, it is Up.
        if (!prev) return unfilterRow(1, r, prev, row_bytes, bpp);
        for (std::size_t i = 0; i < bpp && i < row_bytes; ++i) r[i] = static_cast<std::uint8_t>(r[i] + prev[i]);
        unpaethRow(r, prev, row_bytes, bpp);
        return true;
    default: return false;
    }
}

// Inflates the image data, one zlib stream spread over the IDAT chunks, a row at a time. zlib is
// fed chunk after chunk straight from the file (the walk has checked every chunk up to IEND), so
// the chunks are never joined. The stream must end exactly after the last row (its Adler-32
// checked by zlib); bytes after the stream's end are ignored.
class RowInflater {
public:
    // `file` from the first IDAT chunk's start to the IEND chunk's start; `total` the IDAT bytes.
    RowInflater(core::ByteSpan chunks, std::uint64_t total) : chunks_(chunks) {
        ready_ = total < (std::uint64_t{1} << 32) && ::inflateInit(&z_) == Z_OK;
    }
    ~RowInflater() {
        if (ready_) ::inflateEnd(&z_);
    }
    RowInflater(const RowInflater&) = delete;
    RowInflater& operator=(const RowInflater&) = delete;

    Result<void> read(std::uint8_t* out, std::size_t n) {
        if (!ready_ || ended_) return Error::Corrupt;
        z_.next_out = out;
        z_.avail_out = static_cast<uInt>(n);
        while (z_.avail_out > 0) {
            OBR_TRY_VOID(step());
            if (ended_ && z_.avail_out > 0) return Error::Corrupt;
        }
        return {};
    }
    // The stream must end here, without a byte more.
    Result<void> finish() {
        if (!ready_) return Error::Corrupt;
        std::uint8_t extra = 0;
        z_.next_out = &extra;
        z_.avail_out = 1;
        while (!ended_) {
            OBR_TRY_VOID(step());
            if (z_.avail_out != 1) return Error::Corrupt;
        }
        return {};
    }

private:
    // One inflate call, handed the next non-empty IDAT chunk once zlib has used up the one before;
    // with no chunk left, zlib's complaint that it cannot go on means the stream ended early.
    Result<void> step() {
        while (z_.avail_in == 0 && at_ < chunks_.size()) {
            const std::uint32_t length = be32(chunks_.data() + at_);
            const std::uint8_t* type = chunks_.data() + at_ + 4;
            if (std::memcmp(type, "IDAT", 4) == 0) {
                z_.next_in = const_cast<Bytef*>(type + 4);
                z_.avail_in = static_cast<uInt>(length);
            }
            at_ += std::size_t{length} + 12;
        }
        const int rc = ::inflate(&z_, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) ended_ = true;
        else if (rc != Z_OK) return Error::Corrupt;
        return {};
    }

    z_stream z_{};
    core::ByteSpan chunks_;
    std::size_t at_ = 0;
    bool ready_ = false;
    bool ended_ = false;
};

Result<Picture> decode(core::ByteSpan file, std::uint64_t max_pixel_bytes, bool sixteen) try {
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) return Error::NotAPng;
    const std::uint8_t* const base = file.data();
    const std::size_t size = file.size();
    Header h;
    bool have_header = false;
    std::uint8_t palette[256][4];
    for (auto& e : palette) e[0] = e[1] = e[2] = 0, e[3] = 255;
    Key key;
    // The image data stays in the file: where its first chunk starts and how many bytes it has.
    std::size_t first_idat = 0;
    std::uint64_t image_bytes = 0;
    bool have_image_data = false;
    std::size_t pos = 8;
    for (;;) {
        if (size - pos < 12) return Error::Corrupt;
        const std::uint32_t length = be32(base + pos);
        if (length > size - pos - 12) return Error::Corrupt;
        const std::uint8_t* type = base + pos + 4;
        const std::uint8_t* data = type + 4;
        if (!crcMatches(type, length)) return Error::Corrupt;
        const std::string_view t(reinterpret_cast<const char*>(type), 4);
        if (!have_header && t != "IHDR") return Error::Corrupt;
        if (t == "IHDR") {
            if (length != 13) return Error::Corrupt;
            h.width = be32(data);
            h.height = be32(data + 4);
            if (h.width == 0 || h.width > png_max_side || h.height == 0 || h.height > png_max_side) return Error::BadSize;
            h.depth = data[8];
            h.colour_type = data[9];
            if (channelsOf(h.colour_type) == 0 || !pngDepthAllowed(h.colour_type, h.depth)) return Error::Unsupported;
            if (data[10] != 0 || data[11] != 0 || data[12] > 1) return Error::Unsupported;
            h.interlaced = data[12] == 1;
            if (!sixteen && std::uint64_t{h.width} * h.height * 4 > max_pixel_bytes) return Error::BadSize;
            have_header = true;
        } else if (t == "PLTE") {
            if (length % 3 != 0 || length > 768) return Error::Corrupt;
            for (std::uint32_t i = 0; i < length / 3; ++i) std::memcpy(palette[i], data + 3 * i, 3);
        } else if (t == "tRNS") {
            switch (h.colour_type) {
            case 0:
                if (length != 2) return Error::Corrupt;
                key = {true, {be16(data), 0, 0}};
                break;
            case 2:
                if (length != 6) return Error::Corrupt;
                key = {true, {be16(data), be16(data + 2), be16(data + 4)}};
                break;
            case 3:
                if (length > 256) return Error::Corrupt;
                for (std::uint32_t i = 0; i < length; ++i) palette[i][3] = data[i];
                break;
            default: return Error::Corrupt;
            }
        } else if (t == "IDAT") {
            if (!have_image_data) first_idat = pos;
            have_image_data = true;
            image_bytes += length;
        } else if (t == "IEND") {
            break;
        } else if (type[0] >= 'A' && type[0] <= 'Z') {
            return Error::Unsupported;
        }
        pos += std::size_t{length} + 12;
    }

    const int channels = channelsOf(h.colour_type);
    const std::span<const Pass> passes = h.interlaced ? std::span<const Pass>(adam7) : std::span<const Pass>(single_pass);
    std::uint64_t expected = 0;
    for (const Pass& p : passes) {
        const std::uint64_t cols = passExtent(h.width, p.x0, p.dx), rows = passExtent(h.height, p.y0, p.dy);
        if (cols != 0 && rows != 0) expected += rows * (1 + (cols * static_cast<std::uint64_t>(h.depth) * channels + 7) / 8);
    }
    if (image_bytes < expected / 1032) return Error::Corrupt;
    RowInflater inflater(have_image_data ? core::ByteSpan(base + first_idat, pos - first_idat) : core::ByteSpan(), image_bytes);

    Picture pic;
    pic.width = h.width;
    pic.height = h.height;
    pic.sixteen_bit = sixteen;
    const std::size_t pixel_bytes = std::size_t{h.width} * h.height * (sixteen ? 8 : 4);
    // Whole truecolour rows in order are appended, so that the picture's bytes are written once.
    const bool append_rows = !h.interlaced && !sixteen && !key.present && (h.colour_type == 2 || h.colour_type == 6);
    if (append_rows) pic.pixels.reserve(pixel_bytes);
    else pic.pixels.resize(pixel_bytes);
    core::Bytes converted(append_rows && !(h.depth == 8 && h.colour_type == 6) ? std::size_t{h.width} * 4 : 0);
    const Sink sink{pic.pixels.data(), sixteen};
    const std::uint32_t m = (h.depth == 16) ? 65535 : (1u << h.depth) - 1;
    auto scale = [&](std::uint32_t v) -> std::uint32_t {
        return sixteen ? static_cast<std::uint32_t>((std::uint64_t{v} * 65535 + m / 2) / m) : (v * 255 + m / 2) / m;
    };
    const std::uint32_t opaque = sixteen ? 65535 : 255;
    const std::size_t bpp = std::max<std::size_t>(1, static_cast<std::size_t>(channels * h.depth / 8));
    // Rows are inflated a strip at a time, so that zlib works in long runs (it slows down near the
    // end of every output buffer); the strip's first slot keeps the row above the strip.
    constexpr std::size_t strip_target = 256 * 1024;
    const std::size_t widest = std::size_t{h.width} * 8 + 1;
    core::Bytes strip(std::max(strip_target, 2 * widest));
    for (const Pass& p : passes) {
        const std::uint32_t cols = passExtent(h.width, p.x0, p.dx), pass_rows = passExtent(h.height, p.y0, p.dy);
        if (cols == 0 || pass_rows == 0) continue;
        const std::size_t row_bytes = (std::size_t{cols} * h.depth * channels + 7) / 8, stride = row_bytes + 1;
        const std::size_t strip_rows = strip.size() / stride - 1;
        const bool fast = !sixteen && p.dx == 1 && !key.present && (h.colour_type == 2 || h.colour_type == 6);
        const std::uint8_t* prev = nullptr;
        std::uint8_t* next_line = nullptr;
        std::uint32_t left_in_strip = 0;
        for (std::uint32_t r = 0; r < pass_rows; ++r) {
            if (left_in_strip == 0) {
                if (prev) {
                    std::memcpy(strip.data() + 1, prev, row_bytes);
                    prev = strip.data() + 1;
                }
                left_in_strip = static_cast<std::uint32_t>(std::min<std::size_t>(strip_rows, pass_rows - r));
                next_line = strip.data() + stride;
                OBR_TRY_VOID(inflater.read(next_line, left_in_strip * stride));
            }
            std::uint8_t* line = next_line;
            next_line += stride;
            --left_in_strip;
            std::uint8_t* row = line + 1;
            if (!unfilterRow(line[0], row, prev, row_bytes, bpp)) return Error::Corrupt;
            prev = row;
            const std::size_t y = p.y0 + std::size_t{r} * p.dy;
            if (append_rows) {
                if (converted.empty()) {
                    pic.pixels.insert(pic.pixels.end(), row, row + std::size_t{cols} * 4);
                } else {
                    convertRowFast(row, cols, h, converted.data());
                    pic.pixels.insert(pic.pixels.end(), converted.begin(), converted.end());
                }
                continue;
            }
            if (fast) {
                convertRowFast(row, cols, h, pic.pixels.data() + (y * h.width + p.x0) * 4);
                continue;
            }
            for (std::uint32_t c = 0; c < cols; ++c) {
                const std::size_t pixel = y * h.width + p.x0 + std::size_t{c} * p.dx;
                const std::size_t s = std::size_t{c} * channels;
                switch (h.colour_type) {
                case 0: {
                    const std::uint32_t v = sampleAt(row, s, h.depth), g = scale(v);
                    sink.put(pixel, g, g, g, key.present && v == key.v[0] ? 0 : opaque);
                    break;
                }
                case 2: {
                    const std::uint32_t r0 = sampleAt(row, s, h.depth), g0 = sampleAt(row, s + 1, h.depth),
                                        b0 = sampleAt(row, s + 2, h.depth);
                    const bool clear = key.present && r0 == key.v[0] && g0 == key.v[1] && b0 == key.v[2];
                    sink.put(pixel, scale(r0), scale(g0), scale(b0), clear ? 0 : opaque);
                    break;
                }
                case 3: {
                    const std::uint8_t* e = palette[sampleAt(row, s, h.depth)];
                    if (sixteen) sink.put(pixel, e[0] * 257u, e[1] * 257u, e[2] * 257u, e[3] * 257u);
                    else sink.put(pixel, e[0], e[1], e[2], e[3]);
                    break;
                }
                case 4: {
                    const std::uint32_t g = scale(sampleAt(row, s, h.depth));
                    sink.put(pixel, g, g, g, scale(sampleAt(row, s + 1, h.depth)));
                    break;
                }
                default:
                    sink.put(pixel, scale(sampleAt(row, s, h.depth)), scale(sampleAt(row, s + 1, h.depth)),
                             scale(sampleAt(row, s + 2, h.depth)), scale(sampleAt(row, s + 3, h.depth)));
                }
            }
        }
    }
    OBR_TRY_VOID(inflater.finish());
    return pic;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<core::Bytes> writeImage(std::uint32_t width, std::uint32_t height, int colour_type, std::size_t bpp, core::ByteSpan pixels,
                               const IndexedPicture* indexed) try {
    if (width == 0 || height == 0) return Error::DimensionsInvalid;
    const std::size_t row = std::size_t{width} * bpp;
    if (pixels.size() != row * height || pixels.size() / bpp / width != height) return Error::PixelCountMismatch;
    core::Bytes filtered(height * (row + 1));
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* out = filtered.data() + y * (row + 1);
        const std::uint8_t* in = pixels.data() + y * row;
        if (indexed) {
            out[0] = 0;
            std::memcpy(out + 1, in, row);
        } else {
            out[0] = 1;  // Sub
            std::memcpy(out + 1, in, bpp);
            for (std::size_t i = bpp; i < row; ++i) out[1 + i] = static_cast<std::uint8_t>(in[i] - in[i - bpp]);
        }
    }
    uLongf packed_size = ::compressBound(static_cast<uLong>(filtered.size()));
    core::Bytes packed(packed_size);
    if (::compress2(packed.data(), &packed_size, filtered.data(), static_cast<uLong>(filtered.size()), 6) != Z_OK)
        return Error::OutOfMemory;
    packed.resize(packed_size);
    filtered = {};

    core::Bytes out(signature, signature + 8);
    out.reserve(packed.size() + 1024);
    core::Bytes ihdr;
    putBe32(ihdr, width);
    putBe32(ihdr, height);
    ihdr.insert(ihdr.end(), {8, static_cast<std::uint8_t>(colour_type), 0, 0, 0});
    writePngChunk(out, "IHDR", ihdr);
    if (indexed) {
        writePngChunk(out, "PLTE", indexed->palette);
        if (indexed->see_through) {
            core::Bytes alpha(std::size_t{*indexed->see_through} + 1, 255);
            alpha.back() = 0;
            writePngChunk(out, "tRNS", alpha);
        }
    }
    writePngChunk(out, "IDAT", packed);
    writePngChunk(out, "IEND", {});
    return out;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

}  // namespace

Result<Picture> decodePng(core::ByteSpan file, std::uint64_t max_pixel_bytes) { return decode(file, max_pixel_bytes, false); }
Result<Picture> decodePng16(core::ByteSpan file) { return decode(file, png_no_cap, true); }

bool pngDepthAllowed(int colour_type, int depth) {
    switch (colour_type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
    }
}

Result<void> unfilterPngRows(std::span<std::uint8_t> rows, std::size_t row_bytes, std::size_t bpp) {
    const std::size_t stride = row_bytes + 1;
    const std::uint8_t* prev = nullptr;
    for (std::size_t at = 0; at + stride <= rows.size(); at += stride) {
        std::uint8_t* r = rows.data() + at + 1;
        if (!unfilterRow(rows[at], r, prev, row_bytes, bpp)) return Error::Corrupt;
        prev = r;
    }
    return {};
}

Result<void> inflateExact(core::ByteSpan compressed, std::span<std::uint8_t> out) {
    if (compressed.size() >= (std::uint64_t{1} << 32) || out.size() >= (std::uint64_t{1} << 32)) return Error::Corrupt;
    uLongf produced = static_cast<uLongf>(out.size());
    uLong consumed = static_cast<uLong>(compressed.size());
    // A dummy byte stands in for an empty destination, which zlib would refuse.
    std::uint8_t spare = 0;
    const int rc = ::uncompress2(out.empty() ? &spare : out.data(), &produced, compressed.data(), &consumed);
    if (rc != Z_OK || produced != out.size()) return Error::Corrupt;
    return {};
}

Result<core::Bytes> encodePng(std::uint32_t width, std::uint32_t height, core::ByteSpan rgba) {
    return writeImage(width, height, 6, 4, rgba, nullptr);
}

Result<core::Bytes> encodeIndexedPng(const IndexedPicture& picture, core::ByteSpan indices) {
    return writeImage(picture.width, picture.height, 3, 1, indices, &picture);
}

void writePngChunk(core::Bytes& out, std::string_view type, core::ByteSpan data) {
    putBe32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.begin() + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = ::crc32_z(::crc32(0L, Z_NULL, 0), out.data() + start, out.size() - start);
    putBe32(out, static_cast<std::uint32_t>(crc));
}

Result<LoadedPngPicture> loadPngPicture(const PngFileReader& reader, std::string_view name) {
    OBR_TRY(std::optional<core::Bytes> file, reader.read(reader.context, name));
    if (!file) return LoadedPngPicture{};
    auto picture = decodePng(*file);
    if (picture) return LoadedPngPicture{std::move(*picture), true};
    const Error e = picture.error();
    if (e == Error::NotAPng || e == Error::Corrupt || e == Error::BadSize || e == Error::Unsupported) {
        core::logMessage(core::LogLevel::warning, "textures", fmt::format("{} is left out: {}", name, errorName(e)));
        return LoadedPngPicture{};
    }
    return Error::OutOfMemory;
}

std::string withPngExtension(std::string_view name) { return std::string(name) + ".png"; }

}  // namespace formats
