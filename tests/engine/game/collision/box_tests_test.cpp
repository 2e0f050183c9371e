#include "engine/game/collision/box_tests.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace engine;

TEST(SegmentHitsBox, MeetsTheBoxOrItsSurfaceAndNothingBeside) {
    // A box 2 × 4 × 6 at (10, 0, 0), turned 90° about y: its x axis lies along world −z.
    Mat3 turned;
    turned.m[0][0] = 0, turned.m[0][2] = 1;
    turned.m[2][0] = -1, turned.m[2][2] = 0;
    const OrientedBox box{vec3(10, 0, 0), vec3(1, 2, 3), turned};
    struct Case {
        const char* what;
        Vec3 a, b;
        bool hits;
    };
    const Case cases[] = {
        {"through the middle", vec3(0, 0, 0), vec3(20, 0, 0), true},
        {"its turned depth: 3 along world x", vec3(7, 0, -5), vec3(7, 0, 5), true},
        {"just past that depth", vec3(6.9f, 0, -5), vec3(6.9f, 0, 5), false},
        {"its turned width: 1 along world z", vec3(10, 0, 1), vec3(10, 0, 9), true},
        {"just past that width", vec3(10, 0, 1.01f), vec3(10, 0, 9), false},
        {"grazing the top face", vec3(0, 2, 0), vec3(20, 2, 0), true},
        {"parallel above it", vec3(0, 2.01f, 0), vec3(20, 2.01f, 0), false},
        {"stopping short", vec3(0, 0, 0), vec3(6.5f, 0, 0), false},
        {"wholly inside", vec3(9.5f, 0, 0), vec3(10.5f, 0, 0), true},
        {"a point inside", vec3(10, 1, 0), vec3(10, 1, 0), true},
        {"diagonal past a corner", vec3(0, 0, 3), vec3(10, 0, 13), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(segmentHitsBox(box, c.a, c.b), c.hits);
        EXPECT_EQ(segmentHitsBox(box, c.b, c.a), c.hits);
    }
}

}  // namespace
