// The frame's draw list: three layers of references to what is drawn, the frame's lights, the
// nodes that only cast shadows, the records that follow the camera and what the reflections'
// cube draws. The lists keep their memory from frame to frame and grow through the long-lived
// allocator each addition is given; they own none of the records they name, only the lights.
#pragma once
#include <cstdint>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/kelvane/scene/grow_list.h"
#include "engine/kelvane/scene/node_draw_record.h"
#include "engine/kelvane/scene/scene_light.h"

namespace engine {

enum class DrawTag : std::uint8_t { node = 0, sprites = 1, tile = 2 };

struct DrawRef {
    const void* item = nullptr;
    DrawTag tag = DrawTag::node;
};

enum class DrawKind : std::uint8_t { node = 0, light = 1, sprites = 2, tile = 3, followed = 4 };

struct Sprite {
    Vec3 offset;  // from the list's position, world axes
    const MaterialRun* picture = nullptr;  // its own picture block, else the list's material
    float half_width = 0, half_height = 0;
    float depth_bias = 0;  // toward the eye when negative
    std::array<float, 3> colour{};
    std::array<float, 4> texture_rect{};  // left, top, right, bottom
    float alpha = 1;
    std::uint8_t hidden = 0;
};

struct SpriteList {
    Vec3 position;
    MaterialRun material;
    RecordView<Sprite> sprites;
    std::uint8_t hidden = 0;
    float scale = 1;
};

struct Star {
    Vec3 place;  // a direction (stars at infinity) or a position (dust)
    float red = 0, green = 0, blue = 0;
};

namespace tile_flag {
inline constexpr std::uint32_t hidden = 0x1;
inline constexpr std::uint32_t restart = 0x20;  // no previous frame to streak from
}  // namespace tile_flag

struct SkyTile {
    Vec3 position;
    Vec3 previous_offset;  // kept from frame to frame
    Vec3 sun_direction;    // camera frame, unit
    float sun_share = 0;
    float sun_radius = 0, glow_radius = 0;
    MaterialRun material;
    RecordView<Star> stars;
    std::uint32_t mode = 0;  // 0 stars at infinity, 1 dust around the camera
    std::uint32_t flags = 0;
    Mat3 rotation;
    std::uint32_t wrap_mask = 0;
    Mat3 camera_rotation;  // kept from frame to frame
    std::uint8_t short_streaks = 0;
};

// A record whose world place and direction the frame turns into the camera's frame for its owner.
struct FollowedRecord {
    Vec3 position;
    Vec3 vector;  // in the record's own frame
    Vec3 view_vector;
    Vec3 view_position;
    Mat3 orientation;
};

struct DrawList {
    GrowList<DrawRef> layers[3];
    GrowList<SceneLight> lights;
    GrowList<const NodeDrawRecord*> shadow_casters;
    GrowList<FollowedRecord*> followed;
    GrowList<DrawRef> reflection_items;
};

// Adds what `kind` says `item` is, to layer `layer` modulo 4 where a layer counts; a hidden
// record or a level that draws nothing adds nothing.
Result<void> addDrawItem(core::Allocator& allocator, DrawList& list, const void* item, DrawKind kind, std::uint8_t layer);
Result<void> appendDrawRef(GrowList<DrawRef>& list, core::Allocator& allocator, DrawRef ref);
// Empties every list for the next frame; their memory stays.
void clearDrawList(DrawList& list);
void deinitDrawList(DrawList& list, core::Allocator& allocator);

}  // namespace engine
