#include "tool/mission_compile.h"

#include <unordered_set>
#include <fmt/format.h>

#include "formats/script_opcodes.h"
#include "tool/context.h"
#include "tool/mission_records.h"

namespace tool {
namespace {

std::string positionText(SourcePosition p) {
    std::string text;
    OutputWriter out = OutputWriter::toString(&text);
    writeSourcePosition(out, p);
    (void)out.flush();
    return text;
}

bool isCommandName(std::string_view name) {
    static const std::unordered_set<std::string_view> names = [] {
        std::unordered_set<std::string_view> set;
        for (std::size_t i = 0; i < formats::mission_command_count; ++i) {
            if (std::optional<std::string_view> n = formats::commandName(static_cast<std::uint8_t>(i))) set.insert(*n);
        }
        return set;
    }();
    return names.contains(name);
}

// The source word a call calls, when its callee is a plain name that is one.
std::optional<ValueKind> calledWord(const MissionTree& tree, std::uint32_t node) {
    const SyntaxNode& n = tree.nodes[node];
    if (n.kind != SyntaxKind::call || n.child_count == 0) return std::nullopt;
    const std::uint32_t callee = tree.childrenOf(node)[0];
    if (tree.nodes[callee].kind != SyntaxKind::global_name) return std::nullopt;
    return sourceWordKind(tree.textOf(callee));
}

// The groups that hold object numbers, in the order their numbers follow declaration order.
constexpr DeclarationGroup numbered_groups[] = {DeclarationGroup::object, DeclarationGroup::flight_group, DeclarationGroup::squad};
std::optional<std::size_t> numberedSlot(DeclarationGroup g) {
    for (std::size_t i = 0; i < 3; ++i) {
        if (numbered_groups[i] == g) return i;
    }
    return std::nullopt;
}

constexpr std::uint32_t no_number = UINT32_MAX;

Result<void> declare(CompileContext& context, std::uint32_t statement) {
    const MissionTree& tree = context.tree;
    const SourceNode assignment = astNode(tree, statement);
    if (assignment.list.size() != 1 || assignment.values.size() != 1) {
        return reportAt(context, statement, "a declaration names one record: `name = ship(...)`");
    }
    const std::uint32_t target = assignment.list[0];
    const std::uint32_t value = assignment.values[0];
    if (tree.nodes[target].kind != SyntaxKind::global_name) {
        return reportAt(context, target, "a record is declared under a name: `name = ship(...)`");
    }
    const std::string_view name = tree.textOf(target);
    const std::optional<ValueKind> word = calledWord(tree, value);
    if (!word) return reportAt(context, value, fmt::format("`{}` is declared by a constructor, such as `ship(...)`", name));
    const std::optional<DeclarationGroup> group = declarationGroupOf(*word);
    if (!group) return reportNoRecord(context, value, *word);
    if (isReservedName(name) || isCommandName(name)) {
        return reportAt(context, target, fmt::format("`{}` is a name mission source keeps for itself", name));
    }
    if (const auto earlier = context.declarations.find(name); earlier != context.declarations.end()) {
        return reportDeclaredTwice(context, target, name, tree.nodes[earlier->second.call].position);
    }
    std::vector<std::uint32_t>& list = context.declaration_lists[static_cast<std::size_t>(*group)];
    context.declarations.emplace(std::string(name), Declaration{static_cast<std::uint32_t>(list.size()), value, *group});
    list.push_back(value);
    return {};
}

}  // namespace

std::optional<std::uint32_t> CompileContext::objectNumber(DeclarationGroup g, std::uint32_t index) const {
    const std::optional<std::size_t> slot = numberedSlot(g);
    if (!slot || index >= object_numbers[*slot].size()) return std::nullopt;
    return object_numbers[*slot][index];
}

Error reportAt(CompileContext& context, std::uint32_t node, std::string message) {
    context.error = SourceError{std::move(message), context.tree.nodes[node].position};
    return Error::Invalid;
}

Error reportMissionNameTooLong(CompileContext& context, std::uint32_t node) {
    return reportAt(context, node, "the mission's name is longer than its section counts");
}
Error reportRejected(CompileContext& context, std::uint32_t node, std::string_view rejection) {
    return reportAt(context, node, fmt::format("{}, which mission source doesn't use", rejection));
}
Error reportTopLevelStatement(CompileContext& context, std::uint32_t node) {
    return reportAt(context, node, "the top level holds declarations, `on(...)` and `mission(...)`");
}
Error reportDeclaredTwice(CompileContext& context, std::uint32_t node, std::string_view name, SourcePosition earlier) {
    return reportAt(context, node, fmt::format("`{}` is declared already, at {}", name, positionText(earlier)));
}
Error reportNoRecord(CompileContext& context, std::uint32_t node, ValueKind kind) {
    return reportAt(context, node, fmt::format("`{}(...)` declares no record", valueKindName(kind)));
}

Result<std::string_view> readText(CompileContext& context, std::uint32_t node) {
    if (context.tree.nodes[node].kind != SyntaxKind::string_value) return reportAt(context, node, "text in quotes goes here");
    return context.tree.textOf(node);
}

std::optional<std::uint32_t> FieldTable::find(std::string_view name) const {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return values[i];
    }
    return std::nullopt;
}

