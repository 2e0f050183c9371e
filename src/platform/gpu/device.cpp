// The device: Vulkan instance and device, memory, deferred destruction, command buffers,
// submission and fences.
#include <fmt/format.h>

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "platform/gpu/vulkan_device.h"

namespace platform::gpu {


const char* vkResultName(VkResult r) {
    switch (r) {
        case VK_SUCCESS: return "VK_SUCCESS";
        case VK_NOT_READY: return "VK_NOT_READY";
        case VK_TIMEOUT: return "VK_TIMEOUT";
        case VK_ERROR_OUT_OF_HOST_MEMORY: return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case VK_ERROR_INITIALIZATION_FAILED: return "VK_ERROR_INITIALIZATION_FAILED";
        case VK_ERROR_DEVICE_LOST: return "VK_ERROR_DEVICE_LOST";
        case VK_ERROR_MEMORY_MAP_FAILED: return "VK_ERROR_MEMORY_MAP_FAILED";
        case VK_ERROR_LAYER_NOT_PRESENT: return "VK_ERROR_LAYER_NOT_PRESENT";
        case VK_ERROR_EXTENSION_NOT_PRESENT: return "VK_ERROR_EXTENSION_NOT_PRESENT";
        case VK_ERROR_FEATURE_NOT_PRESENT: return "VK_ERROR_FEATURE_NOT_PRESENT";
        case VK_ERROR_INCOMPATIBLE_DRIVER: return "VK_ERROR_INCOMPATIBLE_DRIVER";
        case VK_ERROR_TOO_MANY_OBJECTS: return "VK_ERROR_TOO_MANY_OBJECTS";
        case VK_ERROR_FORMAT_NOT_SUPPORTED: return "VK_ERROR_FORMAT_NOT_SUPPORTED";
        case VK_ERROR_SURFACE_LOST_KHR: return "VK_ERROR_SURFACE_LOST_KHR";
        case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR: return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
        case VK_SUBOPTIMAL_KHR: return "VK_SUBOPTIMAL_KHR";
        case VK_ERROR_OUT_OF_DATE_KHR: return "VK_ERROR_OUT_OF_DATE_KHR";
        case VK_ERROR_INVALID_SHADER_NV: return "VK_ERROR_INVALID_SHADER_NV";
        default: return "VkResult error";
    }
}

GpuFailure vulkanFailure(std::string_view function, std::string_view call, VkResult result) {
    return GpuFailure{function, fmt::format("{} failed ({})", call, vkResultName(result))};
}

void logValidation(std::string_view text) { core::logMessage(core::LogLevel::error, "gpu", text); }

namespace {

VKAPI_ATTR VkBool32 VKAPI_CALL onValidationMessage(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                   VkDebugUtilsMessageTypeFlagsEXT,
                                                   const VkDebugUtilsMessengerCallbackDataEXT* data,
                                                   void* user) {
    auto* device = static_cast<Device*>(user);
    if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) {
        std::string_view text = data && data->pMessage ? data->pMessage : "";
        logValidation(fmt::format("Vulkan validation: {}", text));
        if (device->on_validation_error) device->on_validation_error(text);
    } else if (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT) {
        core::logMessage(
            core::LogLevel::warning, "gpu",
            fmt::format("Vulkan validation: {}", data && data->pMessage ? data->pMessage : ""));
    }
    return VK_FALSE;
}

bool hasLayer(const char* name) {
    std::uint32_t n = 0;
    vkEnumerateInstanceLayerProperties(&n, nullptr);
    std::vector<VkLayerProperties> layers(n);
    vkEnumerateInstanceLayerProperties(&n, layers.data());
    return std::any_of(layers.begin(), layers.end(),
                       [&](const auto& l) { return std::strcmp(l.layerName, name) == 0; });
}

std::vector<std::string> instanceExtensions() {
    std::uint32_t n = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> props(n);
    vkEnumerateInstanceExtensionProperties(nullptr, &n, props.data());
    std::vector<std::string> names;
    for (const auto& p : props) names.emplace_back(p.extensionName);
    return names;
}

bool deviceHasExtension(VkPhysicalDevice physical, const char* name) {
    std::uint32_t n = 0;
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &n, nullptr);
    std::vector<VkExtensionProperties> props(n);
    vkEnumerateDeviceExtensionProperties(physical, nullptr, &n, props.data());
    return std::any_of(props.begin(), props.end(),
                       [&](const auto& p) { return std::strcmp(p.extensionName, name) == 0; });
}

