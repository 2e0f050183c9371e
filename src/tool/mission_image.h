// The mission image writer: a mission file laid out as the game's own are, every section at its
// fixed place within its room, behind a 1024-byte directory; the mission's own name goes behind
// the last room. `buildSectionDirectory` reads a mission's sections back into the same table.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/bytes.h"
#include "core/result.h"
#include "formats/mission_file.h"

namespace tool {

struct SectionBytes {
    core::ByteSpan bytes;     // empty when the section is absent
    std::uint16_t count = 0;  // in the section's units
};
using SectionTable = std::array<SectionBytes, formats::mission_section_count>;

inline constexpr std::size_t mission_template_size = 850'919;
inline constexpr std::size_t directory_area_bytes = 1024;
inline constexpr std::uint8_t written_section_flags = 15;
inline constexpr std::size_t own_name_limit = 65'526;

// The fixed place of each section and its room in bytes (section 21 has none: it goes behind).
std::uint32_t sectionPlace(std::size_t section);
std::size_t sectionRoom(std::size_t section);

// UnknownStride for a present section 20, Truncated for a section past the file.
Result<SectionTable> buildSectionDirectory(const formats::MissionFile& mission);
// NameTooLong past 65,526 bytes of name, SectionTooLarge for a section over its room.
Result<core::Bytes> buildMissionImage(const SectionTable& table, std::optional<std::string_view> own_name, std::uint8_t flags);

}  // namespace tool
