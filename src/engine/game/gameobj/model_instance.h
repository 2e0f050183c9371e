// Model instances: one object's live copy of an SHP model. One ModelNode per part of the model,
// each with its own pose, animation and drawing state, the records that make the model's lights,
// engine glows and muzzle flashes, and the models that its gun and pod points carry. Every array
// is allocated once, at its final size, through the allocator the builder was given; a failed
// build frees all it made and answers OutOfMemory, so no partial instance is ever handed out.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/allocator.h"
#include "core/result.h"
#include "engine/kelvane/kvcore/kvcore.h"
#include "engine/kelvane/kvcore/kvmesh.h"
#include "engine/kelvane/scene/frame_draw_list.h"
#include "engine/kelvane/scene/scene_light.h"
#include "formats/model_library.h"
#include "formats/shp.h"

namespace engine {

// ---- what the model loader builds for a model: its meshes by part

// A level of detail as the renderer picks it: drawn up to its `max_distance`.
using LodEntry = LodLevel;

struct PartRenderData {
    std::vector<float> lod_distances;         // one per level of detail, as the model gives them
    std::vector<Mesh> meshes;                 // one per level of detail
    std::vector<LodEntry> lods;               // one per level of detail; a lone level is drawn at any distance
    // While the model cloaks: the blended set and the cloak set. Both share every array of
    // `meshes` but their surfaces, which are their own.
    std::vector<Mesh> blended_meshes;
    std::vector<LodEntry> blended_lods;
    std::vector<Mesh> cloak_meshes;
    std::vector<LodEntry> cloak_lods;
    std::uint8_t has_cloak = 0;
    std::vector<MaterialRef> materials;       // handed on to the renderer
    std::vector<std::uint32_t> mesh_materials;  // handed on to the renderer
    std::uint8_t has_buffers = 0;
    std::uint32_t draw_flags = 0;             // the shading flags of the levels that have faces
};

// The model's render data; frees its meshes with the allocator that built them.
struct ModelRenderData final : formats::ModelMeshes {
    std::vector<PartRenderData> parts;  // in the model's part order
    std::uint8_t light_test = 0;        // 1: whole-model lights: implicit lights are tested against the vertices
    core::Allocator* allocator = &core::heapAllocator();

