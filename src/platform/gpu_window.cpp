#include "platform/gpu_window.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <cstring>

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
        VkSurfaceKHR vk_surface{};
        if (sdl_window == nullptr ||
            !SDL_Vulkan_CreateSurface(sdl_window, static_cast<VkInstance>(instance), &vk_surface)) {
            *reason = (sdl_window == nullptr ? sdlFailure("SDL_Vulkan_CreateSurface", "no window")
                                             : sdlFailure("SDL_Vulkan_CreateSurface"))
                          .message();
            return false;
        }
        std::uint64_t handle = 0;  // a pointer or a 64-bit number, by the build's word size
        std::memcpy(&handle, &vk_surface, sizeof vk_surface);
        *made = handle;
        return true;
    };
    surface.drawable_size = [sdl_window] {
        std::pair<std::uint32_t, std::uint32_t> none{0, 0};
        if (sdl_window == nullptr) return none;
        if ((SDL_GetWindowFlags(sdl_window) & SDL_WINDOW_MINIMIZED) != 0) return none;
        int width = 0, height = 0;
        SDL_Vulkan_GetDrawableSize(sdl_window, &width, &height);
        if (width <= 0 || height <= 0) return none;
        return std::pair{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    };
    return surface;
}

const void* gpuWindowId(const Window& window) { return window.sdlWindow(); }

}  // namespace platform
