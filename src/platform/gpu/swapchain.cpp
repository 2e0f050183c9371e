// Windows claimed by the device: their surfaces, swapchains and presentation.
#include <fmt/format.h>

#include <algorithm>

#include "platform/gpu/vulkan_device.h"

namespace platform::gpu {

namespace {

SwapchainState* findWindow(Device* d, const void* window) {
    for (auto& w : d->windows) {
        if (w->window == window) return w.get();
    }
    return nullptr;
}

VkPresentModeKHR vkPresentMode(PresentMode m) {
    switch (m) {
        case PresentMode::immediate: return VK_PRESENT_MODE_IMMEDIATE_KHR;
        case PresentMode::mailbox: return VK_PRESENT_MODE_MAILBOX_KHR;
        default: return VK_PRESENT_MODE_FIFO_KHR;
    }
}

bool supportsMode(Device* d, VkSurfaceKHR surface, PresentMode mode) {
    if (mode == PresentMode::vsync) return true;  // FIFO is always there
    std::uint32_t n = 0;
    vkGetPhysicalDeviceSurfacePresentModesKHR(d->physical, surface, &n, nullptr);
    std::vector<VkPresentModeKHR> modes(n);
    vkGetPhysicalDeviceSurfacePresentModesKHR(d->physical, surface, &n, modes.data());
    return std::find(modes.begin(), modes.end(), vkPresentMode(mode)) != modes.end();
}

VkSurfaceFormatKHR pickFormat(Device* d, VkSurfaceKHR surface) {
    std::uint32_t n = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(d->physical, surface, &n, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(n);
    vkGetPhysicalDeviceSurfaceFormatsKHR(d->physical, surface, &n, formats.data());
    for (VkFormat wanted : {VK_FORMAT_B8G8R8A8_UNORM, VK_FORMAT_R8G8B8A8_UNORM}) {
        for (const auto& f : formats) {
            if (f.format == wanted && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR) return f;
        }
    }
    return formats.empty() ? VkSurfaceFormatKHR{VK_FORMAT_UNDEFINED, VK_COLOR_SPACE_SRGB_NONLINEAR_KHR}
                           : formats[0];
}

// (Re)makes the swapchain at the window's drawable size; a zero size (minimised) leaves none
// for now, whatever size the surface still reports: some window systems keep a minimised
// window's size on its surface.
GpuResult<void> buildSwapchain(Device* d, SwapchainState& s, std::string_view fn) {
    VkSurfaceCapabilitiesKHR caps;
    VkResult r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(d->physical, s.surface, &caps);
    if (r != VK_SUCCESS) return vulkanFailure(fn, "vkGetPhysicalDeviceSurfaceCapabilitiesKHR", r);
    std::pair<std::uint32_t, std::uint32_t> size{caps.currentExtent.width, caps.currentExtent.height};
    if (s.source.drawable_size) size = s.source.drawable_size();
    else if (size.first == 0xFFFFFFFFu) size = {0, 0};  // the surface leaves the size to the window
    const auto [w, h] = size;
    VkExtent2D extent = caps.currentExtent;
    if (extent.width == 0xFFFFFFFFu) {
        extent = {std::clamp(w, caps.minImageExtent.width, caps.maxImageExtent.width),
                  std::clamp(h, caps.minImageExtent.height, caps.maxImageExtent.height)};
    }
    if (w == 0 || h == 0) extent = {0, 0};
    vkDeviceWaitIdle(d->device);
    collectFinished(d, true);
    VkSwapchainKHR old = s.swapchain;
    destroySwapchain(d, s, true);
    s.swapchain = VK_NULL_HANDLE;
    s.needs_rebuild = false;
    s.wanted = {w, h};
    s.extent = extent;
    // The semaphores are new and may be fewer: the rotation starts again.
    s.next_acquire = 0;
    if (extent.width == 0 || extent.height == 0) {
        if (old) vkDestroySwapchainKHR(d->device, old, nullptr);
        return {};
    }
    auto ci = vkInfo<VkSwapchainCreateInfoKHR>(VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR);
    ci.surface = s.surface;
    ci.minImageCount = std::max(caps.minImageCount, 2u);
    if (caps.maxImageCount) ci.minImageCount = std::min(std::max(ci.minImageCount, 3u), caps.maxImageCount);
    ci.imageFormat = s.format.format;
    ci.imageColorSpace = s.format.colorSpace;
    ci.imageExtent = extent;
    ci.imageArrayLayers = 1;
    ci.imageUsage =
        VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT);
    ci.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    ci.preTransform = caps.currentTransform;
    ci.compositeAlpha =
        (caps.supportedCompositeAlpha & VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR)
            ? VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR
            : VkCompositeAlphaFlagBitsKHR(caps.supportedCompositeAlpha & -caps.supportedCompositeAlpha);
    ci.presentMode = vkPresentMode(s.mode);
    ci.clipped = VK_TRUE;
    ci.oldSwapchain = old;
    r = vkCreateSwapchainKHR(d->device, &ci, nullptr, &s.swapchain);
    if (old) vkDestroySwapchainKHR(d->device, old, nullptr);
    if (r != VK_SUCCESS) {
        s.swapchain = VK_NULL_HANDLE;
        return vulkanFailure(fn, "vkCreateSwapchainKHR", r);
    }
    std::uint32_t n = 0;
    vkGetSwapchainImagesKHR(d->device, s.swapchain, &n, nullptr);
    std::vector<VkImage> images(n);
    vkGetSwapchainImagesKHR(d->device, s.swapchain, &n, images.data());
    auto si = vkInfo<VkSemaphoreCreateInfo>(VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO);
    for (VkImage image : images) {
        auto t = std::make_unique<Texture>();
        t->info.format = formatFromVulkan(s.format.format);
        t->info.usage = texture_usage_color_target;
        t->info.width = extent.width;
        t->info.height = extent.height;
        t->image = image;
        t->swapchain = true;
        t->resting = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        s.images.push_back(std::move(t));
        VkSemaphore a = VK_NULL_HANDLE, b = VK_NULL_HANDLE;
        vkCreateSemaphore(d->device, &si, nullptr, &a);
        vkCreateSemaphore(d->device, &si, nullptr, &b);
        s.acquired.push_back(a);
        s.acquired_by.push_back(0);
        s.rendered.push_back(b);
    }
    return {};
}

}  // namespace

void destroySwapchain(Device* d, SwapchainState& s, bool keep_surface) {
    for (auto& t : s.images) {
        for (auto& [key, view] : t->target_views) vkDestroyImageView(d->device, view, nullptr);
    }
    s.images.clear();
    for (VkSemaphore sem : s.acquired) vkDestroySemaphore(d->device, sem, nullptr);
    for (VkSemaphore sem : s.rendered) vkDestroySemaphore(d->device, sem, nullptr);
    s.acquired.clear();
    s.acquired_by.clear();
    s.rendered.clear();
    if (!keep_surface) {
        if (s.swapchain) vkDestroySwapchainKHR(d->device, s.swapchain, nullptr);
        s.swapchain = VK_NULL_HANDLE;
        if (s.surface) vkDestroySurfaceKHR(d->instance, s.surface, nullptr);
        s.surface = VK_NULL_HANDLE;
    }
}

GpuResult<void> claimWindow(Device* d, const WindowSurface& window) {
    constexpr const char* fn = "SDL_ClaimWindowForGPUDevice";
    std::lock_guard<std::mutex> hold(d->lock);
    if (findWindow(d, window.window)) return GpuFailure{fn, "the window is already claimed"};
    if (!d->has_swapchain_extension) return GpuFailure{fn, "the device can't present (no VK_KHR_swapchain)"};
    if (!window.create_surface) return GpuFailure{fn, "the window gives no surface"};
    auto s = std::make_unique<SwapchainState>();
    s->window = window.window;
    s->source = window;
    std::uint64_t surface = 0;
    std::string reason;
    if (!window.create_surface(d->instance, &surface, &reason) || surface == 0)
        return GpuFailure{fn,
                          reason.empty() ? std::string("the window's Vulkan surface can't be made") : reason};
    s->surface = reinterpret_cast<VkSurfaceKHR>(surface);
    VkBool32 can_present = VK_FALSE;
    vkGetPhysicalDeviceSurfaceSupportKHR(d->physical, d->queue_family, s->surface, &can_present);
    if (!can_present) {
        destroySwapchain(d, *s, false);
        return GpuFailure{fn, "the device's queue can't present to this window"};
    }
    s->format = pickFormat(d, s->surface);
    if (auto r = buildSwapchain(d, *s, fn); !r) {
        destroySwapchain(d, *s, false);
        return r;
    }
    d->windows.push_back(std::move(s));
    return {};
}

void releaseWindow(Device* d, const void* window) {
    std::lock_guard<std::mutex> hold(d->lock);
    vkDeviceWaitIdle(d->device);
    auto it = std::find_if(d->windows.begin(), d->windows.end(),
                           [&](const auto& w) { return w->window == window; });
    if (it == d->windows.end()) return;
    destroySwapchain(d, **it, false);
    d->windows.erase(it);
}

bool windowSupportsPresentMode(Device* d, const void* window, PresentMode mode) {
    SwapchainState* s = findWindow(d, window);
    return s && supportsMode(d, s->surface, mode);
}

GpuResult<void> setSwapchainParameters(Device* d, const void* window, SwapchainComposition,
                                       PresentMode mode) {
    constexpr const char* fn = "SDL_SetGPUSwapchainParameters";
    std::lock_guard<std::mutex> hold(d->lock);
    SwapchainState* s = findWindow(d, window);
    if (!s) return GpuFailure{fn, "the window is not claimed by the device"};
    if (!supportsMode(d, s->surface, mode))
        return GpuFailure{fn, "the window doesn't support this present mode"};
    if (s->mode == mode) return {};
    s->mode = mode;
    return buildSwapchain(d, *s, fn);
}

TextureFormat getSwapchainTextureFormat(Device* d, const void* window) {
    SwapchainState* s = findWindow(d, window);
    return s ? formatFromVulkan(s->format.format) : TextureFormat::invalid;
}

GpuResult<SwapchainImage> waitAndAcquireSwapchainTexture(CommandBuffer* cb, const void* window) {
    constexpr const char* fn = "SDL_WaitAndAcquireGPUSwapchainTexture";
    Device* d = cb->device;
    if (auto refused = refusedCreation(d, fn)) return *refused;
    std::lock_guard<std::mutex> hold(d->lock);
    SwapchainState* s = findWindow(d, window);
    if (!s) return GpuFailure{fn, "the window is not claimed by the device"};
    if (std::find(cb->presents.begin(), cb->presents.end(), s) != cb->presents.end())
        return GpuFailure{fn, "the command buffer already holds this window's texture"};
    // A window resized (or minimised) since the swapchain was made gets a new one now. The
    // size compared is the one asked for, not the one the surface gave, so that a surface that
    // lags behind its window is not made again every frame.
    if (s->source.drawable_size) {
        auto [w, h] = s->source.drawable_size();
        if (w != s->wanted.width || h != s->wanted.height) s->needs_rebuild = true;
        else if (w == 0 || h == 0) return SwapchainImage{};  // still minimised
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (s->needs_rebuild || !s->swapchain) {
            if (auto r = buildSwapchain(d, *s, fn); !r) return r.failure();
        }
        if (!s->swapchain) return SwapchainImage{};  // minimised: nothing to show now
        // A semaphore is signalled again only once the frame that waited on it has finished.
        if (serialOutstanding(d, s->acquired_by[s->next_acquire])) {
            for (auto& flying : d->in_flight) {
                if (flying->serial == s->acquired_by[s->next_acquire])
                    vkWaitForFences(d->device, 1, &flying->fence->fence, VK_TRUE, UINT64_MAX);
            }
            collectFinished(d, false);
        }
        VkSemaphore acquired = s->acquired[s->next_acquire];
        std::uint32_t index = 0;
        VkResult r =
            vkAcquireNextImageKHR(d->device, s->swapchain, UINT64_MAX, acquired, VK_NULL_HANDLE, &index);
        if (r == VK_ERROR_OUT_OF_DATE_KHR) {
            s->needs_rebuild = true;
            continue;
        }
        if (r != VK_SUCCESS && r != VK_SUBOPTIMAL_KHR) return vulkanFailure(fn, "vkAcquireNextImageKHR", r);
        if (r == VK_SUBOPTIMAL_KHR) s->needs_rebuild = true;
        s->acquired_by[s->next_acquire] = cb->serial;
        s->next_acquire = (s->next_acquire + 1) % s->acquired.size();
        s->image_index = index;
        Texture* t = s->images[index].get();
        transition(cb->cmd, t->image, VK_IMAGE_ASPECT_COLOR_BIT, VK_IMAGE_LAYOUT_UNDEFINED, t->resting, 0, 1,
                   0, 1);
        cb->presents.push_back(s);
        cb->wait_semaphores.push_back(acquired);
        cb->signal_semaphores.push_back(s->rendered[index]);
        return SwapchainImage{t, s->extent.width, s->extent.height};
    }
    return SwapchainImage{};
}

}  // namespace platform::gpu
