#include "engine/kelvane/kvcore/random_state.h"

#include "core/xoshiro.h"

namespace engine {

std::uint64_t nextRandom(RandomState& state) { return core::xoshiroNext(state.s.data()); }

}  // namespace engine
