#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/kelvane/kvcore/kvmesh.h"
#include "support/counting_allocator.h"

using namespace engine;
using test_support::CountingAllocator;

namespace {

const std::vector<Vec3> square = {vec3(0, 0, 0), vec3(2, 0, 0), vec3(2, -3, 1), vec3(0, 1, 0), vec3(-1, 0, 4)};
const std::vector<std::array<std::uint16_t, 4>> two_quads = {{0, 1, 2, 3}, {1, 2, 3, 4}};
const std::vector<std::array<Uv, 4>> quad_uvs = {{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, {{{0.5f, 0}, {1, 0.5f}, {0, 0}, {0, 0}}}};

// Runs `make` under an allocator that fails at each allocation in turn, then once with none
// failing: each failure must answer OutOfMemory having freed all it took.
template <typename Make>
void failEachAllocationInTurn(Make make) {
    for (std::int64_t fail = 0;; ++fail) {
        SCOPED_TRACE(fail);
        CountingAllocator allocator;
        allocator.fail_at = fail;
        auto mesh = make(allocator);
        if (mesh) {
            deinitMesh(*mesh, allocator);
            EXPECT_EQ(allocator.liveBlocks(), 0u);
            EXPECT_EQ(allocator.bad_frees, 0);
            EXPECT_GT(fail, 0);
            return;
        }
        EXPECT_EQ(mesh.error(), core::Error::OutOfMemory);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
        EXPECT_EQ(allocator.bad_frees, 0);
    }
}

}  // namespace

TEST(Mesh, InitWithNoCountsOwnsNothing) {
    CountingAllocator allocator;
    auto mesh = initMesh(allocator, {});
    ASSERT_TRUE(mesh);
    EXPECT_EQ(allocator.allocations, 0);
    deinitMesh(*mesh, allocator);
    EXPECT_EQ(allocator.bad_frees, 0);
}

TEST(Mesh, InitZeroesTheRequiredArraysAndLeavesTheOptionalOnesOut) {
    CountingAllocator allocator;
    auto mesh = initMesh(allocator, {2, 3, 5, 1});
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->positions.count, 3u);
    EXPECT_EQ(mesh->normals.count, 3u);
    EXPECT_EQ(mesh->polygons.count, 2u);
    EXPECT_EQ(mesh->indices.count, 5u);
    EXPECT_EQ(mesh->face_planes.count, 2u);
    EXPECT_EQ(mesh->depth_bias.count, 2u);
    EXPECT_EQ(mesh->material_runs.count, 1u);
    EXPECT_FALSE(mesh->uvs.present() || mesh->uvs2.present() || mesh->polygon_flags.present() ||
                 mesh->morph_positions.present() || mesh->vertex_colours.present());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mesh->positions.items) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(mesh->face_planes.items) % 16, 0u);
    EXPECT_EQ(mesh->positions[2].x, 0.0f);
    EXPECT_EQ(mesh->polygons[1].vertex_count, 0);
    deinitMesh(*mesh, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(Mesh, InitOfACountTooLargeForMemoryIsOutOfMemory) {
    CountingAllocator allocator;
    auto mesh = initMesh(allocator, {1, 1, 1, ~std::uint64_t{0} / 2});
    ASSERT_FALSE(mesh);
    EXPECT_EQ(mesh.error(), core::Error::OutOfMemory);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(Mesh, FailedAllocationsLeaveNothingAllocated) {
    failEachAllocationInTurn([](CountingAllocator& a) { return initMesh(a, {2, 3, 5, 1}); });
    failEachAllocationInTurn([](CountingAllocator& a) {
        return buildMeshFromArrays(a, square, two_quads, quad_uvs, MaterialSettings{}, nullptr);
    });
    // A source with every optional array, uvs2 sharing uvs.
    CountingAllocator source_allocator;
    auto source = buildMeshFromArrays(source_allocator, square, two_quads, quad_uvs, MaterialSettings{}, nullptr);
    ASSERT_TRUE(source);
    source->uvs2 = source->uvs;
    failEachAllocationInTurn([&](CountingAllocator& a) { return cloneMesh(*source, a, true); });
    deinitMesh(*source, source_allocator);
    EXPECT_EQ(source_allocator.liveBlocks(), 0u);
    EXPECT_EQ(source_allocator.bad_frees, 0);
}

TEST(Mesh, BuildsQuadsInOneMaterialRun) {
    CountingAllocator allocator;
    MaterialSettings settings;
    settings.bytes[3] = 9;
    const int texture = 0;
    auto mesh = buildMeshFromArrays(allocator, square, two_quads, quad_uvs, settings, &texture);
    ASSERT_TRUE(mesh);
    ASSERT_EQ(mesh->polygons.count, 2u);
    EXPECT_EQ(mesh->polygons[0].first_index, 0u);
    EXPECT_EQ(mesh->polygons[1].first_index, 4u);
    EXPECT_EQ(mesh->polygons[1].vertex_count, 4);
    EXPECT_EQ(mesh->indices[5], 2);
    ASSERT_EQ(mesh->material_runs.count, 1u);
    const MaterialRun& run = mesh->material_runs[0];
    EXPECT_EQ(run.polygon_count, 2u);
    EXPECT_EQ(run.material, (MaterialRef{&texture, 2}));
    EXPECT_EQ(run.material2, MaterialRef{});
    EXPECT_EQ(run.settings, settings);
    EXPECT_EQ(mesh->uvs.count, 8u);
    EXPECT_EQ(mesh->uvs[5].u, 1.0f);
    EXPECT_EQ(mesh->bounds_min.x, -1.0f);
    EXPECT_EQ(mesh->bounds_min.y, -3.0f);
    EXPECT_EQ(mesh->bounds_max.z, 4.0f);
    EXPECT_FLOAT_EQ(mesh->radius, std::sqrt(17.0f));
    EXPECT_EQ(mesh->normals[1].x, 0.0f);
    deinitMesh(*mesh, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(Mesh, BuildWithNoVerticesHasZeroBoundsAndRadius) {
    CountingAllocator allocator;
    auto mesh = buildMeshFromArrays(allocator, {}, {}, {}, MaterialSettings{}, nullptr);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->radius, 0.0f);
    EXPECT_EQ(mesh->bounds_max.x, 0.0f);
    EXPECT_EQ(mesh->material_runs[0].polygon_count, 0u);
    deinitMesh(*mesh, allocator);
}

TEST(Mesh, SharedUvsAreFreedOnceAndStaySharedInACopy) {
    CountingAllocator allocator;
    auto mesh = buildMeshFromArrays(allocator, square, two_quads, quad_uvs, MaterialSettings{}, nullptr);
    ASSERT_TRUE(mesh);
    mesh->uvs2 = mesh->uvs;
    auto copy = cloneMesh(*mesh, allocator, false);
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->uvs2.items, copy->uvs.items);
    EXPECT_NE(copy->uvs.items, mesh->uvs.items);
    EXPECT_EQ(copy->uvs[5].u, 1.0f);
    EXPECT_FALSE(copy->polygon_flags.present());
    deinitMesh(*copy, allocator);
    deinitMesh(*mesh, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
}

TEST(Mesh, ACopyAskedForPolygonFlagsGetsOneZeroWordEach) {
    CountingAllocator allocator;
    auto mesh = buildMeshFromArrays(allocator, square, two_quads, {}, MaterialSettings{}, nullptr);
    ASSERT_TRUE(mesh);
    auto copy = cloneMesh(*mesh, allocator, true);
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->polygon_flags.count, 2u);
    EXPECT_EQ(copy->polygon_flags[1], 0u);
    EXPECT_EQ(copy->bounds_max.x, mesh->bounds_max.x);
    EXPECT_EQ(copy->radius, mesh->radius);
    deinitMesh(*copy, allocator);
    deinitMesh(*mesh, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(Mesh, FaceNormalsFollowTheWindingAndKind) {
    CountingAllocator allocator;
    auto mesh = initMesh(allocator, {4, 4, 11, 1});
    ASSERT_TRUE(mesh);
    Mesh& m = *mesh;
    m.positions[0] = vec3(0, 0, 0), m.positions[1] = vec3(1, 0, 0), m.positions[2] = vec3(0, 1, 0), m.positions[3] = vec3(2, 0, 0);
    const std::uint16_t indices[] = {0, 1, 2, 0, 1, 2, 0, 1, 3, 0, 1};
    std::copy(std::begin(indices), std::end(indices), m.indices.items);
    m.polygons[0] = {0, 0, 0, 3};
    m.polygons[1] = {3, 3, 0, 3};
    m.polygons[2] = {6, 0, 0, 3};  // collinear
    m.polygons[3] = {9, 5, 0, 2};  // an edge
    m.face_planes[3] = {vec3(7, 7, 7), 7};
    // Lift the triangle so the distance shows.
    for (int i = 0; i < 3; ++i) m.positions[i].z = 2;
    m.positions[3].z = 2;
    computeFaceNormals(m);
    EXPECT_EQ(m.face_planes[0].normal.z, 1.0f);
    EXPECT_EQ(m.face_planes[0].distance, 2.0f);
    EXPECT_EQ(m.face_planes[1].normal.z, -1.0f);
    EXPECT_EQ(m.face_planes[2].normal.z, 0x1p-120f);
    EXPECT_EQ(m.face_planes[2].normal.x, 0.0f);
    EXPECT_EQ(m.face_planes[2].distance, 2 * 0x1p-120f);
    EXPECT_EQ(m.face_planes[3].distance, 7.0f);
    deinitMesh(m, allocator);
}

TEST(Mesh, FreeingAStrandListNullsItsHolderSoASecondFreeDoesNothing) {
    CountingAllocator allocator;
    StrandList* list = core::allocateArray<StrandList>(allocator, 1);
    list->entries.items = core::allocateArray<StrandEntry>(allocator, 2);
    list->entries.count = 2;
    list->entries[0].mesh = *buildMeshFromArrays(allocator, square, two_quads, {}, MaterialSettings{}, nullptr);
    list->entries[1].points.items = core::allocateArray<Vec3>(allocator, 3);
    list->entries[1].points.count = 3;
    freeMeshList(allocator, list);
    EXPECT_EQ(list, nullptr);
    freeMeshList(allocator, list);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
}

TEST(Mesh, BeamHoldersFreeWhatTheyHoldOnceAndAreNulled) {
    CountingAllocator allocator;
    auto built = [&] {
        BuiltMesh* b = core::allocateArray<BuiltMesh>(allocator, 1);
        b->mesh = *buildMeshFromArrays(allocator, square, two_quads, quad_uvs, MaterialSettings{}, nullptr);
        return b;
    };
    TractorBeamMeshes* tractor = core::allocateArray<TractorBeamMeshes>(allocator, 1);
    tractor->ends[1] = built();
    tractor->beam = core::allocateArray<TractorBeamRecord>(allocator, 1);
    ASSERT_TRUE(allocateSlice(allocator, tractor->beam->points, 6));
    LinkedBeamMeshes* linked = core::allocateArray<LinkedBeamMeshes>(allocator, 1);
    linked->ends[0] = built();
    linked->ends[3] = built();
    freeTractorBeamMeshes(allocator, tractor);
    freeLinkedBeamMeshes(allocator, linked);
    EXPECT_EQ(tractor, nullptr);
    EXPECT_EQ(linked, nullptr);
    freeTractorBeamMeshes(allocator, tractor);
    freeLinkedBeamMeshes(allocator, linked);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
}
