// The renderer's GPU state (the `Gpu`): the device and the shaders it draws with, the pipeline
// map, the formats chosen at start-up, the graphics settings, the samplers, the shadow maps, the
// bloom's shaders and pipelines, the frame's render targets and the texture arrays. The parts
// that make and release these live beside it: gpu_pipelines, graphics_settings, gpu_textures,
// shadow_maps and bloom. Everything here runs on the main thread.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/error.h"
#include "engine/kelvane/kvtexture/texture_level.h"
#include "platform/gpu/gpu.h"

namespace engine {

// The draw state that selects a pipeline. Blend factors are numbered as Direct3D 7 numbers
// them (1 zero, 2 one, 5 source alpha, 6 inverse source alpha) and count only while blending is
// on; depth_test and depth_write count by their low bit.
struct PipelineKey {
    std::uint32_t src_blend = 0;
    std::uint32_t dst_blend = 0;
    bool blend = false;
    std::uint16_t variant = 0;
    std::uint8_t topology = 2;  // 0 points, 1 lines, 2 triangles
    bool depth_test = false;
    bool depth_write = false;
    std::uint8_t target = 0;    // 0 the scene, 1 over the finished frame, 2 and 3 frame-format
    std::uint8_t alpha = 0;     // 0 not written, 1 written (held bloom), 2 source factor one

    // One word of exactly the compared fields, so that equal keys pack alike.
    std::uint64_t packed() const {
        std::uint64_t word = std::uint64_t(variant) | std::uint64_t(topology) << 16 | std::uint64_t(target) << 24 |
                             std::uint64_t(alpha) << 32 | std::uint64_t(depth_test & 1) << 40 |
                             std::uint64_t(depth_write & 1) << 41 | std::uint64_t(blend) << 42;
        if (blend) word |= std::uint64_t(src_blend & 0xFF) << 48 | std::uint64_t(dst_blend & 0xFF) << 56;
        return word;
    }
};
inline bool operator==(const PipelineKey& a, const PipelineKey& b) { return a.packed() == b.packed(); }

struct PipelineKeyHash {
    std::size_t operator()(const PipelineKey& key) const {
        std::uint64_t x = key.packed();
        x ^= x >> 31;
        x *= 0x7fb5d329728ea185ull;
        x ^= x >> 27;
        return std::size_t(x);
    }
};

using PipelineMap = std::unordered_map<PipelineKey, platform::gpu::GraphicsPipeline*, PipelineKeyHash>;

// The graphics settings the `Gpu` keeps and applyGraphicsSettings compares against.
struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t percent = 100;
    std::uint8_t tag = 0;  // 0 a percentage of the window, 1 pixels
};

struct GraphicsSettings {
    FrameSize frame_size;
    bool sixteen_bit = false;
    std::uint8_t samples = 1;  // 1, 2, 4 or 8
    std::uint8_t filter = 1;   // 0 original, 1 trilinear, 2 crisp
    bool bloom = true;
    bool dither = false;
    bool vsync = true;
    bool pixel_lighting = true;
    std::uint8_t passed_through_1 = 0;
    std::uint8_t shadows = 1;  // 0 off, 1 low, 2 high
    bool cockpit_shadows = false;
    bool materials = true;
    std::uint8_t passed_through_2 = 0;
};

// The sun's shadow maps (see shadow_maps.h).
struct ShadowBox {
    float rows[3][4] = {};
    float far = 0;
    float texel = 0;
    float depth = 0;
    float step = 0;
};
struct ShadowBlock {
    ShadowBox boxes[5];
    std::uint32_t enabled = 0;
    std::uint32_t across = 0;
    std::uint32_t cockpit = 0;
    std::uint32_t unused = 0;
};
static_assert(sizeof(ShadowBlock) == 5 * 64 + 16, "the device shader's Shadows block");

struct ShadowMaps {
    platform::gpu::Texture* maps = nullptr;
    platform::gpu::Sampler* sampler = nullptr;
    platform::gpu::Shader* vertex_shader = nullptr;
    platform::gpu::Shader* fragment_shader = nullptr;
    platform::gpu::GraphicsPipeline* pipeline = nullptr;
    platform::gpu::Buffer* caster_vertices = nullptr;
    platform::gpu::Buffer* caster_indices = nullptr;
    platform::gpu::TransferBuffer* caster_transfer = nullptr;
    bool casters_made = false;
    std::uint32_t caster_capacity = 0;  // bytes of each casters' buffer; the transfer buffer has twice
    ShadowBlock block;
    std::uint8_t level = 0;
    platform::gpu::TextureFormat format = platform::gpu::TextureFormat::d16_unorm;
};

