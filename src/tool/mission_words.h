// The words of mission source, kept once: the 48 words with their kinds, groups, signatures and
// descriptions, the tables of fields that declarations take, and the types the documents name.
// The compiler finds words and reserved names here; the definitions file and the reference page
// print the same tables.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tool {

class OutputWriter;

enum class ValueKind : std::uint8_t {
    mission, global, flight_group, ship, nav_point, waypoint, point, curve_point, squad, formation, curve, part,
    handler, on, component, any_ship, command, spawn, random, result, game, thread_value, last_event, ship_index,
    flight_group_index, squad_index, curve_index, global_index, part_index, object_index, formation_index,
    formation_point_index, in_flight_group, not_in_flight_group, in_squad, not_in_squad, greater_f, greater_equal_f,
    less_f, less_equal_f, add_f, sub_f, mul_f, div_f, add_assign_f, sub_assign_f, mul_assign_f, div_assign_f,
};
inline constexpr std::size_t value_kind_count = 48;

// Where a word stands on the reference page.
enum class WordGroup : std::uint8_t { declarations, script, references };

struct WordSignature {
    std::string_view description;
    std::string_view type_parameters;            // empty for most words
    std::optional<std::string_view> parameters;  // absent: the word is a value, not a function
    std::string_view result;
};

// The word of a kind; the low 6 bits of `kind` are used (a kind past 47 gives an empty word).
std::string_view valueKindName(unsigned kind);
inline std::string_view valueKindName(ValueKind kind) { return valueKindName(static_cast<unsigned>(kind)); }
WordGroup wordGroup(ValueKind kind);
const WordSignature& wordSignature(ValueKind kind);
// The kind of a source word, matched exactly; none for any other name.
std::optional<ValueKind> sourceWordKind(std::string_view name);
// True for the names mission source keeps for itself: Luau's words, the source words and `arg`
// followed by one or more digits. Exact and case-sensitive.
bool isReservedName(std::string_view name);

struct FieldEntry {
    std::string_view name;
    std::string_view type;
    std::string_view description;
};
struct FieldTableInfo {
    std::string_view name;
    std::span<const FieldEntry> fields;
    bool takes_event_values = false;  // the trigger's table also takes its events' values
};
// The 11 tables of fields, in the documents' order.
std::span<const FieldTableInfo> fieldTables();
// The fields' names of one table, for the compiler's field reader; empty for an unknown table.
std::span<const FieldEntry> fieldTable(std::string_view name);

struct SourceTypeInfo {
    std::string_view name;
    std::string_view definition;  // empty for the opaque types
    bool alias = false;
    std::string_view description;
};
std::span<const SourceTypeInfo> sourceTypes();

// `word<T>(params): result`, or `word: result` for a value; no line break.
void writeWordSignature(OutputWriter& out, ValueKind kind);
// "--- ", the text and a line break.
void writeDocComment(OutputWriter& out, std::string_view text);
// The text with a backslash before every vertical bar.
void writeTableCell(OutputWriter& out, std::string_view text);
// The number in decimal, without sign or leading zeros.
std::string decimalText(std::uint64_t number);
// The names with ", " between them and `last_word` (" and ", " or ") before the last; each in
// backticks when `quoted`.
void writeNameList(OutputWriter& out, std::span<const std::string_view> names, std::string_view last_word, bool quoted);

}  // namespace tool
