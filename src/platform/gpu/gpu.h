// The GPU layer: SDL3's GPU model (device, swapchain, command buffers, copy and render passes,
// graphics pipelines, textures, samplers, buffers, transfer buffers, fences) on Vulkan 1.1 or
// later. It offers the operations the engine draws with and no more. Shaders are SPIR-V with
// SDL3's resource layout: vertex uniform blocks in set 1, fragment samplers in set 2 and
// fragment uniform blocks in set 3, each numbered from binding 0 (set 0, vertex samplers, is
// not offered: nothing the engine draws samples in its vertex stage). Clip space is SDL3's too:
// y +1 is a target's first (top) row, for the window and textures alike; viewports, scissors
// and front faces are taken as they appear on the target, rows counted from its top.
//
// The `cycle` flags of textures and buffers are taken and need nothing: one queue runs every
// command buffer in order, behind barriers, so no contents in flight can be overwritten early.
// Transfer buffers, which the CPU writes, do cycle (mapTransferBuffer).
//
// Failures are values: a GpuFailure names the operation as SDL3 names it ("SDL_CreateGPUTexture")
// and says why. Objects released while the GPU may still use them are destroyed once every
// command buffer that was recorded before the release has finished. Calls on one device are
// made from one thread at a time (the engine draws from its main thread).
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/error.h"
#include "platform/sdl_result.h"

