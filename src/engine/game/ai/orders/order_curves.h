// Following the mission's curves: Hermite segments linked end to end into chains, which Ship
// Follow Curve (17) flies forward and Ship Follow Curve Backwards (119) from the far end, each
// segment taking the share of the chain's time that its length has of the chain's. The starts
// set the words of the order work that stay for the whole follow and start the first segment;
// the step moves the ship along its segment and goes on to the next. Tick side, under the TickLock.
#pragma once
#include <cstdint>
#include <optional>

#include "engine/game/ai/orders/orders.h"
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct OrderRoutineTable;

// The words of the order work.
namespace curve_word {
inline constexpr std::size_t direction = 0;  // 1 forward, 2 backward
inline constexpr std::size_t pace = 1;       // 1.0
inline constexpr std::size_t segment = 2;    // the curve of the current segment
inline constexpr std::size_t finished = 3;   // low byte: 1 once the chain's end is reached
inline constexpr std::size_t started = 4;    // the tick the segment started
inline constexpr std::size_t ticks = 5;      // low half: the segment's duration in ticks
inline constexpr std::size_t length = 6;     // the chain's length
inline constexpr std::size_t mover = 10;     // 10 to 12: where the ship the curve moves with was
inline constexpr std::size_t marker = 13;    // the place of the curve's first marker
}  // namespace curve_word

// A curve of the running mission: its end points and its tangents (ten times over), and the
// mission ships it starts and finishes at, which link the chains.
struct CurveSegment {
    Vec3 from, to, leaving, arriving;
    std::int16_t start = -1, finish = -1;
};
std::optional<CurveSegment> missionCurve(const SimContext& context, std::uint32_t curve);
std::uint32_t missionCurveCount(const SimContext& context);
// The point at t (0 to 1), and the curve's length as 32 straight steps.
Vec3 curvePoint(const CurveSegment& curve, float t);
float curveLength(const CurveSegment& curve);

void orderShipFollowCurveInit(const SimContext& context, std::uint16_t slot);
void orderShipFollowCurveBackwardsInit(const SimContext& context, std::uint16_t slot);
void beginCurveFollow(const SimContext& context, std::uint16_t slot, std::int32_t direction);
// Walks the chain from the order's curve and starts its last segment, or with `stop_flag` the
// one before `stop_curve`.
void startChainSegment(const SimContext& context, std::uint16_t slot, std::uint32_t stop_curve, bool stop_flag);
void startCurveSegment(const SimContext& context, std::uint16_t slot, std::uint32_t curve);
void curveStartShip(const SimContext& context, std::uint16_t slot, std::uint32_t curve);
// The curve's marker (a mission ship of type 995 on it) with the least place above `above`.
struct CurveMarker {
    std::uint16_t ship = 0;
    float at = 0;
};
std::optional<CurveMarker> nextCurveMarker(const SimContext& context, std::uint32_t curve, float above);

// One step of a ship on its curve: placed at its share of the segment, turned along it, and on
// to the next segment at the segment's end; the chain's end marks the order finished. The
// markers it passes and the ship each segment leads to get ship_reached.
void stepAlongCurve(const SimContext& context, std::uint16_t slot);
// Whether the ship's top order is a curve follow that has started.
bool followsCurve(const SimContext& context, std::uint16_t slot);

void registerCurveRoutines(OrderRoutineTable& table);

}  // namespace engine