// A stage's code in the forms the device may take.
struct StageCode {
    std::span<const std::uint32_t> spirv;
    std::string_view metal;
};

// A mod's surface function bound to what it draws on.
struct SurfaceBinding {
    float parameters[4] = {};
    float bloom = 1;
    std::uint16_t variant = 0;
    bool see_through = false;
    bool writes_depth = false;
};

struct Texture;
using TextureRelease = void (*)(void* context, std::uint32_t gpu_id, Texture& texture);

// A texture as the engine holds it: its levels and its maps' on the CPU and, once drawn, its
// layer on the GPU. It owns every level's pixels.
struct Texture {
    TextureLevels levels;
    std::uint32_t gpu_id = 0;
    void* release_context = nullptr;
    TextureRelease release = nullptr;
    bool registered = false;
    TextureLevels normal_maps;
    TextureLevels material_maps;
    TextureLevels emissive_maps;
    std::optional<SurfaceBinding> surface;
    bool resend = false;
    std::uint8_t magnify = 0;
    bool uploaded = false;
};

// One 2D texture array shared by textures of one size, level count and format.
struct TextureArray {
    platform::gpu::Texture* colour = nullptr;
    platform::gpu::Texture* normal = nullptr;
    platform::gpu::Texture* material = nullptr;
    platform::gpu::Texture* emissive = nullptr;
    std::vector<std::uint16_t> free_layers;  // reused last in first out
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t level_count = 0;
    TextureFormat format = TextureFormat::rgba8;
    TextureFormat map_formats[3] = {};  // normal, material, emissive, once their arrays are made
    std::uint32_t allocated_layers = 0;
    std::uint32_t handed_out = 0;
};

struct PendingUpload {
    const TextureLevels* levels = nullptr;
    const TextureLevels* normal_maps = nullptr;
    const TextureLevels* material_maps = nullptr;
    const TextureLevels* emissive_maps = nullptr;
    Texture* texture = nullptr;
    std::uint32_t gpu_id = 0;
};

// One vertex as the device shader's inputs take it.
struct DeviceVertex {
    float position[4] = {};  // x, y, z, reciprocal w
    std::uint32_t diffuse = 0;  // bytes blue, green, red, alpha
    float uv[2] = {};
    std::int32_t layer = -1;  // in the batch's texture array; -1 untextured
    float view[3] = {};
    float normal[3] = {};
    std::uint32_t light_mask = 0;
    std::uint32_t shading = 0;
};
static_assert(sizeof(DeviceVertex) == 64, "the device shader's vertex");

// Consecutive draws that one indexed draw call draws. `key.target` is the pass the batch was
// queued for (0 scene, 1 overlay, 2 a reflection face), `key.alpha` its held bloom.
struct DrawBatch {
    PipelineKey key;
    float surface_parameters[4] = {};
    float bloom_share = 1;
    float object_rows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    std::uint32_t first_index = 0;
    std::uint32_t index_count = 0;
    std::uint16_t array = 0;
    bool textured = false;
    std::uint8_t face = 0;
    bool into_face = false;
    bool clamps = false;
    bool adds_linearly = false;
};

// The device shader's Lighting block.
struct LightEntry {
    float color[4] = {};
    float vector[4] = {};
    std::uint32_t mask = 0;
    std::uint32_t kind = 0;  // 0 directional, 1 point
    std::uint32_t shadowed = 0;
    std::uint32_t inclusive = 0;
};
inline constexpr std::size_t max_pixel_lights = 64;
struct LightingBlock {
    std::uint32_t count[4] = {};
    LightEntry lights[max_pixel_lights];
};
static_assert(sizeof(LightingBlock) == 3088, "the device shader's Lighting block");

struct ShadowFrame;

// What one frame queues between its start and its presentation.
struct FrameQueue {
    std::vector<DeviceVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<DrawBatch> batches;
    bool dropped = false;  // a draw failed: the frame is not shown
    std::uint32_t behind_mark = 0;
    bool behind_marked = false;
    std::uint64_t uploads_done = 0;  // queued uploads the frame's copy pass recorded
    const ShadowFrame* shadow_frame = nullptr;  // the frame's casters, kept until it is presented
    platform::gpu::Texture* behind = nullptr;   // the scene behind the first linearly added draw
    std::uint8_t face = 0;         // the reflection face drawn into
    bool into_face = false;
    bool reflections_begun = false;
};

