// The order work of an object: 36 32-bit words that belong to its current order. Each order's
// start fills the words its update reads; these read and write them as whole numbers or floats.
#pragma once
#include <bit>
#include <cstdint>

#include "engine/game/gameobj/world.h"

namespace engine {

inline std::int32_t workInt(const GameObject& object, std::size_t word) {
    return static_cast<std::int32_t>(object.order_work[word]);
}
inline void setWorkInt(GameObject& object, std::size_t word, std::int32_t value) {
    object.order_work[word] = static_cast<std::uint32_t>(value);
}
inline float workFloat(const GameObject& object, std::size_t word) { return std::bit_cast<float>(object.order_work[word]); }
inline void setWorkFloat(GameObject& object, std::size_t word, float value) {
    object.order_work[word] = std::bit_cast<std::uint32_t>(value);
}
inline Vec3 workVec3(const GameObject& object, std::size_t first) {
    return vec3(workFloat(object, first), workFloat(object, first + 1), workFloat(object, first + 2));
}
inline void setWorkVec3(GameObject& object, std::size_t first, Vec3 v) {
    setWorkFloat(object, first, v.x), setWorkFloat(object, first + 1, v.y), setWorkFloat(object, first + 2, v.z);
}
// Nine words, row by row.
inline Mat3 workMat3(const GameObject& object, std::size_t first) {
    Mat3 m;
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) m.m[r][c] = workFloat(object, first + 3 * r + c);
    return m;
}
inline void setWorkMat3(GameObject& object, std::size_t first, const Mat3& m) {
    for (std::size_t r = 0; r < 3; ++r)
        for (std::size_t c = 0; c < 3; ++c) setWorkFloat(object, first + 3 * r + c, m.m[r][c]);
}

}  // namespace engine
