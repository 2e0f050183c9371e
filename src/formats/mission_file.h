// Mission files (.dte): one image held whole, read through the 27-entry section directory at its
// start. Shared by the engine and qvtool. Nothing here trusts the directory: a section is read
// only after its offset and count were checked against the image (Truncated otherwise), absent
// sections read as empty, and names that cannot be found read as empty text.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"

namespace formats {

enum class MissionSection : std::uint8_t {
    strings = 0, operands_a = 1, globals = 2, ships = 3, flight_groups = 4, triggers = 5, script = 6,
    objects = 7, parts = 8, unknown_9 = 9, script_flags = 10, targets = 11, squads = 12,
    squad_members = 13, formations = 14, formation_points = 15, curves = 16, parts_b = 17,
    script_b = 18, unused_19 = 19, unused_20 = 20, obrynth_name = 21, operands_b = 22,
    unknown_23 = 23, command_flags = 24, command_flags_b = 25, operands_c = 26,
};
inline constexpr std::size_t mission_section_count = 27;
inline constexpr std::size_t mission_directory_bytes = 216;
inline constexpr std::uint32_t absent_section_offset = 0xFFFF;

// Record sizes of the sections that hold records.
namespace record_size {
inline constexpr std::size_t global = 12;
inline constexpr std::size_t ship = 76;
inline constexpr std::size_t flight_group = 20;
inline constexpr std::size_t trigger = 48;
inline constexpr std::size_t object = 8;
inline constexpr std::size_t part = 28;
inline constexpr std::size_t squad = 12;
inline constexpr std::size_t squad_member = 12;
inline constexpr std::size_t formation = 8;
inline constexpr std::size_t formation_point = 16;
inline constexpr std::size_t curve = 68;
inline constexpr std::size_t section_19 = 12;
}  // namespace record_size

// The section's name ("strings", "ships" ...), none past 26.
std::optional<std::string_view> missionSectionName(std::size_t section);
// Bytes per counted unit; none for section 20, which has no unit, and past 26.
std::optional<std::size_t> sectionUnitSize(std::size_t section);

struct SectionEntry {
    std::uint16_t count = 0;
    std::uint16_t flags = 0;  // the flags byte is the high byte
    std::uint32_t offset = absent_section_offset;
    bool absent() const { return offset == absent_section_offset || count == 0; }
};

// A view of a mission image and its directory; owns nothing.
struct MissionFile {
    core::ByteSpan bytes;
    core::ByteSpan directory;  // directory_count entries of 8 bytes
    std::size_t directory_count = 0;

    // The entry as stored; an index the directory does not reach reads as absent.
    SectionEntry entry(std::size_t section) const;
};

// Checks an image's size and first bytes, in this order: under 2 bytes NotAMission, a
// RefPack-compressed image (0x10 0xFB) Compressed, under 216 bytes NotAMission. The view's
// directory is the image's first 216 bytes.
Result<MissionFile> viewMissionFile(core::ByteSpan image);

// The records of one section: empty when absent; Truncated when count x record size bytes do
// not fit between its offset and the end of the image.
struct SectionRecords {
    core::ByteSpan bytes;
    std::size_t offset = 0;  // of the first record in the image
    std::size_t count = 0;
    std::size_t size = 0;    // of one record
    core::ByteSpan record(std::size_t i) const { return bytes.subspan(i * size, size); }
    bool empty() const { return count == 0; }
};
Result<SectionRecords> sectionRecords(const MissionFile& mission, std::size_t section, std::size_t record_size);
// The script section (6) as bytes: count x 2 of them; empty when absent.
Result<core::ByteSpan> scriptSection(const MissionFile& mission);

// The NUL-terminated text at the strings section's offset plus `name_offset`; empty when the
// strings offset is 0xFFFF or the directory has no entries, when the text starts at or past the
// end of the image or when no NUL follows before it. The strings section's count is not read.
std::string_view missionText(const MissionFile& mission, std::uint32_t name_offset);
// The mission's own name from section 21, or "-" when it cannot be read there.
std::string missionOwnName(const MissionFile& mission);

// Little-endian fields of a record (the caller's record span has the record's size).
std::uint8_t fieldU8(core::ByteSpan record, std::size_t at);
std::uint16_t fieldU16(core::ByteSpan record, std::size_t at);
std::int16_t fieldI16(core::ByteSpan record, std::size_t at);
std::uint32_t fieldU32(core::ByteSpan record, std::size_t at);
float fieldF32(core::ByteSpan record, std::size_t at);

// For each trigger of section 5, the object (section 7) whose run first covers it, if any.
struct TriggerOwner {
    std::uint16_t object = 0;
    bool owned = false;
};
Result<std::vector<TriggerOwner>> bindTriggers(const MissionFile& mission);

// One routine of the script: its start and length in bytes within section 6, and the part or
// the triggers whose code starts there.
struct ScriptRoutine {
    enum class Owner : std::uint8_t { triggers = 0, part = 1 };
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    Owner owner = Owner::triggers;
    std::uint16_t part = 0;
    std::vector<std::uint16_t> triggers;  // ascending
};
// The routines sorted by start, trigger routines (cut at each trigger entry below the first
// part's code) before parts. Truncated when section 5, 6, 7 or 8 runs past the image.
Result<std::vector<ScriptRoutine>> indexMissionSections(const MissionFile& mission);

// What an entry of section 7 stands for: a ship (kind 0), a flight group (1) or a squad (2), by
// the first record of that section whose object index is the entry's index.
struct MissionObject {
    std::uint16_t index = 0;
    std::uint8_t kind = 0;
};
Result<std::vector<std::optional<MissionObject>>> readMissionObjects(const MissionFile& mission);

// The formation points (section 15) of a formation (section 14), in order from its first point.
Result<std::vector<std::uint16_t>> readFormationRecord(const MissionFile& mission, std::size_t formation);

// Fills each flight group's ship count (byte 9) and first ship (offset 12, -1 for none) and
// gives the ships' indexes grouped by flight group, in ship order. `flight_groups` and `ships`
// hold whole records.
std::vector<std::uint16_t> indexShipsByFlightGroup(std::span<std::uint8_t> flight_groups, core::ByteSpan ships);

// A 27-entry directory for a Duskfleet mission (magic, then 15 entries of offset and count,
// 32-bit each): eight of its sections at this game's places, the rest absent. The view keeps the
// sibling's bytes; `buffer` becomes its directory.
MissionFile dkfSectionDirectory(core::ByteSpan sibling_image, std::span<std::uint8_t, mission_directory_bytes> buffer);

}  // namespace formats
