#include "tool/mission_tree.h"

#include <new>
#include <unordered_map>

#include "luau/frontend/parser.h"

namespace tool {
namespace {

using luau::AstExpr;
using luau::AstStat;

constexpr std::string_view too_many_locals = "more than 255 locals in one statement";
constexpr std::string_view too_many_targets = "more than 255 targets in one assignment";
constexpr std::string_view too_many_parameters = "more than 255 parameters in one function";

SourcePosition positionOf(const luau::Location& location) { return {location.begin.line, location.begin.column}; }

// Builds the flat tree. Children are collected by the caller and handed to `add`, which appends
// them to the index list at the moment the parent is added, so the list is ordered by parent.
class Flattener {
public:
    explicit Flattener(MissionTree& tree) : tree_(tree) {}

    std::uint32_t walkBlock(const luau::AstStatBlock& block) {
        const std::size_t mark = pending_.size();
        for (const AstStat* s : block.body) push(walkStatement(*s));
        return addPending(SyntaxKind::block, 0, positionOf(block.location), mark);
    }

private:
    std::uint32_t add(SyntaxKind kind, std::uint8_t sub, SourcePosition position, std::span<const std::uint32_t> children,
                      std::string_view text = {}, double number = 0) {
        SyntaxNode node;
        node.kind = kind;
        node.sub = sub;
        node.position = position;
        node.first_child = static_cast<std::uint32_t>(tree_.children.size());
        node.child_count = static_cast<std::uint32_t>(children.size());
        node.text_offset = static_cast<std::uint32_t>(tree_.text.size());
        node.text_length = static_cast<std::uint32_t>(text.size());
        node.number = number;
        tree_.children.insert(tree_.children.end(), children.begin(), children.end());
        tree_.text.append(text);
        tree_.nodes.push_back(node);
        return static_cast<std::uint32_t>(tree_.nodes.size() - 1);
    }
    std::uint32_t add(SyntaxKind kind, std::uint8_t sub, const luau::Location& at, std::span<const std::uint32_t> children,
                      std::string_view text = {}, double number = 0) {
        return add(kind, sub, positionOf(at), children, text, number);
    }
    // Children collected on one shared stack, so that a node with many children allocates nothing
    // of its own: a walk pushes each child's index, and the parent takes those above its mark.
    void push(std::uint32_t node) { pending_.push_back(node); }
    std::uint32_t addPending(SyntaxKind kind, std::uint8_t sub, SourcePosition position, std::size_t mark) {
        // `add` appends to other vectors only, so the span stays valid while it copies.
        const std::uint32_t node = add(kind, sub, position, std::span(pending_).subspan(mark));
        pending_.resize(mark);
        return node;
    }
    std::uint32_t leaf(SyntaxKind kind, std::uint8_t sub, const luau::Location& at, std::string_view text = {}, double number = 0) {
        return add(kind, sub, at, {}, text, number);
    }
    std::uint32_t reject(const luau::Location& at, std::string_view message) { return leaf(SyntaxKind::rejected, 0, at, message); }

    // Locals are numbered in the order the walk first meets their bindings, so a shadowing
    // declaration gets a number of its own.
    std::uint32_t localNumber(const luau::AstLocal* local) {
        auto [it, added] = locals_.try_emplace(local, static_cast<std::uint32_t>(locals_.size()));
        return it->second;
    }
    std::uint32_t binding(const luau::AstLocal* local) {
        return leaf(SyntaxKind::local_binding, 0, local->location, local->name.text(), localNumber(local));
    }

