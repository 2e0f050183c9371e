// Segment and sphere tests of a whole model against its parts' box trees, checked against a brute
// force over every triangle on random meshes, and the walk's limits on malformed trees.
#include "engine/game/collision/box_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "engine/game/gameobj/model_instance.h"
#include "model_fixture.h"

namespace {

using namespace engine;
using model_fixture::putF32;
using model_fixture::putU32;
using model_fixture::putVec;

formats::ShpTreeNode treeBox(Vec3 lo, Vec3 hi, std::int32_t first, std::int32_t second) {
    return model_fixture::treeBox(lo.x, lo.y, lo.z, hi.x, hi.y, hi.z, first, second);
}
struct Tri {
    Vec3 a, b, c, n;
};

// A part of random triangles in a 100-unit cube, its tree a root over two leaves of half each.
struct RandomPart {
    formats::ShpModel model;
    std::vector<Tri> tris;
    std::vector<ModelNode> nodes;
    ModelInstance instance;

    explicit RandomPart(std::mt19937& rng, int count = 24) {
        std::uniform_real_distribution<float> u(-50, 50);
        formats::ModelPart part;
        formats::ModelLod lod;
        Vec3 lo = vec3(1e9f, 1e9f, 1e9f), hi = vec3(-1e9f, -1e9f, -1e9f);
        std::vector<std::pair<Vec3, Vec3>> leaf_bounds(2, {lo, hi});
        for (int t = 0; t < count; ++t) {
            Tri tri;
            tri.a = vec3(u(rng), u(rng), u(rng));
            tri.b = tri.a + vec3(u(rng) / 3, u(rng) / 3, u(rng) / 3);
            tri.c = tri.a + vec3(u(rng) / 3, u(rng) / 3, u(rng) / 3);
            Vec3 n = cross(tri.b - tri.a, tri.c - tri.a);
            n = n * (1.0f / std::sqrt(dot(n, n)));
            tri.n = n;
            tris.push_back(tri);
            formats::ShpFace face;
            for (int k = 0; k < 3; ++k) {
                const Vec3 p = k == 0 ? tri.a : k == 1 ? tri.b : tri.c;
                formats::ShpVertex v;
                putVec(v, 0, p.x, p.y, p.z);
                putU32(face, 12 + 4 * static_cast<std::size_t>(k), static_cast<std::uint32_t>(lod.vertices.size()));
                lod.vertices.push_back(v);
                auto& [l, h] = leaf_bounds[static_cast<std::size_t>(t % 2)];
                l = vec3(std::min(l.x, p.x), std::min(l.y, p.y), std::min(l.z, p.z));
                h = vec3(std::max(h.x, p.x), std::max(h.y, p.y), std::max(h.z, p.z));
            }
            putVec(face, 48, n.x, n.y, n.z);
            lod.faces.push_back(face);
        }
        const Vec3 pad = vec3(0.01f, 0.01f, 0.01f);
        for (auto& [l, h] : leaf_bounds) {
            l = l - pad, h = h + pad;
            lo = vec3(std::min(lo.x, l.x), std::min(lo.y, l.y), std::min(lo.z, l.z));
            hi = vec3(std::max(hi.x, h.x), std::max(hi.y, h.y), std::max(hi.z, h.z));
        }
        part.lods.push_back(lod);
        part.tree_nodes = {treeBox(lo, hi, 1, 2), treeBox(leaf_bounds[0].first, leaf_bounds[0].second, -1, -1),
                           treeBox(leaf_bounds[1].first, leaf_bounds[1].second, -1, -1)};
        part.node_face_lists.resize(3);
        for (int t = 0; t < count; ++t) part.node_face_lists[1 + static_cast<std::size_t>(t % 2)].push_back(static_cast<std::uint32_t>(t));
        model.parts.push_back(part);
        nodes.resize(1);
        instance.model = &model;
        instance.nodes = {nodes.data(), nodes.size()};
        instance.bounds_min = lo;
        instance.bounds_max = hi;
    }
};

// Brute force: the last triangle in the tree's visiting order (leaf 2 before leaf 1) that the
// segment crosses from its front.
bool bruteSegment(const std::vector<Tri>& tris, Vec3 from, Vec3 to) {
    for (const Tri& t : tris) {
        const float s = dot(t.n, from - t.a);
        if (s < 0 || s * s > dot(to - from, to - from)) continue;
        const Vec3 d = to - from;
        const float denom = dot(t.n, d);
        if (denom == 0) continue;
        const float k = -s / denom;
        if (k < 0 || k > 1) continue;
        const Vec3 p = from + d * k;
        // Inside by the edges' sides.
        const Vec3 c0 = cross(t.b - t.a, p - t.a), c1 = cross(t.c - t.b, p - t.b), c2 = cross(t.a - t.c, p - t.c);
        if (dot(c0, t.n) >= -1e-3f && dot(c1, t.n) >= -1e-3f && dot(c2, t.n) >= -1e-3f) return true;
    }
    return false;
}

float bruteSphere(const std::vector<Tri>& tris, Vec3 centre, float radius) {
    float best = radius * radius;
    for (const Tri& t : tris) {
        if (dot(t.n, centre - t.a) < 0) continue;
        // Sample the triangle densely: the nearest sample bounds the true distance from above.
        for (int i = 0; i <= 40; ++i)
            for (int j = 0; i + j <= 40; ++j) {
                const Vec3 p = t.a + (t.b - t.a) * (i / 40.0f) + (t.c - t.a) * (j / 40.0f);
                best = std::min(best, dot(p - centre, p - centre));
            }
    }
    return best;
}

TEST(BoxTree, SegmentsAgreeWithEveryTriangleTestedOnRandomMeshes) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-70, 70);
    int hits = 0, agreed = 0, total = 0;
    for (int mesh = 0; mesh < 20; ++mesh) {
        RandomPart part(rng);
        for (int s = 0; s < 50; ++s) {
            SegmentQuery q;
            q.from = vec3(u(rng), u(rng), u(rng));
            q.to = vec3(u(rng), u(rng), u(rng));
            q.reach_squared = dot(q.to - q.from, q.to - q.from);
            segmentHitsBoxTree(part.instance, Pose{}, q);
            const bool brute = bruteSegment(part.tris, q.from, q.to);
            ++total;
            if (q.hit == brute) ++agreed;
            if (q.hit) {
                ++hits;
                // The hit point lies on the hit triangle's plane and on the segment.
                const Tri& t = part.tris[q.hit_triangle];
                EXPECT_NEAR(dot(t.n, q.hit_point - t.a), 0, 1e-2f);
            }
        }
    }
    // Edge grazes may split the two tests by rounding; nothing more.
    EXPECT_GE(agreed, total - 2);
    EXPECT_GT(hits, 20);
}

