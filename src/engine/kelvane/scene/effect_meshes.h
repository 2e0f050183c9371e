// The meshes and records the effects draw for a whole run, made once at start-up: the shield
// bubbles' spheres, the lasers' and beams' quads, flat glow quads, the shots' trails, the gun
// flares' particle pools and the tints of flare pictures; and the releases the run calls on its
// way out. A builder gives a whole record or its error with nothing left allocated; a release
// clears what it frees, so running it twice frees nothing twice.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/kelvane/kvcore/kvmesh.h"

namespace engine {

struct MaterialManager;
struct TextureImage;

// The drawing settings as the start-up writes them: a 32-bit word, a 16-bit word and a byte,
// the rest zero.
MaterialSettings drawingSettings(std::uint32_t word, std::uint16_t half, std::uint8_t byte);

// Each vertex's normal: the normalised sum of the face planes of the polygons that use it, once
// per use; (0, 0, 2^-120) for a vertex whose sum vanishes.
void computeVertexNormals(Mesh& mesh);

// ---- spheres

// The pole at the origin, then `rings` rings of `segments` vertices, ring k at radius sin(kθ) and
// height cos(kθ) − 1 with θ = π / angle_divisor, then the axis vertex under the last ring; all
// scaled. `out` takes 1 + rings × segments + 1 vertices; false when it is shorter.
struct SphereVertexCounts {
    std::uint32_t rings = 0;
    std::uint32_t segments = 0;
    float angle_divisor = 1;
};
bool buildSphereVertices(std::span<Vec3> out, const SphereVertexCounts& counts, float scale);

// The unit sphere's u16 indices for c slices and d stacks (3 × triangle_count of them).
void sphereIndices(std::uint16_t c, std::uint16_t d, std::uint64_t triangle_count, std::span<std::uint16_t> indices);
// A unit sphere of c slices around and d stacks from pole to pole: c (d − 1) + 2 vertices and
// c (2d − 2) triangles, every face turned outwards. c ≥ 3, d ≥ 2, and within u16 vertex numbers.
Result<Mesh> buildSphereMesh(core::Allocator& allocator, std::uint16_t c, std::uint16_t d, const TextureImage* texture);

// ---- quads

struct UvRect {
    float u_a = 0, v_a = 0, u_b = 1, v_b = 1;
};
// n textured quads (1 to 3) from four corners each, in one material run.
Result<Mesh> buildQuadsMesh(core::Allocator& allocator, std::span<const Vec3> corners, std::uint32_t quad_count,
                            const UvRect& uv, const TextureImage* texture, std::uint8_t blend);

// A flat rectangle in z = 0 centred on the origin: two triangles, four when two-sided (the backs
// with u mirrored), one material run whose polygon count and picture the caller sets.
Result<Mesh> buildQuadMesh(core::Allocator& allocator, bool two_sided, float width, float height);

// What a ring's texture coordinates are made of; without `textured` it has none.
struct RingTexture {
    float u_plus = 0, v_far = 0, u_minus = 0, v_near = 0;
    bool textured = false;
};
// A ring's extent along its axis.
struct RingDepth {
    float z_near = 0, z_far = 0;
};
// n flat rectangles through the z axis, two radii wide, turned by pi/n from one to the next
// (rectangle 0 in the y-z plane): a glowing bar from every side. One material run of `texture`
// over all of them with `settings`; normals stay zero.
Result<Mesh> buildRingMesh(core::Allocator& allocator, std::uint8_t segments, float radius, const RingDepth& depth,
                           const RingTexture& uv, const MaterialSettings& settings, const TextureImage* texture);

struct GlowColour {
    std::array<float, 4> colour{1, 1, 1, 1};
    bool coloured = false;
};
// A flat glow quad drawn as a node of its own.
struct GlowQuad {
    Mesh mesh;
    float lod_distance = 0;  // its one level of detail reaches this far (+infinity)
    std::uint32_t flag_word = 0;
    std::uint32_t drawing_flags = 0;
    float radius = 0;
    std::array<VertexColour, 4> colours{};  // used only when coloured
};
inline constexpr std::uint32_t glow_node_flags = 0x38;
inline constexpr std::uint32_t glow_drawing_flags = 0x3800;
inline constexpr std::uint32_t glow_coloured_flag = 0x80000;
Result<GlowQuad> buildGlowQuad(core::Allocator& allocator, float size, float drop, const TextureImage* texture,
                               const GlowColour& colour);

// The shots' trail: a square across its start and three long quads through its axis at 0, 60 and
// 120 degrees; size class 0 is 100 wide and 20,000 long, 1 is 1,000 wide and 40,000 long.
Result<Mesh> buildTrailMesh(core::Allocator& allocator, const TextureImage* texture, std::uint8_t size_class);

// ---- flare tints

struct TintPicture {
    std::span<const std::uint8_t> pixels;  // RGBA8
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool converted = false;  // no longer in the pixels' first form: counts for nothing
    std::array<float, 4> rect{};  // x0, y0, x1, y1 as shares of the picture
};
// The tint of the rectangles of one or two pictures: their summed colour over its strongest
// channel, or white when nothing was summed.
std::array<float, 3> regionTint(std::span<const TintPicture, 2> pictures, std::uint32_t picture_count);

// ---- particle pools

struct ParticleSpec {
    std::uint64_t count = 0;
    std::string_view picture;
    std::uint8_t additive = 0;
    std::uint8_t second = 0;
};
inline constexpr std::array<ParticleSpec, 3> particle_specs{{
    {1000, "gunflare\\partic4", 1, 1},
    {1000, "gunflare\\partic7", 1, 2},
    {100, "gunflare\\case1", 0, 2},
}};

// A gun flare's particle: sixteen words that its simulation fills.
struct FlareParticle {
    std::array<float, 16> words{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0};
};
// A particle's sprite in the form sprite lists carry.
struct ParticleSprite {
    Vec3 offset;
    const void* picture = nullptr;
    float half_width = 0;
    float half_height = 0;
    float depth_bias = 0;
    std::array<float, 3> colour{1, 1, 1};
    std::array<float, 4> texture_rect{0, 1, 0, 1};
    float alpha = 1;
    std::uint8_t hidden = 0;
};

struct ParticlePool {
    MaterialRef material;  // empty
    const TextureImage* picture = nullptr;
    std::uint8_t material_kind = 2;
    MaterialSettings settings;
    bool additive = false;
    std::uint8_t second = 0;
    std::array<float, 2> range{0, 1};
    core::Allocator* allocator = nullptr;
    Slice<FlareParticle> particles;
    Slice<ParticleSprite> sprites;
    std::array<std::uint64_t, 4> random{};  // xoshiro256, the same at every start
    std::uint32_t cursor = 0;
    std::uint16_t level = 0;
};
// count × 4^level particles and sprites (level: the word's low byte). ImageMissing when the
// picture is found nowhere (after "Could not find image <name>"); OutOfMemory.
Result<ParticlePool> buildParticlePool(core::Allocator& allocator, MaterialManager& manager, const ParticleSpec& spec,
                                       std::uint16_t level);

// ---- the shader functions' registry

// An entry the scripts keep of a shader function a mod registered.
struct SurfaceFunctionEntry {
    std::string_view name;  // qualified, up to 64 bytes
    float value = 0;
    std::uint16_t number = 0;
    std::uint8_t kind = 0;
    bool disabled = false;
    std::array<std::uint8_t, 2> flags{};
};
struct SurfaceFunction {
    std::array<std::uint8_t, 16> reserved{};
    float value = 0;
    std::uint16_t number = 0;
    std::array<std::uint8_t, 2> flags{};
};
// The first entry of that name decides: its values when it is enabled and of kind 1, else none.
std::optional<SurfaceFunction> findSurfaceFunctionEntry(std::span<const SurfaceFunctionEntry> registry, std::string_view name);

// ---- releases

struct MeshQuintet {
    std::array<Mesh, 5> meshes;
};
struct QuadMeshSet {
    std::array<Mesh, 4> meshes;
};
// Records that begin with a Mesh: released one after another in pairs.
struct MeshHolder {
    Mesh mesh;
};
struct MeshPair {
    MeshHolder* first = nullptr;
    MeshHolder* second = nullptr;
};
struct MeshPairList {
    Slice<MeshPair> pairs;
    std::uint64_t count = 0;
};

void releaseMeshQuintet(MeshQuintet*& record, core::Allocator& allocator);
void releaseMeshRecord(MeshHolder*& record, core::Allocator& allocator);
void releaseMeshPairs(MeshPairList& list, core::Allocator& allocator);
void releaseFiveMeshes(std::span<Mesh, 5> meshes, core::Allocator& allocator);
void releaseQuadMeshSet(QuadMeshSet*& record, core::Allocator& allocator);
// The particle and sprite arrays of each pool, through the pool's own allocator.
void releaseParticlePools(std::span<ParticlePool> pools);
// The five tractor-beam holders.
void releaseTractorBeams(std::span<TractorBeamMeshes*, 5> holders, core::Allocator& allocator);

// Records that the effects' owners fill during a run; laid out here as far as their releases read
// them. Every array is owned through the allocator the release is given.

// One object's record of the scene: a large block, unless `shared_block` is 1 (someone else's),
// and an array of words.
struct SceneObjectRecord {
    Slice<std::uint8_t> block;
    Slice<std::uint32_t> words;
    std::uint8_t shared_block = 0;
};
// A listed mesh of the scene with its two arrays of 16- and 32-byte entries.
struct SceneListEntry {
    Mesh mesh;
    Slice<std::array<std::uint8_t, 16>> small_entries;
    Slice<std::array<std::uint8_t, 32>> large_entries;
};
inline constexpr std::size_t scene_object_record_count = 400;
inline constexpr std::size_t scene_list_entry_count = 50;
// Set up beside the picture farast2.
struct SceneRecords {
    std::array<Mesh, 7> meshes;
    std::array<SceneObjectRecord*, scene_object_record_count> objects{};
    std::array<SceneListEntry, scene_list_entry_count> entries{};
};
// The shield bubbles' levels of detail, four groups of further meshes and two blocks (set up with
// the pictures ffield and shield128).
struct ShieldBubbles {
    Slice<Mesh> levels;
    std::array<Slice<Mesh>, 4> groups;
    std::array<Slice<std::uint8_t>, 2> blocks;
};
inline constexpr std::size_t atmosphere_record_count = 64;
// The planets' atmospheres: a block per listed atmosphere and four meshes (the picture atmos).
struct Atmospheres {
    std::array<Slice<std::uint8_t>, atmosphere_record_count> records;
    std::array<Mesh, 4> meshes;
};
inline constexpr std::size_t listed_entry_count = 150;
// A list of up to 150 blocks with its head and state (beside the pictures laser2, trail3, jflare).
struct EntryList {
    std::array<Slice<std::uint8_t>, listed_entry_count> entries;
    std::uint32_t head = 0;
    std::uint32_t state = 0;
};

void releaseSceneRecords(SceneRecords& records, core::Allocator& allocator);
void releaseShieldBubbles(ShieldBubbles& bubbles, core::Allocator& allocator);
void releaseAtmospheres(Atmospheres& atmospheres, core::Allocator& allocator);
void releaseEntryList(EntryList& list, core::Allocator& allocator);

}  // namespace engine