int deviceRank(VkPhysicalDeviceType type) {
    switch (type) {
        case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 4;
        case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 3;
        case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
        case VK_PHYSICAL_DEVICE_TYPE_CPU: return 1;
        default: return 0;
    }
}

constexpr const char* create_device = "SDL_CreateGPUDevice";

GpuResult<void> makeInstance(Device* d, const DeviceOptions& options) {
    const std::vector<std::string> available = instanceExtensions();
    auto has = [&](std::string_view name) {
        return std::find(available.begin(), available.end(), name) != available.end();
    };
    std::vector<const char*> extensions;
    for (const std::string& e : options.instance_extensions) {
        if (!has(e)) return GpuFailure{create_device, fmt::format("the Vulkan instance lacks {}", e)};
        extensions.push_back(e.c_str());
    }
    for (const char* headless : {"VK_KHR_surface", "VK_EXT_headless_surface"}) {
        if (has(headless) && std::none_of(extensions.begin(), extensions.end(),
                                          [&](const char* e) { return std::strcmp(e, headless) == 0; }))
            extensions.push_back(headless);
    }
    std::vector<const char*> layers;
    d->debug = options.debug_mode;
    d->on_validation_error = options.on_validation_error;
    if (d->debug) {
        if (hasLayer("VK_LAYER_KHRONOS_validation")) layers.push_back("VK_LAYER_KHRONOS_validation");
        if (has(VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    }
    auto app = vkInfo<VkApplicationInfo>(VK_STRUCTURE_TYPE_APPLICATION_INFO);
    app.pApplicationName = "Obrynth";
    app.pEngineName = "Obrynth";
    app.apiVersion = VK_API_VERSION_1_1;
    auto ci = vkInfo<VkInstanceCreateInfo>(VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO);
    ci.pApplicationInfo = &app;
    ci.enabledExtensionCount = std::uint32_t(extensions.size());
    ci.ppEnabledExtensionNames = extensions.data();
    ci.enabledLayerCount = std::uint32_t(layers.size());
    ci.ppEnabledLayerNames = layers.data();
    VkResult r = vkCreateInstance(&ci, nullptr, &d->instance);
    if (r != VK_SUCCESS) return vulkanFailure(create_device, "vkCreateInstance", r);
    if (d->debug && has(VK_EXT_DEBUG_UTILS_EXTENSION_NAME)) {
        auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(d->instance, "vkCreateDebugUtilsMessengerEXT"));
        auto mi = vkInfo<VkDebugUtilsMessengerCreateInfoEXT>(
            VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT);
        mi.messageSeverity =
            VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
        mi.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                         VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                         VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
        mi.pfnUserCallback = onValidationMessage;
        mi.pUserData = d;
        if (create) create(d->instance, &mi, nullptr, &d->messenger);
    }
    return {};
}

GpuResult<void> pickPhysicalDevice(Device* d) {
    std::uint32_t n = 0;
    VkResult r = vkEnumeratePhysicalDevices(d->instance, &n, nullptr);
    if (r != VK_SUCCESS) return vulkanFailure(create_device, "vkEnumeratePhysicalDevices", r);
    std::vector<VkPhysicalDevice> all(n);
    vkEnumeratePhysicalDevices(d->instance, &n, all.data());
    int best = -1;
    for (VkPhysicalDevice p : all) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(p, &props);
        if (props.apiVersion < VK_API_VERSION_1_1) continue;
        std::uint32_t qn = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(p, &qn, nullptr);
        std::vector<VkQueueFamilyProperties> queues(qn);
        vkGetPhysicalDeviceQueueFamilyProperties(p, &qn, queues.data());
        for (std::uint32_t q = 0; q < qn; ++q) {
            if (!(queues[q].queueFlags & VK_QUEUE_GRAPHICS_BIT)) continue;
            if (deviceRank(props.deviceType) > best) {
                best = deviceRank(props.deviceType);
                d->physical = p;
                d->queue_family = q;
                d->properties = props;
            }
            break;
        }
    }
    if (!d->physical)
        return GpuFailure{create_device, "no Vulkan 1.1 device with a graphics queue was found"};
    vkGetPhysicalDeviceMemoryProperties(d->physical, &d->memory);
    return {};
}

