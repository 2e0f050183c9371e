#include <gtest/gtest.h>

#include <vector>

#include "engine/kelvane/scene/mesh_emit.h"
#include "scene_fixtures.h"

using namespace engine;
using scene_test::plainView;
using scene_test::triangleMesh;

namespace {

struct Emitted {
    bool present = false;
    PreparedMesh mesh;
};

Emitted emit(core::Allocator& frame, const SceneView& view, NodeDrawRecord& node, std::vector<SceneLight> lights = {},
             VertexBudget* budget = nullptr) {
    VertexBudget own{0, 0, ~std::uint64_t{0}};
    PreparedMesh prepared;
    auto present = emitModelGeometry(frame, view, node, lights, budget ? *budget : own, prepared);
    EXPECT_TRUE(present);
    return {present && *present, prepared};
}

// Three levels of one triangle each, at 100, 200 and 400; each level's morph target lies one unit
// to the right, so a vertex's camera x shows the level's fade.
struct ThreeLevels {
    test_support::CountingAllocator allocator;
    std::vector<Mesh> meshes;
    std::vector<LodLevel> levels;
    NodeDrawRecord node;
    ThreeLevels() {
        for (float distance : {100.0f, 200.0f, 400.0f}) {
            Mesh mesh = triangleMesh(allocator, {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)}, {{0, 1, 2}});
            EXPECT_TRUE(allocateSlice(allocator, mesh.morph_positions, 3));
            for (int v = 0; v < 3; ++v) mesh.morph_positions[v] = mesh.positions[v] + vec3(1, 0, 0);
            meshes.push_back(mesh);
            levels.push_back({nullptr, distance});
        }
        for (std::size_t k = 0; k < 3; ++k) levels[k].mesh = &meshes[k];
        node.lods = {levels.data(), levels.size()};
        node.radius = 20;
        node.flags = node_flag::morph_positions;
    }
    ~ThreeLevels() {
        for (Mesh& mesh : meshes) deinitMesh(mesh, allocator);
    }
};

TEST(MeshEmission, LevelAndFadeFollowTheDistance) {
    struct Case {
        float q;
        int level;  // −1: not drawn
        float fade;
    };
    const Case cases[] = {{50, 0, 0}, {95, 0, 0.8f}, {175, 1, 0}, {190, 1, 0.6f}, {300, 2, 0}, {400, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.q);
        ThreeLevels model;
        test_support::CountingAllocator frame;
        SceneView view = plainView();
        model.node.position = vec3(0, 0, c.q);
        const Emitted out = emit(frame, view, model.node);
        ASSERT_EQ(out.present, c.level >= 0);
        if (c.level < 0) continue;
        EXPECT_EQ(out.mesh.mesh, &model.meshes[c.level]);
        EXPECT_EQ(model.node.lod, static_cast<std::uint64_t>(c.level));
        EXPECT_NEAR(out.mesh.camera_positions[0].x, c.fade, 1e-4);
    }
}

TEST(MeshEmission, DetailPicksTheLevelOfHalfTheDistanceButVanishesAsBefore) {
    ThreeLevels model;
    test_support::CountingAllocator frame;
    SceneView view = plainView();
    view.lod_detail = 2;
    model.node.position = vec3(0, 0, 300);
    EXPECT_EQ(emit(frame, view, model.node).mesh.mesh, &model.meshes[1]);
    model.node.position = vec3(0, 0, 400);
    EXPECT_FALSE(emit(frame, view, model.node).present);
}

TEST(MeshEmission, SubPixelAndOverBudgetNodesAreNotDrawn) {
    ThreeLevels model;
    test_support::CountingAllocator frame;
    SceneView view = plainView();
    model.node.position = vec3(0, 0, 50);
    model.node.radius = 0.1f;  // 32 pixels per unit of radius at most: under a pixel at 50
    EXPECT_FALSE(emit(frame, view, model.node).present);

    model.node.radius = 20;
    VertexBudget budget{0, 0, 4};
    EXPECT_TRUE(emit(frame, view, model.node, {}, &budget).present);
    EXPECT_EQ(budget.vertices_used, 3u);
    EXPECT_FALSE(emit(frame, view, model.node, {}, &budget).present);
    EXPECT_EQ(budget.vertices_used, 3u);
}

