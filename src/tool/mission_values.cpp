#include "tool/mission_values.h"

#include <array>
#include <cmath>
#include <memory>
#include <fmt/format.h>

#include "mods/game_tables.h"
#include "formats/pilot_names.h"
#include "tool/mission_operands.h"

namespace tool {
namespace {

using formats::ScriptValue;
using formats::ScriptValueKind;

enum UnaryOperator : std::uint8_t { unary_not, unary_minus, unary_length };

constexpr std::array<std::string_view, 38> game_variables = {
    "jump_ready",        "warp_ready",      "_unused_2",          "backup_available",  "player_missiles_left",
    "rovoro_alive",      "nicolai_petrov_alive", "ivan_petrov_alive", "kulov_alive",   "mission_over",
    "landing_cleared",   "al_rahan_alive",  "sharif_alive",       "roziraz_alive",     "mission_success",
    "players",           "_unused_16",      "krasnaya_alive",     "rameses_alive",     "kozah_alive",
    "_unused_20",        "_unused_21",      "fixed_gate_alive",   "warp_gate_alive",   "_unused_24",
    "_unused_25",        "_unused_26",      "last_success",       "objectives_met",    "czar_alive",
    "ghost_alive",       "_unused_31",      "corvell_alive",      "countdown",         "chapter2_thread3_shown",
    "red_dragon_alive",  "zeruvu_alive",    "ion_cannons_hold_lock",
};

constexpr std::array<std::string_view, 16> binary_texts = {"+", "-", "*", "/", "//", "%", "^", "..", "~=", "==", "<", "<=", ">", ">=", "and", "or"};

// Luau's binary operators as the script's, where it has them.
std::optional<formats::ScriptOperator> scriptOperatorOf(std::uint8_t op) {
    using O = formats::ScriptOperator;
    switch (op) {
    case 0: return O::add;
    case 1: return O::sub;
    case 2: return O::mul;
    case 3: return O::div;
    case 8: return O::not_equal;
    case 9: return O::equal;
    case 10: return O::less;
    case 11: return O::less_equal;
    case 12: return O::greater;
    case 13: return O::greater_equal;
    case 14: return O::logical_and;
    case 15: return O::logical_or;
    default: return std::nullopt;
    }
}

std::string_view gameValueWord(GameValueKind kind) {
    switch (kind) {
    case GameValueKind::ship_type: return "ship type";
    case GameValueKind::pilot: return "pilot";
    case GameValueKind::order: return "order";
    case GameValueKind::condition: return "condition";
    case GameValueKind::head_movement: return "head movement";
    case GameValueKind::environment_effect: return "environment effect";
    }
    return "value";
}

std::optional<std::uint32_t> gameValueByName(std::string_view name, GameValueKind kind) {
    if (name.empty() || name.front() == '_') return std::nullopt;
    switch (kind) {
    case GameValueKind::ship_type:
        for (std::size_t i = 0; i < mods::game_ship_type_names.size(); ++i) {
            if (mods::game_ship_type_names[i] == name) return static_cast<std::uint32_t>(i);
        }
        for (const mods::MarkerType& m : mods::marker_types) {
            if (m.name == name) return m.number;
        }
        return std::nullopt;
    case GameValueKind::pilot: return formats::pilotByName(name);
    case GameValueKind::order:
        for (std::uint16_t n = 0; n <= 122; ++n) {
            if (formats::orderName(n) == name) return n;
        }
        return std::nullopt;
    case GameValueKind::condition:
        for (std::uint8_t n = 0; n < formats::condition_count; ++n) {
            if (formats::conditionInfo(n)->name == name) return n;
        }
        return std::nullopt;
    case GameValueKind::head_movement: {
        constexpr std::string_view names[] = {"talking", "laughing", "squadron", "dying"};
        for (std::uint32_t n = 0; n < std::size(names); ++n) {
            if (names[n] == name) return n;
        }
        return std::nullopt;
    }
    case GameValueKind::environment_effect: {
        constexpr std::string_view names[] = {"ice_field", "planet_bombard", "bombard_flashes"};
        for (std::uint32_t n = 0; n < std::size(names); ++n) {
            if (names[n] == name) return n;
        }
        return std::nullopt;
    }
    }
    return std::nullopt;
}

ValueKind kindAt(std::size_t k) { return static_cast<ValueKind>(k); }

// The callee's source word, when the call's callee is a name that is one.
std::optional<ValueKind> calleeWord(const CompileContext& context, std::uint32_t callee) {
    if (context.tree.nodes[callee].kind != SyntaxKind::global_name) return std::nullopt;
    return sourceWordKind(context.tree.textOf(callee));
}

Result<ScriptValue> indexValue(CompileContext& context, const SourceNode& call, std::uint32_t node, ScriptValueKind kind,
                               std::string_view what, bool wide) {
    if (call.list.size() != 1) return reportAt(context, node, fmt::format("this takes the {}'s index", what));
    ScriptValue v;
    v.kind = kind;
    if (wide) {
        OBR_TRY(v.number, readWholeHalfword(context, call.list[0]));
    } else {
        OBR_TRY(v.number, readWholeByte(context, call.list[0]));
    }
    return v;
}

Result<ScriptValue> operationValue(RoutineScope& scope, formats::ScriptOperator op, std::uint32_t left, std::uint32_t right) {
    formats::Operation operation;
    OBR_TRY(operation.left, compileValue(scope, left));
    OBR_TRY(operation.right, compileValue(scope, right));
    operation.op = op;
    ScriptValue v;
    v.kind = ScriptValueKind::operation;
    v.operation = std::make_shared<const formats::Operation>(std::move(operation));
    return v;
}

Result<ScriptValue> lastEventValue(CompileContext& context, const SourceNode& call, std::uint32_t node) {
    if (call.list.size() != 3) return reportAt(context, node, "`last_event(...)` takes the object, the condition and the value");
    ScriptValue v;
    v.kind = ScriptValueKind::last_event;
    OBR_TRY(const std::uint32_t condition, gameValueNumber(context, call.list[1], GameValueKind::condition));
    OBR_TRY(v.last_event[0], checkByte(context, call.list[1], condition, "condition"));
    const std::uint32_t value = call.list[2];
    if (context.tree.nodes[value].kind != SyntaxKind::string_value) {
        OBR_TRY(v.last_event[1], readWholeByte(context, value));
    } else {
        const std::string_view label = context.tree.textOf(value);
        const formats::ConditionInfo* info = formats::conditionInfo(v.last_event[0]);
        std::optional<std::size_t> place;
        for (std::size_t i = 0; info && i < info->event_values.size(); ++i) {
            if (info->event_values[i].label == label) {
                place = i;
                break;
            }
        }
        if (!place) return reportAt(context, value, fmt::format("the condition's event has no value \"{}\"", label));
        v.last_event[1] = static_cast<std::uint8_t>(*place);
    }
    OBR_TRY(const std::uint32_t object, entityObject(context, call.list[0]));
    OBR_TRY(v.last_event[2], checkByte(context, call.list[0], object, "object"));
    return v;
}

Result<ScriptValue> callValue(RoutineScope& scope, const SourceNode& call, std::uint32_t node) {
    CompileContext& context = scope.context;
    const std::optional<ValueKind> word = calleeWord(context, call.first);
    if (!word) return reportAt(context, node, "this call isn't a value of the script");
    ScriptValue v;
    switch (*word) {
    case ValueKind::component: {
        if (call.list.size() != 2) return raiseComponentArguments(context, node);
        v.kind = ScriptValueKind::component;
        OBR_TRY(v.number, readRecordOperand(context, call.list[0], DeclarationGroup::object));
        OBR_TRY(v.component, readWholeByte(context, call.list[1]));
        return v;
    }
    case ValueKind::result:
        if (!call.list.empty()) return raiseResultArguments(context, node);
        v.kind = ScriptValueKind::result;
        return v;
    case ValueKind::thread_value: {
        OBR_TRY(const std::uint32_t place, takeSingleValue(context, node, call.list));
        v.kind = ScriptValueKind::event_value;
        OBR_TRY(v.number, readWholeByte(context, place));
        return v;
    }
    case ValueKind::last_event: return lastEventValue(context, call, node);
    case ValueKind::ship_index: return indexValue(context, call, node, ScriptValueKind::ship, "ship", true);
    case ValueKind::flight_group_index: return indexValue(context, call, node, ScriptValueKind::flight_group, "flight group", false);
    case ValueKind::squad_index: return indexValue(context, call, node, ScriptValueKind::squad, "squad", false);
    case ValueKind::curve_index: return indexValue(context, call, node, ScriptValueKind::curve, "curve", false);
    case ValueKind::global_index: return indexValue(context, call, node, ScriptValueKind::global, "global", false);
    default: break;
    }
    const auto k = static_cast<std::size_t>(*word);
    if (k >= static_cast<std::size_t>(ValueKind::in_flight_group) && k <= static_cast<std::size_t>(ValueKind::div_f)) {
        if (call.list.size() != 2) return reportAt(context, node, fmt::format("`{}(...)` takes two values", valueKindName(*word)));
        return operationValue(scope, *formats::operatorByName(valueKindName(kindAt(k))), call.list[0], call.list[1]);
    }
    return reportAt(context, node, fmt::format("`{}(...)` isn't a value of the script", valueKindName(*word)));
}

Result<ScriptValue> nameValue(RoutineScope& scope, std::uint32_t node, std::string_view name) {
    CompileContext& context = scope.context;
    ScriptValue v;
    if (const std::optional<std::uint8_t> argument = argumentName(name)) {
        v.kind = ScriptValueKind::argument;
        v.number = *argument;
        return v;
    }
    OBR_TRY(const Declaration d, lookupDeclared(context, node, name));
    if (d.group == DeclarationGroup::part) return reportAt(context, node, fmt::format("`{}` is a part, which runs as `{}()`", name, name));
    if (d.group == DeclarationGroup::formation || d.group == DeclarationGroup::handler) {
        return reportAt(context, node, fmt::format("`{}` is a {}, which the script doesn't name", name, groupWord(d.group)));
    }
    if (d.group == DeclarationGroup::object) {
        v.kind = ScriptValueKind::ship;
        OBR_TRY(v.number, checkHalfword(context, node, d.index, "ship"));
        return v;
    }
    v.kind = d.group == DeclarationGroup::global         ? ScriptValueKind::global
             : d.group == DeclarationGroup::flight_group ? ScriptValueKind::flight_group
             : d.group == DeclarationGroup::squad        ? ScriptValueKind::squad
                                                         : ScriptValueKind::curve;
    OBR_TRY(v.number, checkByte(context, node, d.index, groupWord(d.group)));
    return v;
}

Result<double> readWhole(CompileContext& context, std::uint32_t node, double upper) {
    OBR_TRY(const double n, readNumber(context, node));
    if (n >= 0 && n <= upper && n == std::trunc(n)) return n;
    return reportAt(context, node, fmt::format("a whole number from 0 to {} goes here", static_cast<std::uint32_t>(upper)));
}

EventValue::Kind readBack(std::uint32_t word, std::uint64_t kind_word) {
    using K = EventValue::Kind;
    if ((word & 0xFFFF) == 0xFFFF) return K::none;
    if (kind_word & formats::parameter_kind::number) return K::number;
    if ((kind_word & formats::parameter_kind::ship) && (word & 0x2000)) return K::any_ship;
    switch ((word >> 16) & 0xFF) {
    case 0x00: return K::ship;
    case 0x01: return K::flight_group;
    case 0x16: return K::squad;
    default: return K::raw;
    }
}

}  // namespace

std::span<const std::string_view> gameVariableNames() { return game_variables; }

std::optional<std::uint8_t> argumentName(std::string_view name) {
    if (name.size() < 4 || name.substr(0, 3) != "arg") return std::nullopt;
    const std::string_view digits = name.substr(3);
    for (const char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    unsigned n = 0;
    for (const char c : digits) n = std::min(1000u, n * 10 + static_cast<unsigned>(c - '0'));
    if (n > 255) return std::nullopt;
    return static_cast<std::uint8_t>(n);
}

Result<ScriptValue> compileValue(RoutineScope& scope, std::uint32_t node) {
    CompileContext& context = scope.context;
    const SourceNode n = astNode(context.tree, node);
    ScriptValue v;
    switch (n.kind) {
    case SyntaxKind::nil_value: return v;
    case SyntaxKind::boolean_value:
        return reportAt(context, node, "the script has no `true` or `false`: it compares numbers, as in `== 1`");
    case SyntaxKind::number_value: {
        v.kind = ScriptValueKind::number;
        OBR_TRY(v.number, readWord(context, node));
        return v;
    }
    case SyntaxKind::string_value:
        v.kind = ScriptValueKind::text;
        v.text = std::string(n.text);
        return v;
    case SyntaxKind::local_name: {
        v.kind = scope.part ? ScriptValueKind::argument : ScriptValueKind::event_value;
        OBR_TRY(v.number, parameterValue(scope, node));
        return v;
    }
    case SyntaxKind::global_name: return nameValue(scope, node, n.text);
    case SyntaxKind::field_index:
    case SyntaxKind::value_index: {
        v.kind = ScriptValueKind::game_variable;
        OBR_TRY(v.number, readGameVariable(context, node));
        return v;
    }
    case SyntaxKind::call: return callValue(scope, n, node);
    case SyntaxKind::unary: {
        if (n.sub != unary_minus) return raiseNoOperator(context, node, n.sub == unary_not ? "not" : "#");
        v.kind = ScriptValueKind::number;
        OBR_TRY(v.number, readWord(context, node));
        return v;
    }
    case SyntaxKind::binary: {
        const std::optional<formats::ScriptOperator> op = scriptOperatorOf(n.sub);
        if (!op) return raiseNoOperator(context, node, operatorText(n.sub));
        return operationValue(scope, *op, n.first, n.second);
    }
    case SyntaxKind::rejected: return reportRejected(context, node, n.text);
    default: return reportAt(context, node, "this isn't a value of the script");
    }
}

Result<std::uint8_t> readWholeByte(CompileContext& context, std::uint32_t node) {
    OBR_TRY(const double n, readWhole(context, node, 255));
    return static_cast<std::uint8_t>(n);
}

Result<std::uint16_t> readWholeHalfword(CompileContext& context, std::uint32_t node) {
    OBR_TRY(const double n, readWhole(context, node, 65535));
    return static_cast<std::uint16_t>(n);
}

Result<std::uint8_t> readGameVariable(CompileContext& context, std::uint32_t node) {
    const SourceNode n = astNode(context.tree, node);
    const SyntaxNode& object = context.tree.nodes[n.first];
    if (object.kind != SyntaxKind::global_name || context.tree.textOf(n.first) != "game") {
        return reportAt(context, node, "only the game's variables are read this way: `game.mission_over` or `game[37]`");
    }
    if (n.kind == SyntaxKind::value_index) return readWholeByte(context, n.second);
    if (n.text.size() >= 7 && n.text.size() <= 22 && n.text.front() != '_') {
        for (std::size_t i = 0; i < game_variables.size(); ++i) {
            if (game_variables[i] == n.text) return static_cast<std::uint8_t>(i);
        }
    }
    return reportAt(context, node, fmt::format("the game has no variable `{}`", n.text));
}

Result<std::uint8_t> parameterValue(RoutineScope& scope, std::uint32_t node) {
    const SourceNode name = astNode(scope.context.tree, node);
    for (std::size_t i = 0; i < scope.parameters.size(); ++i) {
        if (astNode(scope.context.tree, scope.parameters[i]).local == name.local) return static_cast<std::uint8_t>(i);
    }
    return reportAt(scope.context, node,
                    fmt::format("`{}` is a random choice's roll, which only the `if` over its arms compares", name.text));
}

Result<std::uint32_t> entityObject(CompileContext& context, std::uint32_t node) {
    const SourceNode n = astNode(context.tree, node);
    if (n.kind == SyntaxKind::call && calleeWord(context, n.first) == ValueKind::object_index) {
        if (n.list.size() != 1) return reportAt(context, node, "`object_index(...)` takes the object's ID");
        OBR_TRY(const std::uint16_t number, readWholeHalfword(context, n.list[0]));
        context.object_count = std::max<std::uint32_t>(context.object_count, std::uint32_t{number} + 1);
        return number;
    }
    if (n.kind == SyntaxKind::global_name) {
        OBR_TRY(const Declaration d, lookupDeclared(context, node, n.text));
        if (const std::optional<std::uint32_t> number = context.objectNumber(d.group, d.index)) return *number;
        return reportAt(context, node, fmt::format("`{}` is a {}, not a ship, a flight group or a squad", n.text, groupWord(d.group)));
    }
    return reportAt(context, node, "a ship, a flight group or a squad goes here");
}

Result<std::uint32_t> gameValueNumber(CompileContext& context, std::uint32_t node, GameValueKind kind) {
    if (context.tree.nodes[node].kind != SyntaxKind::string_value) return readWord(context, node);
    const std::string_view name = context.tree.textOf(node);
    if (const std::optional<std::uint32_t> number = gameValueByName(name, kind)) return *number;
    return reportAt(context, node, fmt::format("the game has no {} named \"{}\"", gameValueWord(kind), name));
}

std::string_view operatorText(std::uint8_t op) { return op < binary_texts.size() ? binary_texts[op] : std::string_view{}; }

Result<formats::AssignTarget> readAssignmentTarget(RoutineScope& scope, std::uint32_t node) {
    CompileContext& context = scope.context;
    const SourceNode n = astNode(context.tree, node);
    switch (n.kind) {
    case SyntaxKind::field_index:
    case SyntaxKind::value_index: {
        OBR_TRY(const std::uint8_t number, readGameVariable(context, node));
        return formats::AssignTarget{1, number};
    }
    case SyntaxKind::local_name: {
        OBR_TRY(const std::uint8_t position, parameterValue(scope, node));
        if (!scope.part) return reportAt(context, node, fmt::format("`{}` is a value of the event, which can't be assigned", n.text));
        return formats::AssignTarget{2, position};
    }
    case SyntaxKind::global_name: {
        if (const std::optional<std::uint8_t> argument = argumentName(n.text)) return formats::AssignTarget{2, *argument};
        OBR_TRY(const Declaration d, lookupDeclared(context, node, n.text));
        if (d.group != DeclarationGroup::global) {
            return reportAt(context, node, fmt::format("`{}` is a {}, which can't be assigned", n.text, groupWord(d.group)));
        }
        OBR_TRY(const std::uint8_t index, checkByte(context, node, d.index, "global"));
        return formats::AssignTarget{0, index};
    }
    default: return reportAt(context, node, "a value is assigned to a global, a part's argument or one of the game's variables");
    }
}

Result<std::vector<ScriptValue>> compileValueList(RoutineScope& scope, std::span<const std::uint32_t> nodes) {
    std::vector<ScriptValue> values;
    values.reserve(nodes.size());
    for (const std::uint32_t node : nodes) {
        OBR_TRY(ScriptValue v, compileValue(scope, node));
        values.push_back(std::move(v));
    }
    return values;
}

Result<std::vector<ScriptValue>> compileCommandArguments(RoutineScope& scope, std::uint8_t command, std::span<const std::uint32_t> nodes) {
    CompileContext& context = scope.context;
    const formats::MissionCommandInfo* info = formats::commandInfo(command);
    std::vector<ScriptValue> values;
    values.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const std::uint32_t node = nodes[i];
        std::optional<GameValueKind> named;
        if (info && i < info->parameters.size()) {
            const formats::CommandParameter& p = info->parameters[i];
            if (p.kind & formats::parameter_kind::part) {
                OBR_TRY(const std::uint32_t part, readRecordReference(context, node, DeclarationGroup::part));
                ScriptValue v;
                v.kind = ScriptValueKind::number;
                OBR_TRY(v.number, checkByte(context, node, part, "part"));
                values.push_back(std::move(v));
                continue;
            }
            if (p.kind & formats::parameter_kind::condition) {
                named = GameValueKind::condition;
            } else if (p.kind & formats::parameter_kind::named_value) {
                constexpr std::uint64_t order_label = 0x100;  // past every byte of the kind word
                switch (p.label == "AI Mode" ? order_label : (p.kind >> 32) & 0xFF) {
                case order_label: named = GameValueKind::order; break;
                case 1: named = GameValueKind::environment_effect; break;
                case 3: named = GameValueKind::pilot; break;
                case 4: named = GameValueKind::head_movement; break;
                default: break;
                }
            }
        }
        if (named && context.tree.nodes[node].kind == SyntaxKind::string_value) {
            ScriptValue v;
            v.kind = ScriptValueKind::number;
            OBR_TRY(v.number, gameValueNumber(context, node, *named));
            values.push_back(std::move(v));
            continue;
        }
        OBR_TRY(ScriptValue v, compileValue(scope, node));
        values.push_back(std::move(v));
    }
    return values;
}

std::uint32_t eventValueWord(const EventValue& value) {
    using K = EventValue::Kind;
    switch (value.kind) {
    case K::none: return 0xFFFFFFFF;
    case K::number:
    case K::raw: return value.payload;
    case K::any_ship: return 0xFF002000;
    case K::ship: return 0xFF000000 | (value.payload & 0xFFFF);
    case K::flight_group: return 0xFF010000 | (value.payload & 0xFFFF);
    case K::squad: return 0xFF160000 | (value.payload & 0xFFFF);
    }
    return 0xFFFFFFFF;
}

Result<EventValue> checkEventValue(CompileContext& context, std::uint32_t node, const EventValue& value, std::uint64_t kind_word) {
    using K = EventValue::Kind;
    if (value.kind == K::none) return value;
    const std::uint32_t word = eventValueWord(value);
    const K back = readBack(word, kind_word);
    bool same = back == value.kind;
    if (same && (back == K::number || back == K::raw)) same = word == value.payload;
    if (same && (back == K::ship || back == K::flight_group || back == K::squad)) same = (word & 0xFFFF) == (value.payload & 0xFFFF);
    if (same) return value;
    return reportAt(context, node, "this value reads back as another, or as none");
}

Error raiseNotAStatement(CompileContext& context, std::uint32_t node, ValueKind kind) {
    return reportAt(context, node, fmt::format("`{}(...)` isn't a statement", valueKindName(kind)));
}
Error raiseComponentArguments(CompileContext& context, std::uint32_t node) {
    return reportAt(context, node, "`component(...)` takes the ship and the component's index");
}
Error raiseResultArguments(CompileContext& context, std::uint32_t node) { return reportAt(context, node, "`result()` takes nothing"); }
Error raiseNoOperator(CompileContext& context, std::uint32_t node, std::string_view op) {
    return reportAt(context, node, fmt::format("the script has no `{}`", op));
}
Error raiseSpawnArguments(CompileContext& context, std::uint32_t node) {
    return reportAt(context, node, "`spawn(...)` takes the part, then its arguments");
}
Error raiseCommandArguments(CompileContext& context, std::uint32_t node) {
    return reportAt(context, node, "`command(...)` takes the command's number, then its arguments");
}
Error raiseRandomArm(CompileContext& context, std::uint32_t node, std::string_view roll) {
    return reportAt(context, node, fmt::format("an arm of a random choice compares the roll with its threshold, such as `{} < 50`", roll));
}
Error raiseRandomRoll(CompileContext& context, std::uint32_t node) {
    return reportAt(context, node, "a local holds a random choice's roll: `local roll = random()`");
}
Error raiseRandomIf(CompileContext& context, std::uint32_t node) {
    return reportAt(context, node, "a random choice's roll is followed by the `if` over its arms");
}
Error raiseTriggerValue(CompileContext& context, std::uint32_t node) {
    return reportAt(context, node, "a ship, a flight group, a squad or `any_ship` goes here");
}

}  // namespace tool
