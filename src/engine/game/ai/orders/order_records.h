// The mission's records as the order starts read them: ship records by the ship's slot, flight
// groups with their listed ships, formation points and curves. Every read is checked against the
// bound image; a section that is absent or runs past the image has no records.
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "engine/game/executor/mission_image.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/kelvane/kvcore/kvcore.h"
#include "formats/mission_bind.h"

namespace engine::order_records {

using formats::MissionSection;

// The running mission's machine when it holds a bound mission.
inline const MissionVm* mission(const SimContext& context) {
    return context.mission && context.mission->mission ? context.mission : nullptr;
}

// The offset of record `index` of a section of `bytes`-byte records.
inline std::optional<std::uint64_t> record(const MissionVm& vm, MissionSection which, std::uint32_t index,
                                           std::uint32_t bytes) {
    const mission_image::Section s = mission_image::section(vm, which);
    if (!s.fits(mission_image::size(vm), bytes) || index >= s.count) return std::nullopt;
    return std::uint64_t{s.offset} + std::uint64_t{bytes} * index;
}
// How many whole records the section holds (0 when it is absent or runs past the image).
inline std::uint32_t count(const MissionVm& vm, MissionSection which, std::uint32_t bytes) {
    const mission_image::Section s = mission_image::section(vm, which);
    return s.fits(mission_image::size(vm), bytes) ? s.count : 0;
}

inline std::int16_t i16At(const MissionVm& vm, std::uint64_t offset) {
    return static_cast<std::int16_t>(mission_image::u16(vm, offset).value_or(0xFFFF));
}
inline float f32At(const MissionVm& vm, std::uint64_t offset) {
    const std::uint32_t bits = mission_image::u32(vm, offset).value_or(0);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
}
inline Vec3 vec3At(const MissionVm& vm, std::uint64_t offset) {
    return vec3(f32At(vm, offset), f32At(vm, offset + 4), f32At(vm, offset + 8));
}

inline constexpr std::uint32_t ship_bytes = 76;
inline constexpr std::uint32_t group_bytes = 20;
inline constexpr std::uint32_t formation_bytes = 8;
inline constexpr std::uint32_t point_bytes = 16;
inline constexpr std::uint32_t curve_bytes = 68;

// The ships a flight group lists, in list order (cut to the binding's member list).
inline std::span<const std::uint16_t> groupShips(const MissionVm& vm, std::uint32_t group) {
    const std::optional<std::uint64_t> at = record(vm, MissionSection::flight_groups, group, group_bytes);
    if (!at) return {};
    const std::uint32_t listed = mission_image::u8(vm, *at + 9).value_or(0);
    const std::uint32_t first = mission_image::u32(vm, *at + 12).value_or(0xFFFFFFFF);
    const std::vector<std::uint16_t>& members = vm.mission->flight_group_members;
    if (first == 0xFFFFFFFF || first >= members.size()) return {};
    return std::span<const std::uint16_t>(members).subspan(first, std::min<std::size_t>(listed, members.size() - first));
}

}  // namespace engine::order_records