// A mod's post effect as the GPU holds it.
struct PostEffect {
    platform::gpu::Shader* fragment = nullptr;
    platform::gpu::GraphicsPipeline* pipeline = nullptr;  // made on first use
    bool left_out = false;  // its pipeline failed: for the rest of the run
};
struct PostEffectRequest {
    std::uint32_t effect = 0;  // into the effects table
    float parameters[4] = {};
    std::uint8_t stage = 0;    // 0 before the interface, 1 after it
};
inline constexpr std::size_t max_post_effects_per_frame = 64;
// Fills the array with the frame's enabled requests in the order they run; gives their number.
using PostEffectSource = std::function<std::size_t(std::span<PostEffectRequest> requests)>;
struct PostEffects {
    std::vector<PostEffect> effects;
    PostEffectSource source;  // none: the mods' post effects aren't set up
    std::vector<PostEffectRequest> requests;  // the frame's, kept in order
    platform::gpu::Texture* effect_a = nullptr;
    platform::gpu::Texture* effect_b = nullptr;
    bool effect_textures_made = false;
    std::uint32_t width = 0, height = 0;
    float effect_time = 0;
};

// What the device can do, asked through these so that tests can stand in for other devices;
// empty functions ask the device itself.
struct GpuCapabilities {
    std::function<bool(platform::gpu::TextureFormat, platform::gpu::TextureType, std::uint32_t usage)> supports_format;
    std::function<bool(platform::gpu::TextureFormat, platform::gpu::SampleCount)> supports_samples;
    std::function<bool(platform::gpu::PresentMode)> supports_present_mode;
    std::function<platform::gpu::GpuResult<void>(platform::gpu::PresentMode)> set_present_mode;
};

// What the frame presenter and the post effects hold on the GPU beside the `Gpu`'s own objects.
// Whoever makes them installs this in the `Gpu`; releaseGpuResources calls it at its place in the
// teardown order, with the device still alive.
class PresenterObjects {
public:
    virtual ~PresenterObjects() = default;
    // The presenter's textures (the default for missing maps, the reflections' cube) and the
    // reflections' sampler.
    virtual void releaseTextures(platform::gpu::Device* device) = 0;
    // The presenter's own lists.
    virtual void freeLists() = 0;
    // The post effects' pipelines and shaders with their lists, and the presenter's two further
    // textures.
    virtual void releaseEffects(platform::gpu::Device* device) = 0;
};

struct Gpu {
    platform::gpu::Device* device = nullptr;
    const void* window = nullptr;
    GpuCapabilities capabilities;

    platform::gpu::Shader* device_vertex_shader = nullptr;
    platform::gpu::Shader* device_fragment_shader = nullptr;
    std::unordered_map<std::uint16_t, platform::gpu::Shader*> variant_shaders;
    PipelineMap pipelines;

    platform::gpu::TextureFormat output_format = platform::gpu::TextureFormat::r8g8b8a8_unorm;
    platform::gpu::TextureFormat frame_format = platform::gpu::TextureFormat::r8g8b8a8_unorm;
    platform::gpu::TextureFormat depth_format = platform::gpu::TextureFormat::d32_float;
    platform::gpu::SampleCount sample_count = platform::gpu::SampleCount::one;
    platform::gpu::PresentMode present_mode = platform::gpu::PresentMode::vsync;
    bool spirv = true;
    bool linear_light = false;
    bool frame_alpha_holds_bloom = false;
    std::uint32_t compressed_formats = 0;  // bit 1 BC1, 2 BC3, 3 BC5, 4 BC7

    GraphicsSettings settings;
    platform::gpu::Sampler* repeat_sampler = nullptr;
    platform::gpu::Sampler* clamp_sampler = nullptr;
    platform::gpu::Sampler* screen_sampler = nullptr;
    platform::gpu::Sampler* cube_sampler = nullptr;  // the reflections' cube, its nine levels
    // Bound where a batch has no texture of that kind: a 2D array of one layer, a cube of the
    // frame format, a 2D texture; each 1 by 1.
    platform::gpu::Texture* placeholder_array = nullptr;
    platform::gpu::Texture* placeholder_cube = nullptr;
    platform::gpu::Texture* placeholder_2d = nullptr;

    ShadowMaps shadows;
    StageCode shadow_vertex_code;
    StageCode shadow_fragment_code;

