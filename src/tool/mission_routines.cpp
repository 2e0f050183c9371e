#include "tool/mission_routines.h"

#include <unordered_map>
#include <fmt/format.h>

#include "tool/mission_operands.h"
#include "tool/script_assembler.h"

namespace tool {
namespace {

using formats::Statement;
using formats::StatementKind;

constexpr std::uint8_t binary_less = 10;

std::optional<std::uint8_t> commandByName(std::string_view name) {
    static const std::unordered_map<std::string_view, std::uint8_t> commands = [] {
        std::unordered_map<std::string_view, std::uint8_t> map;
        for (std::size_t i = 0; i < formats::mission_command_count; ++i) {
            if (std::optional<std::string_view> n = formats::commandName(static_cast<std::uint8_t>(i))) {
                map.emplace(*n, static_cast<std::uint8_t>(i));
            }
        }
        return map;
    }();
    const auto found = commands.find(name);
    if (found == commands.end()) return std::nullopt;
    return found->second;
}

std::optional<ValueKind> wordOf(const CompileContext& context, std::uint32_t node) {
    if (context.tree.nodes[node].kind != SyntaxKind::global_name) return std::nullopt;
    return sourceWordKind(context.tree.textOf(node));
}

// `local roll = random()` and the `if` after it: one random choice. `at` is the local's place in
// `statements`; gives the statement and how many statements it took.
Result<Statement> randomChoice(RoutineScope& scope, std::span<const std::uint32_t> statements, std::size_t at) {
    CompileContext& context = scope.context;
    const std::uint32_t local = statements[at];
    const SourceNode roll = astNode(context.tree, local);
    if (roll.list.size() != 1 || roll.values.size() != 1) return raiseRandomRoll(context, local);
    const SourceNode value = astNode(context.tree, roll.values[0]);
    if (value.kind != SyntaxKind::call || !value.list.empty() || wordOf(context, value.first) != ValueKind::random) {
        return raiseRandomRoll(context, local);
    }
    if (at + 1 >= statements.size()) return raiseRandomIf(context, local);
    if (context.tree.nodes[statements[at + 1]].kind != SyntaxKind::if_statement) return raiseRandomIf(context, statements[at + 1]);
    const SourceNode binding = astNode(context.tree, roll.list[0]);

    Statement s;
    s.kind = StatementKind::random_choice;
    std::uint32_t arm_node = statements[at + 1];
    for (;;) {
        const SourceNode arm = astNode(context.tree, arm_node);
        const SourceNode condition = astNode(context.tree, arm.first);
        if (condition.kind != SyntaxKind::binary || condition.sub != binary_less ||
            context.tree.nodes[condition.first].kind != SyntaxKind::local_name ||
            astNode(context.tree, condition.first).local != binding.local) {
            return raiseRandomArm(context, arm.first, binding.text);
        }
        formats::RandomArm compiled;
        OBR_TRY(compiled.threshold, readWholeByte(context, condition.second));
        OBR_TRY(compiled.statements, compileBlock(scope, arm.second));
        s.arms.push_back(std::move(compiled));
        if (!arm.has_third) break;
        if (context.tree.nodes[arm.third].kind == SyntaxKind::if_statement) {
            arm_node = arm.third;
            continue;
        }
        OBR_TRY(s.default_statements, compileBlock(scope, arm.third));
        break;
    }
    return s;
}

Result<Statement> callStatement(RoutineScope& scope, std::uint32_t statement, std::uint32_t node) {
    CompileContext& context = scope.context;
    const SourceNode call = astNode(context.tree, node);
    if (call.kind == SyntaxKind::rejected) return reportRejected(context, node, call.text);
    if (call.kind != SyntaxKind::call) return reportAt(context, statement, "this isn't a statement of the script");
    Statement s;
    const SourceNode callee = astNode(context.tree, call.first);
    if (callee.kind == SyntaxKind::global_name) {
        if (const std::optional<std::uint8_t> command = commandByName(callee.text)) {
            s.kind = StatementKind::command;
            s.number = *command;
            OBR_TRY(s.arguments, compileCommandArguments(scope, *command, call.list));
            return s;
        }
        if (const std::optional<ValueKind> word = sourceWordKind(callee.text)) {
            if (*word == ValueKind::command) {
                if (call.list.empty()) return raiseCommandArguments(context, node);
                s.kind = StatementKind::command;
                OBR_TRY(s.number, readWholeByte(context, call.list[0]));
                OBR_TRY(s.arguments, compileCommandArguments(scope, s.number, call.list.subspan(1)));
                return s;
            }
            if (*word == ValueKind::spawn) {
                if (call.list.empty()) return raiseSpawnArguments(context, node);
                s.kind = StatementKind::spawn;
                OBR_TRY(s.number, readPartOperand(context, call.list[0]));
                OBR_TRY(s.arguments, compileValueList(scope, call.list.subspan(1)));
                return s;
            }
            const auto k = static_cast<unsigned>(*word);
            const auto first_f = static_cast<unsigned>(ValueKind::add_assign_f);
            if (k < first_f || k > static_cast<unsigned>(ValueKind::div_assign_f)) return raiseNotAStatement(context, node, *word);
            if (call.list.size() != 2) {
                return reportAt(context, node, fmt::format("`{}(...)` takes its target and its value", valueKindName(*word)));
            }
            s.kind = StatementKind::assign;
            s.operation = static_cast<formats::AssignOperation>(static_cast<unsigned>(formats::AssignOperation::add_assign_f) + (k - first_f));
            OBR_TRY(s.target, readAssignmentTarget(scope, call.list[0]));
            OBR_TRY(s.value, compileValue(scope, call.list[1]));
            return s;
        }
        OBR_TRY(const Declaration d, lookupDeclared(context, call.first, callee.text));
        if (d.group != DeclarationGroup::part) {
            return reportAt(context, call.first, fmt::format("`{}` is a {}, which can't be called", callee.text, groupWord(d.group)));
        }
    } else if (callee.kind != SyntaxKind::call) {
        return reportAt(context, node, "a command or a part is called here");
    }
    OBR_TRY(const std::uint32_t part, readRecordReference(context, call.first, DeclarationGroup::part));
    s.kind = StatementKind::call_part;
    OBR_TRY(s.number, checkByte(context, call.first, part, "part"));
    OBR_TRY(s.arguments, compileValueList(scope, call.list));
    return s;
}

}  // namespace

std::string scriptRoomMessage(std::uint64_t halfwords) {
    return fmt::format("a mission file has room for 32768 halfwords of script, and this one has {}", halfwords);
}

Result<Statement> compileStatement(RoutineScope& scope, std::uint32_t node) {
    CompileContext& context = scope.context;
    const SourceNode n = astNode(context.tree, node);
    Statement s;
    switch (n.kind) {
    case SyntaxKind::if_statement: {
        s.kind = StatementKind::if_;
        OBR_TRY(s.value, compileValue(scope, n.first));
        OBR_TRY(s.then_statements, compileBlock(scope, n.second));
        if (n.has_third) {
            s.has_else = true;
            if (context.tree.nodes[n.third].kind == SyntaxKind::if_statement) {
                OBR_TRY(Statement inner, compileStatement(scope, n.third));
                s.else_statements.push_back(std::move(inner));
            } else {
                OBR_TRY(s.else_statements, compileBlock(scope, n.third));
            }
        }
        return s;
    }
    case SyntaxKind::return_statement: {
        if (n.list.size() != 1) return reportAt(context, node, "`return` gives one value");
        s.kind = StatementKind::return_;
        OBR_TRY(s.value, compileValue(scope, n.list[0]));
        return s;
    }
    case SyntaxKind::call_statement: return callStatement(scope, node, n.first);
    case SyntaxKind::assignment: {
        if (n.list.size() != 1 || n.values.size() != 1) return reportAt(context, node, "an assignment sets one target to one value");
        s.kind = StatementKind::assign;
        OBR_TRY(s.target, readAssignmentTarget(scope, n.list[0]));
        OBR_TRY(s.value, compileValue(scope, n.values[0]));
        return s;
    }
    case SyntaxKind::compound_assignment: {
        if (n.sub > 3) return reportAt(context, node, fmt::format("the script has no `{}=`", operatorText(n.sub)));
        s.kind = StatementKind::assign;
        s.operation = static_cast<formats::AssignOperation>(n.sub + 1);
        OBR_TRY(s.target, readAssignmentTarget(scope, n.first));
        OBR_TRY(s.value, compileValue(scope, n.second));
        return s;
    }
    case SyntaxKind::rejected: return reportRejected(context, node, n.text);
    default: return reportAt(context, node, "this isn't a statement of the script");
    }
}

Result<std::vector<Statement>> compileBlock(RoutineScope& scope, std::uint32_t block) {
    const std::span<const std::uint32_t> statements = scope.context.tree.childrenOf(block);
    std::vector<Statement> list;
    list.reserve(statements.size());
    for (std::size_t i = 0; i < statements.size(); ++i) {
        if (scope.context.tree.nodes[statements[i]].kind == SyntaxKind::local_statement) {
            OBR_TRY(Statement s, randomChoice(scope, statements, i));
            list.push_back(std::move(s));
            ++i;
            continue;
        }
        OBR_TRY(Statement s, compileStatement(scope, statements[i]));
        list.push_back(std::move(s));
    }
    return list;
}

Result<std::uint16_t> compileRoutine(CompileContext& context, core::Bytes& script, std::uint32_t function, bool part,
                                     std::span<const formats::CommandParameter> locals) {
    const SourceNode f = astNode(context.tree, function);
    RoutineScope scope{context, f.list, part};
    OBR_TRY(const std::vector<Statement> statements, compileBlock(scope, f.first));
    if (statements.empty() || statements.back().kind != StatementKind::return_) {
        return reportAt(context, function, "the code must end with a `return`, such as `return 1`");
    }
    Result<core::Bytes> block = assembleRoutine(statements, RoutineContext{locals, nullptr});
    if (!block) {
        switch (block.error()) {
        case Error::WrongOperands: return reportAt(context, function, "a random choice here has more than 255 arms");
        case Error::BranchTooFar:
            return reportAt(context, function, "an `if` or a random choice here holds more code than a branch reaches");
        case Error::InlineTooLong: return reportAt(context, function, "a text here is longer than 253 bytes");
        case Error::TooManyConstants: return reportAt(context, function, "this code pushes more numbers than a routine holds");
        case Error::BlockTooLong: return reportAt(context, function, "this code is longer than a routine holds");
        default: return block.error();
        }
    }
    const std::uint64_t start = script.size() / 2;
    const std::uint64_t total = start + block->size() / 2;
    if (total > script_halfword_limit) return reportAt(context, context.tree.root, scriptRoomMessage(total));
    script.insert(script.end(), block->begin(), block->end());
    return static_cast<std::uint16_t>(start);
}

}  // namespace tool