GpuResult<void> makeLogicalDevice(Device* d) {
    VkPhysicalDeviceFeatures available;
    vkGetPhysicalDeviceFeatures(d->physical, &available);
    d->enabled.depthClamp = available.depthClamp;
    d->enabled.samplerAnisotropy = available.samplerAnisotropy;
    d->enabled.textureCompressionBC = available.textureCompressionBC;
    d->enabled.fillModeNonSolid = available.fillModeNonSolid;
    d->enabled.independentBlend = available.independentBlend;
    std::vector<const char*> extensions;
    d->has_swapchain_extension = deviceHasExtension(d->physical, VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    if (d->has_swapchain_extension) extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    float priority = 1.0f;
    auto qi = vkInfo<VkDeviceQueueCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO);
    qi.queueFamilyIndex = d->queue_family;
    qi.queueCount = 1;
    qi.pQueuePriorities = &priority;
    auto ci = vkInfo<VkDeviceCreateInfo>(VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO);
    ci.queueCreateInfoCount = 1;
    ci.pQueueCreateInfos = &qi;
    ci.enabledExtensionCount = std::uint32_t(extensions.size());
    ci.ppEnabledExtensionNames = extensions.data();
    ci.pEnabledFeatures = &d->enabled;
    VkResult r = vkCreateDevice(d->physical, &ci, nullptr, &d->device);
    if (r != VK_SUCCESS) return vulkanFailure(create_device, "vkCreateDevice", r);
    vkGetDeviceQueue(d->device, d->queue_family, 0, &d->queue);
    auto pi = vkInfo<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
    pi.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
    pi.queueFamilyIndex = d->queue_family;
    r = vkCreateCommandPool(d->device, &pi, nullptr, &d->setup_pool);
    if (r != VK_SUCCESS) return vulkanFailure(create_device, "vkCreateCommandPool", r);
    auto ai = vkInfo<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
    ai.commandPool = d->setup_pool;
    ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    ai.commandBufferCount = 1;
    r = vkAllocateCommandBuffers(d->device, &ai, &d->setup_cmd);
    if (r != VK_SUCCESS) return vulkanFailure(create_device, "vkAllocateCommandBuffers", r);
    return {};
}

void destroyCommandBufferRecord(Device* d, CommandBuffer& cb) {
    for (VkDescriptorPool p : cb.descriptor_pools) vkDestroyDescriptorPool(d->device, p, nullptr);
    for (UniformChunk& u : cb.uniform_chunks) {
        vkDestroyBuffer(d->device, u.buffer, nullptr);
        freeMemory(d, u.allocation);
    }
    for (VkFramebuffer f : cb.framebuffers) vkDestroyFramebuffer(d->device, f, nullptr);
    if (cb.pool) vkDestroyCommandPool(d->device, cb.pool, nullptr);
}

// Gives a finished (or cancelled) command buffer's per-use objects back for its next use.
void recycle(Device* d, std::unique_ptr<CommandBuffer> cb) {
    d->outstanding.erase(cb->serial);
    for (VkFramebuffer f : cb->framebuffers) vkDestroyFramebuffer(d->device, f, nullptr);
    cb->framebuffers.clear();
    for (VkDescriptorPool p : cb->descriptor_pools) vkResetDescriptorPool(d->device, p, 0);
    cb->descriptor_pool_index = 0;
    for (UniformChunk& u : cb->uniform_chunks) u.used = 0;
    cb->uniform_chunk_index = 0;
    cb->uniforms = {};
    cb->in_render_pass = false;
    cb->in_copy_pass = false;
    cb->presents.clear();
    cb->wait_semaphores.clear();
    cb->signal_semaphores.clear();
    if (cb->fence) {
        cb->fence->retired = true;
        if (!cb->fence->user_held) vkDestroyFence(d->device, cb->fence->fence, nullptr);
        cb->fence.reset();
    }
    vkResetCommandPool(d->device, cb->pool, 0);
    d->free_command_buffers.push_back(std::move(cb));
}

