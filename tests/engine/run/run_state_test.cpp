#include "engine/run/run_state.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using engine::TrailVector;

struct Ring {
    std::vector<std::array<TrailVector, 4>> points = std::vector<std::array<TrailVector, 4>>(4);
    std::vector<std::array<std::array<float, 4>, 4>> attributes = std::vector<std::array<std::array<float, 4>, 4>>(4);
    std::vector<std::array<std::uint8_t, 3>> flags = std::vector<std::array<std::uint8_t, 3>>(4);
    engine::Trail trail{points, attributes, flags};
};

engine::TrailObject shipAt(float x, float width, float throttle = 1.0f) {
    engine::TrailObject o;
    o.position = {x, 0.0f, 0.0f};
    o.axes = {TrailVector{1, 0, 0}, TrailVector{0, 1, 0}, TrailVector{0, 0, 1}};
    o.throttle = throttle;
    o.extent_x = width;
    return o;
}

constexpr std::array<TrailVector, 4> offsets{TrailVector{0, 0, -1}, TrailVector{1, 0, -1}, TrailVector{1, 1, -1},
                                             TrailVector{0, 1, -1}};

TEST(TrailSections, AStandingShipRewritesItsHeadAndAFastOneGainsASectionEachFrame) {
    Ring r;
    std::uint16_t head = 0;
    for (int frame = 0; frame < 3; ++frame) engine::addTrailSection(r.trail, head, shipAt(0.0f, 2.0f), offsets, {1, 1, 1}, true);
    EXPECT_EQ(head, 0);
    for (int frame = 1; frame <= 3; ++frame) engine::addTrailSection(r.trail, head, shipAt(7.0f * frame, 2.0f), offsets, {1, 1, 1}, true);
    EXPECT_EQ(head, 3);
    EXPECT_FLOAT_EQ(r.points[2][1][0], 22.0f);  // position plus the x axis times the offset
    EXPECT_EQ(r.flags[2][0] & 1, 1);
    EXPECT_EQ(r.flags[1][0] & 1, 0);
}

TEST(TrailSections, AModelWithoutWidthMovesOnWheneverItMovedAndNeverDividesByZero) {
    Ring r;
    std::uint16_t head = 0;
    engine::addTrailSection(r.trail, head, shipAt(0.0f, 0.0f), offsets, {1, 1, 1}, true);
    EXPECT_EQ(head, 1);  // away from the empty section before it
    engine::addTrailSection(r.trail, head, shipAt(0.0f, 0.0f), offsets, {1, 1, 1}, true);
    EXPECT_EQ(head, 1);  // standing still
    engine::addTrailSection(r.trail, head, shipAt(0.5f, 0.0f), offsets, {1, 1, 1}, true);
    EXPECT_EQ(head, 2);
}

TEST(TrailSections, ALowThrottleDrawsAtHalfSize) {
    Ring r;
    std::uint16_t head = 0;
    engine::addTrailSection(r.trail, head, shipAt(0.0f, 1.0f, 0.2f), offsets, {2, 4, 6}, false);
    EXPECT_EQ(r.attributes[0][3], (std::array<float, 4>{1, 2, 3, 1}));
    engine::addTrailSection(r.trail, head, shipAt(0.0f, 1.0f, 1.0f), offsets, {2, 4, 6}, false);
    EXPECT_EQ(r.attributes[0][0], (std::array<float, 4>{2, 4, 6, 1}));
}

TEST(BaseMissileId, GameMissilesStayModMissilesTakeTheirBaseAndTheRestAreNone) {
    const std::uint16_t bases[] = {4, 9};
    struct Case {
        std::uint16_t id, base;
    };
    for (const Case c : {Case{10, 10}, Case{0, 0}, Case{11, 4}, Case{12, 9}, Case{13, engine::no_missile},
                         Case{0x8000, engine::no_missile}, Case{0xFFFF, engine::no_missile}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(engine::baseMissileId(c.id, bases), c.base);
    }
}

}  // namespace
