#include "tool/mission_image.h"

#include <algorithm>
#include <new>

namespace tool {
namespace {

constexpr std::array<std::uint32_t, formats::mission_section_count + 1> places = {
    1024,   66559,  197623, 200695, 239607, 244727, 293879, 359415, 366583, 373751,
    377847, 443379, 443383, 444919, 454135, 454647, 462839, 480247, 487415, 552951,
    556023, 586743, 586743, 717807, 718831, 719343, 719855, mission_template_size,
};
constexpr std::size_t own_name_section = static_cast<std::size_t>(formats::MissionSection::obrynth_name);

void putU16(core::Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void putU32(core::Bytes& b, std::size_t at, std::uint32_t v) {
    for (std::size_t k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
void putSlot(core::Bytes& b, std::size_t slot, std::uint16_t count, std::uint8_t flags, std::uint32_t offset) {
    putU16(b, slot * 8, count);
    b[slot * 8 + 2] = 0;
    b[slot * 8 + 3] = flags;
    putU32(b, slot * 8 + 4, offset);
}

}  // namespace

std::uint32_t sectionPlace(std::size_t section) { return places[section]; }
std::size_t sectionRoom(std::size_t section) { return places[section + 1] - places[section]; }

Result<SectionTable> buildSectionDirectory(const formats::MissionFile& mission) {
    SectionTable table{};
    const std::size_t reach = std::min(mission.directory_count, formats::mission_section_count);
    for (std::size_t i = 0; i < reach; ++i) {
        const formats::SectionEntry e = mission.entry(i);
        if (e.absent()) continue;
        const std::optional<std::size_t> unit = formats::sectionUnitSize(i);
        if (!unit) return Error::UnknownStride;
        const std::uint64_t length = std::uint64_t{e.count} * *unit;
        if (e.offset > mission.bytes.size() || length > mission.bytes.size() - e.offset) return Error::Truncated;
        table[i] = SectionBytes{mission.bytes.subspan(e.offset, length), e.count};
    }
    return table;
}

Result<core::Bytes> buildMissionImage(const SectionTable& table, std::optional<std::string_view> own_name, std::uint8_t flags) try {
    core::Bytes name_section;
    SectionBytes name = table[own_name_section];
    if (own_name) {
        if (own_name->size() > own_name_limit) return Error::NameTooLong;
        const auto n = static_cast<std::uint16_t>(own_name->size());
        name_section.assign(9 + own_name->size(), 0);
        std::copy_n("OBMN", 4, name_section.begin());
        putU16(name_section, 4, 1);
        putU16(name_section, 6, n);
        std::copy(own_name->begin(), own_name->end(), name_section.begin() + 8);
        name = SectionBytes{name_section, static_cast<std::uint16_t>(name_section.size())};
    }
    core::Bytes image(mission_template_size + name.bytes.size(), 0);
    for (std::size_t slot = 0; slot < directory_area_bytes / 8; ++slot) putSlot(image, slot, 0, flags, formats::absent_section_offset);
    putU32(image, 27 * 8 + 4, static_cast<std::uint32_t>(image.size()));
    for (std::size_t i = 0; i < formats::mission_section_count; ++i) {
        if (i == own_name_section) {
            if (!name.bytes.empty()) {
                putSlot(image, i, name.count, flags, mission_template_size);
                std::copy(name.bytes.begin(), name.bytes.end(), image.begin() + mission_template_size);
            } else {
                putSlot(image, i, name.count, flags, places[i]);
            }
            continue;
        }
        const SectionBytes& s = table[i];
        if (s.bytes.size() > sectionRoom(i)) return Error::SectionTooLarge;
        putSlot(image, i, s.count, flags, places[i]);
        std::copy(s.bytes.begin(), s.bytes.end(), image.begin() + places[i]);
    }
    return image;
} catch (const std::bad_alloc&) {
    return Error::OutOfMemory;
}

}  // namespace tool