void runRetired(Device* d) {
    std::uint64_t lowest = d->outstanding.empty() ? ~std::uint64_t(0) : *d->outstanding.begin();
    auto done = std::stable_partition(d->retired.begin(), d->retired.end(),
                                      [&](const Retired& r) { return r.serial >= lowest; });
    std::vector<Retired> finished(std::make_move_iterator(done), std::make_move_iterator(d->retired.end()));
    d->retired.erase(done, d->retired.end());
    for (Retired& r : finished) r.destroy();
}

}  // namespace

void collectFinished(Device* d, bool wait) {
    for (std::size_t i = 0; i < d->in_flight.size();) {
        VkFence f = d->in_flight[i]->fence->fence;
        VkResult r =
            wait ? vkWaitForFences(d->device, 1, &f, VK_TRUE, UINT64_MAX) : vkGetFenceStatus(d->device, f);
        if (r == VK_SUCCESS) {
            std::unique_ptr<CommandBuffer> cb = std::move(d->in_flight[i]);
            d->in_flight.erase(d->in_flight.begin() + std::ptrdiff_t(i));
            recycle(d, std::move(cb));
        } else {
            ++i;
        }
    }
    runRetired(d);
}

bool serialOutstanding(Device* d, std::uint64_t serial) { return d->outstanding.count(serial) != 0; }

void flushSetup(Device* d) {
    if (!d->setup_recording) return;
    vkEndCommandBuffer(d->setup_cmd);
    d->setup_recording = false;
    auto si = vkInfo<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    si.commandBufferCount = 1;
    si.pCommandBuffers = &d->setup_cmd;
    if (vkQueueSubmit(d->queue, 1, &si, VK_NULL_HANDLE) == VK_SUCCESS) vkQueueWaitIdle(d->queue);
}

void retire(Device* d, std::function<void()> destroy) {
    // The set-up commands may name the object; they run before it goes.
    flushSetup(d);
    // Every command buffer acquired so far may use the object; the newest one's serial is below next_serial.
    d->retired.push_back(Retired{d->next_serial - 1, std::move(destroy)});
    runRetired(d);
}

GpuResult<Allocation> allocateMemory(Device* d, const VkMemoryRequirements& needs,
                                     VkMemoryPropertyFlags wanted, VkMemoryPropertyFlags fallback,
                                     std::string_view function) {
    for (VkMemoryPropertyFlags flags : {wanted, fallback}) {
        for (std::uint32_t i = 0; i < d->memory.memoryTypeCount; ++i) {
            if (!(needs.memoryTypeBits & (1u << i))) continue;
            if ((d->memory.memoryTypes[i].propertyFlags & flags) != flags) continue;
            auto ai = vkInfo<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
            ai.allocationSize = needs.size;
            ai.memoryTypeIndex = i;
            Allocation a;
            VkResult r = vkAllocateMemory(d->device, &ai, nullptr, &a.memory);
            if (r != VK_SUCCESS) return vulkanFailure(function, "vkAllocateMemory", r);
            if (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
                r = vkMapMemory(d->device, a.memory, 0, VK_WHOLE_SIZE, 0, &a.mapped);
                if (r != VK_SUCCESS) {
                    vkFreeMemory(d->device, a.memory, nullptr);
                    return vulkanFailure(function, "vkMapMemory", r);
                }
            }
            return a;
        }
    }
    return GpuFailure{function, "no memory type of the device fits"};
}

void freeMemory(Device* d, Allocation& a) {
    if (a.memory) vkFreeMemory(d->device, a.memory, nullptr);  // unmaps as well
    a = {};
}

VkCommandBuffer setupCommands(Device* d) {
    if (!d->setup_recording) {
        auto bi = vkInfo<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
        bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        vkBeginCommandBuffer(d->setup_cmd, &bi);
        d->setup_recording = true;
    }
    return d->setup_cmd;
}

void fullBarrier(VkCommandBuffer cmd) {
    auto b = vkInfo<VkMemoryBarrier>(VK_STRUCTURE_TYPE_MEMORY_BARRIER);
    b.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 1,
                         &b, 0, nullptr, 0, nullptr);
}