TEST(MeshEmission, AVertexOutsideTheViewKeepsItsColourWhileCrossingPolygonsUseIt) {
    // Vertex 0 lies left of the view. 260 triangles lie wholly left and are dropped; 40 cross into
    // the view and are clipped, so vertex 0 must still be lit.
    test_support::CountingAllocator allocator;
    std::vector<std::array<std::uint16_t, 3>> triangles(260, {0, 1, 2});
    triangles.insert(triangles.end(), 40, {0, 3, 4});
    Mesh mesh = triangleMesh(allocator, {vec3(-50, 0, 20), vec3(-40, 1, 20), vec3(-40, -1, 20), vec3(0, 1, 20), vec3(0, -1, 20)},
                             triangles);
    LodLevel level{&mesh, 1000};
    NodeDrawRecord node;
    node.lods = {&level, 1};
    node.radius = 100;
    node.flags = node_flag::lit;
    node.light_mask = 0xffffffffu;
    node.ambient = {0.5f, 0.25f, 0.125f};
    test_support::CountingAllocator frame;
    const Emitted out = emit(frame, plainView(), node);
    ASSERT_TRUE(out.present);
    EXPECT_EQ(out.mesh.kept_count, 40u);
    EXPECT_EQ(out.mesh.outcodes[0], outcode::left);
    EXPECT_EQ(out.mesh.colours[0].red, 0.5f);
    EXPECT_EQ(out.mesh.colours[0].green, 0.25f);
    EXPECT_EQ(out.mesh.colours[0].alpha, 1.0f);
    EXPECT_EQ(out.mesh.camera_positions[0].x, -50.0f);
    deinitMesh(mesh, allocator);
}

TEST(MeshEmission, OnlyAmbientLightGoesPastOne) {
    test_support::CountingAllocator allocator;
    Mesh mesh = triangleMesh(allocator, {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)}, {{0, 1, 2}});
    for (Vec3& n : mesh.normals) n = vec3(0, 0, -1);
    LodLevel level{&mesh, 1000};
    NodeDrawRecord node;
    node.lods = {&level, 1};
    node.radius = 10;
    node.position = vec3(0, 0, 50);
    node.flags = node_flag::lit;
    node.ambient = {0.5f, 0.5f, 0.5f};
    SceneLight ambient;
    ambient.kind = SceneLightKind::ambient;
    ambient.intensity = 2;
    ambient.colour = {1, 1, 1};
    SceneLight sun;
    sun.kind = SceneLightKind::directional;
    sun.intensity = 1;
    sun.colour = {1, 1, 1};
    sun.direction = vec3(0, 0, -1);
    test_support::CountingAllocator frame;
    const SceneView view = plainView();
    Emitted out = emit(frame, view, node, {ambient});
    ASSERT_TRUE(out.present);
    EXPECT_EQ(out.mesh.colours[0].red, 2.5f);
    out = emit(frame, view, node, {ambient, sun});
    EXPECT_EQ(out.mesh.colours[0].red, 1.0f);
    // A mask of all ones takes no light at all: ambient and fade only.
    node.light_mask = 0xffffffffu;
    out = emit(frame, view, node, {ambient, sun});
    EXPECT_EQ(out.mesh.colours[0].red, 0.5f);
    deinitMesh(mesh, allocator);
}

#ifdef NDEBUG
// Debug builds assert instead.
TEST(MeshEmission, APolygonReachingPastItsMeshIsDropped) {
    test_support::CountingAllocator allocator;
    Mesh mesh = triangleMesh(allocator, {vec3(0, 0, 0), vec3(1, 0, 0), vec3(0, 1, 0)}, {{0, 1, 2}, {0, 1, 2}, {0, 2, 1}});
    mesh.indices[5] = 3;             // no vertex 3
    mesh.polygons[2].first_index = 7;  // past the indices
    LodLevel level{&mesh, 1000};
    NodeDrawRecord node;
    node.lods = {&level, 1};
    node.radius = 10;
    node.position = vec3(0, 0, 50);
    test_support::CountingAllocator frame;
    const Emitted out = emit(frame, plainView(), node);
    ASSERT_TRUE(out.present);
    ASSERT_EQ(out.mesh.kept_count, 1u);
    EXPECT_EQ(out.mesh.kept[0].polygon, 0u);
    deinitMesh(mesh, allocator);
}
#endif

TEST(MeshEmission, RefusedFrameMemoryIsOutOfMemory) {
    ThreeLevels model;
    model.node.position = vec3(0, 0, 50);
    test_support::CountingAllocator frame;
    frame.fail_at = 0;
    VertexBudget budget{0, 0, 100};
    PreparedMesh prepared;
    auto present = emitModelGeometry(frame, plainView(), model.node, {}, budget, prepared);
    ASSERT_FALSE(present);
    EXPECT_EQ(present.error(), core::Error::OutOfMemory);
    EXPECT_EQ(budget.vertices_used, 0u);
}

}  // namespace
