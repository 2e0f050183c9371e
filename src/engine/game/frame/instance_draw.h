// Putting model instances and effect records into the frame's draw list: a whole instance with
// its nodes, blinking lights, engine glows and hung models; a copy of a record made for this frame
// only (taken from the frame's arena); and an instance's nodes as shadow casters. Everything goes
// to layer 1 unless a layer is given; the list's own rules skip hidden records and levels that
// draw nothing. The only failure is OutOfMemory, returned at once with what was added kept.
#pragma once
#include <cstdint>
#include <variant>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/game/gameobj/model_instance.h"
#include "engine/kelvane/kvcore/random_state.h"
#include "engine/kelvane/scene/frame_draw_list.h"

namespace engine {

struct InstanceDrawContext {
    Vec3 camera_position;
    RandomState* random = nullptr;
    // When given: the first, when not 0, draws each node's second record too; the second, when
    // not 0, becomes the nodes' fade.
    const float* motion_fraction = nullptr;
    std::uint8_t variant = 0;
    std::uint8_t snapshot = 0;  // bit 0: the nodes' poses are kept in their second records too
    std::uint32_t time = 0;     // blinking and fading are timed by it
    float engine_strength = 0;
    float cull_scale = 0;       // above 0: an instance under about a pixel is left out
    std::int16_t blink_offset = 0;
    std::uint8_t lights_on = 1;
    std::uint8_t engines_on = 1;
    std::uint8_t grip = 0;
    std::uint8_t grip_present = 0;
    std::uint8_t ticked = 0;  // bit 0: no movement between ticks
};

// A record drawn with one mesh at every distance.
struct SingleMesh {
    NodeDrawRecord draw;
    const Mesh* mesh = nullptr;
};
using DrawableCopy = std::variant<NodeDrawRecord, SingleMesh, SpriteList>;

struct FrameAllocators {
    core::Allocator& lists;  // the draw list's arrays grow through it
    core::Allocator& arena;  // this frame's copies
};

Result<void> addItemCopy(const FrameAllocators& memory, DrawList& list, const DrawableCopy& item, std::uint8_t layer);
Result<void> addInstanceNodes(const FrameAllocators& memory, DrawList& list, ModelInstance& instance,
                              const InstanceDrawContext& context);
// Every intact node's record (and the hung models' on intact nodes) as a shadow caster.
Result<void> addShadowCasters(core::Allocator& lists, DrawList& list, const ModelInstance& instance);
// Sets the fade of the nodes drawn at a second pose.
void setNodesValue(ModelInstance& instance, float value);

// A 15-bit random number of the frame's generator.
inline std::uint32_t random15(RandomState& random) { return static_cast<std::uint32_t>(nextRandom(random) & 0x7FFF); }

}  // namespace engine
