#include "platform/sdl.h"

#include <SDL.h>

#include <atomic>
#include <mutex>
#include <string>

namespace platform {
namespace {

Uint32 toSdl2(std::uint32_t subsystems) {
    Uint32 flags = 0;
    if (subsystems & subsystem_audio) flags |= SDL_INIT_AUDIO;
    if (subsystems & subsystem_video) flags |= SDL_INIT_VIDEO;
    if (subsystems & subsystem_joystick) flags |= SDL_INIT_JOYSTICK;
    if (subsystems & subsystem_gamepad) flags |= SDL_INIT_GAMECONTROLLER | SDL_INIT_JOYSTICK;
    return flags;
}

// Defaults where SDL2 and SDL3 differ, set once before the first start.
void setSdl3Defaults() {
    static std::atomic<bool> done{false};
    if (done.exchange(true)) return;
    // SDL3 names gamepad buttons by position (south, east ...), SDL2 by label unless told.
    SDL_SetHintWithPriority(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0", SDL_HINT_DEFAULT);
    // SDL3 leaves the screen saver alone unless asked.
    SDL_SetHintWithPriority(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1", SDL_HINT_DEFAULT);
}

// The routine and its data change together, and a change waits for a call in progress on
// another thread: once setLogOutputFunction returns, the old routine and its data are free.
// Recursive, so that a routine which itself logs through SDL doesn't stop its own thread.
struct LogRoute {
    std::recursive_mutex lock;
    LogOutputFunction function = nullptr;
    void* user_data = nullptr;
};
LogRoute log_route;

void forwardLog(void*, int category, SDL_LogPriority priority, const char* message) {
    std::lock_guard<std::recursive_mutex> hold(log_route.lock);
    LogOutputFunction function = log_route.function;
    if (function == nullptr) return;
    // SDL3 inserted "trace" below "verbose": every SDL2 priority is one lower.
    int level = static_cast<int>(priority) + 1;
    if (level < 0 || level > 7) level = 0;
    function(log_route.user_data, category, static_cast<LogPriority>(level), message);
}

}  // namespace

SdlResult<void> initSubSystem(std::uint32_t subsystems) {
    setSdl3Defaults();
    const Uint32 flags = toSdl2(subsystems);
    if (SDL_InitSubSystem(flags) != 0) return sdlFailure("SDL_InitSubSystem");
    if (flags & SDL_INIT_VIDEO) {
        // SDL2 turns text input on with the video; SDL3 waits until a window asks.
        SDL_StopTextInput();
    }
    return {};
}

void quitSubSystem(std::uint32_t subsystems) { SDL_QuitSubSystem(toSdl2(subsystems)); }

void quit() { SDL_Quit(); }

void setHint(Hint hint, bool on) {
    const char* name = nullptr;
    switch (hint) {
        case Hint::joystick_allow_background_events:
            name = SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS;
            break;
        case Hint::no_signal_handlers:
            name = SDL_HINT_NO_SIGNAL_HANDLERS;
            break;
    }
    SDL_SetHint(name, on ? "1" : "0");
}

void setLogOutputFunction(LogOutputFunction function, void* user_data) {
    // SDL's own writer comes back when the engine takes its routine away.
    static SDL_LogOutputFunction sdl_default = [] {
        SDL_LogOutputFunction original = nullptr;
        void* original_data = nullptr;
        SDL_LogGetOutputFunction(&original, &original_data);
        return original;
    }();
    {
        std::lock_guard<std::recursive_mutex> hold(log_route.lock);
        log_route.user_data = user_data;
        log_route.function = function;
    }
    // Outside the route's lock: SDL may hold its own lock while it calls forwardLog.
    SDL_LogSetOutputFunction(function != nullptr ? forwardLog : sdl_default, nullptr);
}

bool isWebAddress(std::string_view url) {
    const auto startsWithIgnoringCase = [&](std::string_view prefix) {
        if (url.size() <= prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            if (c != prefix[i]) return false;
        }
        return true;
    };
    if (!startsWithIgnoringCase("https://") && !startsWithIgnoringCase("http://")) return false;
    for (const char c : url) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

SdlResult<void> openUrl(std::string_view url) {
    if (!isWebAddress(url)) {
        return sdlFailure("SDL_OpenURL", "only http and https addresses are opened");
    }
    const std::string text(url);
    if (SDL_OpenURL(text.c_str()) != 0) return sdlFailure("SDL_OpenURL");
    return {};
}

}  // namespace platform
