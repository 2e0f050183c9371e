#include "platform/gpu_window.h"

#include "platform/gpu/gpu.h"
#include "platform/window.h"

namespace platform {

gpu::WindowSurface gpuWindowSurface(const Window& window) {
    gpu::WindowSurface surface;
    surface.window = gpuWindowId(window);
    const Window* source = &window;
    surface.create_surface = [source](void* instance, std::uint64_t* made, std::string* reason) {
        auto created = createVulkanSurface(*source, instance);
        if (!created) {
            *reason = created.failure().message();
            return false;
        }
        *made = *created;
        return true;
    };
    surface.drawable_size = [source] {
        const Size size = getVulkanDrawableSize(*source);
        if (size.width <= 0 || size.height <= 0) return std::pair<std::uint32_t, std::uint32_t>{0, 0};
        return std::pair{static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height)};
    };
    return surface;
}

const void* gpuWindowId(const Window& window) { return window.sdlWindow(); }

}  // namespace platform
