// Failures of the platform layer are values that say which SDL operation failed and why.
// The operation is named as the engine asks for it (SDL3's function name), so that a log line
// reads "SDL_OpenAudioDeviceStream: <SDL's error text>" whichever SDL runs underneath.
#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/error.h"

namespace platform {

struct SdlFailure {
    std::string_view function;  // a static name such as "SDL_CreateWindow"
    std::string reason;         // SDL's error text at the time of the failure

    // "<function>: <reason>", the form of the engine's SDL error lines.
    std::string message() const;
};

// Takes SDL's current error text for a failed call of `function`.
SdlFailure sdlFailure(std::string_view function);
// A failure whose reason is the layer's own, not SDL's error text.
SdlFailure sdlFailure(std::string_view function, std::string reason);

// A T or the failure of the SDL operation that should have made it. error() is Error::Sdl, so
// OBR_TRY passes it up as the engine's one SDL error once the message has been logged.
template <typename T>
class [[nodiscard]] SdlResult {
public:
    SdlResult(SdlFailure failure) : v_(std::in_place_index<1>, std::move(failure)) {}
    template <typename U = T,
              typename = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                          !std::is_same_v<std::decay_t<U>, SdlResult> &&
                                          !std::is_same_v<std::decay_t<U>, SdlFailure>>>
    SdlResult(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    Error error() const { return Error::Sdl; }
    const SdlFailure& failure() const { return std::get<1>(v_); }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }

private:
    std::variant<T, SdlFailure> v_;
};

template <>
class [[nodiscard]] SdlResult<void> {
public:
    SdlResult() = default;
    SdlResult(SdlFailure failure) : failed_(true), failure_(std::move(failure)) {}
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    Error error() const { return Error::Sdl; }
    const SdlFailure& failure() const { return failure_; }

private:
    bool failed_ = false;
    SdlFailure failure_{};
};

}  // namespace platform
