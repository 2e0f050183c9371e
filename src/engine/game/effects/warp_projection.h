// Order 38's update: the Boridin breakaway's warp projector follows the projector node every
// tick, its stars, emitters and tube placed about the node, the emitters running there into the
// context's particle set, the projection growing over its first 500 ticks.
#pragma once
#include <cstdint>
#include <string_view>

namespace engine {

struct SimContext;

inline constexpr std::string_view projector_node_name = "Bor brkawy proj ";
inline constexpr std::int32_t projection_growth_ticks = 500;
inline constexpr std::size_t projection_start_word = 2;   // of order_work: when the projection started
inline constexpr std::size_t projection_last_pass_word = 18;

// Runs one tick of order 38 on the breakaway in `slot`.
void orderStartWarpProjectionFromBoridin(const SimContext& context, std::uint16_t slot);

}  // namespace engine
