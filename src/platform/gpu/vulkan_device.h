// The GPU layer's Vulkan objects, shared by its source files only.
#pragma once
#include <vulkan/vulkan.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"

namespace platform::gpu {

// A Vulkan description with its type set and every other field zero.
template <typename T>
T vkInfo(VkStructureType type) {
    T info{};
    info.sType = type;
    return info;
}

struct FormatInfo {
    VkFormat vk = VK_FORMAT_UNDEFINED;
    std::uint32_t block_bytes = 0;  // bytes of a texel, or of a 4x4 block
    std::uint32_t block_side = 1;   // 4 for block-compressed formats
    bool depth = false;
    bool stencil = false;
};
const FormatInfo& formatInfo(TextureFormat format);
TextureFormat formatFromVulkan(VkFormat format);
VkSampleCountFlagBits vkSamples(SampleCount count);

struct Allocation {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    void* mapped = nullptr;
};

// Objects are destroyed once every command buffer acquired before their release has finished.
struct Retired {
    std::uint64_t serial = 0;
    std::function<void()> destroy;
};

struct Texture {
    TextureCreateInfo info;
    VkImage image = VK_NULL_HANDLE;
    Allocation allocation;
    VkImageView sample_view = VK_NULL_HANDLE;
    std::map<std::uint64_t, VkImageView> target_views;  // by (level, layer)
    VkImageLayout resting = VK_IMAGE_LAYOUT_GENERAL;    // the layout between operations
    VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
    bool swapchain = false;  // owned by its swapchain, not released by the user
    std::uint32_t layers() const { return info.type == TextureType::t3d ? 1 : info.layer_count_or_depth; }
};

struct Buffer {
    BufferCreateInfo info;
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation allocation;
};

struct TransferBacking {
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation allocation;
    std::uint64_t last_use = 0;  // serial of the last command buffer that copied with it
};

struct TransferBuffer {
    TransferBufferCreateInfo info;
    std::vector<TransferBacking> backings;
    std::size_t current = 0;
    TransferBacking& active() { return backings[current]; }
};

struct Sampler {
    VkSampler sampler = VK_NULL_HANDLE;
};

struct Shader {
    VkShaderModule module = VK_NULL_HANDLE;
    std::string entrypoint;
    ShaderStage stage = ShaderStage::vertex;
    std::uint32_t num_samplers = 0;
    std::uint32_t num_uniform_buffers = 0;
};

struct GraphicsPipeline {
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;  // owned by the device's cache
    std::array<VkDescriptorSetLayout, 4> set_layouts{};
    std::array<std::uint32_t, 4> set_counts{};  // samplers in sets 0 and 2, uniform blocks in 1 and 3
};

struct FenceState {
    VkFence fence = VK_NULL_HANDLE;
    bool user_held = false;  // a Fence handle was given out and not yet released
    bool retired = false;    // its command buffer has finished and was recycled
};

struct Fence {
    std::shared_ptr<FenceState> state;
};

struct UniformChunk {
    VkBuffer buffer = VK_NULL_HANDLE;
    Allocation allocation;
    VkDeviceSize used = 0;
};

struct UniformBinding {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceSize offset = 0;
};

struct SwapchainState;

struct RenderPass {
    CommandBuffer* command_buffer = nullptr;
    GraphicsPipeline* pipeline = nullptr;
    std::array<bool, 4> dirty{};
    std::array<std::array<TextureSamplerBinding, 16>, 2> samplers{};        // vertex, fragment
    std::vector<std::pair<Texture*, VkImageSubresourceRange>> attachments;  // to restore at the end
    std::uint32_t width = 0, height = 0;
    bool index_bound = false;
};

struct CopyPass {
    CommandBuffer* command_buffer = nullptr;
};

struct CommandBuffer {
    Device* device = nullptr;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    std::uint64_t serial = 0;
    std::shared_ptr<FenceState> fence;
    std::vector<VkDescriptorPool> descriptor_pools;
    std::size_t descriptor_pool_index = 0;
    std::vector<UniformChunk> uniform_chunks;
    std::size_t uniform_chunk_index = 0;
    std::array<std::array<UniformBinding, 8>, 2> uniforms{};  // vertex, fragment
    std::vector<VkFramebuffer> framebuffers;
    std::vector<SwapchainState*> presents;
    std::vector<VkSemaphore> wait_semaphores;
    std::vector<VkSemaphore> signal_semaphores;
    RenderPass render_pass;
    CopyPass copy_pass;
    bool in_render_pass = false;
    bool in_copy_pass = false;
};

struct SwapchainState {
    const void* window = nullptr;
    WindowSurface source;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    VkSurfaceFormatKHR format{};
    PresentMode mode = PresentMode::vsync;
    VkExtent2D extent{};
    VkExtent2D wanted{};  // the window's drawable size when the swapchain was last made
    std::vector<std::unique_ptr<Texture>> images;
    std::vector<VkSemaphore> acquired;       // one per image slot, rotated
    std::vector<std::uint64_t> acquired_by;  // serial of the command buffer that waits on each
    std::vector<VkSemaphore> rendered;       // one per image
    std::size_t next_acquire = 0;
    std::uint32_t image_index = 0;
    bool needs_rebuild = false;
};

struct Device {
    Device() = default;
    // Waits for the GPU, releases the windows and every retired object, then lets the device and
    // the instance go; a device made only in part lets go of what was made.
    ~Device();

    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties{};
    VkPhysicalDeviceFeatures enabled{};
    VkPhysicalDeviceMemoryProperties memory{};
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
    bool has_swapchain_extension = false;
    bool debug = false;
    std::function<void(std::string_view)> on_validation_error;

