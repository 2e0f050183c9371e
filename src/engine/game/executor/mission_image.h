// Checked reads and writes of the bound mission image for the machine and its commands: every
// offset is a script value or a directory word and is checked against the image before use.
#pragma once
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "engine/game/executor/mission_vm.h"
#include "formats/mission_bind.h"

namespace engine::mission_image {

inline std::uint8_t* data(const MissionVm& vm) { return vm.mission->image.data(); }
inline std::uint64_t size(const MissionVm& vm) { return vm.mission->image.size(); }
inline bool inside(const MissionVm& vm, std::uint64_t offset, std::uint64_t bytes) {
    return offset <= size(vm) && bytes <= size(vm) - offset;
}

inline std::optional<std::uint8_t> u8(const MissionVm& vm, std::uint64_t offset) {
    if (!inside(vm, offset, 1)) return std::nullopt;
    return data(vm)[offset];
}
inline std::optional<std::uint16_t> u16(const MissionVm& vm, std::uint64_t offset) {
    if (!inside(vm, offset, 2)) return std::nullopt;
    const std::uint8_t* p = data(vm) + offset;
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}
inline std::optional<std::uint32_t> u32(const MissionVm& vm, std::uint64_t offset) {
    if (!inside(vm, offset, 4)) return std::nullopt;
    std::uint32_t v;
    std::memcpy(&v, data(vm) + offset, 4);  // the image is little-endian, as is every target we build for
    return v;
}
inline bool putU32(MissionVm& vm, std::uint64_t offset, std::uint32_t v) {
    if (!inside(vm, offset, 4)) return false;
    std::memcpy(data(vm) + offset, &v, 4);
    return true;
}

struct Section {
    std::uint32_t offset = formats::absent_section_offset;  // 0xFFFF when absent
    std::uint16_t count = 0;
    bool present() const { return offset != formats::absent_section_offset && count != 0; }
    // Whether `bytes` x count from the offset lie in an image of `image_size` bytes.
    bool fits(std::uint64_t image_size, std::uint64_t record_bytes) const {
        return present() && offset <= image_size && std::uint64_t{count} * record_bytes <= image_size - offset;
    }
};
// The section's directory entry; absent ones have the base 0xFFFF and count 0.
inline Section section(const MissionVm& vm, formats::MissionSection which) {
    const std::uint64_t at = 8 * static_cast<std::uint64_t>(which);
    Section s;
    if (!inside(vm, at, 8)) return s;
    const std::uint16_t count = *u16(vm, at);
    const std::uint32_t offset = *u32(vm, at + 4);
    if (offset == formats::absent_section_offset || count == 0) return s;
    s.offset = offset;
    s.count = count;
    return s;
}

// The record index that a script value names inside a section, if it names one.
inline std::optional<std::uint32_t> recordIndex(const Section& s, std::uint32_t value, std::uint32_t record_bytes) {
    if (!s.present() || value < s.offset) return std::nullopt;
    const std::uint64_t into = value - s.offset;
    if (into >= std::uint64_t{s.count} * record_bytes) return std::nullopt;
    return static_cast<std::uint32_t>(into / record_bytes);
}

// A word as the machine's messages write it: 8 uppercase hexadecimal digits.
inline std::string hex8(std::uint32_t v) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string s(8, '0');
    for (int i = 7; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = digits[v & 0xF];
    return s;
}

}  // namespace engine::mission_image
