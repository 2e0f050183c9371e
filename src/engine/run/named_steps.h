// The run's fixed lists (phases, frame steps, releases) are each written once as an X-macro list;
// these turn such a list into an enum, its count and its names.
#pragma once
#include <cstddef>
#include <string_view>

#define OBR_STEP_VALUE(name) name,
#define OBR_STEP_NAME(name) #name,
#define OBR_STEP_COUNT(name) +1

namespace engine {

// The name of `value` from a list's names, in the list's order.
template <class Enum, std::size_t n>
constexpr std::string_view stepName(const std::string_view (&names)[n], Enum value) {
    return names[static_cast<std::size_t>(value)];
}

}  // namespace engine
