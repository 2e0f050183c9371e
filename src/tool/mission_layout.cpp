// The compile's steps in their order, and the layout of the mission file: every section checked
// against its room, the command flags, the mission's own name and the image.
#include <array>
#include <fmt/format.h>

#include "formats/mission_file.h"
#include "tool/mission_image.h"
#include "tool/mission_records.h"
#include "tool/mission_routines.h"

namespace tool {
namespace {

using S = formats::MissionSection;
namespace record_size = formats::record_size;

// One flag word per script command, always the same.
constexpr std::array<std::uint16_t, formats::mission_command_count> command_flags = {
    3, 15, 1, 1, 1, 1, 1, 0, 7, 0, 1, 15, 0, 0, 3, 0, 31, 3, 7, 7, 1, 1, 1, 0, 7, 7, 3, 0, 3, 3, 0, 1,
    1, 3,  3, 3, 0, 3, 7, 1, 7, 7, 7, 3, 3, 0, 1, 3, 3, 3, 0, 3, 3, 3, 3, 0, 0, 1, 1, 3, 1, 3, 3, 0,
    1, 1,  3, 3, 7, 1, 3, 0, 3, 3, 3, 0, 1, 0, 3, 0, 0, 0, 31, 1, 3, 3, 1, 0, 3, 1, 1, 3, 3, 3, 3,
};

struct Room {
    S section;
    std::size_t unit;         // bytes per counted unit in the message's terms
    std::uint64_t room;       // in those units
    std::string_view what;    // "ships", "bytes of names" ...
};
// In the order the sections are checked.
constexpr Room rooms[] = {
    {S::strings, 1, 65535, "bytes of names"},
    {S::globals, record_size::global, 256, "globals"},
    {S::ships, record_size::ship, 512, "ships"},
    {S::flight_groups, record_size::flight_group, 256, "flight groups"},
    {S::triggers, record_size::trigger, 1024, "triggers"},
    {S::script, 2, 32768, "halfwords of script"},
    {S::objects, record_size::object, 896, "objects"},
    {S::parts, record_size::part, 256, "parts"},
    {S::script_flags, 1, 65532, "script flags"},
    {S::squads, record_size::squad, 128, "squads"},
    {S::squad_members, record_size::squad_member, 768, "squad members"},
    {S::formations, record_size::formation, 64, "formations"},
    {S::formation_points, record_size::formation_point, 512, "formation points"},
    {S::curves, record_size::curve, 256, "curves"},
};

constexpr std::size_t at(S s) { return static_cast<std::size_t>(s); }

Result<std::optional<std::string_view>> ownName(CompileContext& context) {
    if (!context.mission_statement) return std::optional<std::string_view>{};
    const std::uint32_t call = *context.mission_statement;
    const SourceNode c = astNode(context.tree, call);
    if (c.list.size() != 1) return reportAt(context, call, "`mission(...)` takes a table: `{ name = \"Patrol\" }`");
    std::vector<std::string_view> names;
    for (const FieldEntry& f : fieldTable("MissionFields")) names.push_back(f.name);
    OBR_TRY(const FieldTable fields, readFieldTable(context, c.list[0], names));
    const std::optional<std::uint32_t> name = fields.find("name");
    if (!name) return std::optional<std::string_view>{};
    OBR_TRY(const std::string_view text, readText(context, *name));
    return std::optional<std::string_view>{text};
}

}  // namespace

Result<core::Bytes> layOutMission(CompileContext& context, const CompiledMission& mission) {
    const core::Bytes script_flags(mission.script.size(), 0);
    std::array<core::ByteSpan, formats::mission_section_count> bytes{};
    bytes[at(S::strings)] = core::asBytes(context.string_pool);
    bytes[at(S::globals)] = mission.globals;
    bytes[at(S::ships)] = mission.ships;
    bytes[at(S::flight_groups)] = mission.flight_groups;
    bytes[at(S::triggers)] = mission.triggers;
    bytes[at(S::script)] = mission.script;
    bytes[at(S::objects)] = mission.objects;
    bytes[at(S::parts)] = mission.parts;
    bytes[at(S::script_flags)] = script_flags;
    bytes[at(S::squads)] = mission.squads;
    bytes[at(S::squad_members)] = mission.squad_members;
    bytes[at(S::formations)] = mission.formations;
    bytes[at(S::formation_points)] = mission.formation_points;
    bytes[at(S::curves)] = mission.curves;
    SectionTable table{};
    for (const Room& room : rooms) {
        const core::ByteSpan b = bytes[at(room.section)];
        const std::uint64_t count = b.size() / room.unit;
        if (count > room.room || b.size() % room.unit != 0) {
            return reportAt(context, context.tree.root,
                            fmt::format("a mission file has room for {} {}, and this one has {}", room.room, room.what,
                                        (b.size() + room.unit - 1) / room.unit));
        }
        // The script's count is in halfwords, the record sections' in records: the unit is the section's.
        table[at(room.section)] = SectionBytes{b, static_cast<std::uint16_t>(b.size() / *formats::sectionUnitSize(at(room.section)))};
    }
    core::Bytes flags(command_flags.size() * 2);
    for (std::size_t i = 0; i < command_flags.size(); ++i) {
        flags[2 * i] = static_cast<std::uint8_t>(command_flags[i]);
        flags[2 * i + 1] = static_cast<std::uint8_t>(command_flags[i] >> 8);
    }
    table[at(S::command_flags)] = SectionBytes{flags, static_cast<std::uint16_t>(command_flags.size())};
    OBR_TRY(const std::optional<std::string_view> name, ownName(context));
    Result<core::Bytes> image = buildMissionImage(table, name, written_section_flags);
    if (!image) {
        if (image.error() == Error::NameTooLong) return reportMissionNameTooLong(context, *context.mission_statement);
        return Error::OutOfMemory;
    }
    return image;
}

Result<core::Bytes> compileMissionSource(CompileContext& context) {
    CompiledMission mission;
    OBR_TRY_VOID(compileGlobals(context, mission));
    OBR_TRY_VOID(compileFormations(context, mission));
    OBR_TRY_VOID(compileCurves(context, mission));
    OBR_TRY_VOID(compileFlightGroups(context, mission));
    OBR_TRY_VOID(compileShips(context, mission));
    OBR_TRY_VOID(countFlightGroupShips(context, mission));
    OBR_TRY_VOID(compileSquads(context, mission));
    OBR_TRY_VOID(compileParts(context, mission));
    OBR_TRY_VOID(compileTriggers(context, mission));
    OBR_TRY_VOID(compileRoutines(context, mission));
    OBR_TRY_VOID(compileObjects(context, mission));
    return layOutMission(context, mission);
}

}  // namespace tool