    StageCode bloom_vertex_code;
    StageCode bloom_fragment_code;
    platform::gpu::Shader* bloom_vertex_shader = nullptr;
    platform::gpu::Shader* bloom_fragment_shader = nullptr;
    platform::gpu::GraphicsPipeline* bloom_pipeline = nullptr;
    platform::gpu::GraphicsPipeline* output_pipeline = nullptr;
    platform::gpu::GraphicsPipeline* screen_pipeline = nullptr;
    float brightness = 1.0f;

    // The frame's render targets: the frame presenter makes them, releaseRenderTargets lets
    // them go.
    platform::gpu::Texture* scene_target = nullptr;
    platform::gpu::Texture* resolve_target = nullptr;
    platform::gpu::Texture* depth_target = nullptr;
    platform::gpu::Texture* bloom_targets[2] = {};
    bool bloom_targets_made = false;
    platform::gpu::Texture* finished_target = nullptr;
    platform::gpu::Texture* behind_target = nullptr;
    std::uint32_t target_width = 0;
    std::uint32_t target_height = 0;
    std::uint32_t bloom_width = 0;
    std::uint32_t bloom_height = 0;
    bool targets_made = false;
    platform::gpu::Texture* last_frame = nullptr;  // what a screenshot reads back

    std::vector<TextureArray> texture_arrays;
    std::vector<PendingUpload> pending_uploads;
    std::vector<std::uint32_t> released_ids;
    std::size_t released_ids_capacity = 1u << 16;  // the most ids one frame keeps for reuse
    bool warned_lost_layers = false;
    bool has_material_maps = false;
    bool warned_dropped_pixels = false;
    Texture default_texture;  // id 0: one white opaque pixel

    // The buffers the frame's draws go through; the frame presenter makes them.
    platform::gpu::Buffer* draw_vertices = nullptr;
    platform::gpu::Buffer* draw_indices = nullptr;
    platform::gpu::TransferBuffer* draw_transfer = nullptr;
    bool draw_buffers_made = false;
    PresenterObjects* presenter = nullptr;  // none until the frame presenter exists

    // What a drawn texture's release hook calls: the run's texture loading, which outlives the
    // `Gpu`; none: the `Gpu` itself.
    TextureRelease texture_release = nullptr;
    void* texture_release_context = nullptr;
    bool mod_effects = true;  // the frame draws the mods' shader variants only while set
    // The mods' functions that apply beyond a texture's own: the surface function of every lit
    // draw and the lighting function, with its parameters.
    std::optional<SurfaceBinding> everywhere_surface;
    std::uint16_t lighting_variant = 0;
    float lighting_parameters[4] = {};

    // The frame presenter's state: the frame being queued, the lights, the reflections' cube,
    // the present pipeline's format and what stays left out once it failed.
    FrameQueue frame;
    LightingBlock lighting;
    platform::gpu::Texture* reflection_cube = nullptr;
    bool reflections_failed = false;
    platform::gpu::TextureFormat screen_format = platform::gpu::TextureFormat::invalid;
    bool brightness_left_out = false;
    std::uint32_t draw_capacity = 0;  // bytes of each draw buffer; the transfer buffer has twice
    PostEffects post_effects;

    bool released = false;
};

// The device's answers, through the capabilities where a test stands in for them.
bool gpuSupportsFormat(const Gpu& gpu, platform::gpu::TextureFormat format, platform::gpu::TextureType type,
                       std::uint32_t usage);
bool gpuSupportsSamples(const Gpu& gpu, platform::gpu::TextureFormat format, platform::gpu::SampleCount count);

// Reports a failed GPU call as the engine reports every SDL failure: error(sdl) "<call>: <why>".
void logSdlError(const platform::gpu::GpuFailure& failure);

// Waits until the GPU is idle; a failure is logged and waiting goes no further.
void waitForGpuIdle(Gpu& gpu);

// A shader from the code the device takes; entry point "main" for SPIR-V, "main0" for Metal.
platform::gpu::GpuResult<platform::gpu::Shader*> makeStageShader(const Gpu& gpu, const StageCode& code,
                                                                 platform::gpu::ShaderStage stage,
                                                                 std::uint32_t samplers, std::uint32_t uniforms);
platform::gpu::GpuResult<platform::gpu::Shader*> makeStageShader(platform::gpu::Device* device, bool spirv,
                                                                 const StageCode& code,
                                                                 platform::gpu::ShaderStage stage,
                                                                 std::uint32_t samplers, std::uint32_t uniforms);

}  // namespace engine
