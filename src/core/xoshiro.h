// xoshiro256++: the one generator step behind the world's random states and the scripts'
// math.random, so both draw the same sequence from the same state.
#pragma once
#include <bit>
#include <cstdint>

namespace core {

inline std::uint64_t xoshiroNext(std::uint64_t* s) {
    const std::uint64_t result = std::rotl(s[0] + s[3], 23) + s[0];
    const std::uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = std::rotl(s[3], 45);
    return result;
}

}  // namespace core
