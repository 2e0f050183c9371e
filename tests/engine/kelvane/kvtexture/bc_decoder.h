// Block decoders for the tests, written from the BC4, BC5 and BC7 block layouts rather than from
// the encoders, so that every block the encoders write is read back by a second hand.
// BC7: modes 4 to 7, with the two-subset partition 0 only (all the encoder writes); other blocks
// are reported as not decoded so that a test notices rather than reads garbage.
#pragma once
#include <array>
#include <cstdint>

namespace bc_test {

// BC4 palette as the layout gives it, with integer division that truncates.
inline std::array<int, 8> bc4Palette(int e0, int e1) {
    std::array<int, 8> p{e0, e1, 0, 0, 0, 0, 0, 0};
    if (e0 > e1) {
        for (int k = 2; k < 8; ++k) p[k] = ((8 - k) * e0 + (k - 1) * e1) / 7;
    } else {
        for (int k = 2; k < 6; ++k) p[k] = ((6 - k) * e0 + (k - 1) * e1) / 5;
        p[6] = 0;
        p[7] = 255;
    }
    return p;
}

// Decodes an 8-byte BC4 block into 16 values (row order).
inline std::array<std::uint8_t, 16> decodeBc4(const std::uint8_t* block) {
    const auto palette = bc4Palette(block[0], block[1]);
    std::uint64_t bits = 0;
    for (int i = 5; i >= 0; --i) bits = (bits << 8) | block[2 + i];
    std::array<std::uint8_t, 16> out{};
    for (int j = 0; j < 16; ++j) out[j] = static_cast<std::uint8_t>(palette[(bits >> (3 * j)) & 7]);
    return out;
}

class BitReader {
public:
    explicit BitReader(const std::uint8_t* block) : block_(block) {}
    std::uint32_t take(int count) {
        std::uint32_t v = 0;
        for (int i = 0; i < count; ++i, ++at_) v |= ((block_[at_ / 8] >> (at_ % 8)) & 1u) << i;
        return v;
    }
    int position() const { return at_; }

private:
    const std::uint8_t* block_;
    int at_ = 0;
};

struct Bc7Decoded {
    bool ok = false;
    int mode = -1;
    std::uint8_t pixels[16][4] = {};  // RGBA
};

inline int widen(int value, int bits) {
    int v = value << (8 - bits);
    return v | (v >> bits);
}

inline Bc7Decoded decodeBc7(const std::uint8_t* block) {
    Bc7Decoded out;
    BitReader r(block);
    int mode = 0;
    while (mode < 8 && r.take(1) == 0) ++mode;
    out.mode = mode;
    if (mode < 4 || mode > 7) return out;
    struct Info {
        int subsets, partition_bits, rotation_bits, selector_bits, colour_bits, alpha_bits, p_bits, index_bits,
            index2_bits;
    };
    static constexpr Info infos[8] = {{}, {}, {}, {}, {1, 0, 2, 1, 5, 6, 0, 2, 3}, {1, 0, 2, 0, 7, 8, 0, 2, 2},
                                      {1, 0, 0, 0, 7, 7, 1, 4, 0}, {2, 6, 0, 0, 5, 5, 1, 2, 0}};
    const Info& m = infos[mode];
    const int partition = static_cast<int>(r.take(m.partition_bits));
    const int rotation = static_cast<int>(r.take(m.rotation_bits));
    const int selector = static_cast<int>(r.take(m.selector_bits));
    if (m.subsets == 2 && partition != 0) return out;

    int ends[2][2][4] = {};  // [subset][endpoint][channel]
    for (int c = 0; c < 4; ++c) {
        const int bits = c == 3 ? m.alpha_bits : m.colour_bits;
        for (int s = 0; s < m.subsets; ++s)
            for (int e = 0; e < 2; ++e) ends[s][e][c] = bits ? static_cast<int>(r.take(bits)) : 255;
    }
    for (int s = 0; s < m.subsets; ++s) {
        for (int e = 0; e < 2; ++e) {
            const int p = m.p_bits ? static_cast<int>(r.take(1)) : -1;
            for (int c = 0; c < 4; ++c) {
                const int bits = c == 3 ? m.alpha_bits : m.colour_bits;
                if (bits == 0) continue;
                ends[s][e][c] = p >= 0 ? widen((ends[s][e][c] << 1) | p, bits + 1) : widen(ends[s][e][c], bits);
            }
        }
    }
    auto subsetOf = [&](int pixel) { return m.subsets == 2 ? ((0xCCCC >> pixel) & 1) : 0; };
    auto isAnchor = [&](int pixel) { return pixel == 0 || (m.subsets == 2 && pixel == 15); };
    int index1[16], index2[16] = {};
    for (int i = 0; i < 16; ++i) index1[i] = static_cast<int>(r.take(isAnchor(i) ? m.index_bits - 1 : m.index_bits));
    if (m.index2_bits)
        for (int i = 0; i < 16; ++i) index2[i] = static_cast<int>(r.take(i == 0 ? m.index2_bits - 1 : m.index2_bits));
    if (r.position() != 128) return out;

    static constexpr int w2[4] = {0, 21, 43, 64};
    static constexpr int w3[8] = {0, 9, 18, 27, 37, 46, 55, 64};
    static constexpr int w4[16] = {0, 4, 9, 13, 17, 21, 26, 30, 34, 38, 43, 47, 51, 55, 60, 64};
    auto weight = [&](int bits, int index) { return bits == 2 ? w2[index] : bits == 3 ? w3[index] : w4[index]; };
    for (int i = 0; i < 16; ++i) {
        const int s = subsetOf(i);
        int colour_bits = m.index_bits, colour_index = index1[i], alpha_bits = m.index_bits, alpha_index = index1[i];
        if (m.index2_bits) {
            alpha_bits = m.index2_bits;
            alpha_index = index2[i];
            if (selector) {
                std::swap(colour_bits, alpha_bits);
                std::swap(colour_index, alpha_index);
            }
        }
        int px[4];
        for (int c = 0; c < 4; ++c) {
            const int w = c == 3 ? weight(alpha_bits, alpha_index) : weight(colour_bits, colour_index);
            px[c] = ((64 - w) * ends[s][0][c] + w * ends[s][1][c] + 32) >> 6;
        }
        if (rotation) std::swap(px[3], px[rotation - 1]);
        for (int c = 0; c < 4; ++c) out.pixels[i][c] = static_cast<std::uint8_t>(px[c]);
    }
    out.ok = true;
    return out;
}

}  // namespace bc_test