    std::mutex lock;
    std::uint64_t next_serial = 1;
    std::set<std::uint64_t> outstanding;  // serials acquired and not yet finished
    std::vector<std::unique_ptr<CommandBuffer>> free_command_buffers;
    std::vector<std::unique_ptr<CommandBuffer>> in_flight;
    std::vector<Retired> retired;

    // Layout transitions of new textures, submitted ahead of the next command buffer.
    VkCommandPool setup_pool = VK_NULL_HANDLE;
    VkCommandBuffer setup_cmd = VK_NULL_HANDLE;
    bool setup_recording = false;

    std::map<std::vector<std::uint32_t>, VkRenderPass> render_passes;
    std::map<std::uint64_t, VkDescriptorSetLayout> set_layouts;
    std::map<std::array<std::uint32_t, 4>, VkPipelineLayout> pipeline_layouts;
    std::vector<std::unique_ptr<SwapchainState>> windows;

    // Textures, samplers, shaders, pipelines, buffers and transfer buffers made and not yet
    // released, and the test hook that refuses creations (see setCreationRefusal).
    std::atomic<std::int64_t> live_objects{0};
    std::function<bool(std::string_view)> refuse_creation;
    std::mutex refuse_lock;
};

// Internal operations shared by the source files.
GpuFailure vulkanFailure(std::string_view function, std::string_view call, VkResult result);
const char* vkResultName(VkResult result);
GpuResult<Allocation> allocateMemory(Device* device, const VkMemoryRequirements& needs,
                                     VkMemoryPropertyFlags wanted, VkMemoryPropertyFlags fallback,
                                     std::string_view function);
void freeMemory(Device* device, Allocation& allocation);
void retire(Device* device, std::function<void()> destroy);
void collectFinished(Device* device, bool wait);
bool serialOutstanding(Device* device, std::uint64_t serial);
VkCommandBuffer setupCommands(Device* device);
void flushSetup(Device* device);
void fullBarrier(VkCommandBuffer cmd);
void transition(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                VkImageLayout to, std::uint32_t base_level, std::uint32_t levels, std::uint32_t base_layer,
                std::uint32_t layers);
VkImageView targetView(Device* device, Texture* texture, std::uint32_t level, std::uint32_t layer);
void destroySwapchain(Device* device, SwapchainState& state, bool keep_surface);
void logValidation(std::string_view text);
// The test hook's answer for a creation named `function`: a failure to return, or none.
std::optional<GpuFailure> refusedCreation(Device* device, std::string_view function);

}  // namespace platform::gpu