namespace platform::gpu {

struct Device;
struct Texture;
struct Buffer;
struct TransferBuffer;
struct Sampler;
struct Shader;
struct GraphicsPipeline;
struct CommandBuffer;
struct CopyPass;
struct RenderPass;
struct Fence;

// --- failures

// The GPU layer's failures are the platform layer's: the SDL3 operation's name and the reason.
using GpuFailure = SdlFailure;
template <typename T>
using GpuResult = SdlResult<T>;

// --- enumerations (SDL3's, in its order)

enum ShaderFormat : std::uint32_t {
    shader_format_invalid = 0,
    shader_format_private = 1u << 0,
    shader_format_spirv = 1u << 1,
    shader_format_dxbc = 1u << 2,
    shader_format_dxil = 1u << 3,
    shader_format_msl = 1u << 4,
    shader_format_metallib = 1u << 5,
};

enum class TextureFormat : std::uint8_t {
    invalid,
    r8_unorm,
    r8g8_unorm,
    r8g8b8a8_unorm,
    r8g8b8a8_unorm_srgb,
    b8g8r8a8_unorm,
    b8g8r8a8_unorm_srgb,
    b5g6r5_unorm,
    r16g16b16a16_float,
    r11g11b10_ufloat,
    r32_float,
    r16g16_unorm,
    r16g16b16a16_unorm,
    bc1_rgba_unorm,
    bc1_rgba_unorm_srgb,
    bc2_rgba_unorm,
    bc2_rgba_unorm_srgb,
    bc3_rgba_unorm,
    bc3_rgba_unorm_srgb,
    bc4_r_unorm,
    bc5_rg_unorm,
    bc6h_rgb_float,
    bc6h_rgb_ufloat,
    bc7_rgba_unorm,
    bc7_rgba_unorm_srgb,
    d16_unorm,
    d24_unorm,
    d32_float,
    d24_unorm_s8_uint,
    d32_float_s8_uint,
};

enum class TextureType : std::uint8_t { t2d, t2d_array, t3d, cube, cube_array };

enum TextureUsage : std::uint32_t {
    texture_usage_sampler = 1u << 0,
    texture_usage_color_target = 1u << 1,
    texture_usage_depth_stencil_target = 1u << 2,
};

enum class SampleCount : std::uint8_t { one, two, four, eight };

enum class PresentMode : std::uint8_t { vsync, immediate, mailbox };
enum class SwapchainComposition : std::uint8_t { sdr };

enum BufferUsage : std::uint32_t {
    buffer_usage_vertex = 1u << 0,
    buffer_usage_index = 1u << 1,
};
enum class TransferBufferUsage : std::uint8_t { upload, download };

enum class ShaderStage : std::uint8_t { vertex, fragment };

enum class Filter : std::uint8_t { nearest, linear };
enum class SamplerMipmapMode : std::uint8_t { nearest, linear };
enum class SamplerAddressMode : std::uint8_t { repeat, mirrored_repeat, clamp_to_edge };
enum class CompareOp : std::uint8_t {
    invalid,
    never,
    less,
    equal,
    less_or_equal,
    greater,
    not_equal,
    greater_or_equal,
    always
};

enum class VertexElementFormat : std::uint8_t {
    invalid,
    int1,
    uint1,
    float1,
    float2,
    float3,
    float4,
    ubyte4_norm,
    ubyte4,
    short2,
    ushort2_norm
};
enum class VertexInputRate : std::uint8_t { vertex, instance };
enum class PrimitiveType : std::uint8_t { triangle_list, triangle_strip, line_list, line_strip, point_list };
enum class FillMode : std::uint8_t { fill, line };
enum class CullMode : std::uint8_t { none, front, back };
enum class FrontFace : std::uint8_t { counter_clockwise, clockwise };
enum class BlendFactor : std::uint8_t {
    invalid,
    zero,
    one,
    src_color,
    one_minus_src_color,
    dst_color,
    one_minus_dst_color,
    src_alpha,
    one_minus_src_alpha,
    dst_alpha,
    one_minus_dst_alpha,
    constant_color,
    one_minus_constant_color,
    src_alpha_saturate
};
enum class BlendOp : std::uint8_t { invalid, add, subtract, reverse_subtract, min, max };
enum ColorComponent : std::uint8_t {
    color_component_r = 1,
    color_component_g = 2,
    color_component_b = 4,
    color_component_a = 8
};
enum class LoadOp : std::uint8_t { load, clear, dont_care };
enum class StoreOp : std::uint8_t { store, dont_care, resolve, resolve_and_store };
enum class IndexElementSize : std::uint8_t { sixteen_bit, thirty_two_bit };
enum class FlipMode : std::uint8_t { none, horizontal, vertical };

// --- descriptions

struct FColor {
    float r = 0, g = 0, b = 0, a = 0;
};

struct TextureCreateInfo {
    TextureType type = TextureType::t2d;
    TextureFormat format = TextureFormat::r8g8b8a8_unorm;
    std::uint32_t usage = texture_usage_sampler;
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    std::uint32_t layer_count_or_depth = 1;  // 6 for a cube
    std::uint32_t num_levels = 1;
    SampleCount sample_count = SampleCount::one;
};

struct SamplerCreateInfo {
    Filter min_filter = Filter::nearest;
    Filter mag_filter = Filter::nearest;
    SamplerMipmapMode mipmap_mode = SamplerMipmapMode::nearest;
    SamplerAddressMode address_mode_u = SamplerAddressMode::repeat;
    SamplerAddressMode address_mode_v = SamplerAddressMode::repeat;
    SamplerAddressMode address_mode_w = SamplerAddressMode::repeat;
    float mip_lod_bias = 0;
    float max_anisotropy = 1;
    CompareOp compare_op = CompareOp::invalid;
    float min_lod = 0;
    float max_lod = 1000;
    bool enable_anisotropy = false;
    bool enable_compare = false;
};

struct ShaderCreateInfo {
    std::span<const std::uint8_t> code;  // SPIR-V
    std::string entrypoint = "main";
    std::uint32_t format = shader_format_spirv;
    ShaderStage stage = ShaderStage::vertex;
    std::uint32_t num_samplers = 0;
    std::uint32_t num_storage_textures = 0;
    std::uint32_t num_storage_buffers = 0;
    std::uint32_t num_uniform_buffers = 0;
};

struct BufferCreateInfo {
    std::uint32_t usage = buffer_usage_vertex;
    std::uint32_t size = 0;
};

struct TransferBufferCreateInfo {
    TransferBufferUsage usage = TransferBufferUsage::upload;
    std::uint32_t size = 0;
};

struct VertexBufferDescription {
    std::uint32_t slot = 0;
    std::uint32_t pitch = 0;
    VertexInputRate input_rate = VertexInputRate::vertex;
};

struct VertexAttribute {
    std::uint32_t location = 0;
    std::uint32_t buffer_slot = 0;
    VertexElementFormat format = VertexElementFormat::invalid;
    std::uint32_t offset = 0;
};

struct VertexInputState {
    std::vector<VertexBufferDescription> vertex_buffer_descriptions;
    std::vector<VertexAttribute> vertex_attributes;
};

struct RasterizerState {
    FillMode fill_mode = FillMode::fill;
    CullMode cull_mode = CullMode::none;
    FrontFace front_face = FrontFace::counter_clockwise;
    float depth_bias_constant_factor = 0;
    float depth_bias_clamp = 0;
    float depth_bias_slope_factor = 0;
    bool enable_depth_bias = false;
    bool enable_depth_clip = true;  // off: depth is clamped into the viewport's range instead
};

struct MultisampleState {
    SampleCount sample_count = SampleCount::one;
};

struct DepthStencilState {
    CompareOp compare_op = CompareOp::always;
    bool enable_depth_test = false;
    bool enable_depth_write = false;
};

struct ColorTargetBlendState {
    BlendFactor src_color_blendfactor = BlendFactor::one;
    BlendFactor dst_color_blendfactor = BlendFactor::zero;
    BlendOp color_blend_op = BlendOp::add;
    BlendFactor src_alpha_blendfactor = BlendFactor::one;
    BlendFactor dst_alpha_blendfactor = BlendFactor::zero;
    BlendOp alpha_blend_op = BlendOp::add;
    std::uint8_t color_write_mask = 0xF;
    bool enable_blend = false;
};

struct ColorTargetDescription {
    TextureFormat format = TextureFormat::r8g8b8a8_unorm;
    ColorTargetBlendState blend_state;
};

struct GraphicsPipelineTargetInfo {
    std::vector<ColorTargetDescription> color_target_descriptions;
    TextureFormat depth_stencil_format = TextureFormat::invalid;
    bool has_depth_stencil_target = false;
};

struct GraphicsPipelineCreateInfo {
    Shader* vertex_shader = nullptr;
    Shader* fragment_shader = nullptr;
    VertexInputState vertex_input_state;
    PrimitiveType primitive_type = PrimitiveType::triangle_list;
    RasterizerState rasterizer_state;
    MultisampleState multisample_state;
    DepthStencilState depth_stencil_state;
    GraphicsPipelineTargetInfo target_info;
};

struct TextureTransferInfo {
    TransferBuffer* transfer_buffer = nullptr;
    std::uint32_t offset = 0;
    std::uint32_t pixels_per_row = 0;  // 0: the region's width
    std::uint32_t rows_per_layer = 0;  // 0: the region's height
};

struct TransferBufferLocation {
    TransferBuffer* transfer_buffer = nullptr;
    std::uint32_t offset = 0;
};

struct TextureRegion {
    Texture* texture = nullptr;
    std::uint32_t mip_level = 0;
    std::uint32_t layer = 0;
    std::uint32_t x = 0, y = 0, z = 0;
    std::uint32_t w = 0, h = 0, d = 1;
};

struct TextureLocation {
    Texture* texture = nullptr;
    std::uint32_t mip_level = 0;
    std::uint32_t layer = 0;
    std::uint32_t x = 0, y = 0, z = 0;
};

struct BufferRegion {
    Buffer* buffer = nullptr;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

struct BlitRegion {
    Texture* texture = nullptr;
    std::uint32_t mip_level = 0;
    std::uint32_t layer_or_depth_plane = 0;
    std::uint32_t x = 0, y = 0, w = 0, h = 0;
};

struct BlitInfo {
    BlitRegion source;
    BlitRegion destination;
    LoadOp load_op = LoadOp::dont_care;
    FColor clear_color;
    FlipMode flip_mode = FlipMode::none;
    Filter filter = Filter::nearest;
    bool cycle = false;
};

struct ColorTargetInfo {
    Texture* texture = nullptr;
    std::uint32_t mip_level = 0;
    std::uint32_t layer_or_depth_plane = 0;
    FColor clear_color;
    LoadOp load_op = LoadOp::load;
    StoreOp store_op = StoreOp::store;
    Texture* resolve_texture = nullptr;
    std::uint32_t resolve_mip_level = 0;
    std::uint32_t resolve_layer = 0;
    bool cycle = false;
    bool cycle_resolve_texture = false;
};

struct DepthStencilTargetInfo {
    Texture* texture = nullptr;
    float clear_depth = 0;
    LoadOp load_op = LoadOp::load;
    StoreOp store_op = StoreOp::store;
    LoadOp stencil_load_op = LoadOp::dont_care;
    StoreOp stencil_store_op = StoreOp::dont_care;
    bool cycle = false;
    std::uint8_t clear_stencil = 0;
    std::uint32_t mip_level = 0;  // which level and layer of the texture is drawn into
    std::uint32_t layer = 0;
};

struct BufferBinding {
    Buffer* buffer = nullptr;
    std::uint32_t offset = 0;
};

struct TextureSamplerBinding {
    Texture* texture = nullptr;
    Sampler* sampler = nullptr;
};

struct Viewport {  // in pixels from the target's top left
    float x = 0, y = 0, w = 0, h = 0, min_depth = 0, max_depth = 1;
};

struct Rect {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
};

// --- the device

struct DeviceOptions {
    // The shader formats the caller can give; the device takes SPIR-V, so it must be among them.
    std::uint32_t shader_formats = shader_format_spirv;
    // Vulkan's validation layers, their warnings and errors in the log.
    bool debug_mode = false;
    // Called with each validation error as well (debug mode), up to the device's destruction.
    std::function<void(std::string_view)> on_validation_error;
    // Instance extensions that the window system needs for its surfaces (SDL_Vulkan's list);
    // none for a device that only draws offscreen.
    std::vector<std::string> instance_extensions;
};

// SDL_CreateGPUDevice. Takes SPIR-V; fails when no Vulkan 1.1 device can be made.
GpuResult<Device*> createDevice(const DeviceOptions& options);
// SDL_DestroyGPUDevice: waits for the GPU, then lets every object go.
void destroyDevice(Device* device);
// SDL_GetGPUShaderFormats.
std::uint32_t getShaderFormats(const Device* device);
// SDL_GPUTextureSupportsFormat.
bool textureSupportsFormat(const Device* device, TextureFormat format, TextureType type, std::uint32_t usage);
// SDL_GPUTextureSupportsSampleCount.
bool textureSupportsSampleCount(const Device* device, TextureFormat format, SampleCount count);
// SDL_WaitForGPUIdle.
GpuResult<void> waitForIdle(Device* device);

// --- windows and swapchains

// A window that the device may present to. The window side (SDL) owns the window; the GPU
// layer asks it for a surface and for the drawable size, so that it needs no window system.
// On SDL2: the device is made with SDL_Vulkan_GetInstanceExtensions' list in
// DeviceOptions::instance_extensions, `create_surface` calls SDL_Vulkan_CreateSurface and
// `drawable_size` SDL_Vulkan_GetDrawableSize; `window` is the SDL_Window (SDL_WINDOW_VULKAN).
struct WindowSurface {
    const void* window = nullptr;  // identifies the window in later calls
    // Makes a VkSurfaceKHR (returned through `surface` as a 64-bit handle) on the VkInstance
    // given; false with `reason` filled when it can't.
    std::function<bool(void* instance, std::uint64_t* surface, std::string* reason)> create_surface;
    // The drawable size in pixels; 0 by 0 while the window is minimised.
    std::function<std::pair<std::uint32_t, std::uint32_t>()> drawable_size;
};

// SDL_ClaimWindowForGPUDevice: a vsync swapchain in the standard dynamic range.
GpuResult<void> claimWindow(Device* device, const WindowSurface& window);
// SDL_ReleaseWindowFromGPUDevice.
void releaseWindow(Device* device, const void* window);
// SDL_WindowSupportsGPUPresentMode.
bool windowSupportsPresentMode(Device* device, const void* window, PresentMode mode);
// SDL_SetGPUSwapchainParameters.
GpuResult<void> setSwapchainParameters(Device* device, const void* window, SwapchainComposition composition,
                                       PresentMode mode);
// SDL_GetGPUSwapchainTextureFormat.
TextureFormat getSwapchainTextureFormat(Device* device, const void* window);

struct SwapchainImage {
    Texture* texture = nullptr;  // none when the window can't show a frame now (minimised)
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
// SDL_WaitAndAcquireGPUSwapchainTexture: the texture is presented when `command_buffer` is
// submitted and is valid only until then.
GpuResult<SwapchainImage> waitAndAcquireSwapchainTexture(CommandBuffer* command_buffer, const void* window);

// --- command buffers and fences

// SDL_AcquireGPUCommandBuffer.
GpuResult<CommandBuffer*> acquireCommandBuffer(Device* device);
// SDL_PushGPUVertexUniformData / SDL_PushGPUFragmentUniformData: the data stays bound to the
// slot for later draws of this command buffer until pushed again.
void pushVertexUniformData(CommandBuffer* command_buffer, std::uint32_t slot, const void* data,
                           std::uint32_t size);
void pushFragmentUniformData(CommandBuffer* command_buffer, std::uint32_t slot, const void* data,
                             std::uint32_t size);
// SDL_SubmitGPUCommandBuffer. The command buffer is gone afterwards, even on failure.
GpuResult<void> submitCommandBuffer(CommandBuffer* command_buffer);
// SDL_SubmitGPUCommandBufferAndAcquireFence.
GpuResult<Fence*> submitCommandBufferAndAcquireFence(CommandBuffer* command_buffer);
// SDL_CancelGPUCommandBuffer: nothing recorded runs. A window texture acquired with it is still
// given back to the window, cleared to black, so that the window keeps presenting.
void cancelCommandBuffer(CommandBuffer* command_buffer);
// SDL_WaitForGPUFences.
GpuResult<void> waitForFences(Device* device, bool wait_all, std::span<Fence* const> fences);
// SDL_QueryGPUFence.
bool queryFence(Device* device, Fence* fence);
// SDL_ReleaseGPUFence.
void releaseFence(Device* device, Fence* fence);

// --- copy passes

// SDL_BeginGPUCopyPass.
GpuResult<CopyPass*> beginCopyPass(CommandBuffer* command_buffer);
// SDL_UploadToGPUTexture.
void uploadToTexture(CopyPass* pass, const TextureTransferInfo& source, const TextureRegion& destination,
                     bool cycle);
// SDL_UploadToGPUBuffer.
void uploadToBuffer(CopyPass* pass, const TransferBufferLocation& source, const BufferRegion& destination,
                    bool cycle);
// SDL_CopyGPUTextureToTexture.
void copyTextureToTexture(CopyPass* pass, const TextureLocation& source, const TextureLocation& destination,
                          std::uint32_t w, std::uint32_t h, std::uint32_t d, bool cycle);
// SDL_DownloadFromGPUTexture.
void downloadFromTexture(CopyPass* pass, const TextureRegion& source, const TextureTransferInfo& destination);
// SDL_DownloadFromGPUBuffer.
void downloadFromBuffer(CopyPass* pass, const BufferRegion& source,
                        const TransferBufferLocation& destination);
// SDL_EndGPUCopyPass.
void endCopyPass(CopyPass* pass);

// --- render passes and drawing

// SDL_BeginGPURenderPass.
GpuResult<RenderPass*> beginRenderPass(CommandBuffer* command_buffer,
                                       std::span<const ColorTargetInfo> color_targets,
                                       const DepthStencilTargetInfo* depth_stencil_target);
void bindGraphicsPipeline(RenderPass* pass, GraphicsPipeline* pipeline);
void setViewport(RenderPass* pass, const Viewport& viewport);
void setScissor(RenderPass* pass, const Rect& scissor);
void bindVertexBuffers(RenderPass* pass, std::uint32_t first_slot, std::span<const BufferBinding> bindings);
void bindIndexBuffer(RenderPass* pass, const BufferBinding& binding, IndexElementSize size);
void bindFragmentSamplers(RenderPass* pass, std::uint32_t first_slot,
                          std::span<const TextureSamplerBinding> bindings);
// SDL_DrawGPUPrimitives.
void drawPrimitives(RenderPass* pass, std::uint32_t num_vertices, std::uint32_t num_instances,
                    std::uint32_t first_vertex, std::uint32_t first_instance);
// SDL_DrawGPUIndexedPrimitives.
void drawIndexedPrimitives(RenderPass* pass, std::uint32_t num_indices, std::uint32_t num_instances,
                           std::uint32_t first_index, std::int32_t vertex_offset,
                           std::uint32_t first_instance);
// SDL_EndGPURenderPass.
void endRenderPass(RenderPass* pass);

// SDL_GenerateMipmapsForGPUTexture: each level from the one above, every layer (or face).
void generateMipmapsForTexture(CommandBuffer* command_buffer, Texture* texture);
// SDL_BlitGPUTexture: scales and converts between formats; outside any pass.
void blitTexture(CommandBuffer* command_buffer, const BlitInfo& info);

// --- resources

// SDL_CreateGPUTexture / SDL_ReleaseGPUTexture.
GpuResult<Texture*> createTexture(Device* device, const TextureCreateInfo& info);
void releaseTexture(Device* device, Texture* texture);
// SDL_CreateGPUSampler / SDL_ReleaseGPUSampler.
GpuResult<Sampler*> createSampler(Device* device, const SamplerCreateInfo& info);
void releaseSampler(Device* device, Sampler* sampler);
// SDL_CreateGPUShader / SDL_ReleaseGPUShader.
GpuResult<Shader*> createShader(Device* device, const ShaderCreateInfo& info);
void releaseShader(Device* device, Shader* shader);
// SDL_CreateGPUGraphicsPipeline / SDL_ReleaseGPUGraphicsPipeline.
GpuResult<GraphicsPipeline*> createGraphicsPipeline(Device* device, const GraphicsPipelineCreateInfo& info);
void releaseGraphicsPipeline(Device* device, GraphicsPipeline* pipeline);
// SDL_CreateGPUBuffer / SDL_ReleaseGPUBuffer.
GpuResult<Buffer*> createBuffer(Device* device, const BufferCreateInfo& info);
void releaseBuffer(Device* device, Buffer* buffer);
// SDL_CreateGPUTransferBuffer / SDL_ReleaseGPUTransferBuffer.
GpuResult<TransferBuffer*> createTransferBuffer(Device* device, const TransferBufferCreateInfo& info);
void releaseTransferBuffer(Device* device, TransferBuffer* transfer_buffer);
// SDL_MapGPUTransferBuffer: with `cycle`, a buffer the GPU still reads or writes is swapped
// for a fresh one, so that the bytes in flight are not overwritten.
GpuResult<void*> mapTransferBuffer(Device* device, TransferBuffer* transfer_buffer, bool cycle);
// SDL_UnmapGPUTransferBuffer.
void unmapTransferBuffer(Device* device, TransferBuffer* transfer_buffer);

// Objects made by the create functions above and not yet released (textures, samplers,
// shaders, pipelines, buffers, transfer buffers): what a caller that releases what it made on
// failure can be checked against.
std::int64_t liveObjectCount(const Device* device);
// For tests: while set, each create function, and the calls that begin a frame's work
// (SDL_AcquireGPUCommandBuffer, SDL_BeginGPUCopyPass, SDL_BeginGPURenderPass,
// SDL_WaitAndAcquireGPUSwapchainTexture, SDL_MapGPUTransferBuffer, SDL_WaitForGPUFences and both
// submits), asks `refuse` with its SDL name first and fails ("refused") when it answers true; a
// refused submit cancels its command buffer. An empty function refuses nothing. A function that
// counts the calls of one name fails the n-th.
void setCreationRefusal(Device* device, std::function<bool(std::string_view function)> refuse);

// SDL_CalculateGPUTextureFormatSize: bytes of a w x h x d region as tightly packed.
std::uint32_t calculateTextureFormatSize(TextureFormat format, std::uint32_t w, std::uint32_t h,
                                         std::uint32_t d);

}  // namespace platform::gpu
