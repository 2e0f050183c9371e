#include "platform/sdl_result.h"

#include <SDL.h>

namespace platform {

std::string SdlFailure::message() const {
    std::string text(function);
    text += ": ";
    text += reason;
    return text;
}

SdlFailure sdlFailure(std::string_view function) {
    const char* text = SDL_GetError();
    return SdlFailure{function, text != nullptr ? text : ""};
}

SdlFailure sdlFailure(std::string_view function, std::string reason) {
    return SdlFailure{function, std::move(reason)};
}

}  // namespace platform
