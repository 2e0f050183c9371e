// The drawing cues: what the ticks ask of the drawn scene (a missile's trail starts or is left, a
// planet is made or goes, a nebula or the sun is placed, the cockpit turns to its emergency look),
// queued on the tick thread and applied once a frame on the main thread while it holds the tick
// lock. What fails is logged and left out; the frame always goes on.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "core/result.h"
#include "engine/game/frame/space_scene.h"
#include "engine/run/sound_queue.h"

namespace engine {

// A planet type's look: its turning, tilt and atmosphere.
struct PlanetRecord {
    std::string_view atmosphere_surface;  // empty: none
    std::uint32_t type = 0;
    float spin = 0;         // radians a second
    float tilt = 0;         // radians the north pole leans
    float tilt_toward = 0;  // radians around north: 0 toward +z
    bool has_colour = false;
    std::array<float, 3> atmosphere_color{};
    float atmosphere_inner = 0.85f, atmosphere_outer = 1.0f;
    std::array<float, 4> atmosphere_parameters{};
};
// The game's 22 planet records.
std::span<const PlanetRecord> gamePlanetRecords();

// A picture by name: the texture, or null when it is found nowhere; or an error.
struct PictureSource {
    void* context = nullptr;
    Result<TextureImage*> (*load)(void* context, std::string_view name) = nullptr;
};

struct SceneCueContext {
    World* world = nullptr;
    TrailTable* trails = nullptr;
    PlanetTable* planets = nullptr;
    std::uint32_t* marker_counter = nullptr;  // the draw list's target marker pulse
    FlashQuads* flashes = nullptr;
    SpaceBackdrop* backdrop = nullptr;
    SceneLighting* lighting = nullptr;
    const PictureSource* pictures = nullptr;
    ModelInstance* cockpit = nullptr;
    std::span<const PlanetRecord> planet_records = gamePlanetRecords();
    std::span<const std::int16_t> mod_missile_bases;   // missile types 11 on: their base type
    std::span<const std::uint32_t> mod_ship_bases;     // ship types 256 on: their base type
};

// Applies every queued cue in order, then empties the queue (keeping its memory).
void applyDrawingCues(DrawingCueQueue& queue, const SceneCueContext& context);

// Unlinks a trail, frees its meshes, zeroes the slot and raises its generation.
void releaseTrailSlot(TrailTable& table, std::uint16_t slot);

// A ribbon of `segments` quads-in-threes, every vertex at `position` with colour (0, 0, 0, alpha).
Result<SceneMesh*> buildTrailStrip(core::Allocator& allocator, std::uint32_t segments, const void* texture,
                                   Vec3 position, float alpha);
// The exhaust cone: six rings of nine around the z axis, 55 vertices and 90 triangles.
Result<SceneMesh*> buildTrailTube(core::Allocator& allocator, const void* texture);
// Two rings of `segments` vertices, of radius r at z 0 and z h, joined by triangles.
Result<Mesh> buildBandMesh(core::Allocator& allocator, std::uint16_t segments, float radius, float height);
// A flat ring from inner·r to outer·r.
Result<Mesh> buildScaledBand(core::Allocator& allocator, std::uint16_t segments, float radius, float inner,
                             float outer);

// The seven nebula pictures and colours.
struct NebulaRow {
    std::string_view picture;
    std::array<float, 3> colour;
};
inline constexpr std::array<NebulaRow, 7> nebula_table{{{"neb01", {0.24f, 0.5f, 1.0f}},
                                                        {"neb02", {0.0f, 1.0f, 0.8f}},
                                                        {"neb03", {0.33f, 0.46f, 1.0f}},
                                                        {"neb04", {0.74f, 1.0f, 0.32f}},
                                                        {"neb05", {0.0f, 0.75f, 1.0f}},
                                                        {"neb06", {0.92f, 0.66f, 0.33f}},
                                                        {"neb07", {0.0f, 1.0f, 1.0f}}}};

}  // namespace engine
