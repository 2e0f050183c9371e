#include "engine/game/ai/orders/order_curves.h"

#include <algorithm>
#include <cmath>

#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_records.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/game/gameobj/world.h"

namespace engine {
namespace {

namespace records = order_records;
using formats::MissionSection;

constexpr Order order_follow = 17;
constexpr Order order_follow_backwards = 119;
constexpr std::uint8_t curve_motion = 9;
constexpr std::uint16_t curve_marker_type = 995;

GameObject& objectAt(const SimContext& context, std::uint16_t slot) { return context.world->objects[slot]; }

// The order's own words in the top entry: the curve, the chain's duration in seconds and the
// ship whose movement offsets the curve.
std::uint32_t stateWord(const GameObject& ship, std::size_t k) {
    const OrderStackEntry& entry = ship.orders[0];
    return static_cast<std::uint32_t>(entry.words[5 + 2 * k]) | static_cast<std::uint32_t>(entry.words[6 + 2 * k]) << 16;
}
std::uint32_t entryCurve(const GameObject& ship) { return stateWord(ship, 0); }
std::optional<std::uint16_t> moverSlot(const GameObject& ship) {
    const std::uint32_t v = stateWord(ship, 2);
    if (v >= 65536 || v >= object_slot_count) return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

// The curve after `curve` in its chain: the first other curve that starts or finishes where it
// finishes.
std::optional<std::uint32_t> nextInChain(const SimContext& context, std::uint32_t curve, std::uint32_t count) {
    const std::optional<CurveSegment> current = missionCurve(context, curve);
    if (!current || current->finish == -1) return std::nullopt;
    for (std::uint32_t c = 0; c < count; ++c) {
        if (c == curve) continue;
        const std::optional<CurveSegment> other = missionCurve(context, c);
        if (other && (other->start == current->finish || other->finish == current->finish)) return c;
    }
    return std::nullopt;
}

// The length of the curve and of those chained after it, each curve counted once.
float chainLength(const SimContext& context, std::uint32_t curve) {
    const std::uint32_t count = missionCurveCount(context);
    if (curve >= count) return 0;
    float total = curveLength(*missionCurve(context, curve));
    std::uint32_t at = curve;
    for (std::uint32_t steps = 0; steps + 1 < count; ++steps) {
        const std::optional<std::uint32_t> next = nextInChain(context, at, count);
        if (!next || *next == curve) break;
        at = *next;
        total += curveLength(*missionCurve(context, at));
    }
    return total;
}

Vec3 curveTangent(const CurveSegment& c, float t) {
    const Vec3 a = c.leaving * 10.0f, b = c.arriving * 10.0f;
    const float t2 = t * t;
    return c.from * (6 * t2 - 6 * t) + c.to * (6 * t - 6 * t2) + a * (3 * t2 - 4 * t + 1) - b * (3 * t2 - 2 * t);
}

void finish(GameObject& ship) { ship.order_work[curve_word::finished] |= 1; }

void followStart(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    orderShipFollowCurveInit(context, slot);
}
void backwardsStart(const SimContext& context, std::uint16_t slot, const OrderDefinition&) {
    orderShipFollowCurveBackwardsInit(context, slot);
}
// The step moves the ship; the order ends once the step has reached the chain's end.
bool followUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
    return (objectAt(context, slot).order_work[curve_word::finished] & 0xFF) != 0;
}

}  // namespace

std::uint32_t missionCurveCount(const SimContext& context) {
    const MissionVm* vm = records::mission(context);
    return vm ? records::count(*vm, MissionSection::curves, records::curve_bytes) : 0;
}

std::optional<CurveSegment> missionCurve(const SimContext& context, std::uint32_t curve) {
    const MissionVm* vm = records::mission(context);
    if (!vm) return std::nullopt;
    const std::optional<std::uint64_t> at = records::record(*vm, MissionSection::curves, curve, records::curve_bytes);
    if (!at) return std::nullopt;
    CurveSegment c;
    c.start = records::i16At(*vm, *at);
    c.finish = records::i16At(*vm, *at + 4);
    c.from = records::vec3At(*vm, *at + 8);
    c.to = records::vec3At(*vm, *at + 20);
    c.leaving = records::vec3At(*vm, *at + 40);
    c.arriving = records::vec3At(*vm, *at + 52);
    return c;
}

Vec3 curvePoint(const CurveSegment& c, float t) {
    const Vec3 a = c.leaving * 10.0f, b = c.arriving * 10.0f;
    const float t2 = t * t, t3 = t2 * t;
    return c.from * (2 * t3 - 3 * t2 + 1) + c.to * (3 * t2 - 2 * t3) + a * (t3 - 2 * t2 + t) - b * (t3 - t2);
}

float curveLength(const CurveSegment& c) {
    float total = 0;
    Vec3 last = curvePoint(c, 0);
    for (int i = 1; i <= 32; ++i) {
        const Vec3 p = curvePoint(c, static_cast<float>(i) / 32.0f);
        const Vec3 d = p - last;
        total += std::sqrt(dot(d, d));
        last = p;
    }
    return total;
}

void beginCurveFollow(const SimContext& context, std::uint16_t slot, std::int32_t direction) {
    GameObject& ship = objectAt(context, slot);
    setWorkInt(ship, curve_word::direction, direction);
    setWorkFloat(ship, curve_word::pace, 1.0f);
    ship.order_work[curve_word::finished] &= ~0xFFu;
    const std::uint32_t curve = entryCurve(ship);
    const FlightServices& services = flightServices();
    std::optional<float> length;
    if (services.evaluate_curve) length = services.evaluate_curve(context, curve);
    setWorkFloat(ship, curve_word::length, length.value_or(chainLength(context, curve)));
    if (const std::optional<std::uint16_t> mover = moverSlot(ship))
        setWorkVec3(ship, curve_word::mover, context.world->objects[*mover].previous.position);
}

void startCurveSegment(const SimContext& context, std::uint16_t slot, std::uint32_t curve) {
    GameObject& ship = objectAt(context, slot);
    setWorkInt(ship, curve_word::segment, static_cast<std::int32_t>(curve));
    ship.order_work[curve_word::started] = orderNow(context);
    const float seconds = static_cast<float>(static_cast<std::int32_t>(stateWord(ship, 1)));
    const float chain = workFloat(ship, curve_word::length);
    float duration = seconds;
    if (chain != 0) {
        const std::optional<CurveSegment> segment = missionCurve(context, curve);
        duration = segment ? curveLength(*segment) / chain * seconds : 0.0f;
    }
    const float ticks = duration * 100.0f;
    std::uint32_t low = 0;
    if (ticks >= 65535.0f) low = 65535;
    else if (ticks > 0) low = static_cast<std::uint32_t>(ticks);  // NaN fails both tests: 0
    ship.order_work[curve_word::ticks] = (ship.order_work[curve_word::ticks] & 0xFFFF0000u) | low;
}

void startChainSegment(const SimContext& context, std::uint16_t slot, std::uint32_t stop_curve, bool stop_flag) {
    const std::uint32_t first = entryCurve(objectAt(context, slot));
    const std::uint32_t count = missionCurveCount(context);
    std::uint32_t at = first;
    if (first < 65536 && first < count && count >= 2) {
        for (std::uint32_t steps = 0; steps + 1 < count; ++steps) {
            const std::optional<std::uint32_t> next = nextInChain(context, at, count);
            if (!next || (stop_flag && *next == stop_curve)) break;
            at = *next;
        }
    }
    startCurveSegment(context, slot, at);
}

std::optional<CurveMarker> nextCurveMarker(const SimContext& context, std::uint32_t curve, float above) {
    const MissionVm* vm = records::mission(context);
    if (!vm || curve >= 65536) return std::nullopt;
    std::optional<CurveMarker> next;
    const std::uint32_t ships = records::count(*vm, MissionSection::ships, records::ship_bytes);
    for (std::uint32_t i = 0; i < ships; ++i) {
        const std::uint64_t at = *records::record(*vm, MissionSection::ships, i, records::ship_bytes);
        if (mission_image::u16(*vm, at + 24) != curve_marker_type) continue;
        const std::int16_t on = records::i16At(*vm, at + 64);
        if (on < 0 || static_cast<std::uint32_t>(on) != curve) continue;
        const float share = records::f32At(*vm, at + 68);
        if (share > above && (!next || share < next->at)) next = CurveMarker{static_cast<std::uint16_t>(i), share};
    }
    return next;
}

void curveStartShip(const SimContext& context, std::uint16_t slot, std::uint32_t curve) {
    startCurveSegment(context, slot, curve);
    const std::optional<CurveMarker> first = nextCurveMarker(context, curve, 0.0f);
    setWorkFloat(objectAt(context, slot), curve_word::marker, first ? first->at : 0.0f);
}

void orderShipFollowCurveInit(const SimContext& context, std::uint16_t slot) {
    beginCurveFollow(context, slot, 1);
    curveStartShip(context, slot, entryCurve(objectAt(context, slot)));
}

void orderShipFollowCurveBackwardsInit(const SimContext& context, std::uint16_t slot) {
    beginCurveFollow(context, slot, 2);
    startChainSegment(context, slot, 0, false);
}

bool followsCurve(const SimContext& context, std::uint16_t slot) {
    const GameObject& ship = context.world->objects[slot];
    if (ship.order_count <= 0 || ship.order_starting) return false;
    const Order order = entryOrder(ship.orders[0]);
    return (order == order_follow || order == order_follow_backwards) && (ship.order_work[curve_word::finished] & 0xFF) == 0;
}

void stepAlongCurve(const SimContext& context, std::uint16_t slot) {
    GameObject& ship = objectAt(context, slot);
    const bool forward = workInt(ship, curve_word::direction) != 2;
    const std::uint32_t count = missionCurveCount(context);
    const auto elapsedShare = [&] {
        const std::uint32_t ticks = ship.order_work[curve_word::ticks] & 0xFFFF;
        const std::int32_t elapsed = static_cast<std::int32_t>(orderNow(context) - ship.order_work[curve_word::started]);
        return ticks == 0 ? 1.0f : static_cast<float>(elapsed) / static_cast<float>(ticks);
    };
    float share = elapsedShare();
    std::uint32_t segment = static_cast<std::uint32_t>(workInt(ship, curve_word::segment));
    // The segment's markers as the ship passes them, on the way forward.
    for (float place = workFloat(ship, curve_word::marker); forward && place > 0 && share >= place;) {
        const std::optional<CurveMarker> marker = nextCurveMarker(context, segment, std::nextafter(place, 0.0f));
        if (marker) raiseShipReached(context, marker->ship, slot);
        const std::optional<CurveMarker> after = nextCurveMarker(context, segment, place);
        place = after ? after->at : 0.0f;
        setWorkFloat(ship, curve_word::marker, place);
    }
    // Past the segment's end: on to the next one, and at the chain's end the order is done. Each
    // step moves on at most once a segment, so a chain of empty segments can't hold the tick.
    if (share >= 1.0f) {
        // The ship the segment leads to is reached.
        if (const std::optional<CurveSegment> done = missionCurve(context, segment)) {
            const std::int16_t end = forward ? done->finish : done->start;
            if (end >= 0) raiseShipReached(context, static_cast<std::uint16_t>(end), slot);
        }
        std::optional<std::uint32_t> next;
        if (forward) {
            next = nextInChain(context, segment, count);
            if (next && *next == entryCurve(ship)) next.reset();  // a loop ends where it began
            if (next) curveStartShip(context, slot, *next);
        } else if (segment != entryCurve(ship)) {
            startChainSegment(context, slot, segment, true);
            next = static_cast<std::uint32_t>(workInt(ship, curve_word::segment));
            if (*next == segment) next.reset();
        }
        if (!next) {
            finish(ship);
            share = 1.0f;
        } else {
            segment = *next;
            share = elapsedShare();
        }
    }
    const std::optional<CurveSegment> curve = missionCurve(context, segment);
    if (!curve) return finish(ship);
    const float t = std::clamp(forward ? share : 1.0f - share, 0.0f, 1.0f);
    Vec3 position = curvePoint(*curve, t);
    if (const std::optional<std::uint16_t> mover = moverSlot(ship))
        position = position + (context.world->objects[*mover].current.position - workVec3(ship, curve_word::mover));
    Vec3 heading = curveTangent(*curve, t);
    if (!forward) heading = heading * -1.0f;
    ship.velocity = position - ship.current.position;
    ship.current.position = position;
    if (dot(heading, heading) > 0) ship.current.axes = orientationFromDirection(heading);
    ship.motion_mode = curve_motion;
}

void registerCurveRoutines(OrderRoutineTable& table) {
    table.start[order_follow] = followStart;
    table.start[order_follow_backwards] = backwardsStart;
    table.update[order_follow] = followUpdate;
    table.update[order_follow_backwards] = followUpdate;
}

}  // namespace engine
