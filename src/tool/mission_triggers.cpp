// Triggers, the script's routines and the objects section.
#include <array>
#include <unordered_map>
#include <fmt/format.h>

#include "formats/mission_file.h"
#include "tool/mission_operands.h"
#include "tool/mission_records.h"
#include "tool/mission_routines.h"
#include "tool/mission_values.h"
#include "tool/source_names.h"

namespace tool {
namespace {

namespace record_size = formats::record_size;

constexpr std::uint8_t proximity_general = 6;
constexpr std::size_t event_value_count = 5;

void put16(std::uint8_t* r, std::size_t at, std::uint32_t v) {
    r[at] = static_cast<std::uint8_t>(v);
    r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put32(std::uint8_t* r, std::size_t at, std::uint32_t v) {
    for (std::size_t k = 0; k < 4; ++k) r[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

std::span<const formats::CommandParameter> eventValuesOf(std::uint8_t condition) {
    const formats::ConditionInfo* info = formats::conditionInfo(condition);
    return info ? info->event_values : std::span<const formats::CommandParameter>{};
}

std::optional<ValueKind> wordOf(const CompileContext& context, std::uint32_t node) {
    if (context.tree.nodes[node].kind != SyntaxKind::global_name) return std::nullopt;
    return sourceWordKind(context.tree.textOf(node));
}

Result<void> readRepeats(CompileContext& context, std::uint32_t value, std::uint8_t* r) {
    const SyntaxKind kind = context.tree.nodes[value].kind;
    if (kind == SyntaxKind::table) {
        std::vector<std::string_view> names;
        for (const FieldEntry& f : fieldTable("Counted")) names.push_back(f.name);
        OBR_TRY(const FieldTable counted, readFieldTable(context, value, names));
        const std::optional<std::uint32_t> times = counted.find("counted");
        if (!times) return reportAt(context, value, "a counted trigger gives how many times it fires: `{ counted = 3 }`");
        OBR_TRY(const std::uint8_t fires, readWholeByte(context, *times));
        std::uint8_t left = fires;
        if (const std::optional<std::uint32_t> l = counted.find("left")) {
            OBR_TRY(left, readWholeByte(context, *l));
        }
        r[1] = 2;
        r[25] = left;
        r[26] = fires;
        return {};
    }
    if (kind == SyntaxKind::string_value) {
        const std::string_view text = context.tree.textOf(value);
        if (text == "once") return r[1] = 0, Result<void>{};
        if (text == "always") return r[1] = 1, Result<void>{};
        return reportAt(context, value, "a trigger repeats \"once\", \"always\", or `{ counted = 3 }`");
    }
    OBR_TRY(r[1], readWholeByte(context, value));
    return {};
}

Result<EventValue> readEventValue(CompileContext& context, std::uint32_t value, std::uint64_t kind_word) {
    using K = EventValue::Kind;
    if (kind_word & formats::parameter_kind::number) {
        OBR_TRY(const std::uint32_t n, readWord(context, value));
        return EventValue{n, K::number};
    }
    const SourceNode n = astNode(context.tree, value);
    std::optional<DeclarationGroup> group;
    if (n.kind == SyntaxKind::global_name) {
        if (n.text == valueKindName(ValueKind::any_ship)) return EventValue{0, K::any_ship};
        OBR_TRY(const Declaration d, lookupDeclared(context, value, n.text));
        group = d.group;
    } else if (n.kind == SyntaxKind::call) {
        const std::optional<ValueKind> word = wordOf(context, n.first);
        if (word == ValueKind::flight_group_index) group = DeclarationGroup::flight_group;
        if (word == ValueKind::ship_index) group = DeclarationGroup::object;
        if (word == ValueKind::squad_index) group = DeclarationGroup::squad;
        if (!group) return raiseTriggerValue(context, value);
    } else {
        OBR_TRY(const std::uint32_t raw, readWord(context, value));
        return EventValue{raw, K::raw};
    }
    K kind = K::ship;
    if (group == DeclarationGroup::flight_group) kind = K::flight_group;
    else if (group == DeclarationGroup::squad) kind = K::squad;
    else if (group != DeclarationGroup::object) return raiseTriggerValue(context, value);
    OBR_TRY(const std::uint32_t index, readRecordReference(context, value, *group));
    OBR_TRY(const std::uint16_t checked, checkHalfword(context, value, index, groupWord(*group)));
    return EventValue{checked, kind};
}

Result<void> readTriggerFields(CompileContext& context, std::uint32_t table, std::uint8_t condition, std::uint8_t* r) {
    const std::span<const formats::CommandParameter> values = eventValuesOf(condition);
    std::vector<std::string_view> names;
    for (const FieldEntry& f : fieldTable("TriggerFields")) names.push_back(f.name);
    std::vector<std::string> value_names;
    TakenNames taken;
    for (std::size_t i = 0; i < values.size(); ++i) value_names.push_back(deriveSourceName(taken, values[i].label, "value", i));
    for (const std::string& name : value_names) names.push_back(name);
    OBR_TRY(const FieldTable fields, readFieldTable(context, table, names));
    if (const std::optional<std::uint32_t> v = fields.find("repeats")) OBR_TRY_VOID(readRepeats(context, *v, r));
    if (const std::optional<std::uint32_t> v = fields.find("component")) {
        OBR_TRY(const std::uint8_t component, readWholeByte(context, *v));
        if (component == 255) return raiseComponentIndexRange(context, *v);
        r[21] = component;
    }
    if (const std::optional<std::uint32_t> v = fields.find("deferred")) {
        OBR_TRY(const bool deferred, readBoolean(context, *v));
        r[22] = deferred ? 1 : 0;
    }
    for (std::size_t i = 0; i < value_names.size() && i < event_value_count; ++i) {
        const std::optional<std::uint32_t> v = fields.find(value_names[i]);
        if (!v) continue;
        const bool checked = (values[i].kind & formats::parameter_kind::filterable) || (condition == proximity_general && i == 1);
        if (!checked) {
            return reportAt(context, *v, fmt::format("the event's `{}` isn't checked, so it takes no value here", value_names[i]));
        }
        OBR_TRY(const EventValue read, readEventValue(context, *v, values[i].kind));
        OBR_TRY(const EventValue value, checkEventValue(context, *v, read, values[i].kind));
        put32(r, 28 + 4 * i, eventValueWord(value));
    }
    return {};
}

// A node number no tree reaches: the code of a trigger whose code is `nil`. (A plain number
// rather than an optional inside the result, which g++ 12 warns of as maybe uninitialised.)
constexpr std::uint32_t no_trigger_code = 0xFFFFFFFF;

// The function a trigger's code argument names, or no_trigger_code for `nil`.
Result<std::uint32_t> triggerCode(CompileContext& context, std::uint32_t code) {
    const SourceNode n = astNode(context.tree, code);
    if (n.kind == SyntaxKind::function) return code;
    if (n.kind == SyntaxKind::nil_value) return no_trigger_code;
    if (n.kind != SyntaxKind::global_name) return reportAt(context, code, "a trigger's code is a function or a handler");
    OBR_TRY(const Declaration d, lookupDeclared(context, code, n.text));
    if (d.group != DeclarationGroup::handler) return reportAt(context, code, fmt::format("`{}` is a {}, not a handler", n.text, groupWord(d.group)));
    const SourceNode handler = astNode(context.tree, d.call);
    if (handler.list.size() != 1) return reportAt(context, d.call, "a handler takes its function");
    if (context.tree.nodes[handler.list[0]].kind != SyntaxKind::function) {
        return reportAt(context, handler.list[0], "a handler's code is a function");
    }
    return handler.list[0];
}

Result<void> triggerRecord(CompileContext& context, CompiledMission& mission, std::uint32_t call) {
    const SourceNode c = astNode(context.tree, call);
    if (c.list.size() < 2 || c.list.size() > 4) {
        return reportAt(context, call, "`on(...)` takes the subject, the condition, a table of its fields and its code");
    }
    std::array<std::uint8_t, record_size::trigger> r{};
    put16(r.data(), 2, 0xFFFF);
    r[20] = 1;
    r[21] = 255;
    r[23] = 0xFF;
    r[27] = 0x88;
    for (std::size_t i = 0; i < event_value_count; ++i) put32(r.data(), 28 + 4 * i, 0xFFFFFFFF);
    std::optional<std::uint32_t> subject;
    if (context.tree.nodes[c.list[0]].kind != SyntaxKind::nil_value) {
        OBR_TRY(subject, entityObject(context, c.list[0]));
    }
    OBR_TRY(const std::uint32_t condition_number, gameValueNumber(context, c.list[1], GameValueKind::condition));
    OBR_TRY(const std::uint8_t condition, checkByte(context, c.list[1], condition_number, "condition"));
    r[0] = condition;
    std::span<const std::uint32_t> rest = c.list.subspan(2);
    if (!rest.empty() && context.tree.nodes[rest[0]].kind == SyntaxKind::table) {
        OBR_TRY_VOID(readTriggerFields(context, rest[0], condition, r.data()));
        rest = rest.subspan(1);
    }
    if (rest.size() > 1) return reportAt(context, rest[1], "a trigger runs one function");
    std::optional<std::uint32_t> code;
    if (!rest.empty()) {
        OBR_TRY(const std::uint32_t named, triggerCode(context, rest[0]));
        if (named != no_trigger_code) code = named;
    }
    mission.triggers.insert(mission.triggers.end(), r.begin(), r.end());
    mission.trigger_subjects.push_back(subject);
    mission.trigger_conditions.push_back(condition);
    mission.trigger_code.push_back(code);
    return {};
}

struct Run {
    bool present = false;
    std::uint16_t first = 0;
    std::uint32_t count = 0;
};

}  // namespace

Result<void> compileTriggers(CompileContext& context, CompiledMission& mission) {
    mission.triggers.reserve(context.triggers.size() * record_size::trigger);
    for (const std::uint32_t call : context.triggers) OBR_TRY_VOID(triggerRecord(context, mission, call));
    return {};
}

Result<void> compileRoutines(CompileContext& context, CompiledMission& mission) {
    std::unordered_map<std::uint32_t, std::uint16_t> starts;  // by function node
    for (std::size_t t = 0; t < mission.trigger_code.size(); ++t) {
        if (!mission.trigger_code[t]) continue;
        const std::uint32_t function = *mission.trigger_code[t];
        auto found = starts.find(function);
        if (found == starts.end()) {
            OBR_TRY(const std::uint16_t start,
                    compileRoutine(context, mission.script, function, false, eventValuesOf(mission.trigger_conditions[t])));
            found = starts.emplace(function, start).first;
        }
        put16(mission.triggers.data() + t * record_size::trigger, 2, found->second);
    }
    for (std::size_t p = 0; p < mission.part_code.size(); ++p) {
        if (!mission.part_code[p]) continue;
        OBR_TRY(const std::uint16_t start, compileRoutine(context, mission.script, *mission.part_code[p], true, {}));
        std::uint8_t* r = mission.parts.data() + p * record_size::part;
        put16(r, 10, start);
        put16(r, 16, static_cast<std::uint32_t>(mission.script.size() / 2 - start));
    }
    return {};
}

Result<void> compileObjects(CompileContext& context, CompiledMission& mission) {
    std::vector<Run> runs(context.object_count);
    for (std::size_t t = 0; t < mission.trigger_subjects.size(); ++t) {
        if (!mission.trigger_subjects[t]) continue;
        Run& run = runs[*mission.trigger_subjects[t]];
        const std::uint32_t call = context.triggers[t];
        if (!run.present) {
            OBR_TRY(run.first, checkHalfword(context, call, t, "trigger"));
            run.present = true;
            run.count = 1;
            continue;
        }
        if (t != run.first + run.count) return reportAt(context, call, "an object's triggers follow one another");
        if (run.count >= 255) return reportAt(context, call, "an object has 255 triggers at most");
        ++run.count;
    }
    std::vector<std::uint8_t> kinds(context.object_count, 0);
    for (const std::uint32_t number : context.object_numbers[1]) kinds[number] = 1;
    for (const std::uint32_t number : context.object_numbers[2]) kinds[number] = 2;
    mission.objects.assign(std::size_t{context.object_count} * record_size::object, 0);
    for (std::size_t i = 0; i < context.object_count; ++i) {
        std::uint8_t* r = mission.objects.data() + i * record_size::object;
        r[0] = kinds[i];
        r[1] = static_cast<std::uint8_t>(runs[i].count);
        put16(r, 2, runs[i].present ? runs[i].first : 0xFFFF);
    }
    for (std::size_t s = 0; s < mission.ships.size() / record_size::ship; ++s) {
        const std::uint8_t* ship = mission.ships.data() + s * record_size::ship;
        const std::uint32_t number = formats::fieldU32(core::ByteSpan(ship, record_size::ship), 0);
        if (number >= context.object_count) continue;
        std::uint8_t* flags = mission.objects.data() + std::size_t{number} * record_size::object + 4;
        if (s == 0) flags[0] |= 1;
        if (formats::fieldU16(core::ByteSpan(ship, record_size::ship), 24) == 996) flags[0] |= 8;
    }
    return {};
}

}  // namespace tool
