#include "core/wyhash.h"

#include <cstring>

namespace core {
namespace {

constexpr std::uint64_t secret[4] = {0x2d358dccaa6c78a5ull, 0x8bb84b93962eacc9ull, 0x4b33a62ed433d4a3ull,
                                     0x4d5a2da51de1aa47ull};

inline void mum(std::uint64_t& a, std::uint64_t& b) {
    unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    a = static_cast<std::uint64_t>(r);
    b = static_cast<std::uint64_t>(r >> 64);
}
inline std::uint64_t mix(std::uint64_t a, std::uint64_t b) {
    mum(a, b);
    return a ^ b;
}
inline std::uint64_t r8(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return v;
}
inline std::uint64_t r4(const std::uint8_t* p) {
    return static_cast<std::uint64_t>(p[0]) | static_cast<std::uint64_t>(p[1]) << 8 |
           static_cast<std::uint64_t>(p[2]) << 16 | static_cast<std::uint64_t>(p[3]) << 24;
}
inline std::uint64_t r3(const std::uint8_t* p, std::size_t k) {
    return static_cast<std::uint64_t>(p[0]) << 16 | static_cast<std::uint64_t>(p[k >> 1]) << 8 | p[k - 1];
}

}  // namespace

std::uint64_t wyhash(ByteSpan data, std::uint64_t seed) {
    const std::uint8_t* p = data.data();
    const std::size_t len = data.size();
    seed ^= mix(seed ^ secret[0], secret[1]);
    std::uint64_t a = 0, b = 0;
    if (len <= 16) {
        if (len >= 4) {
            a = (r4(p) << 32) | r4(p + ((len >> 3) << 2));
            b = (r4(p + len - 4) << 32) | r4(p + len - 4 - ((len >> 3) << 2));
        } else if (len > 0) {
            a = r3(p, len);
        }
    } else {
        std::size_t i = len;
        if (i >= 48) {
            std::uint64_t see1 = seed, see2 = seed;
            do {
                seed = mix(r8(p) ^ secret[1], r8(p + 8) ^ seed);
                see1 = mix(r8(p + 16) ^ secret[2], r8(p + 24) ^ see1);
                see2 = mix(r8(p + 32) ^ secret[3], r8(p + 40) ^ see2);
                p += 48;
                i -= 48;
            } while (i >= 48);
            seed ^= see1 ^ see2;
        }
        while (i > 16) {
            seed = mix(r8(p) ^ secret[1], r8(p + 8) ^ seed);
            i -= 16;
            p += 16;
        }
        a = r8(p + i - 16);
        b = r8(p + i - 8);
    }
    a ^= secret[1];
    b ^= seed;
    mum(a, b);
    return mix(a ^ secret[0] ^ len, b ^ secret[1]);
}

}  // namespace core
