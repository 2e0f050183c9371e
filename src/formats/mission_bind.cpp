#include "formats/mission_bind.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace formats {
namespace {

constexpr std::size_t sectionIndex(MissionSection s) { return static_cast<std::size_t>(s); }

void bindParts(const MissionFile& mission, const SectionRecords& parts, MissionSection code, std::array<BoundPart, 256>& table) {
    // A script absent by its offset or by a count of 0 gives no part a place; so does a place
    // past what 32 bits hold.
    const SectionEntry script = mission.entry(sectionIndex(code));
    for (std::size_t i = 0; i < parts.count && i < table.size(); ++i) {
        const core::ByteSpan r = parts.record(i);
        const std::uint16_t start = fieldU16(r, 10);
        BoundPart& p = table[i];
        const std::uint64_t place = std::uint64_t{script.offset} + 2u * std::uint64_t{start};
        p.exists = start != 0xFFFF && !script.absent() && place <= 0xFFFFFFFFu;
        p.offset = p.exists ? static_cast<std::uint32_t>(place) : 0;
        p.argument_count = fieldU8(r, 13);
    }
}

}  // namespace

Result<BoundMission> bindMissionFile(core::Bytes image) try {
    OBR_TRY(MissionFile checked, viewMissionFile(image));
    (void)checked;
    BoundMission bound;
    bound.image = std::move(image);
    const MissionFile mission = bound.view();
    OBR_TRY(SectionRecords ships, sectionRecords(mission, sectionIndex(MissionSection::ships), record_size::ship));
    OBR_TRY(SectionRecords parts, sectionRecords(mission, sectionIndex(MissionSection::parts), record_size::part));
    OBR_TRY(SectionRecords parts_b, sectionRecords(mission, sectionIndex(MissionSection::parts_b), record_size::part));
    OBR_TRY(SectionRecords groups, sectionRecords(mission, sectionIndex(MissionSection::flight_groups), record_size::flight_group));
    // The squads are checked only when an object has to search them.
    const Result<SectionRecords> squads = sectionRecords(mission, sectionIndex(MissionSection::squads), record_size::squad);
    OBR_TRY(SectionRecords objects, sectionRecords(mission, sectionIndex(MissionSection::objects), record_size::object));

    for (std::size_t i = 0; i < mission_section_count; ++i) bound.flags_summary |= (mission.entry(i).flags >> 8) & 0x0F;
    bindParts(mission, parts, MissionSection::script, bound.parts);
    bindParts(mission, parts_b, MissionSection::script_b, bound.parts_b);

    std::uint8_t* const data = bound.image.data();
    // The ships' running fields start from the mission's values; byte 27 is binding's own mark.
    for (std::size_t s = 0; s < ships.count; ++s) {
        std::uint8_t* r = data + ships.offset + s * record_size::ship;
        std::memmove(r + 8, r + 28, 12);
        std::memmove(r + 44, r + 46, 2);
        std::memmove(r + 56, r + 58, 2);
        std::memmove(r + 72, r + 74, 2);
        r[27] = 0;
    }
    bound.flight_group_members = indexShipsByFlightGroup(
        std::span<std::uint8_t>(data + groups.offset, groups.bytes.size()), ships.bytes);

    bound.objects.resize(objects.count);
    for (std::size_t o = 0; o < objects.count; ++o) {
        const std::uint8_t kind = fieldU8(objects.record(o), 0);
        if (kind == 2 && !squads) return squads.error();
        const SectionRecords* searched = kind == 0 ? &ships : kind == 1 ? &groups : kind == 2 ? &*squads : nullptr;
        if (!searched) continue;
        for (std::size_t i = 0; i < searched->count; ++i) {
            if (fieldU16(searched->record(i), 0) == o) {
                bound.objects[o] = BoundObject{static_cast<std::uint16_t>(i), kind, true};
                break;
            }
        }
    }

    // Patrol routes: each pass takes the first unmarked route ship and every later one of its group.
    auto routeShip = [&](std::size_t s) {
        const core::ByteSpan r = ships.record(s);
        return fieldU16(r, 24) == 997 && fieldU8(r, 20) != 255;
    };
    for (std::size_t first = 0; first < ships.count; ++first) {
        std::uint8_t* head = data + ships.offset + first * record_size::ship;
        if (!routeShip(first) || head[27]) continue;
        const std::uint8_t group = head[20];
        for (std::size_t s = first; s < ships.count; ++s) {
            std::uint8_t* r = data + ships.offset + s * record_size::ship;
            if (!routeShip(s) || r[27] || r[20] != group) continue;
            r[27] = 1;
            bound.patrol_routes.push_back((std::uint32_t{group} << 16) | static_cast<std::uint32_t>(s));
        }
    }
    return bound;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

}  // namespace formats
