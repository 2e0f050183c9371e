// Filling the little-endian fields of SHP records that the model builder makes.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "tool/model_builder.h"

namespace tool {

template <typename Record>
void putU32(Record& r, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) r.bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
template <typename Record>
void putI32(Record& r, std::size_t at, std::int32_t v) { putU32(r, at, static_cast<std::uint32_t>(v)); }
template <typename Record>
void putF32(Record& r, std::size_t at, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    putU32(r, at, bits);
}
template <typename Record>
void putVec3(Record& r, std::size_t at, const Vec3& v) {
    for (std::size_t i = 0; i < 3; ++i) putF32(r, at + 4 * i, v[i]);
}
template <typename Record>
void putText(Record& r, std::size_t at, std::string_view text) {
    std::memcpy(r.bytes.data() + at, text.data(), text.size());
}

// A point or direction of the modelling tool's space (Y up) in model space (Y down), and back.
inline Vec3 toModelSpace(const Vec3& v) { return {-v[0], -v[1], v[2]}; }

}  // namespace tool
