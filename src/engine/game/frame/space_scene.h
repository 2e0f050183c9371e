// The space scene that the frame draws around the world's objects: the sky with the sun and its
// flares, the scene's lights, the backdrop and its nebula skies, the planets with their turning
// and atmospheres, the planet bombardment's flashes, the target marker, the missile trails and
// the cockpit. The run makes these once and keeps them for the whole run; the drawing cues change
// them between frames and the frame's draw list reads them (and keeps the few values that carry
// over from frame to frame).
#pragma once
#include <array>
#include <cstdint>

#include "core/allocator.h"
#include "engine/game/effects/effect_slots.h"
#include "engine/kelvane/scene/frame_draw_list.h"

namespace engine {

struct TextureImage;

// The sky: 100 tiles of the sky picture, the star field, the sun's pictures and the seven lights.
struct SkyScene {
    std::array<SkyTile, 100> tiles{};
    SkyTile star_field;
    // Sun layer one, the sun's halo, six lens flares and the glare, each over one sprite.
    std::array<SpriteList, 9> sprites{};
    std::array<Sprite, 9> sprite_items{};
    std::array<std::array<float, 2>, 9> picture_sizes{};  // pixels
    Vec3 sun_direction = vec3(0.8804509f, -0.44022545f, 0.17609018f);  // world frame, toward the sun
    std::uint8_t view_flag = 0;  // copied from the frame's parameters for the sky's drawing
    // Masks 1, 2, 4 (a shadow-casting key light, a blue fill and an ambient), the same with a dimmer
    // fill and a brighter ambient (8, 16, 32), and a second shadow-casting key light (64).
    std::array<SceneLight, 7> lights{};
    float glare = 0;
    std::uint8_t original_look = 0;
};
namespace sky_sprite {
inline constexpr std::size_t sun = 0, halo = 1, first_flare = 2, glare = 8;
}

// The sky's seven lights as the run makes them at start-up, and its sprite lists pointed at their
// own sprites.
void setUpSkyScene(SkyScene& sky);

// The scene's lighting as the drawing cues set it: the sun and three light sets, one for each
// group of the sky's lights (masks 1 to 4, 8 to 32 and 64). A set's sun direction, once set, is
// its key light's direction; the first two sets' nebula colour and direction, once set, are
// their fill light's.
struct LightSet {
    Vec3 sun_direction;
    std::uint8_t sun_set = 0;
    std::array<float, 3> nebula_colour{};
    Vec3 nebula_direction;
    std::uint8_t nebula_set = 0;
};
struct SceneLighting {
    Vec3 sun = vec3(0.8804509f, -0.44022545f, 0.17609018f);
    std::array<Vec3*, 3> sun_copies{};  // the records that carry a copy of the sun
    std::array<LightSet, 3> sets{};
};
// The sky's lights with the lighting's sets applied, in the order they are added to the frame.
std::array<SceneLight, 7> sceneLights(const SkyScene& sky, const SceneLighting* lighting);

// The frame's backdrop: the main record and the two nebula skies (the second is nebula 5's).
struct SpaceBackdrop {
    NodeDrawRecord main;
    std::array<NodeDrawRecord, 2> skies{};
    std::array<MaterialRun, 2> sky_materials{};
    std::array<Mat3, 2> sky_frames{};
    Mat3 rotation;
    std::uint64_t current_nebula = ~std::uint64_t{0};  // none shown yet
    std::uint8_t neb06_sky = 0;  // bit 0: the second sky is in use
};

// A planet's turning and atmosphere, made by a drawing cue.
struct PlanetEntry {
    SceneMesh* band = nullptr;  // the atmosphere band
    SceneMesh* ring = nullptr;  // a mod's surface function's ring
    float turn_step = 0;        // radians per tick
    Mat3 lean;
    float turned = 0;           // radians, kept in 0 to 2π
    std::uint16_t slot = 0;
};
inline constexpr std::size_t planet_capacity = 64;

// What a mod's surface function is, by name; found or not.
struct SurfaceFunctionLookup {
    void* context = nullptr;
    // The function's handle, or none.
    bool (*find)(void* context, std::string_view name, std::uint16_t& handle) = nullptr;
    std::uint8_t available = 0;
};

struct PlanetTable {
    core::Allocator* allocator = &core::heapAllocator();
    const void* atmosphere_texture = nullptr;
    SurfaceFunctionLookup surface_functions;
    std::array<PlanetEntry, planet_capacity> entries{};
    std::uint64_t count = 0;
    std::int32_t last_update = 0;  // game time of the last frame's turning
    std::uint8_t low_detail = 0;   // coarser bands, and the game's own look's planets
};

// The planet bombardment's ten flashes ("pbang" quads).
struct FlashQuad {
    Mesh mesh;  // four vertices
    LodLevel level;
    NodeDrawRecord draw;
    Pose local;
    std::array<VertexColour, 4> colours{};
    std::int32_t counter = 0;  // the flash's start time
    std::uint8_t state = 0;    // 1 while it flashes
};
struct FlashQuads {
    std::array<FlashQuad, 10> quads{};
    std::int32_t last_seen = 0;
    std::uint8_t unseen = 0;  // bit 0: not drawn (the game's own look)
};

// The target marker: six pulsing rings around the player's target.
struct TargetMarker {
    NodeDrawRecord draw;
    std::array<VertexColour, 84> brightness{};  // rings of 16, 16, 16, 12, 12 and 12 vertices
    std::uint32_t counter = 0;  // the pulse, modulo 300
};

// The missile trails of the game's look: five trail meshes and 30 entries that grow.
struct MissileTrailEntry {
    NodeDrawRecord draw;
    std::array<VertexColour, 64> colours{};
    float growth_start = 0;
    float growth_factor = 1;
    std::int32_t growth_length = 0;  // ticks; 0 is fully grown
    std::uint8_t kind = 7;           // 0 to 6; 7 none
    std::uint8_t live = 0;
    Vec3 position;                   // at the last tick
    Vec3 velocity;                   // per tick
};
struct MissileTrails {
    std::array<const Mesh*, 5> meshes{};
    std::array<MissileTrailEntry, 30> entries{};
};

// The cockpit: its model's first two nodes and an extra record.
struct CockpitModels {
    ModelInstance* instance = nullptr;
    NodeDrawRecord* extra = nullptr;
};

}  // namespace engine
