// Wyhash, the final version of the published algorithm with its four standard 64-bit secrets.
// Used where a fast 64-bit hash only has to tell inputs apart (log repeats, cache keys, maps).
#pragma once
#include <cstdint>
#include <string_view>

#include "core/bytes.h"

namespace core {

std::uint64_t wyhash(ByteSpan data, std::uint64_t seed = 0);
inline std::uint64_t wyhash(std::string_view text, std::uint64_t seed = 0) { return wyhash(asBytes(text), seed); }

}  // namespace core