    std::uint32_t walkStatement(const AstStat& s) {
        using K = luau::AstKind;
        switch (s.kind) {
        case K::AstStatBlock: return walkBlock(*s.as<luau::AstStatBlock>());
        case K::AstStatIf: {
            const auto& st = *s.as<luau::AstStatIf>();
            std::uint32_t parts[3];
            parts[0] = walkExpr(*st.condition);
            parts[1] = walkBlock(*st.then_body);
            std::size_t count = 2;
            if (st.else_body) parts[count++] = walkStatement(*st.else_body);
            return add(SyntaxKind::if_statement, 0, s.location, std::span(parts, count));
        }
        case K::AstStatReturn: {
            const auto& st = *s.as<luau::AstStatReturn>();
            const std::size_t mark = pending_.size();
            walkExprs(st.list);
            return addPending(SyntaxKind::return_statement, 0, positionOf(s.location), mark);
        }
        case K::AstStatExpr: {
            const std::uint32_t e = walkExpr(*s.as<luau::AstStatExpr>()->expr);
            return add(SyntaxKind::call_statement, 0, s.location, std::span(&e, 1));
        }
        case K::AstStatLocal: {
            const auto& st = *s.as<luau::AstStatLocal>();
            if (st.vars.size > max_statement_names) return reject(s.location, too_many_locals);
            const std::size_t mark = pending_.size();
            for (const luau::AstLocal* local : st.vars) push(binding(local));
            walkExprs(st.values);
            return addPending(SyntaxKind::local_statement, static_cast<std::uint8_t>(st.vars.size), positionOf(s.location), mark);
        }
        case K::AstStatAssign: {
            const auto& st = *s.as<luau::AstStatAssign>();
            if (st.vars.size > max_statement_names) return reject(s.location, too_many_targets);
            const std::size_t mark = pending_.size();
            walkExprs(st.vars);
            walkExprs(st.values);
            return addPending(SyntaxKind::assignment, static_cast<std::uint8_t>(st.vars.size), positionOf(s.location), mark);
        }
        case K::AstStatCompoundAssign: {
            const auto& st = *s.as<luau::AstStatCompoundAssign>();
            const std::uint32_t parts[2] = {walkExpr(*st.var), walkExpr(*st.value)};
            return add(SyntaxKind::compound_assignment, static_cast<std::uint8_t>(st.op), s.location, parts);
        }
        case K::AstStatWhile:
        case K::AstStatRepeat:
        case K::AstStatFor:
        case K::AstStatForIn: return reject(s.location, "a loop");
        case K::AstStatBreak:
        case K::AstStatContinue: return reject(s.location, "a loop's break or continue");
        case K::AstStatFunction:
        case K::AstStatLocalFunction: return reject(s.location, "a function declared by name");
        case K::AstStatTypeAlias:
        case K::AstStatTypeFunction: return reject(s.location, "a type");
        default: return reject(s.location, "this statement");
        }
    }

    void walkExprs(const luau::AstArray<AstExpr*>& exprs) {
        for (const AstExpr* e : exprs) push(walkExpr(*e));
    }

    std::uint32_t walkExpr(const AstExpr& outer) {
        using K = luau::AstKind;
        // Parentheses and type assertions leave no node of their own.
        const AstExpr* e = &outer;
        while (true) {
            if (const auto* g = e->as<luau::AstExprGroup>()) e = g->expr;
            else if (const auto* t = e->as<luau::AstExprTypeAssertion>()) e = t->expr;
            else break;
        }
        const luau::Location& at = e->location;
        switch (e->kind) {
        case K::AstExprConstantNil: return leaf(SyntaxKind::nil_value, 0, at);
        case K::AstExprConstantBool: return leaf(SyntaxKind::boolean_value, e->as<luau::AstExprConstantBool>()->value ? 1 : 0, at);
        case K::AstExprConstantNumber: return leaf(SyntaxKind::number_value, 0, at, {}, e->as<luau::AstExprConstantNumber>()->value);
        case K::AstExprConstantString: return leaf(SyntaxKind::string_value, 0, at, e->as<luau::AstExprConstantString>()->value);
        case K::AstExprInterpString: {
            const auto& s = *e->as<luau::AstExprInterpString>();
            if (!s.expressions.empty()) return reject(at, "a string with values put into it");
            return leaf(SyntaxKind::string_value, 0, at, s.strings.empty() ? std::string_view{} : s.strings[0]);
        }
        case K::AstExprLocal: {
            const luau::AstLocal* local = e->as<luau::AstExprLocal>()->local;
            return leaf(SyntaxKind::local_name, 0, at, local->name.text(), localNumber(local));
        }
        case K::AstExprGlobal: return leaf(SyntaxKind::global_name, 0, at, e->as<luau::AstExprGlobal>()->name.text());
        case K::AstExprIndexName: {
            const auto& x = *e->as<luau::AstExprIndexName>();
            if (x.op == ':') return reject(at, "a method call");
            const std::uint32_t object = walkExpr(*x.expr);
            return add(SyntaxKind::field_index, 0, at, std::span(&object, 1), x.index.text());
        }
        case K::AstExprIndexExpr: {
            const auto& x = *e->as<luau::AstExprIndexExpr>();
            const std::uint32_t parts[2] = {walkExpr(*x.expr), walkExpr(*x.index)};
            return add(SyntaxKind::value_index, 0, at, parts);
        }
        case K::AstExprCall: {
            const auto& c = *e->as<luau::AstExprCall>();
            if (c.self) return reject(at, "a method call");
            const std::size_t mark = pending_.size();
            push(walkExpr(*c.func));
            walkExprs(c.args);
            return addPending(SyntaxKind::call, 0, positionOf(at), mark);
        }
        case K::AstExprFunction: return walkFunction(*e->as<luau::AstExprFunction>());
        case K::AstExprTable: return walkTable(*e->as<luau::AstExprTable>());
        case K::AstExprUnary: {
            const auto& u = *e->as<luau::AstExprUnary>();
            const std::uint32_t operand = walkExpr(*u.expr);
            return add(SyntaxKind::unary, static_cast<std::uint8_t>(u.op), at, std::span(&operand, 1));
        }
        case K::AstExprBinary: {
            const auto& b = *e->as<luau::AstExprBinary>();
            const std::uint32_t parts[2] = {walkExpr(*b.left), walkExpr(*b.right)};
            return add(SyntaxKind::binary, static_cast<std::uint8_t>(b.op), at, parts);
        }
        case K::AstExprIfElse: return reject(at, "an if expression");
        case K::AstExprVarargs: return reject(at, "a function's extra arguments, `...`");
        default: return reject(at, "this expression");
        }
    }

