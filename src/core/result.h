// Result<T>: a T or one Error. No exceptions cross a module's boundary; a caller checks
// `if (!r) return r.error();` and reads `*r` or `r.value()` otherwise.
#pragma once
#include <cassert>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/error.h"

namespace core {

template <typename T>
class [[nodiscard]] Result {
public:
    using value_type = T;
    Result(Error e) : v_(std::in_place_index<1>, e) {}
    template <typename U = T,
              typename = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                          !std::is_same_v<std::decay_t<U>, Result> &&
                                          !std::is_same_v<std::decay_t<U>, Error>>>
    Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}

    bool ok() const { return v_.index() == 0; }
    explicit operator bool() const { return ok(); }
    Error error() const {
        assert(!ok());
        return std::get<1>(v_);
    }
    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }
    T&& operator*() && { return std::move(*this).value(); }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    template <typename U>
    T valueOr(U&& fallback) const& {
        return ok() ? value() : static_cast<T>(std::forward<U>(fallback));
    }

private:
    std::variant<T, Error> v_;
};

template <>
class [[nodiscard]] Result<void> {
public:
    Result() = default;
    Result(Error e) : failed_(true), e_(e) {}
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    Error error() const {
        assert(failed_);
        return e_;
    }

private:
    bool failed_ = false;
    Error e_{};
};

// Propagates an error: OBR_TRY(auto x, f()); or OBR_TRY_VOID(g());
#define OBR_CONCAT_(a, b) a##b
#define OBR_CONCAT(a, b) OBR_CONCAT_(a, b)
#define OBR_TRY_IMPL(tmp, decl, expr) \
    auto tmp = (expr);                \
    if (!tmp) return tmp.error();     \
    decl = std::move(*tmp)
#define OBR_TRY(decl, expr) OBR_TRY_IMPL(OBR_CONCAT(obr_try_, __LINE__), decl, expr)
#define OBR_TRY_VOID(expr)                                       \
    do {                                                         \
        auto obr_try_void_ = (expr);                             \
        if (!obr_try_void_) return obr_try_void_.error();        \
    } while (0)

}  // namespace core

using core::Result;
