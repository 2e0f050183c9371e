// Capital ships that break up rather than simply explode: from one node, the ship's parts fly
// apart as drifting pieces among chunks and fire, the huge explosion goes off, and the ship's
// destroyed event is raised.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "engine/game/gameobj/components.h"

namespace engine {

struct SimContext;

// The capital ship types (by their base type) that break up, with their variants.
struct BreakUpKind {
    std::uint32_t ship_type = 0;
    std::uint8_t variant = 0;
};
// None are known yet: every capital ship explodes whole.
inline constexpr std::span<const BreakUpKind> capital_break_up_kinds{};

// The break-up variant of a ship type, after its base type; none when it has none.
std::optional<std::uint8_t> capitalBreakUpKind(std::uint32_t ship_type,
                                               std::span<const BreakUpKind> kinds = capital_break_up_kinds);

// The numbers of pieces and chunks a break-up throws for a variant.
inline constexpr std::uint32_t breakUpPieces(std::uint8_t variant) { return 8 + 4u * (variant & 3); }
inline constexpr std::uint32_t break_up_chunks = 24;
inline constexpr std::int32_t break_up_piece_life = 3000;
inline constexpr std::int32_t break_up_chunk_life = 400;
inline constexpr std::int32_t huge_explosion_duration = 300;

// Breaks the ship in `slot` up from the node: the node and all below it are destroyed, pieces,
// chunks and effects are thrown from it, the huge explosion starts there and the destroyed
// event is raised. The number of drifting pieces thrown.
std::uint32_t breakUpCapitalShip(const SimContext& context, std::uint16_t slot, std::uint8_t variant, FoundNode from);

}  // namespace engine
