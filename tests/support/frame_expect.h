// Comparing vectors and frames within a tolerance, for the tests of what places things in space.
#pragma once
#include <gtest/gtest.h>

#include "engine/kelvane/kvcore/kvcore.h"

namespace test_support {

inline void expectNear(engine::Vec3 a, engine::Vec3 b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

inline void expectNear(const engine::Mat3& a, const engine::Mat3& b, float tolerance = 1e-5f) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

}  // namespace test_support
