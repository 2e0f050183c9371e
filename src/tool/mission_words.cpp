#include "tool/mission_words.h"

#include <algorithm>
#include <array>

#include "tool/context.h"

namespace tool {
namespace {

struct WordRow {
    std::string_view word;
    WordGroup group;
    WordSignature signature;
};

constexpr WordGroup D = WordGroup::declarations;
constexpr WordGroup S = WordGroup::script;
constexpr WordGroup R = WordGroup::references;
constexpr std::optional<std::string_view> value_word = std::nullopt;

// In the order of ValueKind.
constexpr std::array<WordRow, value_kind_count> words = {{
    {"mission", D, {"Gives the mission's own details.", "", "fields: MissionFields", "()"}},
    {"global", D, {"Declares a global: its display name and the value it starts with.", "", "name: string, value: number", "number"}},
    {"flight_group", D, {"Declares a flight group, by its display name.", "", "name: string, fields: FlightGroupFields?", "FlightGroup"}},
    {"ship", D, {"Places a ship, a capital ship or a station, by its display name.", "", "name: string, fields: ShipFields", "MissionShip"}},
    {"nav_point", D, {"Places a nav point, by its display name.", "", "name: string, fields: MarkerFields?", "MissionShip"}},
    {"waypoint", D, {"Places a waypoint, by its display name.", "", "name: string, fields: MarkerFields?", "MissionShip"}},
    {"point", D, {"Places a point, by its display name, such as one a camera curve runs to.", "", "name: string, fields: PointFields?", "MissionShip"}},
    {"curve_point", D, {"Places a curve point, by its display name.", "", "name: string, fields: MarkerFields?", "MissionShip"}},
    {"squad", D, {"Declares a squad: its display name and its members in their order, ships, ships' components, flight groups and other squads.", "", "name: string, members: { Entity }", "Squad"}},
    {"formation", D, {"Declares a formation: its display name and its points, each where it stands from the formation's origin. A ship names a point as `sabres[1]` for the first.", "", "name: string, points: { Vector }", "Formation"}},
    {"curve", D, {"Declares a curve, which has no display name.", "", "fields: CurveFields", "Curve"}},
    {"part", D, {"Declares a part: its display name and its code, a function whose parameters are the part's arguments. A part without a function has no block.", "<A...>", "name: string, code: ((A...) -> number)?, fields: PartFields?", "(A...) -> number"}},
    {"handler", D, {"Declares code that more than one trigger runs.", "<A...>", "code: (A...) -> number", "(A...) -> number"}},
    {"on", D, {"Declares a trigger: its subject, the ship, flight group or squad whose events it watches, or nil for none; its condition; its fields, which can be left out; and the code its events run, whose parameters are the values the condition's events carry.", "", "subject: Entity?, condition: Condition, fields: (TriggerFields | Code)?, code: Code?", "()"}},
    {"component", S, {"A ship's component, by its index.", "<T>", "object: T, index: number", "T"}},
    {"any_ship", S, {"Any of the players' ships, as a value a trigger checks.", "", value_word, "MissionShip"}},
    {"command", S, {"Runs a command the catalogue doesn't have, by its number.", "", "number: number, ...: any", "()"}},
    {"spawn", S, {"Starts a part on a thread of its own, with its arguments after the part.", "<A...>", "part: (A...) -> number, ...: A...", "()"}},
    {"random", S, {"Rolls a random choice: `local roll = random()`, then an `if` over the arms' thresholds, `if roll < 50 then`, with the default as `else`.", "", "", "number"}},
    {"result", S, {"The result of the last command.", "", "", "number"}},
    {"game", S, {"The game's variables, by their names, or by their numbers, as in `game[37]`, for those without.", "", value_word, "GameVariables"}},
    {"thread_value", S, {"A value of the event that started the thread, by its place, in a part.", "", "place: number", "any"}},
    {"last_event", S, {"A value an object keeps of its last event of a condition, by its label in the condition catalogue: `last_event(ship, \"shot_at\", \"Hull Damage\")`.", "", "object: Entity, condition: Condition, value: EventValue", "any"}},
    {"ship_index", R, {"A ship past the mission's records, by its index.", "", "index: number", "MissionShip"}},
    {"flight_group_index", R, {"A flight group past the mission's records, by its index.", "", "index: number", "FlightGroup"}},
    {"squad_index", R, {"A squad past the mission's records, by its index.", "", "index: number", "Squad"}},
    {"curve_index", R, {"A curve past the mission's records, by its index.", "", "index: number", "Curve"}},
    {"global_index", R, {"A global past the mission's records, by its index.", "", "index: number", "number"}},
    {"part_index", R, {"A part past the mission's records, by its index.", "", "index: number", "Part"}},
    {"object_index", R, {"An object by its number in the built mission. A number past its records gets an entry of no record in the object table.", "", "id: number", "Entity"}},
    {"formation_index", R, {"A formation past the mission's records, by its index.", "", "index: number", "Formation"}},
    {"formation_point_index", R, {"A formation point by its index among all the mission's points.", "", "index: number", "FormationPoint"}},
    {"in_flight_group", S, {"Whether a ship is in a flight group.", "", "object: Entity, group: FlightGroup", "boolean"}},
    {"not_in_flight_group", S, {"Whether a ship isn't in a flight group.", "", "object: Entity, group: FlightGroup", "boolean"}},
    {"in_squad", S, {"Whether an object is in a squad.", "", "object: Entity, squad: Squad", "boolean"}},
    {"not_in_squad", S, {"Whether an object isn't in a squad.", "", "object: Entity, squad: Squad", "boolean"}},
    {"greater_f", S, {"`a > b`, comparing floating-point numbers.", "", "a: number, b: number", "boolean"}},
    {"greater_equal_f", S, {"`a >= b`, comparing floating-point numbers.", "", "a: number, b: number", "boolean"}},
    {"less_f", S, {"`a < b`, comparing floating-point numbers.", "", "a: number, b: number", "boolean"}},
    {"less_equal_f", S, {"`a <= b`, comparing floating-point numbers.", "", "a: number, b: number", "boolean"}},
    {"add_f", S, {"`a + b`, in floating point.", "", "a: number, b: number", "number"}},
    {"sub_f", S, {"`a - b`, in floating point.", "", "a: number, b: number", "number"}},
    {"mul_f", S, {"`a * b`, in floating point.", "", "a: number, b: number", "number"}},
    {"div_f", S, {"`a / b`, in floating point.", "", "a: number, b: number", "number"}},
    {"add_assign_f", S, {"`target += value`, in floating point.", "", "target: number, value: number", "()"}},
    {"sub_assign_f", S, {"`target -= value`, in floating point.", "", "target: number, value: number", "()"}},
    {"mul_assign_f", S, {"`target *= value`, in floating point.", "", "target: number, value: number", "()"}},
    {"div_assign_f", S, {"`target /= value`, in floating point.", "", "target: number, value: number", "()"}},
}};

// The words by length, with the first row of each length from 0 to 22, so that a lookup compares
// only the rows of the name's own length.
constexpr std::size_t max_word_length = 21;
struct WordIndex {
    std::array<std::uint8_t, value_kind_count> by_length{};
    std::array<std::uint8_t, max_word_length + 2> first{};
};
constexpr WordIndex makeWordIndex() {
    WordIndex index;
    std::size_t row = 0;
    for (std::size_t length = 0; length <= max_word_length; ++length) {
        index.first[length] = static_cast<std::uint8_t>(row);
        for (std::size_t k = 0; k < value_kind_count; ++k) {
            if (words[k].word.size() == length) index.by_length[row++] = static_cast<std::uint8_t>(k);
        }
    }
    index.first[max_word_length + 1] = static_cast<std::uint8_t>(row);
    return index;
}
constexpr WordIndex word_index = makeWordIndex();
static_assert(word_index.first[max_word_length + 1] == value_kind_count, "every word is 2 to 21 bytes long");

constexpr std::string_view luau_words[] = {"and", "break", "continue", "do", "else", "elseif", "end", "export",
                                           "false", "for", "function", "if", "in", "local", "nil", "not",
                                           "or", "repeat", "return", "then", "true", "type", "until", "while"};

constexpr FieldEntry mission_fields[] = {{"name", "string?", "Obrynth's name for the mission, which the game doesn't read."}};
constexpr FieldEntry flight_group_fields[] = {
    {"wing", "Wing?", "The wing the group's ships are listed in: \"player\", \"second\", \"third\" or \"none\", the default."},
    {"formation", "Formation?", "The formation the group flies in."},
};
// The ship's fields; a marker takes all but the first, a point those and one more.
constexpr FieldEntry ship_and_point_fields[] = {
    {"type", "ShipType", "The ship's type."},
    {"group", "FlightGroup?", "Its flight group."},
    {"pilot", "PilotNumber?", "Its pilot, by its record of pilotstats.bin."},
    {"position", "Vector?", "Where it is, `{ x, y, z }`, in the game's coordinates, Y down; `{ 0, 0, 0 }` by default."},
    {"yaw", "number?", "Its yaw, in whole degrees; -1 where the mission leaves the angle unset. 0 by default."},
    {"pitch", "number?", "Its pitch, in whole degrees; -1 where the mission leaves the angle unset. 0 by default."},
    {"roll", "number?", "Its roll, in whole degrees; -1 where the mission leaves the angle unset. 0 by default."},
    {"launch", "Launch?", "Where it launches from: `{ from = \"corvell\", gate = 2 }`. By default it doesn't launch."},
    {"formation_point", "FormationPoint?", "Its place in a formation: `sabres[2]` is the second point of the formation `sabres`."},
    {"tier", "number?", "The loadout tier its missile racks are fitted by; 255, the default, asks for the campaign's."},
    {"marker", "Marker?", "For a point that marks a place on a curve: `{ curve = camera_curve, at = 0.5 }`."},
};
constexpr std::span<const FieldEntry> ship_fields = std::span(ship_and_point_fields).first(10);
constexpr std::span<const FieldEntry> marker_fields = std::span(ship_and_point_fields).subspan(1, 9);
constexpr std::span<const FieldEntry> point_fields = std::span(ship_and_point_fields).subspan(1, 10);
constexpr FieldEntry launch_fields[] = {
    {"from", "ShipType", "The type of ship it launches from, the first of that type in the mission."},
    {"gate", "number", "The gate it launches through."},
};
constexpr FieldEntry marker_place_fields[] = {
    {"curve", "Curve", "The curve it marks a place on."},
    {"at", "number?", "The share of the way along the curve."},
};
constexpr FieldEntry curve_fields[] = {
    {"start", "MissionShip?", "The ship the curve starts at; none by default."},
    {"finish", "MissionShip?", "The ship the curve ends at; none by default."},
    {"from", "Vector?", "Where the curve starts."},
    {"to", "Vector?", "Where the curve ends."},
    {"leaving_handle", "MissionShip?", "The ship the curve's leaving tangent is drawn to."},
    {"arriving_handle", "MissionShip?", "The ship the curve's arriving tangent is drawn to."},
    {"leaving", "Vector?", "The curve's leaving tangent."},
    {"arriving", "Vector?", "The curve's arriving tangent."},
};
constexpr FieldEntry part_fields[] = {{"start", "boolean?", "`true` runs the part as the mission starts, before any trigger is armed."}};
constexpr FieldEntry trigger_fields[] = {
    {"repeats", "Repeats?", "\"once\", the default, which disarms the trigger as it fires; \"always\"; or `{ counted = 3 }`, which fires that many times each time the script arms it."},
    {"component", "number?", "The subject's component it watches, by its index; by default the subject itself."},
    {"deferred", "boolean?", "`true` leaves the trigger's thread to the scheduler rather than running it inside the event."},
};
constexpr FieldEntry counted_fields[] = {
    {"counted", "number", "How many times the trigger fires each time the script arms it."},
    {"left", "number?", "How many firings are left as the mission starts; by default as many as it counts."},
};

constexpr FieldTableInfo field_tables[] = {
    {"MissionFields", mission_fields},
    {"FlightGroupFields", flight_group_fields},
    {"ShipFields", ship_fields},
    {"MarkerFields", marker_fields},
    {"PointFields", point_fields},
    {"Launch", launch_fields},
    {"Marker", marker_place_fields},
    {"CurveFields", curve_fields},
    {"PartFields", part_fields},
    {"TriggerFields", trigger_fields, true},
    {"Counted", counted_fields},
};

constexpr SourceTypeInfo source_types[] = {
    {"MissionShip", "", false, "A ship, a capital ship, a station or a marker, such as a nav point."},
    {"FlightGroup", "", false, "A flight group."},
    {"Squad", "", false, "A squad."},
    {"Curve", "", false, "A camera or flight curve."},
    {"FormationPoint", "", false, "A point of a formation."},
    {"Formation", "[number]: FormationPoint", false, "A formation, whose points a ship names as `sabres[1]` for the first."},
    {"Entity", "MissionShip | FlightGroup | Squad", true, "A ship, a flight group or a squad: what a trigger watches, and what most commands act on."},
    {"Vector", "{ number }", true, "A place or a direction: `{ x, y, z }`."},
    {"Code", "(...any) -> number", true, "The code a trigger runs: a function whose parameters are the values its condition's events carry."},
    {"Part", "(...any) -> number", true, "A part, which runs as `go_home()`, and which commands such as `CreateTimer` take."},
    {"Repeats", "\"once\" | \"always\" | Counted | number", true, "How a trigger repeats."},
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string_view valueKindName(unsigned kind) {
    kind &= 63;
    return kind < value_kind_count ? words[kind].word : std::string_view{};
}
WordGroup wordGroup(ValueKind kind) { return words[static_cast<std::size_t>(kind) % value_kind_count].group; }
const WordSignature& wordSignature(ValueKind kind) { return words[static_cast<std::size_t>(kind) % value_kind_count].signature; }

std::optional<ValueKind> sourceWordKind(std::string_view name) {
    if (name.size() < 2 || name.size() > max_word_length) return std::nullopt;
    for (std::size_t row = word_index.first[name.size()]; row < word_index.first[name.size() + 1]; ++row) {
        const std::uint8_t kind = word_index.by_length[row];
        if (words[kind].word == name) return static_cast<ValueKind>(kind);
    }
    return std::nullopt;
}

bool isReservedName(std::string_view name) {
    if (std::find(std::begin(luau_words), std::end(luau_words), name) != std::end(luau_words)) return true;
    if (sourceWordKind(name)) return true;
    return name.size() > 3 && name.substr(0, 3) == "arg" && std::all_of(name.begin() + 3, name.end(), isDigit);
}

std::span<const FieldTableInfo> fieldTables() { return field_tables; }
std::span<const FieldEntry> fieldTable(std::string_view name) {
    for (const FieldTableInfo& t : field_tables) {
        if (t.name == name) return t.fields;
    }
    return {};
}
std::span<const SourceTypeInfo> sourceTypes() { return source_types; }

void writeWordSignature(OutputWriter& out, ValueKind kind) {
    const WordSignature& s = wordSignature(kind);
    out.put(valueKindName(kind));
    if (s.parameters) {
        out.put(s.type_parameters);
        out.put("(");
        out.put(*s.parameters);
        out.put("): ");
    } else {
        out.put(": ");
    }
    out.put(s.result);
}

void writeDocComment(OutputWriter& out, std::string_view text) {
    out.put("--- ");
    out.put(text);
    out.put("\n");
}

void writeTableCell(OutputWriter& out, std::string_view text) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '|') continue;
        out.put(text.substr(start, i - start));
        out.put("\\|");
        start = i + 1;
    }
    out.put(text.substr(start));
}

std::string decimalText(std::uint64_t number) { return std::to_string(number); }

void writeNameList(OutputWriter& out, std::span<const std::string_view> names, std::string_view last_word, bool quoted) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out.put(i + 1 == names.size() ? last_word : std::string_view(", "));
        if (quoted) out.put("`");
        out.put(names[i]);
        if (quoted) out.put("`");
    }
}

}  // namespace tool
