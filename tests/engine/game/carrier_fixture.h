// A carrier for the orders' tests: a model of seven parts in a row, with the launch points,
// bays and boxes a test gives it, created in a test world and drawn 1000 units to the right.
#pragma once
#include <gtest/gtest.h>

#include <functional>

#include "object_world.h"

namespace carrier_fixture {

using namespace engine;

inline formats::ShpTreeNode box(float x, float y, float z) {
    formats::ShpTreeNode node;
    model_fixture::putVec(node, 40, 1, 1, 1);
    model_fixture::putVec(node, 52, x, y, z);
    return node;
}

inline void expectNear(Vec3 got, Vec3 want) {
    EXPECT_NEAR(got.x, want.x, 1e-3f);
    EXPECT_NEAR(got.y, want.y, 1e-3f);
    EXPECT_NEAR(got.z, want.z, 1e-3f);
}

// A carrier of seven parts in a row along z, each 100 units after the one before, its drawn pose
// 1000 units to the right of the origin.
struct Carrier {
    object_world::TestWorld t;
    std::uint16_t slot = 0;
    explicit Carrier(std::function<void(formats::ShpModel&)> shape = {}) {
        t.specs = {{"hull"}, {"a", 0, 0, 0, 100}, {"b", 0, 0, 0, 200}, {"c", 0, 0, 0, 300},
                   {"bay", 0, 0, 0, 400}, {"d", 0, 0, 0, 500}, {"tube end", 0, 0, 0, 600}};
        t.model = model_fixture::makeModel(t.specs);
        if (shape) shape(t.model);
        slot = *t.create(12);
        object().drawn.position = vec3(1000, 0, 0);
    }
    GameObject& object() { return t.world->objects[slot]; }
};

}  // namespace carrier_fixture
