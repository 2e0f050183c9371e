// The frame's snapshot of the world. The ticks change the world while the main thread draws, so
// once a frame in flight, while it holds the tick lock, the main thread copies what the frame
// draws out of the ticks' records into a World of its own: one block copy of the live World, then
// each object's instance (and what hangs on it) copied into the snapshot's arena with every
// reference inside pointed at the copy, the poses blended again with the current tick's fraction,
// and the effects' lights kept in stable slots. After it the frame reads only the copy; the copy
// never reaches the scripts' hook gates.
#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "core/arena.h"
#include "core/result.h"
#include "engine/game/camera/camera_view.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world.h"
#include "engine/run/game_clock.h"

namespace engine {

struct LightSlot {
    Pose frame;
    Vec3 position;
    std::uint64_t key = 0;  // the source's identity
    std::uint32_t stamp = 0;
    std::uint8_t used = 0;
    std::uint8_t fresh = 0;  // its source was seen this frame
    std::uint8_t flag = 0;
};
inline constexpr std::size_t light_slot_count = 64;

struct FrameSnapshot {
    explicit FrameSnapshot(core::Allocator& parent);

    CameraState camera;
    GameClock clock;
    float view_shake = 0;
    std::unique_ptr<EffectSystem> effects;  // the effects as the frame draws them
    std::unique_ptr<World> world;           // the frame's World
    std::array<LightSlot, light_slot_count> light_slots{};
    core::ArenaAllocator arena;             // everything the snapshot duplicates
};

struct SnapshotPhase {
    float step_phase = 0;  // (the clock's step phase + f) × 0.25
    float fraction = 0;    // f: the current tick's share, 0 when not blending
    std::uint8_t flag = 0; // set: no second pass for ships riding their hosts
};

// What the snapshot reads beside the context: the tick side's camera, the view shake and the mods'
// ship types' bases.
struct SnapshotSources {
    const CameraState* camera = nullptr;
    float view_shake = 0;
    std::span<const std::uint32_t> mod_ship_bases;
};

// A light the frame keeps in a slot: its identity, its stamp (a new stamp is a new light) and
// its frame.
struct LightSource {
    std::uint64_t key = 0;
    std::uint32_t stamp = 0;
    std::uint8_t flag = 0;
    Pose frame;
};
// Gives each source the slot that held it last frame, else the first free one (none when all 64
// are taken: the source is left out of the frame); frees the slots whose source is gone.
void matchLightSlots(std::array<LightSlot, light_slot_count>& slots, std::span<const LightSource> sources);

// Copies the frame's world; gives the frame's World, or OutOfMemory when the arena can't grow.
Result<World*> snapshotWorldForFrame(FrameSnapshot& snapshot, const SimContext& context, SnapshotPhase phase,
                                     const SnapshotSources& sources = {});

// Completes one object's copy after the block copy: its guns, its instance deep-copied and its
// component references pointed into the copy.
Result<void> copyObjectForFrame(GameObject& copy, core::Allocator& arena, const GameObject& live);
// A deep copy of an instance and everything hung on it, every reference inside pointing into the copy.
Result<void> copyModelInstance(ModelInstance& out, const ModelInstance& live, core::Allocator& arena);
// The copy's node that stands where `node` stands in the live instance; null when none.
ModelNode* mapNodeReference(const ModelInstance& live, ModelInstance& copy, const ModelNode* node);

}  // namespace engine
