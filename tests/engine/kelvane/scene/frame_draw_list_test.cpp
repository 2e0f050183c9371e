#include <gtest/gtest.h>

#include "engine/kelvane/scene/frame_draw_list.h"
#include "scene_fixtures.h"

using namespace engine;
using scene_test::SizingAllocator;

namespace {

struct NodeWithMesh {
    Mesh mesh;
    LodLevel level;
    NodeDrawRecord node;
    explicit NodeWithMesh(core::Allocator& allocator)
        : mesh(scene_test::quadMesh(allocator, {vec3(0, 0, 0), vec3(1, 0, 0), vec3(1, 1, 0), vec3(0, 1, 0)}, {{0, 1, 2, 3}})) {
        level = {&mesh, 100};
        node.lods = {&level, 1};
    }
};

TEST(FrameDrawList, ListsGrowByHalfAndAConstant) {
    SizingAllocator allocator;
    DrawList list;
    SceneLight light;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(addDrawItem(allocator, list, &light, DrawKind::light, 0));
    EXPECT_EQ(list.lights.capacity, 8u);
    ASSERT_EQ(allocator.sizes.size(), 2u);
    EXPECT_EQ(allocator.sizes[0], 3 * sizeof(SceneLight));
    EXPECT_EQ(allocator.sizes[1], 8 * sizeof(SceneLight));

    SpriteList sprites;
    ASSERT_TRUE(addDrawItem(allocator, list, &sprites, DrawKind::sprites, 5));
    EXPECT_EQ(list.layers[1].capacity, 9u);  // layer 5 is layer 1
    EXPECT_EQ(list.layers[1][0].tag, DrawTag::sprites);
    FollowedRecord followed;
    ASSERT_TRUE(addDrawItem(allocator, list, &followed, DrawKind::followed, 0));
    EXPECT_EQ(list.followed.capacity, 17u);
    deinitDrawList(list, allocator);
    EXPECT_EQ(allocator.inner.liveBlocks(), 0u);
    EXPECT_EQ(allocator.inner.bad_frees, 0);
}

TEST(FrameDrawList, RefusedGrowthLeavesTheListAsItWas) {
    SizingAllocator allocator;
    DrawList list;
    SceneLight light;
    light.intensity = 1;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(addDrawItem(allocator, list, &light, DrawKind::light, 0));
    allocator.fail_at = static_cast<std::int64_t>(allocator.sizes.size());
    auto added = addDrawItem(allocator, list, &light, DrawKind::light, 0);
    ASSERT_FALSE(added);
    EXPECT_EQ(added.error(), core::Error::OutOfMemory);
    EXPECT_EQ(list.lights.length, 3u);
    EXPECT_EQ(list.lights.capacity, 3u);
    EXPECT_EQ(list.lights[2].intensity, 1.0f);

    SpriteList sprites;
    allocator.fail_at = static_cast<std::int64_t>(allocator.sizes.size());
    EXPECT_FALSE(addDrawItem(allocator, list, &sprites, DrawKind::sprites, 0));
    EXPECT_EQ(list.layers[0].length, 0u);
    EXPECT_EQ(list.layers[0].capacity, 0u);
    deinitDrawList(list, allocator);
    EXPECT_EQ(allocator.inner.liveBlocks(), 0u);
}

TEST(FrameDrawList, WhatDrawsNothingAddsNothing) {
    SizingAllocator allocator;
    NodeWithMesh drawn(allocator.inner);
    Mesh empty;  // no polygons
    LodLevel empty_level{&empty, 100};
    NodeDrawRecord no_polygons;
    no_polygons.lods = {&empty_level, 1};
    NodeDrawRecord no_levels;
    NodeDrawRecord hidden = drawn.node;
    hidden.flags = node_flag::hidden;
    SpriteList hidden_sprites;
    hidden_sprites.hidden = 1;
    SkyTile hidden_tile;
    hidden_tile.flags = tile_flag::hidden;

    DrawList list;
    EXPECT_TRUE(addDrawItem(allocator, list, &no_polygons, DrawKind::node, 1));
    EXPECT_TRUE(addDrawItem(allocator, list, &no_levels, DrawKind::node, 1));
    EXPECT_TRUE(addDrawItem(allocator, list, &hidden, DrawKind::node, 1));
    EXPECT_TRUE(addDrawItem(allocator, list, &hidden_sprites, DrawKind::sprites, 1));
    EXPECT_TRUE(addDrawItem(allocator, list, &hidden_tile, DrawKind::tile, 1));
    EXPECT_TRUE(addDrawItem(allocator, list, &drawn.node, DrawKind::node, 3));  // no layer 3
    EXPECT_TRUE(allocator.sizes.empty());

    // A level past the last is held to the last, which draws.
    drawn.node.lod = 7;
    ASSERT_TRUE(addDrawItem(allocator, list, &drawn.node, DrawKind::node, 2));
    EXPECT_EQ(list.layers[2].length, 1u);
    deinitDrawList(list, allocator);
    deinitMesh(drawn.mesh, allocator.inner);
}

TEST(FrameDrawList, DeinitOfAListThatNeverGrewFreesNothing) {
    test_support::CountingAllocator allocator;
    DrawList list;
    deinitDrawList(list, allocator);
    EXPECT_EQ(allocator.bad_frees, 0);
}

}  // namespace
