// A small world and a frame to draw it through, for the frame content's tests: model instances of
// a few triangle nodes, a World in a block of its own, and the scene drawer over the recording
// presenter.
#pragma once
#include <memory>
#include <vector>

#include "engine/draw2d/recording_presenter.h"
#include "engine/game/frame/frame_build.h"
#include "engine/game/frame/frame_snapshot.h"
#include "engine/kelvane/drawer/scene_drawer.h"
#include "scene_fixtures.h"

namespace frame_test {

using namespace engine;

// One triangle well in front of a camera at the origin looking along +z.
struct SharedMesh {
    Mesh mesh;
    LodLevel level;
    explicit SharedMesh(core::Allocator& allocator, float size = 10) {
        mesh = scene_test::triangleMesh(allocator, {vec3(-size, -size, 0), vec3(size, -size, 0), vec3(0, size, 0)},
                                        {{0, 1, 2}});
        computeMeshBounds(mesh);
        level = {&mesh, std::numeric_limits<float>::infinity()};
    }
};

// An instance of `nodes` nodes, each drawing `mesh` at `at`.
inline ModelInstance instanceOf(core::Allocator& allocator, const SharedMesh& mesh, std::uint64_t nodes, Vec3 at) {
    ModelInstance instance;
    allocateSlice(allocator, instance.nodes, nodes);
    allocateSlice(allocator, instance.node_order, nodes);
    for (std::uint64_t i = 0; i < nodes; ++i) {
        ModelNode& node = instance.nodes[i];
        node.draw.lods = {&mesh.level, 1};
        node.draw.position = at;
        node.draw.polygon_mask = 0xFF;
        node.draw.radius = mesh.mesh.radius;
        node.world_position = at;
        instance.node_order[i] = i;
    }
    instance.origin = at;
    instance.radius = mesh.mesh.radius;
    return instance;
}

inline std::unique_ptr<World> emptyWorld() {
    auto world = std::make_unique<World>();
    for (GameObject& object : world->objects) object.flags = object_flag_empty;
    return world;
}

// Puts a drawn object with an instance in `slot`.
inline GameObject& placeObject(World& world, core::Allocator& allocator, const SharedMesh& mesh, std::uint16_t slot,
                               Vec3 at, std::uint64_t nodes = 2) {
    GameObject& object = world.objects[slot];
    object.flags = 0;
    object.has_instance = 1;
    object.instance = instanceOf(allocator, mesh, nodes, at);
    object.drawn.position = at;
    object.current.position = at;
    return object;
}

struct Frame {
    test_support::CountingAllocator long_lived;
    core::ArenaAllocator arena{core::heapAllocator()};
    RecordingPresenter presenter;
    SceneDrawer drawer{long_lived, presenter};
    SceneView view = scene_test::plainView();
    DrawList list;
    FrameParameters parameters;
    Frame() {
        parameters.draw_template.time = 1000;
        presenter.tracing = true;
    }
    ~Frame() { deinitDrawList(list, long_lived); }

    Result<void> build() {
        arena.reset();
        return buildFrameDrawList(long_lived, arena, list, view, parameters, drawer);
    }
    // Every DrawRef of a layer.
    std::vector<const void*> items(int layer) const {
        std::vector<const void*> out;
        for (const DrawRef& ref : list.layers[layer]) out.push_back(ref.item);
        return out;
    }
};

}  // namespace frame_test