TEST(BoxTree, SpheresFindTheNearestTriangleOnRandomMeshes) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-60, 60);
    int contacts = 0;
    for (int mesh = 0; mesh < 10; ++mesh) {
        RandomPart part(rng, 12);
        for (int s = 0; s < 20; ++s) {
            SphereQuery q;
            q.centre = vec3(u(rng), u(rng), u(rng));
            q.radius = 25;
            q.best_squared = q.radius * q.radius;
            collideWithBoxTree(part.instance, Pose{}, q);
            const float brute = bruteSphere(part.tris, q.centre, q.radius);
            if (q.hit) {
                ++contacts;
                // The sampled brute force can only be as near or a little farther.
                EXPECT_LE(q.best_squared, brute + 1e-3f);
                EXPECT_NEAR(std::sqrt(q.best_squared), std::sqrt(brute), 1.0f);
            } else {
                EXPECT_GE(brute, q.radius * q.radius - 1e-3f);
            }
        }
    }
    EXPECT_GT(contacts, 10);
}

// One triangle in the plane z = 0 facing +z, inside a root leaf.
struct OneTriangle {
    formats::ShpModel model;
    std::vector<ModelNode> nodes{1};
    ModelInstance instance;
    OneTriangle() {
        formats::ModelPart part;
        formats::ModelLod lod;
        const float corners[3][3] = {{-10, -10, 0}, {10, -10, 0}, {0, 10, 0}};
        formats::ShpFace face;
        for (int k = 0; k < 3; ++k) {
            formats::ShpVertex v;
            putVec(v, 0, corners[k][0], corners[k][1], corners[k][2]);
            lod.vertices.push_back(v);
            putU32(face, 12 + 4 * static_cast<std::size_t>(k), static_cast<std::uint32_t>(k));
        }
        putVec(face, 48, 0, 0, 1);
        lod.faces.push_back(face);
        part.lods.push_back(lod);
        part.tree_nodes = {treeBox(vec3(-10, -10, -1), vec3(10, 10, 1), -1, -1)};
        part.node_face_lists = {{0}};
        model.parts.push_back(part);
        instance.model = &model;
        instance.nodes = {nodes.data(), 1};
        instance.bounds_min = vec3(-10, -10, -1);
        instance.bounds_max = vec3(10, 10, 1);
    }
};

