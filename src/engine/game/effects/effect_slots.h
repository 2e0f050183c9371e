// The effect slots that hold the meshes of the ships' trails, the effects' built meshes and the
// releases that free them at a run's end. Each release clears what it frees, so running it twice
// frees nothing twice.
#pragma once
#include <array>
#include <cstdint>

#include "core/allocator.h"
#include "engine/game/gameobj/world.h"

namespace engine {

// A mesh with the drawing state the frame's draw list reads.
struct SceneMesh {
    Mesh mesh;
    Slice<VertexColour> colours;  // one per vertex
    std::uint32_t drawing_flags = 0;
    std::uint32_t drawing_mode = 0;
    std::uint32_t alpha = 255;
    float radius = 0;
    Pose placement;
    float scale = 1;
};
// A trail's glow: the record beside its meshes.
struct TrailGlow {
    Vec3 position;
    std::array<float, 4> colour{};
    float size = 0;
};

struct TrailSlot {
    SceneMesh* strip = nullptr;
    std::array<SceneMesh*, 4> flares{};
    SceneMesh* tube = nullptr;
    TrailGlow* glow = nullptr;
    std::uint8_t present = 0;  // the slot holds a trail
    std::uint16_t prev = 0xFFFF;
    std::uint16_t next = 0xFFFF;
    std::uint32_t start_tick = 0;
    std::uint32_t trail_id = 0;     // the id its missile carries
    std::int16_t missile_type = 0;  // as the cue gave it
    std::uint16_t missile_slot = 0;
    std::uint16_t state = 0;        // 0 following its missile, 2 left
    std::array<std::uint16_t, 2> counters{};
};

struct TrailTable {
    std::array<TrailSlot, 200> slots{};
    std::array<std::uint32_t, 200> generations{};
    std::uint32_t in_use = 0;
    std::uint16_t head = 0xFFFF;
    core::Allocator* allocator = &core::heapAllocator();
    const void* strip_texture = nullptr;  // strips and flares
    const void* tube_texture = nullptr;
    const void* glow_texture = nullptr;
};

// A SceneMesh in a block of its own from `allocator`, taking the mesh over; null without memory
// (the mesh is then freed).
SceneMesh* makeSceneMesh(core::Allocator& allocator, Mesh&& mesh);

// Frees what one slot owns: each of its meshes (colours, mesh arrays, block), then its glow.
void destroyMesh(TrailSlot& slot, core::Allocator& allocator);
// Every present slot's meshes are freed and its generation raised; every slot is zeroed.
void releaseEffectSlots(TrailTable& table, core::Allocator& allocator);

// The frame's list of built meshes to free once no frame draws them.
class DeferredMeshes {
public:
    virtual ~DeferredMeshes() = default;
    // Takes the mesh; false when the list can't grow (the caller frees it then).
    virtual bool defer(BuiltMesh* mesh) = 0;
};
// Hands a built mesh to the list, or frees it at once (no list, or it is full); clears the holder.
void retireBuiltMesh(DeferredMeshes* list, BuiltMesh*& holder, core::Allocator& allocator);

// A table of 100 model instances, each present or not.
struct ModelSlot {
    ModelInstance instance;
    std::uint8_t present = 0;  // bit 0
};
struct ModelSlots {
    std::array<ModelSlot, 100> slots{};
};
// Each present slot's instance is released; every slot is zeroed.
void releaseModelSlots(ModelSlots& table, core::Allocator& allocator);

// The effect system's own: its 500 built meshes (retired) and its point buffers.
void releaseEffectsState(EffectSystem& effects, DeferredMeshes* list, core::Allocator& allocator);

}  // namespace engine
