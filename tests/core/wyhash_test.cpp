#include "core/wyhash.h"

#include <gtest/gtest.h>

namespace {

// Pinned outputs over every length branch (short, 4..16, 17..47, 48 and more), with the seeds
// 0 to 6; computed once from an independent model of the algorithm.
struct Vector {
    std::string_view input;
    std::uint64_t seed;
    std::uint64_t hash;
};
constexpr Vector vectors[] = {
    {"", 0, 0x93228a4de0eec5a2ull},
    {"a", 1, 0xc5bac3db178713c4ull},
    {"abc", 2, 0xa97f2f7b1d9b3314ull},
    {"message digest", 3, 0x786d1f1df3801df4ull},
    {"abcdefghijklmnopqrstuvwxyz", 4, 0xdca5a8138ad37c87ull},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", 5, 0xb9e734f117cfaf70ull},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890", 6,
     0x6cc5eab49a92d617ull},
};

TEST(Wyhash, MatchesPinnedVectors) {
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.input);
        EXPECT_EQ(core::wyhash(v.input, v.seed), v.hash);
    }
}

}  // namespace
