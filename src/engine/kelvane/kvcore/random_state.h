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

// Where the run's first random state and the sound state's generator start, in every run: the
// start-up's dust, object slots, far asteroids and planet bangs come out alike whatever --seed says.
inline constexpr std::array<std::uint64_t, 4> run_random_start{0x9E3779B97F4A7C15u, 0xBF58476D1CE4E5B9u,
                                                               0x94D049BB133111EBu, 0x2545F4914F6CDD1Du};

}  // namespace engine
