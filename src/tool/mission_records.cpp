#include "tool/mission_records.h"

#include <array>
#include <cstring>
#include <fmt/format.h>

#include "formats/mission_file.h"
#include "tool/mission_operands.h"
#include "tool/mission_values.h"

namespace tool {
namespace {

namespace record_size = formats::record_size;
using Place = std::array<float, 3>;

// Typed references: 0xFF, the kind, the record's index.
enum class ReferenceKind : std::uint8_t { ship = 0x00, flight_group = 0x01, squad = 0x16, squad_member = 0x17, formation = 0x19, formation_point = 0x1A };
constexpr std::uint32_t no_reference = 0xFFFFFFFF;

constexpr std::uint32_t typedReference(ReferenceKind kind, std::uint16_t index) {
    return 0xFF000000u | (std::uint32_t{static_cast<std::uint8_t>(kind)} << 16) | index;
}

void put16(std::uint8_t* r, std::size_t at, std::uint32_t v) {
    r[at] = static_cast<std::uint8_t>(v);
    r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* r, std::size_t at, std::uint32_t v) {
    for (std::size_t k = 0; k < 4; ++k) r[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}
void putFloat(std::uint8_t* r, std::size_t at, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    put32(r, at, bits);
}
void putPlace(std::uint8_t* r, std::size_t at, const std::array<float, 3>& p) {
    for (std::size_t k = 0; k < 3; ++k) putFloat(r, at + 4 * k, p[k]);
}

std::span<std::uint8_t> appendRecord(core::Bytes& section, std::span<const std::uint8_t> defaults) {
    section.insert(section.end(), defaults.begin(), defaults.end());
    return std::span<std::uint8_t>(section).last(defaults.size());
}

Result<FieldTable> readFields(CompileContext& context, std::uint32_t node, std::string_view table) {
    std::vector<std::string_view> names;
    for (const FieldEntry& f : fieldTable(table)) names.push_back(f.name);
    return readFieldTable(context, node, names);
}

Result<std::uint16_t> readReferenceIndex(CompileContext& context, std::uint32_t node, DeclarationGroup group, std::string_view what) {
    OBR_TRY(const std::uint32_t index, readRecordReference(context, node, group));
    return checkHalfword(context, node, index, what);
}

Result<std::uint16_t> readShipType(CompileContext& context, std::uint32_t node) {
    OBR_TRY(const std::uint32_t type, gameValueNumber(context, node, GameValueKind::ship_type));
    return checkHalfword(context, node, type, "ship type");
}

Result<std::uint32_t> objectNumberOf(CompileContext& context, DeclarationGroup group, std::uint32_t index, std::uint32_t call) {
    OBR_TRY(const std::uint16_t number, checkHalfword(context, call, *context.objectNumber(group, index), "object"));
    return number;
}

constexpr std::array<std::uint8_t, record_size::global> global_defaults = {0, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0};

Result<void> formationPoint(CompileContext& context, const CompiledMission& mission, std::uint32_t value, std::uint8_t* r) {
    const SourceNode n = astNode(context.tree, value);
    std::uint32_t point = 0;
    if (n.kind == SyntaxKind::value_index) {
        OBR_TRY(const std::uint32_t formation, readRecordReference(context, n.first, DeclarationGroup::formation));
        const std::size_t formations = mission.formation_first_points.size();
        if (formation >= formations) return reportAt(context, value, "the points of a formation past the mission's aren't known");
        OBR_TRY(const std::uint32_t number, readUnsignedWord(context, n.second));
        const std::uint32_t first = mission.formation_first_points[formation];
        const std::uint32_t end = formation + 1 < formations ? mission.formation_first_points[formation + 1]
                                                             : static_cast<std::uint32_t>(mission.formation_points.size() / record_size::formation_point);
        const std::uint32_t count = end - first;
        if (number < 1 || number > count) return reportAt(context, n.second, fmt::format("the formation has {} points, numbered from 1", count));
        OBR_TRY(point, checkHalfword(context, value, std::uint64_t{first} + number - 1, "formation point"));
    } else if (n.kind == SyntaxKind::call && context.tree.nodes[n.first].kind == SyntaxKind::global_name &&
               sourceWordKind(context.tree.textOf(n.first)) == ValueKind::formation_point_index) {
        if (n.list.size() != 1) return reportAt(context, value, "`formation_point_index(...)` takes the point's index");
        OBR_TRY(point, readWholeHalfword(context, n.list[0]));
        if (point == 65535) return reportAt(context, value, "a formation point's index is from 0 to 65534");
    } else {
        return reportAt(context, value, "a formation's point goes here, such as `sabres[2]`");
    }
    put16(r, 52, point);
    r[54] = static_cast<std::uint8_t>(ReferenceKind::formation_point);
    return {};
}

Result<void> launchFields(CompileContext& context, std::uint32_t value, std::uint8_t* r) {
    OBR_TRY(const FieldTable launch, readFields(context, value, "Launch"));
    const std::optional<std::uint32_t> from = launch.find("from");
    if (!from) return reportAt(context, value, "a launch gives the type of ship it is `from`");
    OBR_TRY(const std::uint16_t type, readShipType(context, *from));
    const std::optional<std::uint32_t> gate = launch.find("gate");
    if (!gate) return reportAt(context, value, "a launch gives the `gate` the ship launches through");
    OBR_TRY(const std::uint8_t g, readWholeByte(context, *gate));
    if (g == 255) return reportAt(context, *gate, "a gate is from 0 to 254");
    put16(r, 40, type);
    r[43] = g;
    return {};
}

Result<void> markerFields(CompileContext& context, std::uint32_t value, std::uint8_t* r) {
    OBR_TRY(const FieldTable marker, readFields(context, value, "Marker"));
    const std::optional<std::uint32_t> curve = marker.find("curve");
    if (!curve) return reportAt(context, value, "a marker gives the `curve` it marks a place on");
    OBR_TRY(const std::uint32_t index, readRecordReference(context, *curve, DeclarationGroup::curve));
    if (index >= 32768) return reportAt(context, *curve, fmt::format("curve {} doesn't fit here, which holds up to 32767", index));
    put16(r, 64, index);
    if (const std::optional<std::uint32_t> at = marker.find("at")) {
        OBR_TRY(const float f, readFloat(context, *at));
        putFloat(r, 68, f);
    }
    return {};
}

std::uint16_t markerType(ValueKind kind) {
    switch (kind) {
    case ValueKind::nav_point: return 999;
    case ValueKind::waypoint: return 997;
    case ValueKind::point: return 995;
    case ValueKind::curve_point: return 996;
    default: return 0;
    }
}

Result<void> shipRecord(CompileContext& context, CompiledMission& mission, std::uint32_t index, std::uint32_t call) {
    const SourceNode c = astNode(context.tree, call);
    const ValueKind word = *sourceWordKind(context.tree.textOf(c.first));
    if (c.list.empty() || c.list.size() > 2) return reportAt(context, call, "a ship or a marker takes its display name and a table of its fields");
    std::array<std::uint8_t, record_size::ship> d{};
    d[20] = d[21] = d[42] = d[43] = d[60] = d[61] = 0xFF;
    put16(d.data(), 40, 0xFFFF);
    put32(d.data(), 48, 0xFFFFFFFF);
    put32(d.data(), 52, no_reference);
    put32(d.data(), 64, 0xFFFFFFFF);
    OBR_TRY(const std::uint32_t number, objectNumberOf(context, DeclarationGroup::object, index, call));
    put32(d.data(), 0, number);
    OBR_TRY(const std::uint16_t name, readPoolName(context, c.list[0]));
    put16(d.data(), 4, name);
    FieldTable fields;
    if (c.list.size() == 2) {
        const std::string_view table = word == ValueKind::ship ? "ShipFields" : word == ValueKind::point ? "PointFields" : "MarkerFields";
        OBR_TRY(fields, readFields(context, c.list[1], table));
    }
    std::uint8_t* r = d.data();
    if (word == ValueKind::ship) {
        const std::optional<std::uint32_t> type = fields.find("type");
        if (!type) return reportAt(context, call, "a ship needs its `type`");
        OBR_TRY(const std::uint16_t t, readShipType(context, *type));
        put16(r, 24, t);
    } else {
        put16(r, 24, markerType(word));
    }
    if (const std::optional<std::uint32_t> v = fields.find("group")) {
        OBR_TRY(const std::uint32_t group, readRecordReference(context, *v, DeclarationGroup::flight_group));
        if (group >= 255) return reportAt(context, *v, "a ship's flight group is one of the first 255");
        r[20] = static_cast<std::uint8_t>(group);
    }
    if (const std::optional<std::uint32_t> v = fields.find("pilot")) {
        OBR_TRY(const std::uint32_t pilot, gameValueNumber(context, *v, GameValueKind::pilot));
        if (pilot >= 255) return reportAt(context, *v, "a pilot is one of the first 255 records of pilotstats.bin");
        r[21] = static_cast<std::uint8_t>(pilot);
    }
    if (const std::optional<std::uint32_t> v = fields.find("position")) {
        OBR_TRY(const Place place, readPlace(context, *v));
        putPlace(r, 8, place);
        putPlace(r, 28, place);
    }
    constexpr std::pair<std::string_view, std::size_t> angles[] = {{"yaw", 44}, {"pitch", 56}, {"roll", 72}};
    for (const auto& [angle, at] : angles) {
        if (const std::optional<std::uint32_t> v = fields.find(angle)) {
            OBR_TRY(const std::int16_t a, readHalfword(context, *v));
            put16(r, at, static_cast<std::uint16_t>(a));
            put16(r, at + 2, static_cast<std::uint16_t>(a));
        }
    }
    if (const std::optional<std::uint32_t> v = fields.find("launch")) OBR_TRY_VOID(launchFields(context, *v, r));
    if (const std::optional<std::uint32_t> v = fields.find("formation_point")) OBR_TRY_VOID(formationPoint(context, mission, *v, r));
    if (const std::optional<std::uint32_t> v = fields.find("tier")) {
        OBR_TRY(r[61], readWholeByte(context, *v));
    }
    if (const std::optional<std::uint32_t> v = fields.find("marker")) OBR_TRY_VOID(markerFields(context, *v, r));
    appendRecord(mission.ships, d);
    return {};
}

Result<std::uint32_t> memberObject(CompileContext& context, std::uint32_t item, std::uint8_t& component) {
    const SourceNode n = astNode(context.tree, item);
    component = 255;
    if (n.kind == SyntaxKind::call && context.tree.nodes[n.first].kind == SyntaxKind::global_name &&
        sourceWordKind(context.tree.textOf(n.first)) == ValueKind::component) {
        if (n.list.size() != 2) return reportAt(context, item, "`component(...)` takes the object and the component's index");
        OBR_TRY(const std::uint32_t object, entityObject(context, n.list[0]));
        OBR_TRY(const std::uint16_t number, checkHalfword(context, n.list[0], object, "object"));
        OBR_TRY(component, readWholeByte(context, n.list[1]));
        if (component == 255) return raiseComponentIndexRange(context, n.list[1]);
        return number;
    }
    OBR_TRY(const std::uint32_t object, entityObject(context, item));
    OBR_TRY(const std::uint16_t number, checkHalfword(context, item, object, "object"));
    return number;
}

}  // namespace

Result<void> compileGlobals(CompileContext& context, CompiledMission& mission) {
    for (const std::uint32_t call : context.declared(DeclarationGroup::global)) {
        const SourceNode c = astNode(context.tree, call);
        if (c.list.size() != 2) return reportAt(context, call, "a global takes its display name and the value it starts with");
        std::array<std::uint8_t, record_size::global> r = global_defaults;
        OBR_TRY(const std::uint16_t name, readPoolName(context, c.list[0]));
        OBR_TRY(const std::uint32_t value, readWord(context, c.list[1]));
        put16(r.data(), 0, name);
        put32(r.data(), 4, value);
        appendRecord(mission.globals, r);
    }
    return {};
}

Result<void> compileFormations(CompileContext& context, CompiledMission& mission) {
    const std::vector<std::uint32_t>& calls = context.declared(DeclarationGroup::formation);
    std::uint32_t points = 0;
    for (std::uint32_t index = 0; index < calls.size(); ++index) {
        const std::uint32_t call = calls[index];
        const SourceNode c = astNode(context.tree, call);
        if (c.list.size() != 2) return reportAt(context, call, "a formation takes its display name and its points: `{ { x, y, z } }`");
        std::array<std::uint8_t, record_size::formation> r{};
        OBR_TRY(const std::uint16_t name, readPoolName(context, c.list[0]));
        OBR_TRY(const std::uint16_t first, checkHalfword(context, call, points, "formation point"));
        put16(r.data(), 0, name);
        put32(r.data(), 4, typedReference(ReferenceKind::formation_point, first));
        mission.formation_first_points.push_back(points);
        OBR_TRY(const std::vector<std::uint32_t> items, readList(context, c.list[1]));
        for (const std::uint32_t item : items) {
            std::array<std::uint8_t, record_size::formation_point> p{};
            OBR_TRY(const std::uint16_t formation, checkHalfword(context, item, index, "formation"));
            OBR_TRY(const Place place, readPlace(context, item));
            put32(p.data(), 0, typedReference(ReferenceKind::formation, formation));
            putPlace(p.data(), 4, place);
            appendRecord(mission.formation_points, p);
            ++points;
        }
        appendRecord(mission.formations, r);
    }
    return {};
}

Result<void> compileCurves(CompileContext& context, CompiledMission& mission) {
    for (const std::uint32_t call : context.declared(DeclarationGroup::curve)) {
        const SourceNode c = astNode(context.tree, call);
        if (c.list.size() != 1) return reportAt(context, call, "a curve takes a table of its fields");
        std::array<std::uint8_t, record_size::curve> r{};
        for (const std::size_t at : {0, 4, 32, 36, 64}) put32(r.data(), at, no_reference);
        OBR_TRY(const FieldTable fields, readFields(context, c.list[0], "CurveFields"));
        constexpr std::pair<std::string_view, std::size_t> handles[] = {{"start", 0}, {"finish", 4}, {"leaving_handle", 32}, {"arriving_handle", 36}};
        constexpr std::pair<std::string_view, std::size_t> places[] = {{"from", 8}, {"to", 20}, {"leaving", 40}, {"arriving", 52}};
        for (std::size_t i = 0; i < fields.names.size(); ++i) {
            const std::uint32_t v = fields.values[i];
            for (const auto& [name, at] : handles) {
                if (fields.names[i] != name) continue;
                OBR_TRY(const std::uint16_t ship, readReferenceIndex(context, v, DeclarationGroup::object, "ship"));
                put32(r.data(), at, typedReference(ReferenceKind::ship, ship));
            }
            for (const auto& [name, at] : places) {
                if (fields.names[i] != name) continue;
                OBR_TRY(const Place place, readPlace(context, v));
                putPlace(r.data(), at, place);
            }
        }
        appendRecord(mission.curves, r);
    }
    return {};
}

Result<void> compileFlightGroups(CompileContext& context, CompiledMission& mission) {
    const std::vector<std::uint32_t>& calls = context.declared(DeclarationGroup::flight_group);
    for (std::uint32_t index = 0; index < calls.size(); ++index) {
        const std::uint32_t call = calls[index];
        const SourceNode c = astNode(context.tree, call);
        if (c.list.empty() || c.list.size() > 2) return reportAt(context, call, "a flight group takes its display name and a table of its fields");
        std::array<std::uint8_t, record_size::flight_group> r{};
        r[8] = 255;
        put32(r.data(), 12, no_reference);
        put32(r.data(), 16, typedReference(ReferenceKind::formation, 0xFFFF));
        OBR_TRY(const std::uint32_t number, objectNumberOf(context, DeclarationGroup::flight_group, index, call));
        put16(r.data(), 0, number);
        OBR_TRY(const std::uint16_t name, readPoolName(context, c.list[0]));
        put16(r.data(), 4, name);
        if (c.list.size() == 2) {
            OBR_TRY(const FieldTable fields, readFields(context, c.list[1], "FlightGroupFields"));
            if (const std::optional<std::uint32_t> wing = fields.find("wing")) {
                if (context.tree.nodes[*wing].kind == SyntaxKind::string_value) {
                    constexpr std::pair<std::string_view, std::uint8_t> wings[] = {{"player", 0}, {"second", 1}, {"third", 2}, {"none", 255}};
                    const std::string_view text = context.tree.textOf(*wing);
                    const auto found = std::find_if(std::begin(wings), std::end(wings), [&](const auto& w) { return w.first == text; });
                    if (found == std::end(wings)) return reportAt(context, *wing, "a wing is \"player\", \"second\", \"third\" or \"none\"");
                    r[8] = found->second;
                } else {
                    OBR_TRY(r[8], readWholeByte(context, *wing));
                }
            }
            if (const std::optional<std::uint32_t> formation = fields.find("formation")) {
                OBR_TRY(const std::uint16_t f, readReferenceIndex(context, *formation, DeclarationGroup::formation, "formation"));
                put32(r.data(), 16, typedReference(ReferenceKind::formation, f));
            }
        }
        appendRecord(mission.flight_groups, r);
    }
    return {};
}

Result<void> compileShips(CompileContext& context, CompiledMission& mission) {
    const std::vector<std::uint32_t>& calls = context.declared(DeclarationGroup::object);
    mission.ships.reserve(calls.size() * record_size::ship);
    for (std::uint32_t index = 0; index < calls.size(); ++index) OBR_TRY_VOID(shipRecord(context, mission, index, calls[index]));
    return {};
}

Result<void> countFlightGroupShips(CompileContext& context, CompiledMission& mission) {
    const std::size_t groups = mission.flight_groups.size() / record_size::flight_group;
    std::vector<std::uint32_t> counts(groups, 0);
    for (std::size_t s = 0; s < mission.ships.size() / record_size::ship; ++s) {
        const std::uint8_t group = mission.ships[s * record_size::ship + 20];
        if (group < groups) ++counts[group];
    }
    const std::vector<std::uint32_t>& calls = context.declared(DeclarationGroup::flight_group);
    for (std::size_t g = 0; g < groups; ++g) {
        if (counts[g] <= flight_group_ship_limit) continue;
        std::string_view name;
        for (const auto& [declared, d] : context.declarations) {
            if (d.group == DeclarationGroup::flight_group && d.index == g) name = declared;
        }
        return reportAt(context, calls[g], fmt::format("a flight group has room for 255 ships, and `{}` has {}", name, counts[g]));
    }
    (void)formats::indexShipsByFlightGroup(mission.flight_groups, mission.ships);
    return {};
}

Result<void> compileSquads(CompileContext& context, CompiledMission& mission) {
    const std::vector<std::uint32_t>& calls = context.declared(DeclarationGroup::squad);
    std::uint32_t members = 0;
    for (std::uint32_t index = 0; index < calls.size(); ++index) {
        const std::uint32_t call = calls[index];
        const SourceNode c = astNode(context.tree, call);
        if (c.list.size() != 2) return reportAt(context, call, "a squad takes its display name and its members: `{ a, b }`");
        std::array<std::uint8_t, record_size::squad> r{};
        put32(r.data(), 8, no_reference);
        OBR_TRY(const std::uint32_t number, objectNumberOf(context, DeclarationGroup::squad, index, call));
        put16(r.data(), 0, number);
        OBR_TRY(const std::uint16_t name, readPoolName(context, c.list[0]));
        put16(r.data(), 4, name);
        OBR_TRY(const std::vector<std::uint32_t> items, readList(context, c.list[1]));
        if (!items.empty()) {
            OBR_TRY(const std::uint16_t first, checkHalfword(context, c.list[1], members, "squad member"));
            put32(r.data(), 8, typedReference(ReferenceKind::squad_member, first));
        }
        for (const std::uint32_t item : items) {
            std::uint8_t component = 255;
            OBR_TRY(const std::uint32_t object, memberObject(context, item, component));
            std::array<std::uint8_t, record_size::squad_member> m{};
            put32(m.data(), 0, object);
            put32(m.data(), 4, index);
            m[8] = component;
            m[9] = 0x87, m[10] = 0x1E, m[11] = 0x0D;
            appendRecord(mission.squad_members, m);
            ++members;
        }
        appendRecord(mission.squads, r);
    }
    return {};
}

Result<void> compileParts(CompileContext& context, CompiledMission& mission) {
    for (const std::uint32_t call : context.declared(DeclarationGroup::part)) {
        const SourceNode c = astNode(context.tree, call);
        if (c.list.empty() || c.list.size() > 3) return reportAt(context, call, "a part takes its display name, its code and a table of its fields");
        std::array<std::uint8_t, record_size::part> r{};
        put16(r.data(), 10, 0xFFFF);
        r[22] = r[23] = r[24] = 0xFF;
        r[26] = 0x02;
        OBR_TRY(const std::uint16_t name, readPoolName(context, c.list[0]));
        put16(r.data(), 0, name);
        std::optional<std::uint32_t> code;
        if (c.list.size() >= 2) {
            const SyntaxNode& argument = context.tree.nodes[c.list[1]];
            if (argument.kind == SyntaxKind::function) {
                r[13] = static_cast<std::uint8_t>(astNode(context.tree, c.list[1]).list.size());
                code = c.list[1];
            } else if (argument.kind != SyntaxKind::nil_value) {
                return reportAt(context, c.list[1], "a part's code is a function, or `nil` for none");
            }
        }
        if (c.list.size() == 3) {
            OBR_TRY(const FieldTable fields, readFields(context, c.list[2], "PartFields"));
            if (const std::optional<std::uint32_t> start = fields.find("start")) {
                OBR_TRY(const bool at_start, readBoolean(context, *start));
                r[12] = at_start ? 1 : 0;
            }
        }
        mission.part_code.push_back(code);
        appendRecord(mission.parts, r);
    }
    return {};
}

}  // namespace tool
