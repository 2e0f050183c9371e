#include "engine/game/effects/effect_slots.h"

namespace engine {

namespace {

void freeSceneMesh(SceneMesh*& mesh, core::Allocator& allocator) {
    if (!mesh) return;
    freeSlice(allocator, mesh->colours);
    deinitMesh(mesh->mesh, allocator);
    core::releaseArray(allocator, mesh, 1);
    mesh = nullptr;
}

}  // namespace

SceneMesh* makeSceneMesh(core::Allocator& allocator, Mesh&& mesh) {
    SceneMesh* scene = core::allocateArray<SceneMesh>(allocator, 1);
    if (!scene) {
        deinitMesh(mesh, allocator);
        return nullptr;
    }
    scene->mesh = mesh;
    scene->radius = mesh.radius;
    mesh = {};
    return scene;
}

void destroyMesh(TrailSlot& slot, core::Allocator& allocator) {
    freeSceneMesh(slot.strip, allocator);
    for (SceneMesh*& flare : slot.flares) freeSceneMesh(flare, allocator);
    freeSceneMesh(slot.tube, allocator);
    core::releaseArray(allocator, slot.glow, 1);
    slot.glow = nullptr;
}

void releaseEffectSlots(TrailTable& table, core::Allocator& allocator) {
    for (std::size_t i = 0; i < table.slots.size(); ++i) {
        TrailSlot& slot = table.slots[i];
        if (slot.present) {
            destroyMesh(slot, allocator);
            ++table.generations[i];
        }
        slot = {};
    }
    table.in_use = 0;
    table.head = 0xFFFF;
}

void releaseModelSlots(ModelSlots& table, core::Allocator& allocator) {
    for (ModelSlot& slot : table.slots) {
        if (slot.present & 1) releaseModelInstance(slot.instance, allocator);
        slot = {};
    }
}

void retireBuiltMesh(DeferredMeshes* list, BuiltMesh*& holder, core::Allocator& allocator) {
    if (!holder) return;
    if (!list || !list->defer(holder)) {
        deinitMesh(holder->mesh, allocator);
        core::releaseArray(allocator, holder, 1);
    }
    holder = nullptr;
}

void releaseEffectsState(EffectSystem& effects, DeferredMeshes* list, core::Allocator& allocator) {
    for (BuiltMesh*& built : effects.built_meshes) retireBuiltMesh(list, built, allocator);
    effects.built_mesh_count = 0;
    for (PointBuffer& buffer : effects.point_buffers) {
        if (buffer.points && effects.point_allocator) core::releaseArray(*effects.point_allocator, buffer.points, buffer.count);
        buffer = {};
    }
}

}  // namespace engine
