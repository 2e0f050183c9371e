#include "platform/window.h"

#include <SDL.h>
#include <SDL_vulkan.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>

#include "platform/timer.h"

namespace platform {

Window::Window(Window&& other) noexcept { *this = std::move(other); }

Window& Window::operator=(Window&& other) noexcept {
    if (this != &other) {
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        window_ = std::exchange(other.window_, nullptr);
        last_motion_ns_ = other.last_motion_ns_;
        text_input_ = other.text_input_;
        pending_backspace_ = other.pending_backspace_;
        std::copy(std::begin(other.text_buffer_), std::end(other.text_buffer_), text_buffer_);
        text_position_ = other.text_position_;
        text_length_ = other.text_length_;
    }
    return *this;
}

Window::~Window() {
    if (window_ != nullptr) SDL_DestroyWindow(window_);
}

SdlResult<Window> createWindow(std::string_view title, int width, int height,
                               std::uint64_t flags) {
    Uint32 sdl_flags = SDL_WINDOW_SHOWN;
    if (flags & window_fullscreen) sdl_flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (flags & window_resizable) sdl_flags |= SDL_WINDOW_RESIZABLE;
    if (flags & window_high_pixel_density) sdl_flags |= SDL_WINDOW_ALLOW_HIGHDPI;
    if (flags & window_hidden) sdl_flags = (sdl_flags & ~SDL_WINDOW_SHOWN) | SDL_WINDOW_HIDDEN;
    if (flags & window_borderless) sdl_flags |= SDL_WINDOW_BORDERLESS;
    const std::string text(title);
    SDL_Window* made = SDL_CreateWindow(text.c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, width, height,
                                        sdl_flags | SDL_WINDOW_VULKAN);
    if (made == nullptr) {
        // No Vulkan on this video driver: the window still opens, and the GPU device that
        // wants to draw into it reports what it lacks.
        made = SDL_CreateWindow(text.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                width, height, sdl_flags);
    }
    if (made == nullptr) return sdlFailure("SDL_CreateWindow");
    Window window;
    window.window_ = made;
    window.last_motion_ns_ = getTicksNS();
    return window;
}

std::uint64_t getWindowFlags(const Window& window) {
    if (!window) return 0;
    const Uint32 f = SDL_GetWindowFlags(window.sdlWindow());
    std::uint64_t flags = 0;
    if (f & SDL_WINDOW_FULLSCREEN) flags |= window_fullscreen;
    if (f & SDL_WINDOW_HIDDEN) flags |= window_hidden;
    if (f & SDL_WINDOW_BORDERLESS) flags |= window_borderless;
    if (f & SDL_WINDOW_RESIZABLE) flags |= window_resizable;
    if (f & SDL_WINDOW_MINIMIZED) flags |= window_minimized;
    if (f & SDL_WINDOW_MAXIMIZED) flags |= window_maximized;
    if (f & SDL_WINDOW_INPUT_FOCUS) flags |= window_input_focus;
    if (f & SDL_WINDOW_MOUSE_FOCUS) flags |= window_mouse_focus;
    if (f & SDL_WINDOW_ALLOW_HIGHDPI) flags |= window_high_pixel_density;
    if (f & SDL_WINDOW_VULKAN) flags |= window_vulkan;
    if (SDL_GetRelativeMouseMode() && (f & SDL_WINDOW_INPUT_FOCUS)) {
        flags |= window_mouse_relative_mode;
    }
    return flags;
}

SdlResult<void> setWindowFullscreen(Window& window, bool on) {
    if (SDL_SetWindowFullscreen(window.sdlWindow(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        return sdlFailure("SDL_SetWindowFullscreen");
    }
    return {};
}

Size getWindowSize(const Window& window) {
    Size size;
    if (window) SDL_GetWindowSize(window.sdlWindow(), &size.width, &size.height);
    return size;
}

Size getWindowSizeInPixels(const Window& window) {
    Size size;
    if (window) SDL_GetWindowSizeInPixels(window.sdlWindow(), &size.width, &size.height);
    return size;
}

SdlResult<void> setWindowRelativeMouseMode(Window& window, bool on) {
    if (!window) return sdlFailure("SDL_SetWindowRelativeMouseMode", "no window");
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) != 0) {
        return sdlFailure("SDL_SetWindowRelativeMouseMode");
    }
    return {};
}

SdlResult<void> showCursor() {
    if (SDL_ShowCursor(SDL_ENABLE) < 0) return sdlFailure("SDL_ShowCursor");
    return {};
}

SdlResult<void> hideCursor() {
    if (SDL_ShowCursor(SDL_DISABLE) < 0) return sdlFailure("SDL_HideCursor");
    return {};
}

SdlResult<void> startTextInput(Window& window) {
    if (!window) return sdlFailure("SDL_StartTextInput", "no window");
    SDL_StartTextInput();
    window.text_input_ = true;
    window.pending_backspace_ = false;
    window.text_position_ = window.text_length_ = 0;
    return {};
}

SdlResult<void> stopTextInput(Window& window) {
    if (!window) return sdlFailure("SDL_StopTextInput", "no window");
    SDL_StopTextInput();
    window.text_input_ = false;
    window.pending_backspace_ = false;
    window.text_position_ = window.text_length_ = 0;
    return {};
}

void pumpEvents() { SDL_PumpEvents(); }

SdlResult<std::vector<std::string>> getVulkanInstanceExtensions(const Window& window) {
    constexpr std::string_view function = "SDL_Vulkan_GetInstanceExtensions";
    if (!window) return sdlFailure(function, "no window");
    if ((SDL_GetWindowFlags(window.sdlWindow()) & SDL_WINDOW_VULKAN) == 0) {
        return sdlFailure(function, "the window has no Vulkan: this video driver has none");
    }
    unsigned count = 0;
    if (!SDL_Vulkan_GetInstanceExtensions(window.sdlWindow(), &count, nullptr)) {
        return sdlFailure(function);
    }
    std::vector<const char*> names(count);
    if (!SDL_Vulkan_GetInstanceExtensions(window.sdlWindow(), &count, names.data())) {
        return sdlFailure(function);
    }
    return std::vector<std::string>(names.begin(), names.begin() + count);
}

SdlResult<std::uint64_t> createVulkanSurface(SDL_Window* window, void* vk_instance) {
    constexpr std::string_view function = "SDL_Vulkan_CreateSurface";
    if (window == nullptr) return sdlFailure(function, "no window");
    VkSurfaceKHR surface{};
    const auto instance = static_cast<VkInstance>(vk_instance);
    if (!SDL_Vulkan_CreateSurface(window, instance, &surface)) {
        return sdlFailure(function);
    }
    std::uint64_t handle = 0;  // a pointer or a 64-bit number, by the build's word size
    std::memcpy(&handle, &surface, sizeof surface);
    return handle;
}

SdlResult<std::uint64_t> createVulkanSurface(const Window& window, void* vk_instance) {
    return createVulkanSurface(window.sdlWindow(), vk_instance);
}

Size getVulkanDrawableSize(SDL_Window* window) {
    Size size;
    if (window == nullptr) return size;
    if ((SDL_GetWindowFlags(window) & SDL_WINDOW_MINIMIZED) != 0) return size;
    SDL_Vulkan_GetDrawableSize(window, &size.width, &size.height);
    return size;
}

Size getVulkanDrawableSize(const Window& window) { return getVulkanDrawableSize(window.sdlWindow()); }

SdlResult<DisplayId> getDisplayForWindow(const Window& window) {
    if (!window) return sdlFailure("SDL_GetDisplayForWindow", "no window");
    const int index = SDL_GetWindowDisplayIndex(window.sdlWindow());
    if (index < 0) return sdlFailure("SDL_GetDisplayForWindow");
    return static_cast<DisplayId>(index + 1);
}

SdlResult<DisplayMode> getCurrentDisplayMode(DisplayId display) {
    if (display == 0) return sdlFailure("SDL_GetCurrentDisplayMode", "no display");
    SDL_DisplayMode mode{};
    if (SDL_GetCurrentDisplayMode(static_cast<int>(display - 1), &mode) != 0) {
        return sdlFailure("SDL_GetCurrentDisplayMode");
    }
    return DisplayMode{mode.w, mode.h, static_cast<float>(mode.refresh_rate)};
}

}  // namespace platform
