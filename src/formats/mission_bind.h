// Binding a mission image for play: the mission owns its image for the run (the script writes its
// globals into it), and binding derives the tables the script machine reads: the two part tables,
// the flight groups' member lists, the object table and the patrol routes. Binding checks the
// sections it reads and keeps nothing when it fails.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "core/bytes.h"
#include "formats/mission_file.h"

namespace formats {

struct BoundPart {
    std::uint32_t offset = 0;  // in the image, of the part's block; 0 when it has no code
    bool exists = false;
    std::uint8_t argument_count = 0;
};

struct BoundObject {
    std::uint16_t record = 0;  // index in the section its kind names
    std::uint8_t kind = 0;     // 0 ship, 1 flight group, 2 squad
    bool valid = false;
};

struct BoundMission {
    core::Bytes image;
    std::uint8_t flags_summary = 0;  // bits 8 to 11 of every entry's flags, as bits 0 to 3
    std::array<BoundPart, 256> parts{};    // section 8, code in section 6
    std::array<BoundPart, 256> parts_b{};  // section 17, code in section 18
    std::vector<std::uint16_t> flight_group_members;
    std::vector<BoundObject> objects;
    // Ships of type 997 with a flight group, as (flight group << 16 | ship), grouped by route.
    std::vector<std::uint32_t> patrol_routes;

    MissionFile view() const { return MissionFile{image, core::ByteSpan(image).first(mission_directory_bytes), mission_section_count}; }
};

// Takes the image, checks it (NotAMission, Compressed, Truncated) and binds it.
Result<BoundMission> bindMissionFile(core::Bytes image);

// The sorted index of the script's blocks, as the loader and the debugger name it.
using ScriptBlock = ScriptRoutine;
inline Result<std::vector<ScriptRoutine>> readSectionIndex(const MissionFile& mission) { return indexMissionSections(mission); }

}  // namespace formats
