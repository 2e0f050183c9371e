// The engine's one window, its display, the mouse pointer and text input. The window also keeps
// what the event reader carries from one event to the next (typed text not yet handed out, a
// pending Backspace, the time of the last mouse motion); see input_events.h.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sdl_result.h"

struct SDL_Window;

namespace platform {

// Window flags with SDL3's bit values (SDL_GetWindowFlags, SDL_CreateWindow).
enum WindowFlag : std::uint64_t {
    window_fullscreen = 0x1,
    window_hidden = 0x8,
    window_borderless = 0x10,
    window_resizable = 0x20,
    window_minimized = 0x40,
    window_maximized = 0x80,
    window_input_focus = 0x200,
    window_mouse_focus = 0x400,
    window_high_pixel_density = 0x2000,
    window_mouse_relative_mode = 0x8000,
    window_vulkan = 0x10000000,
};

struct Size {
    int width = 0;
    int height = 0;
};

class Window {
public:
    Window() = default;
    Window(Window&& other) noexcept;
    Window& operator=(Window&& other) noexcept;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    ~Window();  // SDL_DestroyWindow; a GPU device lets the window go first

    explicit operator bool() const { return window_ != nullptr; }
    // The SDL window, for the GPU layer's surface. Made with Vulkan support when the system
    // has it (SDL3 adds it when a GPU device claims the window; SDL2 needs it at creation).
    SDL_Window* sdlWindow() const { return window_; }

    bool textInputActive() const { return text_input_; }
    // SDL_GetTicksNS time of the latest mouse motion event; the creation time at first.
    std::uint64_t lastMotionNs() const { return last_motion_ns_; }

private:
    friend SdlResult<Window> createWindow(std::string_view, int, int, std::uint64_t);
    friend SdlResult<void> startTextInput(Window&);
    friend SdlResult<void> stopTextInput(Window&);
    friend struct InputEventReader;

    SDL_Window* window_ = nullptr;
    std::uint64_t last_motion_ns_ = 0;
    bool text_input_ = false;
    bool pending_backspace_ = false;
    char text_buffer_[33] = {};         // the latest text event's text, at most 32 bytes
    std::uint8_t text_position_ = 0;    // the pending text is text_buffer_[position, length)
    std::uint8_t text_length_ = 0;
};

// SDL_CreateWindow: `flags` of window_fullscreen, window_resizable, window_high_pixel_density,
// window_hidden, window_borderless. Full screen is SDL3's: borderless at the desktop's mode.
SdlResult<Window> createWindow(std::string_view title, int width, int height,
                               std::uint64_t flags);
// SDL_GetWindowFlags, in SDL3's bit values.
std::uint64_t getWindowFlags(const Window& window);
// SDL_SetWindowFullscreen: full screen at the desktop's mode, or back to the window.
SdlResult<void> setWindowFullscreen(Window& window, bool on);
// SDL_GetWindowSize in window coordinates, SDL_GetWindowSizeInPixels in pixels.
Size getWindowSize(const Window& window);
Size getWindowSizeInPixels(const Window& window);
// SDL_SetWindowRelativeMouseMode: the pointer hidden and held, motion reported as relative.
SdlResult<void> setWindowRelativeMouseMode(Window& window, bool on);
// SDL_ShowCursor and SDL_HideCursor.
SdlResult<void> showCursor();
SdlResult<void> hideCursor();
// SDL_StartTextInput and SDL_StopTextInput for the window; either drops typed text and a
// Backspace not yet handed out.
SdlResult<void> startTextInput(Window& window);
SdlResult<void> stopTextInput(Window& window);
// SDL_PumpEvents: keeps the window responsive while nothing reads its events.
void pumpEvents();

// What a Vulkan GPU device needs of the window; SDL3 does this inside
// SDL_ClaimWindowForGPUDevice, SDL2 leaves it to the caller.
// SDL_Vulkan_GetInstanceExtensions: the instance extensions the window's surface needs.
SdlResult<std::vector<std::string>> getVulkanInstanceExtensions(const Window& window);
// SDL_Vulkan_CreateSurface on a VkInstance; gives the VkSurfaceKHR as a 64-bit handle.
SdlResult<std::uint64_t> createVulkanSurface(const Window& window, void* vk_instance);
// The size a swapchain draws at, in pixels; 0 by 0 while the window is minimised.
Size getVulkanDrawableSize(const Window& window);
// The same two for an SDL window held apart from its Window (a claimed window's surface keeps
// the SDL window, which stays put when the Window moves).
SdlResult<std::uint64_t> createVulkanSurface(SDL_Window* window, void* vk_instance);
Size getVulkanDrawableSize(SDL_Window* window);

// Displays are numbered from 1; 0 is none.
using DisplayId = std::uint32_t;
struct DisplayMode {
    int width = 0;
    int height = 0;
    float refresh_rate = 0.0f;  // 0 when the system doesn't say
};
// SDL_GetDisplayForWindow.
SdlResult<DisplayId> getDisplayForWindow(const Window& window);
// SDL_GetCurrentDisplayMode.
SdlResult<DisplayMode> getCurrentDisplayMode(DisplayId display);

}  // namespace platform