TEST(BoxTree, SphereContactsAreStrictlyInsideTheRadiusAndOnTheFrontSide) {
    OneTriangle t;
    struct Case {
        const char* what;
        Vec3 centre;
        bool hit;
    };
    const Case cases[] = {
        {"exactly at the radius", vec3(0, 0, 5), false},
        {"just inside it", vec3(0, 0, 4.99f), true},
        {"centre on the plane", vec3(0, 0, 0), true},
        {"behind the plane", vec3(0, 0, -1), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SphereQuery q;
        q.centre = c.centre;
        q.radius = 5;
        q.best_squared = 25;
        collideWithBoxTree(t.instance, Pose{}, q);
        EXPECT_EQ(q.hit, c.hit);
    }
}

TEST(BoxTree, SegmentsAreOneSidedAndReachLimited) {
    OneTriangle t;
    struct Case {
        const char* what;
        Vec3 from, to;
        float reach_squared;
        bool hit;
    };
    const Case cases[] = {
        {"front to back", vec3(0, 0, 5), vec3(0, 0, -5), 100, true},
        {"back to front", vec3(0, 0, -5), vec3(0, 0, 5), 100, false},
        {"ends on the plane", vec3(0, 0, 5), vec3(0, 0, 0), 25, true},
        {"a point", vec3(0, 0, 0), vec3(0, 0, 0), 0, false},
        {"reach short of the plane", vec3(0, 0, 5), vec3(0, 0, -5), 16, false},
        {"past the edge", vec3(20, 0, 5), vec3(20, 0, -5), 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SegmentQuery q;
        q.from = c.from;
        q.to = c.to;
        q.reach_squared = c.reach_squared;
        segmentHitsBoxTree(t.instance, Pose{}, q);
        EXPECT_EQ(q.hit, c.hit);
    }
}

TEST(BoxTree, ACyclicTreeStopsAfterAsManyVisitsAsItHasBoxes) {
    OneTriangle t;
    auto& part = t.model.parts[0];
    // Box 0 leads to box 1, which leads back to 0 and to itself: the walk must end.
    part.tree_nodes = {treeBox(vec3(-10, -10, -1), vec3(10, 10, 1), 1, 1),
                       treeBox(vec3(-10, -10, -1), vec3(10, 10, 1), 0, 1)};
    part.node_face_lists = {{}, {}};
    SegmentQuery q;
    q.from = vec3(0, 0, 5);
    q.to = vec3(0, 0, -5);
    q.reach_squared = 100;
    segmentHitsBoxTree(t.instance, Pose{}, q);
    EXPECT_FALSE(q.hit);
    SphereQuery s;
    s.centre = vec3(0, 0, 1);
    s.radius = 5;
    s.best_squared = 25;
    collideWithBoxTree(t.instance, Pose{}, s);
    EXPECT_FALSE(s.hit);
}

TEST(BoxTree, MasslessNodesAreNeverHit) {
    OneTriangle t;
    t.nodes[0].massless = 1;
    SegmentQuery q;
    q.from = vec3(0, 0, 5);
    q.to = vec3(0, 0, -5);
    q.reach_squared = 100;
    segmentHitsBoxTree(t.instance, Pose{}, q);
    EXPECT_FALSE(q.hit);
}

TEST(BoxTree, TheInstanceStandsAtThePoseGiven) {
    OneTriangle t;
    Pose pose;
    pose.position = vec3(1000, 0, 0);
    pose.axes = matrixFromAngles(0, 3.14159265f, 0);  // turned half round: its front faces -z
    SegmentQuery q;
    q.from = vec3(1000, 0, -5);
    q.to = vec3(1000, 0, 5);
    q.reach_squared = 100;
    segmentHitsBoxTree(t.instance, pose, q);
    EXPECT_TRUE(q.hit);
    EXPECT_NEAR(q.hit_point.z, 0, 1e-3f);
}

}  // namespace