Result<FieldTable> readFieldTable(CompileContext& context, std::uint32_t node, std::span<const std::string_view> allowed) {
    const SourceNode table = astNode(context.tree, node);
    if (table.kind != SyntaxKind::table) return reportAt(context, node, "the fields go in a table: `{ name = value }`");
    FieldTable fields;
    fields.names.reserve(table.list.size());
    fields.values.reserve(table.list.size());
    for (const std::uint32_t item_node : table.list) {
        const SourceNode item = astNode(context.tree, item_node);
        if (item.sub != static_cast<std::uint8_t>(TableItemKind::named)) return reportAt(context, item_node, "a field is written `name = value`");
        if (std::find(allowed.begin(), allowed.end(), item.text) == allowed.end()) {
            std::string message = fmt::format("`{}` isn't a field here, which takes ", item.text);
            OutputWriter out = OutputWriter::toString(&message);
            writeNameList(out, allowed, " and ", true);
            (void)out.flush();
            return reportAt(context, item_node, std::move(message));
        }
        if (fields.find(item.text)) return reportAt(context, item_node, fmt::format("`{}` is given twice", item.text));
        fields.names.push_back(item.text);
        fields.values.push_back(item.second);
    }
    return fields;
}

Result<std::uint16_t> checkHalfword(CompileContext& context, std::uint32_t node, std::uint64_t number, std::string_view what) {
    if (number < 65536) return static_cast<std::uint16_t>(number);
    return reportAt(context, node, fmt::format("{} {} doesn't fit here, which holds up to 65535", what, number));
}
Result<std::uint8_t> checkByte(CompileContext& context, std::uint32_t node, std::uint64_t number, std::string_view what) {
    if (number < 256) return static_cast<std::uint8_t>(number);
    return reportAt(context, node, fmt::format("{} {} doesn't fit here, which holds up to 255", what, number));
}

std::optional<DeclarationGroup> declarationGroupOf(ValueKind kind) {
    using V = ValueKind;
    switch (kind) {
    case V::global: return DeclarationGroup::global;
    case V::flight_group: return DeclarationGroup::flight_group;
    case V::ship:
    case V::nav_point:
    case V::waypoint:
    case V::point:
    case V::curve_point: return DeclarationGroup::object;
    case V::squad: return DeclarationGroup::squad;
    case V::formation: return DeclarationGroup::formation;
    case V::curve: return DeclarationGroup::curve;
    case V::part: return DeclarationGroup::part;
    case V::handler: return DeclarationGroup::handler;
    default: return std::nullopt;
    }
}

Result<void> collectDeclarations(CompileContext& context) {
    const MissionTree& tree = context.tree;
    for (const std::uint32_t statement : tree.childrenOf(tree.root)) {
        const SyntaxNode& n = tree.nodes[statement];
        if (n.kind == SyntaxKind::call_statement) {
            const std::uint32_t call = tree.childrenOf(statement)[0];
            const std::optional<ValueKind> word = calledWord(tree, call);
            if (word == ValueKind::mission) {
                if (context.mission_statement) return reportAt(context, statement, "the mission's details are given twice");
                context.mission_statement = call;
                continue;
            }
            if (word == ValueKind::on) {
                context.triggers.push_back(call);
                continue;
            }
        } else if (n.kind == SyntaxKind::rejected) {
            return reportRejected(context, statement, tree.textOf(statement));
        } else if (n.kind == SyntaxKind::assignment) {
            OBR_TRY_VOID(declare(context, statement));
            continue;
        }
        return reportTopLevelStatement(context, statement);
    }
    return {};
}

void numberObjects(CompileContext& context) {
    const MissionTree& tree = context.tree;
    std::uint32_t next = 0;
    for (std::size_t slot = 0; slot < 3; ++slot) context.object_numbers[slot].assign(context.declared(numbered_groups[slot]).size(), no_number);
    for (std::uint32_t node = 0; node < tree.nodes.size(); ++node) {
        if (calledWord(tree, node) != ValueKind::last_event) continue;
        const std::span<const std::uint32_t> children = tree.childrenOf(node);
        if (children.size() < 2 || tree.nodes[children[1]].kind != SyntaxKind::global_name) continue;
        const auto found = context.declarations.find(tree.textOf(children[1]));
        if (found == context.declarations.end()) continue;
        const std::optional<std::size_t> slot = numberedSlot(found->second.group);
        if (!slot) continue;
        std::uint32_t& number = context.object_numbers[*slot][found->second.index];
        if (number == no_number) number = next++;
    }
    for (std::vector<std::uint32_t>& numbers : context.object_numbers) {
        for (std::uint32_t& number : numbers) {
            if (number == no_number) number = next++;
        }
    }
    context.object_count = next;
}

Result<core::Bytes> buildMission(const MissionTree& tree, SourceError& error, const CompileBackEnd& back_end) {
    if (!tree.errors.empty()) {
        error = tree.errors.front();
        return Error::Invalid;
    }
    try {
        CompileContext context(tree);
        Result<void> declared = collectDeclarations(context);
        if (!declared) {
            if (declared.error() == Error::Invalid) error = std::move(context.error);
            return declared.error();
        }
        numberObjects(context);
        Result<core::Bytes> image = back_end ? back_end(context) : compileMissionSource(context);
        if (!image && image.error() == Error::Invalid) error = std::move(context.error);
        return image;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

}  // namespace tool