void transition(VkCommandBuffer cmd, VkImage image, VkImageAspectFlags aspect, VkImageLayout from,
                VkImageLayout to, std::uint32_t base_level, std::uint32_t levels, std::uint32_t base_layer,
                std::uint32_t layers) {
    auto b = vkInfo<VkImageMemoryBarrier>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER);
    b.srcAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    b.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    b.oldLayout = from;
    b.newLayout = to;
    b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    b.image = image;
    b.subresourceRange = {aspect, base_level, levels, base_layer, layers};
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0,
                         nullptr, 0, nullptr, 1, &b);
}

Device::~Device() {
    if (device) {
        flushSetup(this);
        vkDeviceWaitIdle(device);
        collectFinished(this, true);
        while (!windows.empty()) releaseWindow(this, windows.back()->window);
        // Command buffers acquired and never submitted are dropped with the device.
        outstanding.clear();
        runRetired(this);
        for (auto& cb : free_command_buffers) destroyCommandBufferRecord(this, *cb);
        free_command_buffers.clear();
        for (auto& [key, rp] : render_passes) vkDestroyRenderPass(device, rp, nullptr);
        for (auto& [key, pl] : pipeline_layouts) vkDestroyPipelineLayout(device, pl, nullptr);
        for (auto& [key, sl] : set_layouts) vkDestroyDescriptorSetLayout(device, sl, nullptr);
        if (setup_pool) vkDestroyCommandPool(device, setup_pool, nullptr);
        vkDestroyDevice(device, nullptr);
    }
    if (messenger) {
        auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
            vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
        if (destroy) destroy(instance, messenger, nullptr);
    }
    if (instance) vkDestroyInstance(instance, nullptr);
}

GpuResult<Device*> createDevice(const DeviceOptions& options) {
    // Should a step fail, the half-made device lets go of what it made.
    auto d = std::make_unique<Device>();
    if (!(options.shader_formats & shader_format_spirv))
        return GpuFailure{create_device,
                          "no GPU driver takes the shader formats offered (Vulkan takes SPIR-V)"};
    if (auto r = makeInstance(d.get(), options); !r) return r.failure();
    if (auto r = pickPhysicalDevice(d.get()); !r) return r.failure();
    if (auto r = makeLogicalDevice(d.get()); !r) return r.failure();
    return d.release();
}

void destroyDevice(Device* d) { delete d; }

std::uint32_t getShaderFormats(const Device*) { return shader_format_spirv; }

GpuResult<void> waitForIdle(Device* d) {
    std::lock_guard<std::mutex> hold(d->lock);
    VkResult r = vkDeviceWaitIdle(d->device);
    if (r != VK_SUCCESS) return vulkanFailure("SDL_WaitForGPUIdle", "vkDeviceWaitIdle", r);
    collectFinished(d, true);
    return {};
}

GpuResult<CommandBuffer*> acquireCommandBuffer(Device* d) {
    constexpr const char* fn = "SDL_AcquireGPUCommandBuffer";
    if (auto refused = refusedCreation(d, fn)) return *refused;
    std::lock_guard<std::mutex> hold(d->lock);
    collectFinished(d, false);
    std::unique_ptr<CommandBuffer> cb;
    if (!d->free_command_buffers.empty()) {
        cb = std::move(d->free_command_buffers.back());
        d->free_command_buffers.pop_back();
    } else {
        cb = std::make_unique<CommandBuffer>();
        cb->device = d;
        auto pi = vkInfo<VkCommandPoolCreateInfo>(VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO);
        pi.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
        pi.queueFamilyIndex = d->queue_family;
        VkResult r = vkCreateCommandPool(d->device, &pi, nullptr, &cb->pool);
        if (r != VK_SUCCESS) return vulkanFailure(fn, "vkCreateCommandPool", r);
        auto ai = vkInfo<VkCommandBufferAllocateInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO);
        ai.commandPool = cb->pool;
        ai.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        ai.commandBufferCount = 1;
        r = vkAllocateCommandBuffers(d->device, &ai, &cb->cmd);
        if (r != VK_SUCCESS) {
            vkDestroyCommandPool(d->device, cb->pool, nullptr);
            return vulkanFailure(fn, "vkAllocateCommandBuffers", r);
        }
    }
    auto bi = vkInfo<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
    bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    VkResult r = vkBeginCommandBuffer(cb->cmd, &bi);
    if (r != VK_SUCCESS) {
        d->free_command_buffers.push_back(std::move(cb));
        return vulkanFailure(fn, "vkBeginCommandBuffer", r);
    }
    cb->serial = d->next_serial++;
    d->outstanding.insert(cb->serial);
    return cb.release();
}

