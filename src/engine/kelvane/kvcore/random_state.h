// The world's and the objects' random states, one xoshiro256++ generator each. They sit with the
// frame convention, below every engine area, so that the 2D drawing's jitter draws from the
// world's state without standing on the world.
#pragma once
#include <array>
#include <cstdint>

namespace engine {

// xoshiro256++: the world's and the objects' random states.
struct RandomState {
    std::array<std::uint64_t, 4> s{};
};
std::uint64_t nextRandom(RandomState& state);

}  // namespace engine