    std::uint32_t walkFunction(const luau::AstExprFunction& f) {
        if (f.vararg) return reject(f.location, "a function that takes `...`");
        if (f.args.size > max_statement_names) return reject(f.location, too_many_parameters);
        const std::size_t mark = pending_.size();
        for (const luau::AstLocal* p : f.args) push(binding(p));
        push(walkBlock(*f.body));
        return addPending(SyntaxKind::function, static_cast<std::uint8_t>(f.args.size), positionOf(f.location), mark);
    }

    std::uint32_t walkTable(const luau::AstExprTable& t) {
        const std::size_t mark = pending_.size();
        for (const luau::AstTableItem& item : t.items) {
            std::uint32_t parts[2];
            std::size_t count = 0;
            if (item.key) parts[count++] = walkExpr(*item.key);
            parts[count++] = walkExpr(*item.value);
            // The item stands where its key does, or its value when it has none.
            const SyntaxNode& first = tree_.nodes[parts[0]];
            TableItemKind kind = TableItemKind::positional;
            if (item.kind == luau::AstTableItem::Kind::Record) kind = TableItemKind::named;
            else if (item.kind == luau::AstTableItem::Kind::General) kind = TableItemKind::keyed;
            push(add(SyntaxKind::table_item, static_cast<std::uint8_t>(kind), first.position, std::span(parts, count)));
        }
        return addPending(SyntaxKind::table, 0, positionOf(t.location), mark);
    }

    MissionTree& tree_;
    std::vector<std::uint32_t> pending_;
    std::unordered_map<const luau::AstLocal*, std::uint32_t> locals_;
};

}  // namespace

Result<MissionTree> parseMissionText(std::string_view source) {
    try {
        luau::Arena arena;
        const luau::ParseResult parsed = luau::parseChunk(source, arena);
        MissionTree tree;
        // About one node and one child index for every four bytes of source, and a third of it as text.
        tree.nodes.reserve(source.size() / 4);
        tree.children.reserve(source.size() / 4);
        tree.text.reserve(source.size() / 3);
        Flattener flattener(tree);
        tree.root = flattener.walkBlock(*parsed.root);
        tree.errors.reserve(parsed.errors.size());
        for (const luau::ParseError& e : parsed.errors) tree.errors.push_back(SourceError{e.message, positionOf(e.location)});
        return tree;
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
}

SourceNode astNode(const MissionTree& tree, std::uint32_t index) {
    const SyntaxNode& n = tree.nodes[index];
    const std::span<const std::uint32_t> children = tree.childrenOf(index);
    SourceNode s;
    s.kind = n.kind;
    s.sub = n.sub;
    s.position = n.position;
    s.text = tree.textOf(index);
    s.number = n.number;
    auto child = [&](std::size_t i) { return i < children.size() ? children[i] : 0u; };
    switch (n.kind) {
    case SyntaxKind::block:
    case SyntaxKind::return_statement:
    case SyntaxKind::table: s.list = children; break;
    case SyntaxKind::if_statement:
        s.first = child(0);
        s.second = child(1);
        s.has_third = children.size() == 3;
        s.third = child(2);
        break;
    case SyntaxKind::call_statement: s.first = child(0); break;
    case SyntaxKind::local_statement:
    case SyntaxKind::assignment:
        s.list = children.first(std::min<std::size_t>(n.sub, children.size()));
        s.values = children.subspan(s.list.size());
        break;
    case SyntaxKind::compound_assignment:
    case SyntaxKind::value_index:
    case SyntaxKind::binary:
        s.first = child(0);
        s.second = child(1);
        break;
    case SyntaxKind::local_name:
    case SyntaxKind::local_binding: s.local = static_cast<std::uint32_t>(n.number); break;
    case SyntaxKind::field_index:
    case SyntaxKind::unary: s.first = child(0); break;
    case SyntaxKind::call:
        s.first = child(0);
        s.list = children.empty() ? children : children.subspan(1);
        break;
    case SyntaxKind::function:
        s.list = children.first(std::min<std::size_t>(n.sub, children.size()));
        s.first = child(n.sub);
        break;
    case SyntaxKind::table_item:
        s.first = child(0);
        s.second = child(1);
        if (n.sub == static_cast<std::uint8_t>(TableItemKind::named)) s.text = tree.textOf(child(0));
        break;
    default: break;
    }
    return s;
}

}  // namespace tool
