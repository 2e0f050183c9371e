#include "platform/gpu_window.h"

#include "platform/gpu/gpu.h"
#include "platform/window.h"

namespace platform {

// The surface holds the SDL window, not the Window: a Window may move (into the run's video
// context, say) after the device has claimed it, and its SDL window stays the same.
gpu::WindowSurface gpuWindowSurface(const Window& window) {
    SDL_Window* sdl_window = window.sdlWindow();
    gpu::WindowSurface surface;
    surface.window = sdl_window;
    surface.create_surface = [sdl_window](void* instance, std::uint64_t* made, std::string* reason) {
        SdlResult<std::uint64_t> created = createVulkanSurface(sdl_window, instance);
        if (!created) {
            *reason = created.failure().message();
            return false;
        }
        *made = *created;
        return true;
    };
    surface.drawable_size = [sdl_window] {
        const Size size = getVulkanDrawableSize(sdl_window);
        if (size.width <= 0 || size.height <= 0) return std::pair<std::uint32_t, std::uint32_t>{0, 0};
        return std::pair{static_cast<std::uint32_t>(size.width), static_cast<std::uint32_t>(size.height)};
    };
    return surface;
}

const void* gpuWindowId(const Window& window) { return window.sdlWindow(); }

}  // namespace platform
