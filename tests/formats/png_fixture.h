// PNG files of any colour type, bit depth, filter and interlace method, built sample by sample for
// the reader's tests and the fuzz seeds; the writers themselves write only 8-bit RGBA and indexed.
#pragma once
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/bytes.h"
#include "formats/png.h"

namespace png_fixture {

using core::Bytes;

// Each colour type with the bit depths PNG allows for it.
inline const std::pair<int, std::vector<int>> colour_depths[] = {
    {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};

inline void be32(Bytes& b, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

struct Chunk {
    std::string type;
    Bytes data;
};

inline Bytes pngOf(const std::vector<Chunk>& chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Chunk& c : chunks) formats::writePngChunk(out, c.type, c.data);
    return out;
}

inline Bytes ihdr(std::uint32_t w, std::uint32_t h, int depth, int colour, int interlace = 0) {
    Bytes b;
    be32(b, w);
    be32(b, h);
    b.insert(b.end(), {static_cast<std::uint8_t>(depth), static_cast<std::uint8_t>(colour), 0, 0, static_cast<std::uint8_t>(interlace)});
    return b;
}

inline Bytes zlibOf(const Bytes& raw) {
    uLongf n = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(n);
    compress2(out.data(), &n, raw.data(), static_cast<uLong>(raw.size()), 6);
    out.resize(n);
    return out;
}

inline int channels(int colour) { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }

// A picture given as one raw sample per channel, packed into rows with filter `filter` applied.
struct Samples {
    std::uint32_t w, h;
    int depth, colour;
    std::vector<std::uint32_t> values;  // w * h * channels
};

// Appends one row as a writer filters it: the filter type (0 to 4), then each byte less its
// prediction from the pixel to the left (`bpp` bytes back) and the row above (`prev`).
inline void filterRow(int filter, const Bytes& row, const Bytes& prev, std::size_t bpp, Bytes& out) {
    out.push_back(static_cast<std::uint8_t>(filter));
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int a = i >= bpp ? row[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
        int pred = 0;
        if (filter == 1) pred = a;
        if (filter == 2) pred = b;
        if (filter == 3) pred = (a + b) / 2;
        if (filter == 4) {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
        }
        out.push_back(static_cast<std::uint8_t>(row[i] - pred));
    }
}

inline Bytes packRows(const Samples& s, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& pixels, std::uint32_t cols,
               std::uint32_t rows, int filter) {
    const int ch = channels(s.colour);
    const std::size_t row_bytes = (std::size_t{cols} * ch * s.depth + 7) / 8;
    const std::size_t bpp = std::max(1, ch * s.depth / 8);
    Bytes out, prev(row_bytes, 0);
    for (std::uint32_t r = 0; r < rows; ++r) {
        Bytes row(row_bytes, 0);
        for (std::uint32_t c = 0; c < cols; ++c) {
            auto [x, y] = pixels[r * cols + c];
            for (int k = 0; k < ch; ++k) {
                const std::uint32_t v = s.values[(std::size_t{y} * s.w + x) * ch + k];
                const std::size_t idx = std::size_t{c} * ch + k;
                if (s.depth == 16) {
                    row[idx * 2] = static_cast<std::uint8_t>(v >> 8);
                    row[idx * 2 + 1] = static_cast<std::uint8_t>(v);
                } else if (s.depth == 8) {
                    row[idx] = static_cast<std::uint8_t>(v);
                } else {
                    const std::size_t bit = idx * s.depth;
                    row[bit / 8] |= static_cast<std::uint8_t>(v << (8 - s.depth - bit % 8));
                }
            }
        }
        filterRow(filter, row, prev, bpp, out);
        prev = row;
    }
    return out;
}

inline Bytes imageData(const Samples& s, bool interlaced, int filter) {
    static const std::uint32_t adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    static const std::uint32_t whole[1][4] = {{0, 0, 1, 1}};
    Bytes raw;
    const int n = interlaced ? 7 : 1;
    for (int p = 0; p < n; ++p) {
        const std::uint32_t* ps = interlaced ? adam7[p] : whole[0];
        std::vector<std::pair<std::uint32_t, std::uint32_t>> pixels;
        std::uint32_t cols = 0, rows = 0;
        for (std::uint32_t y = ps[1]; y < s.h; y += ps[3], ++rows) {
            cols = 0;
            for (std::uint32_t x = ps[0]; x < s.w; x += ps[2], ++cols) pixels.push_back({x, y});
        }
        if (cols == 0 || rows == 0) continue;
        Bytes part = packRows(s, pixels, cols, rows, filter);
        raw.insert(raw.end(), part.begin(), part.end());
    }
    return zlibOf(raw);
}

inline Samples randomSamples(std::uint32_t w, std::uint32_t h, int depth, int colour, std::uint32_t seed) {
    std::mt19937 rng(seed);
    Samples s{w, h, depth, colour, {}};
    const std::uint32_t max = depth == 16 ? 65535 : (1u << depth) - 1;
    for (std::size_t i = 0; i < std::size_t{w} * h * channels(colour); ++i) s.values.push_back(rng() % (max + 1));
    return s;
}

}  // namespace png_fixture