    ModelRenderData() = default;
    ModelRenderData(const ModelRenderData&) = delete;
    ModelRenderData& operator=(const ModelRenderData&) = delete;
    ~ModelRenderData() override;
};

// A model and its meshes, as the library keeps them.
struct LoadedModel {
    const formats::ShpModel* model = nullptr;
    const ModelRenderData* render_data = nullptr;
};

// Finds a carried model by file name through the game's files (a mod's copy first).
class SubModelLoader {
public:
    virtual ~SubModelLoader() = default;
    virtual std::optional<LoadedModel> loadSubModel(std::string_view file_name) = 0;
};

// ---- the instance

struct NamedAnimation {
    std::uint64_t index = 0;
    std::uint8_t found = 0;
};

// The vertex buffers a node transforms its meshes into each frame.
struct NodeBuffers {
    Slice<Slice<Vec3>> mesh_vertices;  // one per mesh, 16 bytes a vertex
    Slice<Vec3> large;                 // sized for the largest mesh, 16 bytes a vertex
    Slice<Uv> small;                   // sized for the largest mesh, 8 bytes a vertex
    std::string_view name;             // the part's own name field
    std::span<const MaterialRef> materials;
    std::span<const std::uint32_t> mesh_materials;
    std::uint8_t owns_buffers = 0;
};

struct ModelNode {
    // drawing
    Vec3 pose_position;    // as last taken for drawing and motion
    Vec3 world_position;   // written by updateSceneTransforms
    std::span<const Mesh> meshes;
    std::uint32_t draw_flags = 0;  // bit 18: lit
    Mat3 world_axes;
    float draw_scale = 1;
    float far_distance = 0;
    std::uint32_t draw_mode = 3;
    std::uint32_t alpha = 255;
    std::uint8_t has_buffers = 0;
    NodeBuffers buffers;
    // pose
    Vec3 base_position;
    Vec3 pivot;
    Vec3 part_vector_a;  // lower aim limits, degrees
    Vec3 part_vector_b;  // upper aim limits, degrees
    Vec3 anim_rotation;
    Vec3 anim_offset;
    Vec3 aim_angles;
    Pose transform;      // relative to the parent (or the instance's centre): a point p of the part lies at position + axes · p
    Vec3 angles;
    Vec3 offset;
    Pose previous_transform;
    Vec3 previous_angles;
    Vec3 previous_offset;
    // animation
    std::span<const formats::AnimationClip> animations;
    NamedAnimation startup_animation;
    NamedAnimation fire_animation;
    NamedAnimation deploy_animation;
    std::uint64_t current_animation = 0;
    Mat3 base_frame;
    std::int32_t anim_length = 0;
    double anim_clock = 0;
    std::array<std::uint8_t, 3> aim_axes{};
    std::uint8_t aim_mirrored = 0;
    std::uint8_t moved = 0;
    std::uint8_t moved_for_draw = 0;
    std::uint8_t animated = 0;
    std::uint8_t play_mode = 0;  // 1 once, 2 loop, 3 back and forth; 0 stopped
    float play_speed = 0;        // frames a step; anim_clock holds the frame
    // structure
    std::span<const formats::ShpAttachment> attachments;
    std::uint64_t parent = 0;
    std::uint8_t has_parent = 0;
    std::uint32_t part_flags = 0;
    float hit_points = 0;
    std::int32_t full_hit_points = 0;
    std::int32_t component_id = 0;
    std::int32_t component_group = 0;
    std::array<std::int32_t, 3> part_values{};  // the first is the part's kind
    Mat3 pose_axes;
    // state
    std::uint8_t massless = 0;
    std::uint8_t destroyed = 0;
    std::uint8_t carries_guns = 0;
    std::uint8_t forcefield = 0;
    std::uint8_t previous_valid = 0;   // the drawing pose still follows the previous step
    std::uint8_t blend_by_angles = 0;  // the drawing pose blends the angles, not the frames
    std::uint8_t knocked_out = 0;      // swapped for its destroyed part
    std::uint8_t targetable = 1;       // a component the mission may make untargetable
    std::uint8_t disabled = 0;         // a component the mission switched off
    std::uint8_t light_index = 0;      // the forcefield hit ring's record it links to, while linked
    std::uint8_t light_linked = 0;
    std::array<std::uint8_t, 2> other_state{};
    // What the frame draws for the node: its own record, and a second one that can be drawn at
    // a copied pose (a carried ship's, fading as it is let go).
    NodeDrawRecord draw;
    NodeDrawRecord second_draw;
    std::uint8_t fade_follows = 0;
    std::uint8_t second_follows = 0;
    std::uint8_t second_drawn = 0;
};

// Two screen-facing sprites of a light's flare.
struct FlareSprite {
    MaterialRef picture;
    float size = 0;
    std::array<float, 3> factors{};
    std::array<float, 4> texture_range{};
    std::uint8_t no_picture = 0;
};

struct FlareRecord {
    std::array<FlareSprite, 2> sprites;
    std::array<float, 3> colour_a{};
    std::array<float, 3> colour_b{};
    float flare_value = 0;
    std::uint32_t drawing_value = 0;
};

struct LightAttachment {
    Vec3 position;
    FlareRecord flare;
    std::uint8_t has_flare = 0;
    std::uint64_t part_index = 0;
    std::array<std::uint32_t, 3> light_words{};  // the two explicit-light words and a third
    SceneLight light;
    std::uint8_t has_light = 0;
    // Blinking, on the scale of ten times the frame's time counter; a period of 0 never blinks.
    std::int32_t on_time = 0;
    std::int32_t off_time = 0;
    std::int32_t phase = 0;
    // The flare's two sprites as the frame draws them: the halo, then the core.
    float glow_size = 0;
    SpriteList glow;
    std::array<Sprite, 2> glow_sprites{};
    SceneLight second_light;
    std::uint8_t has_second_light = 0;
};

struct GlowDraw {
    MaterialRef material;
    float radius = 0;
    float reach = 0;
    std::uint32_t draw_flags = 0;
};

struct EngineGlow {
    Vec3 position;
    float width = 0;
    float height = 0;
    float length = 0;
    GlowDraw draw;
    MaterialRef material;
    std::uint64_t part_index = 0;
    Mat3 frame;
    std::uint8_t backward = 0;
    std::uint8_t afterburner = 0;
    std::uint8_t ripper_pincer = 0;
    std::uint8_t ripper = 0;
    NodeDrawRecord record;   // the glow's mesh, stretched each frame by the engine's strength
    std::uint8_t steady = 0; // drawn at full length whatever the strength
};

// The muzzle flashes' pictures and lights, by flash kind 0, 1 and 2 (large).
struct MuzzleFlashSet {
    std::array<MaterialRef, 3> materials{};
    std::array<std::array<float, 3>, 3> light_colours{};
    std::uint8_t no_lights = 0;
    std::uint8_t no_large_flash = 0;
};

struct MuzzleFlash {
    std::array<Uv, 16> uvs{};
    std::array<Uv, 16> large_uvs{};  // the large flash's second list
    std::uint32_t draw_flags = 0;
    std::uint64_t part_index = 0;
    const formats::ShpAttachment* attachment = nullptr;
    const MuzzleFlashSet* flash_set = nullptr;
    std::uint8_t flash_kind = 0;
    std::uint8_t second_flag = 0;
    std::int32_t flash_value = 0;
    MaterialRef material;
    SceneLight light;
    std::uint8_t has_light = 0;
};

struct ModelInstance;

struct SubModel {
    Vec3 position;
    ModelInstance* instance = nullptr;  // owned
    std::uint64_t part_index = 0;
    std::uint64_t attachment_index = 0;
    Mat3 frame;
};

// A model hung on the instance from outside (a missile rack's model); counts only while live.
struct CarriedInstance : SubModel {
    std::array<std::uint32_t, 2> launch_words{};
    std::uint8_t live = 0;
    std::array<float, 2> pair_a{};
    std::array<float, 2> pair_b{};
};

inline constexpr std::size_t carried_capacity = 20;

inline Mat3 zeroMat3() {
    Mat3 m;
    m.m[0][0] = m.m[1][1] = m.m[2][2] = 0;
    return m;
}

struct ModelInstance {
    Vec3 origin;
    Vec3 centre_shift;
    Vec3 bounds_min;
    Vec3 bounds_max;
    const formats::ShpModel* model = nullptr;
    const ModelRenderData* render_data = nullptr;
    Slice<ModelNode> nodes;
    Slice<std::uint64_t> node_order;  // every parent before its children
    Slice<LightAttachment> lights;
    Slice<EngineGlow> engine_glows;
    Slice<SubModel> sub_models;
    std::uint64_t sub_model_capacity = 0;
    Slice<MuzzleFlash> muzzles;
    Slice<CarriedInstance> carried;
    Mat3 axes;
    float mass = 0;
    float radius = 0;
    Mat3 inverse_inertia = zeroMat3();
    float scale = 1;
    std::uint8_t flag = 0;
};

// What the caller of buildModelInstance passes.
struct InstanceBuildOptions {
    const void* glow_picture_a = nullptr;
    const void* glow_picture_b = nullptr;
    std::array<MaterialRef, 7> engine_glow_materials{};  // classes 1 to 7
    const MuzzleFlashSet* muzzle_flashes = nullptr;       // null: no pictures and no lights
    SubModelLoader* loader = nullptr;
    std::uint8_t build_sub_models = 0;
    std::span<const std::uint8_t> mod_gun_bases;  // per mods' gun (type 16 on): its base class byte
};

// Sub-models hang at most this many levels deep.
inline constexpr std::uint64_t sub_model_depth_limit = 8;

Result<ModelInstance> buildModelInstance(core::Allocator& allocator, const formats::ShpModel& model,
                                         const ModelRenderData& render_data, const InstanceBuildOptions& options,
                                         std::uint64_t depth);
// Recomputes the centre of mass (moving the root nodes onto it), mass, bounds, radius and
// inverse inertia.
void recentreModelInstance(ModelInstance& instance, const formats::ShpModel& model);
// Frees everything the instance owns, sub-instances first, and leaves it empty.
void releaseModelInstance(ModelInstance& instance, core::Allocator& allocator);
// Sets or clears the lit bit of every lit part, here and on the instances hung at intact nodes.
void setInstanceLightsFlag(ModelInstance& instance, bool lit);
// The inverse of a 3x3, worked in double precision; none when it has none or a term is not finite.
std::optional<Mat3> invertFrame(const Mat3& m);

// The files a missile type is drawn with.
struct MissileModelInfo {
    std::string_view model_file;
    std::string_view inner_model_file;
    std::string_view third_file;
    std::uint32_t count = 0;
    std::uint8_t valid = 0;
};

// A mod's missile as its models go: its base type (negative none) and its own model files.
struct ModMissileModels {
    std::int16_t base = -1;
    std::string missile_model;
    std::string pod_model;
};

MissileModelInfo missileTypeInfo(std::uint16_t type, std::span<const ModMissileModels> mod_missiles);

// The model files carried at a gun, pod or missile point, by kind and index; null for none.
struct AttachmentModelFiles {
    const char* model_file = nullptr;
    const char* inner_model_file = nullptr;
    const char* third_file = nullptr;
    std::uint32_t count = 0;
};
const AttachmentModelFiles* attachmentModel(formats::AttachmentKind kind, std::uint32_t index);

}  // namespace engine
