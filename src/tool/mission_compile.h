// The front of the mission source compiler: the compile's shared state, its diagnostics, the top
// level's declarations and the object numbers, and the driver `buildMission`. A fault in the source
// is one `SourceError` (a message and the position of the node at fault) and the error `Invalid`;
// only the first fault is reported. The compiling steps behind the front (records, triggers,
// script, layout) are reached through `CompileBackEnd`, which tests may stand in for.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "tool/mission_tree.h"
#include "tool/mission_words.h"

namespace tool {

enum class DeclarationGroup : std::uint8_t { global, flight_group, object, squad, formation, curve, part, handler };
inline constexpr std::size_t declaration_group_count = 8;

struct Declaration {
    std::uint32_t index = 0;  // its place in its group's list: the record's number in its section
    std::uint32_t call = 0;   // the constructor call's node
    DeclarationGroup group = DeclarationGroup::global;
};

struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using TextMap = std::unordered_map<std::string, Declaration, TextHash, std::equal_to<>>;

struct CompileContext {
    explicit CompileContext(const MissionTree& t) : tree(t) {}
    const MissionTree& tree;
    SourceError error;  // set with every Invalid
    TextMap declarations;
    std::array<std::vector<std::uint32_t>, declaration_group_count> declaration_lists;
    std::vector<std::uint32_t> triggers;            // the top level's `on(...)` calls
    std::optional<std::uint32_t> mission_statement;  // the `mission(...)` call
    // Object numbers of the object, flight group and squad groups, by index in the group.
    std::array<std::vector<std::uint32_t>, 3> object_numbers;
    std::uint32_t object_count = 0;
    std::string string_pool;
    std::unordered_map<std::string, std::uint16_t, TextHash, std::equal_to<>> pool_offsets;

    const std::vector<std::uint32_t>& declared(DeclarationGroup g) const { return declaration_lists[static_cast<std::size_t>(g)]; }
    std::optional<std::uint32_t> objectNumber(DeclarationGroup g, std::uint32_t index) const;
};

// The diagnostics: each stores its message at the node and gives Invalid.
Error reportAt(CompileContext& context, std::uint32_t node, std::string message);
Error reportMissionNameTooLong(CompileContext& context, std::uint32_t node);
Error reportRejected(CompileContext& context, std::uint32_t node, std::string_view rejection);
Error reportTopLevelStatement(CompileContext& context, std::uint32_t node);
Error reportDeclaredTwice(CompileContext& context, std::uint32_t node, std::string_view name, SourcePosition earlier);
Error reportNoRecord(CompileContext& context, std::uint32_t node, ValueKind kind);

// The text of a `string_value` node; anything else is "text in quotes goes here".
Result<std::string_view> readText(CompileContext& context, std::uint32_t node);
struct FieldTable {
    std::vector<std::string_view> names;  // in source order
    std::vector<std::uint32_t> values;    // the values' nodes
    std::optional<std::uint32_t> find(std::string_view name) const;
};
Result<FieldTable> readFieldTable(CompileContext& context, std::uint32_t node, std::span<const std::string_view> allowed);
// The number when it fits 16 (8) bits, else "<what> <n> doesn't fit here, which holds up to 65535 (255)".
Result<std::uint16_t> checkHalfword(CompileContext& context, std::uint32_t node, std::uint64_t number, std::string_view what);
Result<std::uint8_t> checkByte(CompileContext& context, std::uint32_t node, std::uint64_t number, std::string_view what);

// The group a constructor of kinds 1 to 12 declares into.
std::optional<DeclarationGroup> declarationGroupOf(ValueKind kind);
// Walks the root block: declarations, `on(...)` and the one `mission(...)`.
Result<void> collectDeclarations(CompileContext& context);
// Gives the object numbers: the objects that `last_event(...)` names first, then the object,
// flight group and squad groups in declaration order.
void numberObjects(CompileContext& context);

// The compiling steps after the front; they read the prepared context and give the file image.
using CompileBackEnd = std::function<Result<core::Bytes>(CompileContext&)>;
// Compiles a parsed source into a mission file's image. Invalid leaves the fault in `error`.
// Without a back end given, the compiler's own steps (`compileMissionSource`) run.
Result<core::Bytes> buildMission(const MissionTree& tree, SourceError& error, const CompileBackEnd& back_end = {});

}  // namespace tool
