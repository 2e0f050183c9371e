// The engine's window as the GPU layer sees it: what claimWindow needs to present into it.
// The GPU layer links no window system; this is where the two meet, so that the engine and its
// tests claim a window the same way.
#pragma once

namespace platform {
class Window;
}
namespace platform::gpu {
struct WindowSurface;
}

namespace platform {

// A WindowSurface over `window`, made with Vulkan support (createWindow): its Vulkan surface
// and its drawable size in pixels, 0 by 0 while minimised, as createVulkanSurface and
// getVulkanDrawableSize give them. The device knows the window by gpuWindowId(window). The
// Window may move, but must not be destroyed before the device has released it.
gpu::WindowSurface gpuWindowSurface(const Window& window);
// How the device names `window` in releaseWindow and the swapchain calls: its SDL window, the
// same before and after the Window moves.
const void* gpuWindowId(const Window& window);

}  // namespace platform
