#include "formats/mission_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <new>
#include <unordered_map>

namespace formats {
namespace {

constexpr std::array<std::string_view, mission_section_count> section_names = {
    "strings",       "operands_a",    "globals",    "ships",          "flight_groups",   "triggers",
    "script",        "objects",       "parts",      "unknown_9",      "script_flags",    "targets",
    "squads",        "squad_members", "formations", "formation_points", "curves",        "parts_b",
    "script_b",      "unused_19",     "unused_20",  "obrynth_name",   "operands_b",      "unknown_23",
    "command_flags", "command_flags_b", "operands_c",
};

// 0 stands for "no unit" (section 20).
constexpr std::array<std::uint8_t, mission_section_count> unit_sizes = {
    1, 2, 12, 76, 20, 48, 2, 8, 28, 4, 1, 4, 12, 12, 8, 16, 68, 28, 2, 12, 0, 1, 2, 2, 2, 2, 2,
};

constexpr std::uint32_t section_of(MissionSection s) { return static_cast<std::uint32_t>(s); }

}  // namespace

std::optional<std::string_view> missionSectionName(std::size_t section) {
    if (section >= section_names.size()) return std::nullopt;
    return section_names[section];
}

std::optional<std::size_t> sectionUnitSize(std::size_t section) {
    if (section >= unit_sizes.size() || unit_sizes[section] == 0) return std::nullopt;
    return unit_sizes[section];
}

std::uint8_t fieldU8(core::ByteSpan record, std::size_t at) { return at < record.size() ? record[at] : 0; }
std::uint16_t fieldU16(core::ByteSpan record, std::size_t at) { return core::readU16le(record, at).valueOr(0); }
std::int16_t fieldI16(core::ByteSpan record, std::size_t at) { return static_cast<std::int16_t>(fieldU16(record, at)); }
std::uint32_t fieldU32(core::ByteSpan record, std::size_t at) { return core::readU32le(record, at).valueOr(0); }
float fieldF32(core::ByteSpan record, std::size_t at) { return std::bit_cast<float>(fieldU32(record, at)); }

SectionEntry MissionFile::entry(std::size_t section) const {
    SectionEntry e;
    const std::size_t at = section * 8;
    if (section >= directory_count || at + 8 > directory.size()) return e;
    e.count = fieldU16(directory, at);
    e.flags = fieldU16(directory, at + 2);
    e.offset = fieldU32(directory, at + 4);
    return e;
}

Result<MissionFile> viewMissionFile(core::ByteSpan image) {
    if (image.size() < 2) return Error::NotAMission;
    if (image[0] == 0x10 && image[1] == 0xFB) return Error::Compressed;
    if (image.size() < mission_directory_bytes) return Error::NotAMission;
    return MissionFile{image, image.first(mission_directory_bytes), mission_section_count};
}

Result<SectionRecords> sectionRecords(const MissionFile& mission, std::size_t section, std::size_t record_size) {
    const SectionEntry e = mission.entry(section);
    if (e.absent()) return SectionRecords{{}, 0, 0, record_size};
    const std::uint64_t length = mission.bytes.size();
    const std::uint64_t needed = std::uint64_t{e.count} * record_size;
    if (e.offset > length || length - e.offset < needed) return Error::Truncated;
    return SectionRecords{mission.bytes.subspan(e.offset, needed), e.offset, e.count, record_size};
}

Result<core::ByteSpan> scriptSection(const MissionFile& mission) {
    OBR_TRY(SectionRecords script, sectionRecords(mission, section_of(MissionSection::script), 2));
    return script.bytes;
}

std::string_view missionText(const MissionFile& mission, std::uint32_t name_offset) {
    if (mission.directory_count == 0) return {};
    const SectionEntry strings = mission.entry(section_of(MissionSection::strings));
    if (strings.offset == absent_section_offset) return {};
    const std::uint64_t start = std::uint64_t{strings.offset} + name_offset;
    if (start >= mission.bytes.size()) return {};
    const auto* begin = mission.bytes.data() + start;
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(begin, 0, mission.bytes.size() - start));
    if (!nul) return {};
    return {reinterpret_cast<const char*>(begin), static_cast<std::size_t>(nul - begin)};
}