namespace {

GpuResult<std::shared_ptr<FenceState>> submit(CommandBuffer* cb, std::string_view fn, bool user_fence) {
    Device* d = cb->device;
    std::unique_ptr<CommandBuffer> owned(cb);
    // A pass left open ends here, so that what it recorded still runs.
    if (cb->in_render_pass) endRenderPass(&cb->render_pass);
    cb->in_copy_pass = false;
    std::lock_guard<std::mutex> hold(d->lock);
    for (SwapchainState* s : cb->presents) {
        Texture* image = s->images[s->image_index].get();
        transition(cb->cmd, image->image, VK_IMAGE_ASPECT_COLOR_BIT, image->resting,
                   VK_IMAGE_LAYOUT_PRESENT_SRC_KHR, 0, 1, 0, 1);
    }
    auto fence = std::make_shared<FenceState>();
    fence->user_held = user_fence;  // before the submission, which may finish and recycle at once
    auto failed = [&](std::string_view call, VkResult r) -> GpuResult<std::shared_ptr<FenceState>> {
        if (fence->fence) vkDestroyFence(d->device, fence->fence, nullptr);
        vkDeviceWaitIdle(d->device);
        recycle(d, std::move(owned));
        return vulkanFailure(fn, call, r);
    };
    VkResult r = vkEndCommandBuffer(cb->cmd);
    if (r != VK_SUCCESS) return failed("vkEndCommandBuffer", r);
    auto fi = vkInfo<VkFenceCreateInfo>(VK_STRUCTURE_TYPE_FENCE_CREATE_INFO);
    r = vkCreateFence(d->device, &fi, nullptr, &fence->fence);
    if (r != VK_SUCCESS) return failed("vkCreateFence", r);
    // New textures' first layouts are set before anything of this command buffer runs.
    flushSetup(d);
    std::vector<VkPipelineStageFlags> stages(cb->wait_semaphores.size(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    auto si = vkInfo<VkSubmitInfo>(VK_STRUCTURE_TYPE_SUBMIT_INFO);
    si.waitSemaphoreCount = std::uint32_t(cb->wait_semaphores.size());
    si.pWaitSemaphores = cb->wait_semaphores.data();
    si.pWaitDstStageMask = stages.data();
    si.commandBufferCount = 1;
    si.pCommandBuffers = &cb->cmd;
    si.signalSemaphoreCount = std::uint32_t(cb->signal_semaphores.size());
    si.pSignalSemaphores = cb->signal_semaphores.data();
    r = vkQueueSubmit(d->queue, 1, &si, fence->fence);
    if (r != VK_SUCCESS) return failed("vkQueueSubmit", r);
    VkResult present_failure = VK_SUCCESS;
    for (std::size_t i = 0; i < cb->presents.size(); ++i) {
        SwapchainState* s = cb->presents[i];
        auto pi = vkInfo<VkPresentInfoKHR>(VK_STRUCTURE_TYPE_PRESENT_INFO_KHR);
        pi.waitSemaphoreCount = 1;
        pi.pWaitSemaphores = &cb->signal_semaphores[i];
        pi.swapchainCount = 1;
        pi.pSwapchains = &s->swapchain;
        pi.pImageIndices = &s->image_index;
        VkResult pr = vkQueuePresentKHR(d->queue, &pi);
        if (pr == VK_ERROR_OUT_OF_DATE_KHR || pr == VK_SUBOPTIMAL_KHR) {
            s->needs_rebuild = true;
        } else if (pr != VK_SUCCESS && present_failure == VK_SUCCESS) {
            present_failure = pr;
        }
    }
    cb->fence = fence;
    d->in_flight.push_back(std::move(owned));
    if (present_failure != VK_SUCCESS) {
        // The work was submitted and is tracked like any other; only the frame wasn't shown,
        // and the caller hears of it. Nobody will hold the fence it was not given.
        fence->user_held = false;
        collectFinished(d, false);
        return vulkanFailure(fn, "vkQueuePresentKHR", present_failure);
    }
    collectFinished(d, false);
    return fence;
}

}  // namespace

GpuResult<void> submitCommandBuffer(CommandBuffer* cb) {
    if (auto refused = refusedCreation(cb->device, "SDL_SubmitGPUCommandBuffer")) {
        cancelCommandBuffer(cb);
        return *refused;
    }
    auto r = submit(cb, "SDL_SubmitGPUCommandBuffer", false);
    if (!r) return r.failure();
    return {};
}

GpuResult<Fence*> submitCommandBufferAndAcquireFence(CommandBuffer* cb) {
    if (auto refused = refusedCreation(cb->device, "SDL_SubmitGPUCommandBufferAndAcquireFence")) {
        cancelCommandBuffer(cb);
        return *refused;
    }
    auto r = submit(cb, "SDL_SubmitGPUCommandBufferAndAcquireFence", true);
    if (!r) return r.failure();
    return new Fence{std::move(*r)};
}

void cancelCommandBuffer(CommandBuffer* cb) {
    Device* d = cb->device;
    if (!cb->presents.empty()) {
        // A window's image was taken: its semaphore will be signalled and the image stays the
        // application's until presented. Dropping both would leave the next acquire waiting on
        // a semaphore still pending, and in the end on an image that never comes back. So what
        // was recorded is thrown away and the image goes back cleared to black.
        {
            std::lock_guard<std::mutex> hold(d->lock);
            if (cb->in_render_pass) vkCmdEndRenderPass(cb->cmd);
            cb->in_render_pass = false;
            cb->in_copy_pass = false;
            vkEndCommandBuffer(cb->cmd);
            vkResetCommandPool(d->device, cb->pool, 0);
            auto bi = vkInfo<VkCommandBufferBeginInfo>(VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO);
            bi.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
            vkBeginCommandBuffer(cb->cmd, &bi);
            for (SwapchainState* s : cb->presents) {
                Texture* image = s->images[s->image_index].get();
                transition(cb->cmd, image->image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED,
                           image->resting, 0, 1, 0, 1);
            }
        }
        for (SwapchainState* s : std::vector<SwapchainState*>(cb->presents)) {
            ColorTargetInfo black;
            black.texture = s->images[s->image_index].get();
            black.load_op = LoadOp::clear;
            black.clear_color = {0, 0, 0, 1};
            if (auto pass = beginRenderPass(cb, std::span(&black, 1), nullptr); pass.ok())
                endRenderPass(*pass);
        }
        (void)submit(cb, "SDL_CancelGPUCommandBuffer", false);
        return;
    }
    std::lock_guard<std::mutex> hold(d->lock);
    if (cb->in_render_pass) vkCmdEndRenderPass(cb->cmd);
    vkEndCommandBuffer(cb->cmd);
    recycle(d, std::unique_ptr<CommandBuffer>(cb));
    runRetired(d);
}

GpuResult<void> waitForFences(Device* d, bool wait_all, std::span<Fence* const> fences) {
    if (auto refused = refusedCreation(d, "SDL_WaitForGPUFences")) return *refused;
    std::vector<VkFence> handles;
    for (Fence* f : fences) {
        if (!f) return GpuFailure{"SDL_WaitForGPUFences", "a fence is missing"};
        if (!f->state->retired) handles.push_back(f->state->fence);
    }
    if (handles.empty()) return {};
    if (!wait_all && handles.size() < fences.size()) return {};  // one has already signalled
    VkResult r =
        vkWaitForFences(d->device, std::uint32_t(handles.size()), handles.data(), wait_all, UINT64_MAX);
    if (r != VK_SUCCESS) return vulkanFailure("SDL_WaitForGPUFences", "vkWaitForFences", r);
    std::lock_guard<std::mutex> hold(d->lock);
    collectFinished(d, false);
    return {};
}

bool queryFence(Device* d, Fence* f) {
    return f->state->retired || vkGetFenceStatus(d->device, f->state->fence) == VK_SUCCESS;
}

void releaseFence(Device* d, Fence* f) {
    if (!f) return;
    std::lock_guard<std::mutex> hold(d->lock);
    f->state->user_held = false;
    if (f->state->retired) vkDestroyFence(d->device, f->state->fence, nullptr);
    delete f;
}

}  // namespace platform::gpu