std::string missionOwnName(const MissionFile& mission) {
    const SectionEntry e = mission.entry(section_of(MissionSection::obrynth_name));
    if (e.absent() || e.offset > mission.bytes.size()) return "-";
    const core::ByteSpan section = mission.bytes.subspan(e.offset, std::min<std::size_t>(e.count, mission.bytes.size() - e.offset));
    if (section.size() < 8 || core::asText(section.first(4)) != "OBMN" || fieldU16(section, 4) != 1) return "-";
    const std::size_t n = fieldU16(section, 6);
    if (section.size() - 8 < n) return "-";
    return std::string(core::asText(section.subspan(8, n)));
}

Result<std::vector<TriggerOwner>> bindTriggers(const MissionFile& mission) try {
    std::vector<TriggerOwner> owners;
    if (mission.directory_count < 6) return owners;
    OBR_TRY(SectionRecords triggers, sectionRecords(mission, section_of(MissionSection::triggers), record_size::trigger));
    if (triggers.empty()) return owners;
    owners.resize(triggers.count);
    if (mission.directory_count <= 7) return owners;
    OBR_TRY(SectionRecords objects, sectionRecords(mission, section_of(MissionSection::objects), record_size::object));
    for (std::size_t o = 0; o < objects.count; ++o) {
        const core::ByteSpan r = objects.record(o);
        const std::size_t first = std::min<std::size_t>(fieldU16(r, 2), triggers.count);
        const std::size_t end = std::min<std::size_t>(first + fieldU8(r, 1), triggers.count);
        for (std::size_t t = first; t < end; ++t) {
            if (!owners[t].owned) owners[t] = {static_cast<std::uint16_t>(o), true};
        }
    }
    return owners;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<std::vector<ScriptRoutine>> indexMissionSections(const MissionFile& mission) try {
    std::uint64_t script_end = 0;
    if (mission.directory_count >= 7) {
        OBR_TRY(SectionRecords script, sectionRecords(mission, section_of(MissionSection::script), 2));
        script_end = script.bytes.size();
    }
    SectionRecords triggers;
    if (mission.directory_count >= 6) {
        OBR_TRY(triggers, sectionRecords(mission, section_of(MissionSection::triggers), record_size::trigger));
    }
    OBR_TRY(std::vector<TriggerOwner> owners, bindTriggers(mission));

    std::vector<ScriptRoutine> routines;
    if (mission.directory_count >= 9) {
        OBR_TRY(SectionRecords parts, sectionRecords(mission, section_of(MissionSection::parts), record_size::part));
        for (std::size_t p = 0; p < parts.count; ++p) {
            const core::ByteSpan r = parts.record(p);
            const std::uint16_t code = fieldU16(r, 10);
            if (code == 0xFFFF) continue;
            ScriptRoutine routine;
            routine.start = std::uint64_t{code} * 2;
            routine.length = std::uint64_t{fieldU16(r, 16)} * 2;
            routine.owner = ScriptRoutine::Owner::part;
            routine.part = static_cast<std::uint16_t>(p);
            script_end = std::min(script_end, routine.start);
            routines.push_back(std::move(routine));
        }
    }

    std::unordered_map<std::uint64_t, std::vector<std::uint16_t>> entries;
    for (std::size_t t = 0; t < triggers.count && t < owners.size(); ++t) {
        const std::uint16_t code = fieldU16(triggers.record(t), 2);
        if (!owners[t].owned || code == 0xFFFF) continue;
        const std::uint64_t entry = std::uint64_t{code} * 2;
        if (entry < script_end) entries[entry].push_back(static_cast<std::uint16_t>(t));
    }
    std::vector<std::uint64_t> starts;
    starts.reserve(entries.size());
    for (const auto& [start, list] : entries) starts.push_back(start);
    std::sort(starts.begin(), starts.end());
    std::vector<ScriptRoutine> trigger_routines;
    trigger_routines.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        ScriptRoutine routine;
        routine.start = starts[i];
        routine.length = (i + 1 < starts.size() ? starts[i + 1] : script_end) - starts[i];
        routine.triggers = std::move(entries[starts[i]]);
        trigger_routines.push_back(std::move(routine));
    }
    // Trigger routines all start below the first part, so they come first; the stable sort keeps
    // parts with equal starts in part order.
    trigger_routines.insert(trigger_routines.end(), std::make_move_iterator(routines.begin()),
                            std::make_move_iterator(routines.end()));
    std::stable_sort(trigger_routines.begin(), trigger_routines.end(),
                     [](const ScriptRoutine& a, const ScriptRoutine& b) { return a.start < b.start; });
    return trigger_routines;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<std::vector<std::optional<MissionObject>>> readMissionObjects(const MissionFile& mission) try {
    std::vector<std::optional<MissionObject>> objects;
    if (mission.directory_count < 8) return objects;
    OBR_TRY(SectionRecords records, sectionRecords(mission, section_of(MissionSection::objects), record_size::object));
    objects.resize(records.count);
    for (std::size_t o = 0; o < records.count; ++o) {
        const std::uint8_t kind = fieldU8(records.record(o), 0);
        std::size_t section = 0, size = 0;
        if (kind == 0) section = section_of(MissionSection::ships), size = record_size::ship;
        else if (kind == 1) section = section_of(MissionSection::flight_groups), size = record_size::flight_group;
        else if (kind == 2 && mission.directory_count >= 13) section = section_of(MissionSection::squads), size = record_size::squad;
        else continue;
        OBR_TRY(SectionRecords searched, sectionRecords(mission, section, size));
        for (std::size_t i = 0; i < searched.count; ++i) {
            if (fieldU16(searched.record(i), 0) == o) {
                objects[o] = MissionObject{static_cast<std::uint16_t>(i), kind};
                break;
            }
        }
    }
    return objects;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

Result<std::vector<std::uint16_t>> readFormationRecord(const MissionFile& mission, std::size_t formation) try {
    std::vector<std::uint16_t> points;
    if (mission.directory_count < 15) return points;
    OBR_TRY(SectionRecords formations, sectionRecords(mission, section_of(MissionSection::formations), record_size::formation));
    if (formation >= formations.count) return points;
    SectionRecords records;
    if (mission.directory_count >= 16) {
        OBR_TRY(records, sectionRecords(mission, section_of(MissionSection::formation_points), record_size::formation_point));
    }
    for (std::size_t p = fieldU16(formations.record(formation), 4); p < records.count; ++p) {
        if (fieldU16(records.record(p), 0) == formation) points.push_back(static_cast<std::uint16_t>(p));
    }
    return points;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

std::vector<std::uint16_t> indexShipsByFlightGroup(std::span<std::uint8_t> flight_groups, core::ByteSpan ships) {
    std::vector<std::uint16_t> list;
    const std::size_t groups = flight_groups.size() / record_size::flight_group;
    const std::size_t ship_count = ships.size() / record_size::ship;
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint8_t* group = flight_groups.data() + g * record_size::flight_group;
        std::uint8_t count = 0;
        std::int32_t first = -1;
        for (std::size_t s = 0; s < ship_count; ++s) {
            if (ships[s * record_size::ship + 20] != g) continue;
            if (first < 0) first = static_cast<std::int32_t>(list.size());
            list.push_back(static_cast<std::uint16_t>(s));
            ++count;
        }
        group[9] = count;
        const auto bits = static_cast<std::uint32_t>(first);
        for (int k = 0; k < 4; ++k) group[12 + k] = static_cast<std::uint8_t>(bits >> (8 * k));
    }
    return list;
}

MissionFile dkfSectionDirectory(core::ByteSpan sibling_image, std::span<std::uint8_t, mission_directory_bytes> buffer) {
    struct Mapping {
        std::size_t sibling;
        MissionSection section;
    };
    static constexpr std::array<Mapping, 8> mappings = {{
        {1, MissionSection::flight_groups}, {3, MissionSection::squad_members}, {4, MissionSection::objects},
        {6, MissionSection::curves},        {8, MissionSection::parts},         {9, MissionSection::triggers},
        {10, MissionSection::script},       {11, MissionSection::command_flags},
    }};
    for (std::size_t i = 0; i < mission_section_count; ++i) {
        std::uint8_t* e = buffer.data() + i * 8;
        std::memset(e, 0, 8);
        e[4] = 0xFF;
        e[5] = 0xFF;
    }
    for (const Mapping& m : mappings) {
        const std::size_t at = 4 + m.sibling * 8;
        if (at + 8 > sibling_image.size()) continue;
        const std::uint32_t offset = fieldU32(sibling_image, at);
        const std::uint32_t count = fieldU32(sibling_image, at + 4);
        std::uint8_t* e = buffer.data() + static_cast<std::size_t>(m.section) * 8;
        e[0] = static_cast<std::uint8_t>(count);
        e[1] = static_cast<std::uint8_t>(count >> 8);
        e[2] = 0x00;
        e[3] = 0x0F;
        for (int k = 0; k < 4; ++k) e[4 + k] = static_cast<std::uint8_t>(offset >> (8 * k));
    }
    return MissionFile{sibling_image, buffer, mission_section_count};
}

}  // namespace formats
