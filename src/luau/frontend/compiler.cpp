#include "luau/frontend/compiler.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "luau/frontend/ast.h"
#include "luau/frontend/parser.h"

namespace luau {

namespace {

// Thrown for the few errors found while compiling; caught in compileToLua.
struct CompileAbort {
    CompileError error;
};

enum Helper : unsigned {
    HelperIdiv = 1u << 0,
    HelperIter = 1u << 1,
    HelperTostring = 1u << 2,
    HelperMethod = 1u << 3,
    HelperLen = 1u << 4,
    HelperMm = 1u << 5,
    HelperRo = 1u << 6,
    HelperRawMeta = 1u << 7,
    HelperRawType = 1u << 8,
    HelperCat = 1u << 9,
    HelperForValue = 1u << 10,
    HelperCompare = 1u << 11,
    HelperEqual = 1u << 12,
    HelperValue = 1u << 13,
};

// The metamethod names that a frozen table keeps in place (the prelude's __luau_mm): a write to
// one of them must be checked, since LuaJIT's VM can't refuse a write to a present key.
bool isKeptName(std::string_view name) {
    static constexpr std::string_view kNames[] = {
        "__index", "__newindex", "__gc",  "__mode", "__eq",  "__len",  "__lt",  "__le",  "__concat", "__call",
        "__add",   "__sub",      "__mul", "__div",  "__mod", "__pow",  "__unm", "__metatable", "__tostring"};
    if (name.size() < 4 || name[0] != '_' || name[1] != '_') return false;
    for (std::string_view n : kNames)
        if (n == name) return true;
    return false;
}

// User names with the helpers' prefix are renamed, so that no script shadows a helper.
constexpr std::string_view kReservedPrefix = "__luau_";

bool isIdentChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Names that LuaJIT reserves and Luau does not.
bool needsRename(std::string_view name) { return name == "goto"; }

// The first statement (not inside a nested loop or function) that holds a `continue` of this loop.
const AstStatContinue* findContinue(const AstStat* stat) {
    if (auto* c = stat->as<AstStatContinue>()) return c;
    if (auto* block = stat->as<AstStatBlock>()) {
        for (const AstStat* s : block->body)
            if (auto* c = findContinue(s)) return c;
        return nullptr;
    }
    if (auto* s = stat->as<AstStatIf>()) {
        if (auto* c = findContinue(s->then_body)) return c;
        return s->else_body ? findContinue(s->else_body) : nullptr;
    }
    return nullptr;
}

// A set of locals, open-addressed: the facts pass adds one at every use of a local, which a node
// set makes the front end's largest cost.
class LocalSet {
public:
    void insert(const AstLocal* l) {
        if ((size_ + 1) * 2 > slots_.size()) grow();
        if (place(slots_, l)) ++size_;
    }
    std::size_t count(const AstLocal* l) const {
        if (slots_.empty()) return 0;
        for (std::size_t i = slotOf(l, slots_.size());; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == l) return 1;
            if (!slots_[i]) return 0;
        }
    }

private:
    static std::size_t slotOf(const AstLocal* l, std::size_t capacity) {
        return std::size_t((reinterpret_cast<std::uintptr_t>(l) >> 3) * 0x9E3779B97F4A7C15ull >> 20) & (capacity - 1);
    }
    static bool place(std::vector<const AstLocal*>& slots, const AstLocal* l) {
        for (std::size_t i = slotOf(l, slots.size());; i = (i + 1) & (slots.size() - 1)) {
            if (slots[i] == l) return false;
            if (!slots[i]) {
                slots[i] = l;
                return true;
            }
        }
    }
    void grow() {
        std::vector<const AstLocal*> bigger(slots_.empty() ? 64 : slots_.size() * 2, nullptr);
        for (const AstLocal* l : slots_)
            if (l) place(bigger, l);
        slots_.swap(bigger);
    }
    std::vector<const AstLocal*> slots_;
    std::size_t size_ = 0;
};

// Walks every statement and expression of a chunk, function bodies included. A walker derives
// from it and hooks in where it looks: a local or global read, the object of an index or of `#`
// (`object`), an assignment's target (`target`); `done()` ends the walk early.
template <typename Derived>
struct AstWalker {
    Derived& self() { return static_cast<Derived&>(*this); }
    bool done() const { return false; }
    void visitLocal(const AstExprLocal*) {}
    void visitGlobal(const AstExprGlobal*) {}
    void object(const AstExpr* e) { self().expr(e); }
    void target(const AstExpr* e) { self().expr(e); }
    void function(const AstExprFunction* f) { block(f->body); }

    void block(const AstStatBlock* b) {
        for (const AstStat* s : b->body) stat(s);
    }
    void expr(const AstExpr* e) {
        if (!e || self().done()) return;
        switch (e->kind) {
        case AstKind::AstExprGroup: expr(e->as<AstExprGroup>()->expr); break;
        case AstKind::AstExprLocal: self().visitLocal(e->as<AstExprLocal>()); break;
        case AstKind::AstExprGlobal: self().visitGlobal(e->as<AstExprGlobal>()); break;
        case AstKind::AstExprCall: {
            auto* c = e->as<AstExprCall>();
            // A method's self is passed on, not only indexed.
            if (c->self) expr(c->func->as<AstExprIndexName>()->expr);
            else expr(c->func);
            for (const AstExpr* a : c->args) expr(a);
            break;
        }
        case AstKind::AstExprIndexName: self().object(e->as<AstExprIndexName>()->expr); break;
        case AstKind::AstExprIndexExpr:
            self().object(e->as<AstExprIndexExpr>()->expr);
            expr(e->as<AstExprIndexExpr>()->index);
            break;
        case AstKind::AstExprFunction: self().function(e->as<AstExprFunction>()); break;
        case AstKind::AstExprTable:
            for (const AstTableItem& item : e->as<AstExprTable>()->items) {
                expr(item.key);
                expr(item.value);
            }
            break;
        case AstKind::AstExprUnary: {
            auto* u = e->as<AstExprUnary>();
            if (u->op == AstExprUnary::Len) self().object(u->expr);
            else expr(u->expr);
            break;
        }
        case AstKind::AstExprBinary:
            expr(e->as<AstExprBinary>()->left);
            expr(e->as<AstExprBinary>()->right);
            break;
        case AstKind::AstExprTypeAssertion: expr(e->as<AstExprTypeAssertion>()->expr); break;
        case AstKind::AstExprIfElse:
            expr(e->as<AstExprIfElse>()->condition);
            expr(e->as<AstExprIfElse>()->true_expr);
            expr(e->as<AstExprIfElse>()->false_expr);
            break;
        case AstKind::AstExprInterpString:
            for (const AstExpr* x : e->as<AstExprInterpString>()->expressions) expr(x);
            break;
        default: break;
        }
    }
    void stat(const AstStat* s) {
        if (self().done()) return;
        switch (s->kind) {
        case AstKind::AstStatBlock: block(s->as<AstStatBlock>()); break;
        case AstKind::AstStatIf:
            expr(s->as<AstStatIf>()->condition);
            block(s->as<AstStatIf>()->then_body);
            if (s->as<AstStatIf>()->else_body) stat(s->as<AstStatIf>()->else_body);
            break;
        case AstKind::AstStatWhile:
            expr(s->as<AstStatWhile>()->condition);
            block(s->as<AstStatWhile>()->body);
            break;
        case AstKind::AstStatRepeat:
            block(s->as<AstStatRepeat>()->body);
            expr(s->as<AstStatRepeat>()->condition);
            break;
        case AstKind::AstStatReturn:
            for (const AstExpr* e : s->as<AstStatReturn>()->list) expr(e);
            break;
        case AstKind::AstStatExpr: expr(s->as<AstStatExpr>()->expr); break;
        case AstKind::AstStatLocal:
            for (const AstExpr* e : s->as<AstStatLocal>()->values) expr(e);
            break;
        case AstKind::AstStatFor: {
            auto* f = s->as<AstStatFor>();
            expr(f->from);
            expr(f->to);
            expr(f->step);
            block(f->body);
            break;
        }
        case AstKind::AstStatForIn:
            for (const AstExpr* e : s->as<AstStatForIn>()->values) expr(e);
            block(s->as<AstStatForIn>()->body);
            break;
        case AstKind::AstStatAssign:
            for (const AstExpr* e : s->as<AstStatAssign>()->vars) self().target(e);
            for (const AstExpr* e : s->as<AstStatAssign>()->values) expr(e);
            break;
        case AstKind::AstStatCompoundAssign:
            self().target(s->as<AstStatCompoundAssign>()->var);
            expr(s->as<AstStatCompoundAssign>()->value);
            break;
        case AstKind::AstStatFunction:
            self().target(s->as<AstStatFunction>()->name);
            expr(s->as<AstStatFunction>()->func);
            break;
        case AstKind::AstStatLocalFunction: expr(s->as<AstStatLocalFunction>()->func); break;
        default: break;
        }
    }
};

// Finds a use of one of `locals` in an expression (function bodies included).
struct LocalUseFinder : AstWalker<LocalUseFinder> {
    explicit LocalUseFinder(const std::vector<const AstLocal*>& l) : locals(l) {}
    const std::vector<const AstLocal*>& locals;
    const AstExprLocal* found = nullptr;
    std::string_view name;  // when set: finds any local or global of this name instead
    bool name_found = false;

    bool done() const { return found != nullptr; }
    bool inSet(const AstLocal* l) const {
        for (const AstLocal* x : locals)
            if (x == l) return true;
        return false;
    }
    void visitLocal(const AstExprLocal* e) {
        if (!name.empty()) name_found = name_found || e->local->name.text() == name;
        else if (inSet(e->local)) found = e;
    }
    void visitGlobal(const AstExprGlobal* e) {
        if (!name.empty()) name_found = name_found || e->name.text() == name;
    }
};

// One pass over a chunk: which locals are ever assigned after their declaration, and which
// escape, that is are used otherwise than indexed (not as a method's self) or measured by `#`.
struct LocalFacts : AstWalker<LocalFacts> {
    LocalSet assigned;
    LocalSet escaped;

    static const AstLocal* localOf(const AstExpr* e) {
        auto* l = e->as<AstExprLocal>();
        return l ? l->local : nullptr;
    }
    void visitLocal(const AstExprLocal* e) { escaped.insert(e->local); }
    void object(const AstExpr* e) {  // the object of an index: a local stays put
        if (!localOf(e)) expr(e);
    }
    void target(const AstExpr* e) {
        if (const AstLocal* l = localOf(e)) {
            assigned.insert(l);
            escaped.insert(l);
        } else {
            if (auto* g = e->as<AstExprGlobal>()) assigned_globals.insert(std::string(g->name.text()));
            expr(e);
        }
    }
    std::unordered_set<std::string> assigned_globals;
};

// Luau lets a function reach 200 outer locals; LuaJIT gives it 60 upvalues, some of which the
// front end's helpers take. The outer locals of a function reaching more than a few dozen live
// in a table per declaring block instead (fresh each time the block runs, as the locals would
// be), so that it reaches each block's table, not each local.
constexpr std::size_t kMaxUpvalues = 200;
constexpr std::size_t kPackedAbove = 47;

struct UpvalueFacts : AstWalker<UpvalueFacts> {
    struct Reach {
        std::vector<const AstLocal*> order;  // first reach first, as Luau allocates them
        std::unordered_set<const AstLocal*> seen;
    };
    std::vector<Reach> functions{1};  // the chunk, then each enclosing function
    std::unordered_set<const AstLocal*> packed;
    const AstLocal* too_many = nullptr;  // the first local past Luau's limit

    void visitLocal(const AstExprLocal* e) {
        for (std::size_t d = e->local->function_depth + 1; d < functions.size(); ++d)
            if (functions[d].seen.insert(e->local).second) functions[d].order.push_back(e->local);
    }
    void function(const AstExprFunction* f) {
        functions.emplace_back();
        block(f->body);
        Reach& reach = functions.back();
        if (reach.order.size() > kMaxUpvalues && !too_many) too_many = reach.order[kMaxUpvalues];
        if (reach.order.size() > kPackedAbove) packed.insert(reach.order.begin(), reach.order.end());
        functions.pop_back();
    }
};

// Truthy whatever it evaluates to, so `c and x or y` selects it correctly.
bool alwaysTruthy(const AstExpr* e) {
    while (auto* g = e->as<AstExprGroup>()) e = g->expr;
    switch (e->kind) {
    case AstKind::AstExprConstantNumber:
    case AstKind::AstExprConstantString:
    case AstKind::AstExprTable:
    case AstKind::AstExprFunction:
    case AstKind::AstExprInterpString: return true;
    case AstKind::AstExprConstantBool: return e->as<AstExprConstantBool>()->value;
    default: return false;
    }
}

// Whether a `..` operand may be a number at run time, which LuaJIT's concat would write its own way.
bool mayBeNumber(const AstExpr* e) {
    while (auto* g = e->as<AstExprGroup>()) e = g->expr;
    switch (e->kind) {
    case AstKind::AstExprConstantNil:
    case AstKind::AstExprConstantBool:
    case AstKind::AstExprConstantString:
    case AstKind::AstExprTable:
    case AstKind::AstExprFunction:
    case AstKind::AstExprInterpString: return false;
    default: return true;
    }
}

class Emitter {
public:
    // The output runs to about 1.4 times the source (the budget checks); growing it is a copy.
    explicit Emitter(std::size_t sizeHint) { out_.reserve(sizeHint * 2 + 256); }

    std::string finish() {
        static constexpr struct {
            Helper helper;
            const char* name;
        } kHelpers[] = {{HelperIdiv, "__luau_idiv"},
                        {HelperIter, "__luau_iter"},
                        {HelperTostring, "__luau_tostring"},
                        {HelperCat, "__luau_cat"},
                        {HelperForValue, "__luau_forv"},
                        {HelperCompare, "__luau_cmp"},
                        {HelperEqual, "__luau_eq"},
                        {HelperValue, "__luau_value"},
                        {HelperMethod, "__luau_method"},
                        {HelperLen, "__luau_len"},
                        {HelperMm, "__luau_mm"},
                        {HelperRo, "__luau_ro"},
                        {HelperRawMeta, "__luau_gm"},
                        {HelperRawType, "__luau_type"}};
        std::string names;
        for (const auto& h : kHelpers) {
            if (!(helpers_ & h.helper)) continue;
            if (!names.empty()) names += ", ";
            names += h.name;
        }
        // Cached as locals on the first line, which keeps every line where it was; the imports
        // after them, as they read the library through the raw type.
        out_.insert(0, importPreamble());
        if (!import_order_.empty() && !(helpers_ & HelperRawType)) {
            helpers_ |= HelperRawType;
            names += names.empty() ? "__luau_type" : ", __luau_type";
        }
        if (!names.empty()) out_.insert(0, "local " + names + " = " + names + "; ");
        budgetPreamble();
        return std::move(out_);
    }

    void chunk(const AstStatBlock* root) {
        facts_.block(root);
        UpvalueFacts upvalues;
        upvalues.block(root);
        if (const AstLocal* l = upvalues.too_many)
            fail(l->location, fmt::format("Out of upvalue registers when trying to allocate {}: exceeded limit {}",
                                          l->name.text(), kMaxUpvalues));
        packed_.swap(upvalues.packed);
        functions_.push_back(true);
        block(root);
        functions_.pop_back();
    }

private:
    // ---- output

    void sync(Position p) {
        while (line_ < p.line) {
            out_ += '\n';
            ++line_;
        }
    }

    void put(std::string_view s) {
        if (s.empty()) return;
        if (!out_.empty()) {
            char last = out_.back();
            if ((isIdentChar(last) && isIdentChar(s[0])) || (last == '-' && s[0] == '-') ||
                (last == '[' && s[0] == '[') || (last == '.' && (s[0] == '.' || (s[0] >= '0' && s[0] <= '9'))))
                out_ += ' ';
        }
        out_ += s;
    }

    void putName(AstName name) {
        std::string_view text = name.text();
        if (needsRename(text)) {
            put("__luau_");
            out_ += text;
        } else if (text.substr(0, kReservedPrefix.size()) == kReservedPrefix) {
            put("__luau__");
            out_ += text.substr(kReservedPrefix.size());
        } else {
            put(text);
        }
    }

    [[gnu::noinline]] void putString(std::string_view s) {
        put("\"");
        for (unsigned char c : s) {
            switch (c) {
            case '"': out_ += "\\\""; break;
            case '\\': out_ += "\\\\"; break;
            case '\n': out_ += "\\n"; break;
            case '\r': out_ += "\\r"; break;
            case '\t': out_ += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\%03u", unsigned(c));
                    out_ += buf;
                } else {
                    out_ += char(c);
                }
            }
        }
        out_ += '"';
    }

    [[gnu::noinline]] void putNumber(double v) {
        if (v != v) {
            put("(0/0)");
        } else if (v > 1.7976931348623157e308) {
            put("1e999");
        } else {
            char buf[40];
            auto end = fmt::format_to_n(buf, sizeof buf - 1, "{}", v).out;
            put(std::string_view(buf, std::size_t(end - buf)));
        }
    }

    [[noreturn]] void fail(Location at, std::string message) {
        throw CompileAbort{CompileError{int(at.begin.line), int(at.begin.column), std::move(message)}};
    }

    // ---- statements

    void block(const AstStatBlock* b, const std::vector<const AstLocal*>& entry = {}) {
        openPack(b, entry);
        for (const AstStat* s : b->body) stat(s);
    }

    // ---- outer locals packed into their block's table (see UpvalueFacts)

    // Declares the block's table when a packed local is declared in it, and stores the locals
    // that enter the block already set (parameters, loop variables).
    void openPack(const AstStatBlock* b, const std::vector<const AstLocal*>& entry) {
        if (packed_.empty()) return;
        std::string table;
        auto add = [&](const AstLocal* l) {
            if (!packed_.count(l)) return;
            if (table.empty()) {
                table = fmt::format("__luau_u{}", ++pack_counter_);
                put("local");
                put(table);
                put("={};");
            }
            std::string key(l->name.text());
            if (packed_keys_.count(table + "." + key)) key += fmt::format("#{}", packed_keys_.size());
            packed_keys_.insert(table + "." + key);
            packed_at_[l] = {table, key};
        };
        for (const AstLocal* l : entry) add(l);
        for (const AstStat* st : b->body) {
            if (auto* l = st->as<AstStatLocal>())
                for (const AstLocal* v : l->vars) add(v);
            else if (auto* f = st->as<AstStatLocalFunction>())
                add(f->name);
        }
        for (const AstLocal* l : entry)
            if (packed_.count(l)) {
                putPacked(l);
                put("=");
                putName(l->name);
                put(";");
            }
    }

    void putPacked(const AstLocal* l) {
        const auto& [table, key] = packed_at_.at(l);
        put(table);
        put("[");
        putString(key);
        put("]");
    }

    // After a declaration: the packed ones among its locals move into their table.
    template <typename Locals>
    void storePacked(const Locals& vars) {
        if (packed_.empty()) return;
        for (const AstLocal* l : vars)
            if (packed_.count(l)) {
                put(";");
                putPacked(l);
                put("=");
                putName(l->name);
            }
    }

    // A local made by a table constructor that the rest of its scope only indexes and measures
    // (never assigns, passes, stores or calls a method on) has no metatable and is never frozen:
    // its `#` and its writes need no check.
    void notePlainTables(const AstStatLocal* l) {
        for (std::size_t v = 0; v < l->vars.size && v < l->values.size; ++v)
            if (l->values[v]->is<AstExprTable>() && !facts_.escaped.count(l->vars[v])) plain_tables_.insert(l->vars[v]);
    }

    bool isPlainTable(const AstExpr* e) const {
        auto* l = e->as<AstExprLocal>();
        return l && plain_tables_.count(l->local);
    }

    void stat(const AstStat* s) {
        if (s->is<AstStatTypeAlias>() || s->is<AstStatTypeFunction>()) return;  // types leave no code
        sync(s->location.begin);
        switch (s->kind) {
        case AstKind::AstStatBlock:
            put("do");
            block(s->as<AstStatBlock>());
            sync(s->location.end);
            put("end");
            break;
        case AstKind::AstStatIf: statIf(s->as<AstStatIf>()); break;
        case AstKind::AstStatWhile: {
            auto* w = s->as<AstStatWhile>();
            loopStart();
            put("while");
            expr(w->condition);
            put("do");
            loopBody(w->body);
            sync(s->location.end);
            put("end end");
            break;
        }
        case AstKind::AstStatRepeat: statRepeat(s->as<AstStatRepeat>()); break;
        case AstKind::AstStatBreak: put("break"); break;
        case AstKind::AstStatContinue:
            put("goto");
            put(fmt::format("__luau_c{}", loops_.back()));
            break;
        case AstKind::AstStatReturn: {
            // A helper in tail position would lose the caller's line in its error messages.
            put("return");
            auto list = s->as<AstStatReturn>()->list;
            for (std::size_t i = 0; i < list.size; ++i) {
                if (i) put(",");
                auto* b = list[i]->as<AstExprBinary>();
                auto* u = list[i]->as<AstExprUnary>();
                bool wrap = (b && b->op == AstExprBinary::FloorDiv) || (u && u->op == AstExprUnary::Len);
                if (wrap) put("(");
                expr(list[i]);
                if (wrap) put(")");
            }
            break;
        }
        case AstKind::AstStatExpr: expr(s->as<AstStatExpr>()->expr); break;
        case AstKind::AstStatLocal: {
            auto* l = s->as<AstStatLocal>();
            notePlainTables(l);
            put("local");
            localList(l->vars);
            if (!l->values.empty()) {
                put("=");
                exprList(l->values);
            }
            storePacked(l->vars);
            break;
        }
        case AstKind::AstStatFor: statFor(s->as<AstStatFor>()); break;
        case AstKind::AstStatForIn: {
            auto* f = s->as<AstStatForIn>();
            loopStart();
            put("for");
            localList(f->vars);
            put("in");
            // Luau iterates a table without pairs, and honours __iter on tables and userdata.
            helpers_ |= HelperIter;
            put("__luau_iter(");
            exprList(f->values);
            put(")");
            put("do");
            loopBody(f->body, std::vector<const AstLocal*>(f->vars.begin(), f->vars.end()));
            sync(s->location.end);
            put("end end");
            break;
        }
        case AstKind::AstStatAssign: assign(s->as<AstStatAssign>()); break;
        case AstKind::AstStatCompoundAssign: compoundAssign(s->as<AstStatCompoundAssign>()); break;
        case AstKind::AstStatFunction: statFunction(s->as<AstStatFunction>()); break;
        case AstKind::AstStatLocalFunction: {
            auto* f = s->as<AstStatLocalFunction>();
            put("local function");
            putName(f->name->name);
            functionBody(f->func, false);
            storePacked(std::initializer_list<const AstLocal*>{f->name});
            break;
        }
        default: fail(s->location, "Unexpected statement");
        }
        out_ += ';';
    }

    void statIf(const AstStatIf* s) {
        put("if");
        expr(s->condition);
        put("then");
        block(s->then_body);
        const AstStat* rest = s->else_body;
        while (rest) {
            if (auto* elseif = rest->as<AstStatIf>()) {
                sync(elseif->location.begin);
                put("elseif");
                expr(elseif->condition);
                put("then");
                block(elseif->then_body);
                rest = elseif->else_body;
            } else {
                sync(rest->location.begin);
                put("else");
                block(rest->as<AstStatBlock>());
                rest = nullptr;
            }
        }
        sync(s->location.end);
        put("end");
    }

    // ---- the interrupt's budget

    // Every function entry spends one unit of a budget shared by the whole state; when it runs
    // out, calling the budget table calls the interrupt and refills it. In a trace this is a load,
    // a decrement, a store and a branch. A loop's check sits at the top of its body, ahead of any
    // local, so that `continue`'s label stays at the end.
    void budgetCheck() {
        uses_budget_ = true;
        put("__luau_b[1]=__luau_b[1]-1 if __luau_b[1]<0 then __luau_b()end;");
    }

    // A loop counts its iterations in a local of its own, taken from the shared budget when the
    // loop starts: in a trace that is a decrement and a branch on a register. When it runs out
    // the interrupt is called and the count starts again from the refilled budget, so a newly
    // set interrupt is heard at a loop's start, or within a budget of its iterations.
    void loopStart() {
        uses_budget_ = true;
        put("do local __luau_n=__luau_b[1];");
    }

    void loopCheck() { put("__luau_n=__luau_n-1 if __luau_n<0 then __luau_b()__luau_n=__luau_b[1]end;"); }

    void budgetPreamble() {
        if (uses_budget_) out_.insert(0, "local __luau_b = __luau_budget(); ");
    }
    std::unordered_map<std::string, int> imports_;
    std::vector<std::pair<std::string, std::string>> import_order_;

    // A loop body; `continue` jumps to a label at its end.
    void loopBody(const AstStatBlock* body, const std::vector<const AstLocal*>& entry = {}) {
        loopCheck();
        openPack(body, entry);
        int label = ++label_counter_;
        loops_.push_back(label);
        bool hasContinue = findContinue(body) != nullptr;
        for (std::size_t i = 0; i < body->body.size; ++i) {
            const AstStat* st = body->body[i];
            // return and break must end a block, and the label comes after them
            bool wrap = hasContinue && i + 1 == body->body.size && (st->is<AstStatReturn>() || st->is<AstStatBreak>());
            if (wrap) {
                sync(st->location.begin);
                put("do");
            }
            stat(st);
            if (wrap) put("end");
        }
        loops_.pop_back();
        if (hasContinue) put(fmt::format("::__luau_c{}::", label));
    }

    // ---- writes that a frozen table must refuse

    // A key that is a number whatever happens: never a metamethod name.
    bool numberKey(const AstExpr* e) const {
        while (auto* g = e->as<AstExprGroup>()) e = g->expr;
        if (e->is<AstExprConstantNumber>()) return true;
        if (auto* l = e->as<AstExprLocal>()) return for_vars_.count(l->local) && !facts_.assigned.count(l->local);
        if (auto* u = e->as<AstExprUnary>()) return u->op == AstExprUnary::Minus && numberKey(u->expr);
        if (auto* b = e->as<AstExprBinary>()) return b->op <= AstExprBinary::Pow && numberKey(b->left) && numberKey(b->right);
        return false;
    }

    enum class Guard { none, always, dynamic };

    // What a write to `target` must check first: nothing, the object (the key is a kept
    // metamethod name), or the key too (it may be one).
    Guard guardOf(const AstExpr* target) const {
        if (auto* i = target->as<AstExprIndexName>())
            return isKeptName(i->index.text()) && !isPlainTable(i->expr) ? Guard::always : Guard::none;
        auto* i = target->as<AstExprIndexExpr>();
        if (!i || isPlainTable(i->expr)) return Guard::none;
        const AstExpr* key = i->index;
        while (auto* g = key->as<AstExprGroup>()) key = g->expr;
        if (auto* c = key->as<AstExprConstantString>()) return isKeptName(c->value) ? Guard::always : Guard::none;
        if (key->is<AstExprConstantBool>() || key->is<AstExprConstantNil>() || numberKey(key)) return Guard::none;
        return Guard::dynamic;
    }

    // Emits the key of an index target as an expression.
    void putKey(const AstExpr* target) {
        if (auto* i = target->as<AstExprIndexName>()) putString(i->index.text());
        else expr(target->as<AstExprIndexExpr>()->index);
    }

    const AstExpr* objectOf(const AstExpr* target) {
        if (auto* i = target->as<AstExprIndexName>()) return i->expr;
        return target->as<AstExprIndexExpr>()->expr;
    }

    // Where a guarded write keeps its object: a local is used as it is (the check and the write
    // then see the same value), anything else is evaluated once into a temporary, named after
    // its last field where no expression of the statement uses that name, so that LuaJIT's
    // "attempt to index local 'items'" still names it.
    std::string objectName(const AstExpr* object, const std::vector<const AstExpr*>& scan, std::size_t i) const {
        if (object->is<AstExprLocal>()) return {};
        if (auto* f = object->as<AstExprIndexName>()) {
            std::string_view field = f->index.text();
            if (!needsRename(field) && field.substr(0, kReservedPrefix.size()) != kReservedPrefix) {
                std::vector<const AstLocal*> none;
                LocalUseFinder finder{none};
                finder.name = field;
                for (const AstExpr* e : scan) finder.expr(e);
                if (!finder.name_found) return std::string(field);
            }
        }
        return fmt::format("__luau_o{}", i);
    }

    // `local <name>, __luau_k<i> = <object>, <key>` for a guarded target (the object only
    // when it needs a temporary); the text of the target to write comes back.
    std::string bindTarget(const AstExpr* target, const std::string& name, std::size_t i) {
        put("local");
        if (!name.empty()) {
            put(name);
            put(",");
        }
        put(fmt::format("__luau_k{}", i));
        put("=");
        if (!name.empty()) {
            expr(objectOf(target));
            put(",");
        }
        putKey(target);
        put(";");
        return fmt::format("[__luau_k{}]", i);
    }

    void putObject(const AstExpr* target, const std::string& name) {
        if (name.empty()) expr(objectOf(target));
        else put(name);
    }

    void putCheck(Guard guard, const AstExpr* target, const std::string& name, std::size_t i) {
        helpers_ |= HelperRo;
        if (guard == Guard::dynamic) {
            // Only a string can name a metamethod; LuaJIT's compiler drops the test for a number key.
            helpers_ |= HelperMm | HelperRawType;
            put(fmt::format("if __luau_type(__luau_k{0}) == \"string\" and __luau_mm[__luau_k{0}] then", i));
        }
        put("__luau_ro(");
        putObject(target, name);
        put(")");
        if (guard == Guard::dynamic) put("end");
        put(";");
    }

    [[gnu::noinline]] void assign(const AstStatAssign* a) {
        bool guarded = false;
        for (const AstExpr* v : a->vars) guarded = guarded || guardOf(v) != Guard::none;
        if (!guarded) {
            exprList(a->vars);
            put("=");
            exprList(a->values);
            return;
        }
        // The guarded targets' objects and keys, then the values, then the checks, then the writes.
        std::vector<const AstExpr*> scan(a->vars.begin(), a->vars.end());
        scan.insert(scan.end(), a->values.begin(), a->values.end());
        std::vector<std::string> names(a->vars.size);
        put("do");
        for (std::size_t i = 0; i < a->vars.size; ++i) {
            if (guardOf(a->vars[i]) == Guard::none) continue;
            names[i] = a->vars.size == 1 ? objectName(objectOf(a->vars[i]), scan, i) : objectName(objectOf(a->vars[i]), {}, i);
            if (a->vars.size > 1 && !names[i].empty()) names[i] = fmt::format("__luau_o{}", i);
            bindTarget(a->vars[i], names[i], i);
        }
        put("local");
        for (std::size_t i = 0; i < a->vars.size; ++i) {
            if (i) put(",");
            put(fmt::format("__luau_v{}", i));
        }
        put("=");
        exprList(a->values);
        put(";");
        for (std::size_t i = 0; i < a->vars.size; ++i) {
            Guard g = guardOf(a->vars[i]);
            if (g != Guard::none) putCheck(g, a->vars[i], names[i], i);
        }
        for (std::size_t i = 0; i < a->vars.size; ++i) {
            if (i) put(",");
            if (guardOf(a->vars[i]) == Guard::none) {
                expr(a->vars[i]);
            } else {
                putObject(a->vars[i], names[i]);
                put(fmt::format("[__luau_k{}]", i));
            }
        }
        put("=");
        for (std::size_t i = 0; i < a->vars.size; ++i) {
            if (i) put(",");
            put(fmt::format("__luau_v{}", i));
        }
        put("end");
    }

    [[gnu::noinline]] void statRepeat(const AstStatRepeat* s) {
        loopStart();
        put("repeat");
        loopCheck();
        openPack(s->body, {});
        int label = ++label_counter_;
        loops_.push_back(label);
        const AstStatContinue* firstContinue = nullptr;
        std::size_t split = s->body->body.size;
        for (std::size_t i = 0; i < s->body->body.size; ++i) {
            if ((firstContinue = findContinue(s->body->body[i]))) {
                split = i;
                break;
            }
        }
        if (!firstContinue) {
            for (const AstStat* st : s->body->body) stat(st);
        } else {
            // A goto may not jump into the scope of a local that `until` can see: the statements from
            // the first continue on go in a block of their own. Their locals are out of the condition's
            // reach, which Luau forbids anyway.
            std::vector<const AstLocal*> skipped;
            for (std::size_t i = split; i < s->body->body.size; ++i) {
                const AstStat* st = s->body->body[i];
                if (auto* l = st->as<AstStatLocal>()) skipped.insert(skipped.end(), l->vars.begin(), l->vars.end());
                if (auto* f = st->as<AstStatLocalFunction>()) skipped.push_back(f->name);
            }
            LocalUseFinder finder{skipped};
            finder.expr(s->condition);
            if (finder.found)
                fail(finder.found->location,
                     fmt::format("Local {} used in the repeat..until condition is undefined because continue "
                                 "statement on line {} jumps over it",
                                 finder.found->local->name.text(), firstContinue->location.begin.line + 1));
            for (std::size_t i = 0; i < split; ++i) stat(s->body->body[i]);
            sync(s->body->body[split]->location.begin);
            put("do");
            for (std::size_t i = split; i < s->body->body.size; ++i) stat(s->body->body[i]);
            put("end");
            put(fmt::format("::__luau_c{}::", label));
        }
        loops_.pop_back();
        sync(s->condition->location.begin);
        put("until");
        expr(s->condition);
        put("end");
    }

    // A numeric for whose start, limit or step may not be a number evaluates them into locals
    // first and checks each one's type, so that a wrong one gets Luau's message; on numbers this
    // is one type test per entry into the loop, none per iteration.
    [[gnu::noinline]] void statFor(const AstStatFor* f) {
        for_vars_.insert(f->var);  // a number, unless the body assigns it
        const AstExpr* parts[] = {f->from, f->to, f->step};
        static constexpr const char* kWhat[] = {"initial value", "limit", "step"};
        bool checked[3] = {};
        bool any = false;
        for (int i = 0; i < 3; ++i) {
            const AstExpr* e = parts[i];
            while (e && e->is<AstExprGroup>()) e = e->as<AstExprGroup>()->expr;
            checked[i] = e && !e->is<AstExprConstantNumber>() &&
                         !(e->is<AstExprUnary>() && e->as<AstExprUnary>()->op == AstExprUnary::Minus &&
                           e->as<AstExprUnary>()->expr->is<AstExprConstantNumber>());
            any = any || checked[i];
        }
        if (any) {
            helpers_ |= HelperForValue | HelperRawType;
            put("do local");
            bool first = true;
            for (int i = 0; i < 3; ++i) {
                if (!checked[i]) continue;
                if (!first) put(",");
                put(fmt::format("__luau_f{}", i));
                first = false;
            }
            put("=");
            first = true;
            for (int i = 0; i < 3; ++i) {
                if (!checked[i]) continue;
                if (!first) put(",");
                expr(parts[i]);
                first = false;
            }
            put(";");
            for (int i = 0; i < 3; ++i) {
                if (!checked[i]) continue;
                put(fmt::format("if __luau_type(__luau_f{0}) ~= \"number\" then __luau_f{0} = __luau_forv(__luau_f{0}, \"{1}\") end;",
                                i, kWhat[i]));
            }
        }
        auto part = [&](int i) {
            if (checked[i]) put(fmt::format("__luau_f{}", i));
            else expr(parts[i]);
        };
        loopStart();
        put("for");
        putName(f->var->name);
        put("=");
        part(0);
        put(",");
        part(1);
        if (f->step) {
            put(",");
            part(2);
        }
        put("do");
        loopBody(f->body, {f->var});
        sync(f->location.end);
        put("end end");
        if (any) put("end");
    }

    [[gnu::noinline]] void statFunction(const AstStatFunction* s) {
        // function a.b:c() ... end, unless a part of the name is one LuaJIT reserves
        bool plain = true;
        for (const AstExpr* e = s->name; e;) {
            if (auto* i = e->as<AstExprIndexName>()) {
                if (needsRename(i->index.text())) plain = false;
                e = i->expr;
            } else {
                break;
            }
        }
        if (guardOf(s->name) == Guard::always) {
            // function t.__index() ... end: the object is checked before the write
            auto* target = s->name->as<AstExprIndexName>();
            std::string name = objectName(target->expr, {s->func}, 0);
            put("do");
            bindTarget(target, name, 0);
            putCheck(Guard::always, target, name, 0);
            putObject(target, name);
            put("[__luau_k0] = function");
            functionBody(s->func, target->op == ':');
            put("end");
            return;
        }
        if (plain) {
            put("function");
            funcName(s->name);
            functionBody(s->func, false);
            return;
        }
        auto* target = s->name->as<AstExprIndexName>();
        expr(target->expr);
        put("[");
        putString(target->index.text());
        put("]");
        put("=");
        put("function");
        functionBody(s->func, target->op == ':');
    }

    void funcName(const AstExpr* e) {
        if (auto* i = e->as<AstExprIndexName>()) {
            funcName(i->expr);
            out_ += i->op;
            putName(i->index);
        } else {
            expr(e);
        }
    }

    [[gnu::noinline]] void compoundAssign(const AstStatCompoundAssign* s) {
        const AstExpr* target = s->var;
        auto simple = [](const AstExpr* e) {
            return e->is<AstExprLocal>() || e->is<AstExprConstantNumber>() || e->is<AstExprConstantString>() ||
                   e->is<AstExprConstantBool>();
        };
        if (target->is<AstExprLocal>() || target->is<AstExprGlobal>()) {
            expr(target);
            put("=");
            binaryTail(s->op, [&] { expr(target); }, s->value);
            return;
        }
        if (Guard guard = guardOf(target); guard != Guard::none) {
            std::string name = objectName(objectOf(target), {target, s->value}, 0);
            put("do");
            bindTarget(target, name, 0);
            auto slot = [&] {
                putObject(target, name);
                put("[__luau_k0]");
            };
            put("local __luau_v0 =");
            binaryTail(s->op, slot, s->value);
            put(";");
            putCheck(guard, target, name, 0);
            slot();
            put("= __luau_v0 end");
            return;
        }
        if (auto* i = target->as<AstExprIndexName>()) {
            if (simple(i->expr)) {
                expr(target);
                put("=");
                binaryTail(s->op, [&] { expr(target); }, s->value);
                return;
            }
            // the object is evaluated once, as Luau does
            put("do local __luau_o =");
            expr(i->expr);
            put(";");
            auto field = [&] {
                put("__luau_o");
                indexName(i->index);
            };
            field();
            put("=");
            binaryTail(s->op, field, s->value);
            put("end");
            return;
        }
        auto* i = target->as<AstExprIndexExpr>();
        if (simple(i->expr) && simple(i->index)) {
            expr(target);
            put("=");
            binaryTail(s->op, [&] { expr(target); }, s->value);
            return;
        }
        put("do local __luau_o, __luau_k =");
        expr(i->expr);
        put(",");
        expr(i->index);
        put(";");
        auto slot = [&] { put("__luau_o[__luau_k]"); };
        slot();
        put("=");
        binaryTail(s->op, slot, s->value);
        put("end");
    }

    // `<target> op (value)`, the target read by `left`.
    template <typename Left>
    void binaryTail(AstExprBinary::Op op, Left left, const AstExpr* value) {
        if (op == AstExprBinary::FloorDiv) {
            helpers_ |= HelperIdiv;
            put("__luau_idiv(");
            left();
            put(",");
            expr(value);
            put(")");
            return;
        }
        left();
        put(binaryOpText(op));
        put("(");
        expr(value);
        put(")");
    }

    static const char* binaryOpText(AstExprBinary::Op op) {
        static const char* const kText[] = {" + ", " - ", " * ", " / ", " // ", " % ", " ^ ", " .. ",
                                            " ~= ", " == ", " < ", " <= ", " > ", " >= ", " and ", " or "};
        return kText[op];
    }

    void localList(AstArray<AstLocal*> vars) {
        for (std::size_t i = 0; i < vars.size; ++i) {
            if (i) put(",");
            putName(vars[i]->name);
        }
    }

    // ---- expressions

    void exprList(AstArray<AstExpr*> list) {
        for (std::size_t i = 0; i < list.size; ++i) {
            if (i) put(",");
            expr(list[i]);
        }
    }

    void indexName(AstName name) {
        if (needsRename(name.text())) {
            put("[");
            putString(name.text());
            put("]");
        } else {
            out_ += '.';
            put(name.text());
        }
    }

    [[gnu::noinline]] void functionBody(const AstExprFunction* f, bool addSelf) {
        put("(");
        bool first = true;
        if (addSelf) {
            put("self");
            first = false;
        }
        for (const AstLocal* a : f->args) {
            if (!first) put(",");
            putName(a->name);
            first = false;
        }
        if (f->vararg) {
            if (!first) put(",");
            put("...");
        }
        put(")");
        budgetCheck();
        functions_.push_back(f->vararg);
        std::vector<int> loops;
        loops.swap(loops_);
        std::vector<const AstLocal*> params;
        if (f->self) params.push_back(f->self);
        params.insert(params.end(), f->args.begin(), f->args.end());
        block(f->body, params);
        loops.swap(loops_);
        functions_.pop_back();
        sync(f->location.end);
        put("end");
    }

    void expr(const AstExpr* e) {
        sync(e->location.begin);
        switch (e->kind) {
        case AstKind::AstExprGroup:
            put("(");
            expr(e->as<AstExprGroup>()->expr);
            put(")");
            break;
        case AstKind::AstExprConstantNil: put("nil"); break;
        case AstKind::AstExprConstantBool: put(e->as<AstExprConstantBool>()->value ? "true" : "false"); break;
        case AstKind::AstExprConstantNumber: putNumber(e->as<AstExprConstantNumber>()->value); break;
        case AstKind::AstExprConstantString: putString(e->as<AstExprConstantString>()->value); break;
        case AstKind::AstExprLocal:
            if (packed_.count(e->as<AstExprLocal>()->local)) putPacked(e->as<AstExprLocal>()->local);
            else putName(e->as<AstExprLocal>()->local->name);
            break;
        case AstKind::AstExprGlobal: putName(e->as<AstExprGlobal>()->name); break;
        case AstKind::AstExprVarargs: put("..."); break;
        case AstKind::AstExprCall: call(e->as<AstExprCall>()); break;
        case AstKind::AstExprIndexName: {
            auto* i = e->as<AstExprIndexName>();
            expr(i->expr);
            indexName(i->index);
            break;
        }
        case AstKind::AstExprIndexExpr: {
            auto* i = e->as<AstExprIndexExpr>();
            expr(i->expr);
            put("[");
            expr(i->index);
            put("]");
            break;
        }
        case AstKind::AstExprFunction:
            put("function");
            functionBody(e->as<AstExprFunction>(), false);
            break;
        case AstKind::AstExprTable: table(e->as<AstExprTable>()); break;
        case AstKind::AstExprUnary: {
            auto* u = e->as<AstExprUnary>();
            if (u->op == AstExprUnary::Len) {
                lengthOf(u->expr);
                break;
            }
            put(u->op == AstExprUnary::Not ? "not " : "-");
            if (u->op == AstExprUnary::Minus) arithmeticOperand(u->expr);
            else expr(u->expr);
            break;
        }
        case AstKind::AstExprBinary: binary(e->as<AstExprBinary>()); break;
        case AstKind::AstExprTypeAssertion:
            // keeps the one-value truncation of the assertion
            put("(");
            expr(e->as<AstExprTypeAssertion>()->expr);
            put(")");
            break;
        case AstKind::AstExprIfElse: ifElse(e->as<AstExprIfElse>()); break;
        case AstKind::AstExprInterpString: interp(e->as<AstExprInterpString>()); break;
        default: fail(e->location, "Unexpected expression");
        }
    }

    // LuaJIT's `#` reads a table raw (no __len), and a frozen table's elements sit in its store:
    // the helper handles those. A local is tested inline first, as strings and tables without a
    // metatable need no helper; anything else is evaluated once, by the helper's argument.
    [[gnu::noinline]] void lengthOf(const AstExpr* operand) {
        const AstExpr* e = operand;
        while (auto* g = e->as<AstExprGroup>()) e = g->expr;
        if (isPlainTable(e)) {
            put("#");
            expr(e);
            return;
        }
        helpers_ |= HelperLen;
        if (e->is<AstExprLocal>()) {
            helpers_ |= HelperRawMeta | HelperRawType;
            put("((__luau_gm(");
            expr(e);
            put(") == nil or __luau_type(");
            expr(e);
            put(") == \"string\") and #");
            expr(e);
            put("or __luau_len(");
            expr(e);
            put("))");
            return;
        }
        put("__luau_len(");
        expr(operand);
        put(")");
    }

    [[gnu::noinline]] void binary(const AstExprBinary* b) {
        if (b->op == AstExprBinary::FloorDiv) {
            helpers_ |= HelperIdiv;
            put("__luau_idiv(");
            expr(b->left);
            put(",");
            expr(b->right);
            put(")");
        } else if (b->op == AstExprBinary::Concat) {
            concat(b);
        } else if (b->op >= AstExprBinary::CompareLt && b->op <= AstExprBinary::CompareGe) {
            compare(b);
        } else if (b->op == AstExprBinary::CompareEq || b->op == AstExprBinary::CompareNe) {
            equal(b);
        } else if (b->op <= AstExprBinary::Pow) {
            arithmeticOperand(b->left);
            put(binaryOpText(b->op));
            arithmeticOperand(b->right);
        } else {
            expr(b->left);
            put(binaryOpText(b->op));
            expr(b->right);
        }
    }

    // LuaJIT's arithmetic error names the variable that last wrote the operand's slot, which for
    // `(a or b) + 1` is b, though the operand is no variable; Luau names a variable only where the
    // operand is one. Such an operand goes through an identity helper, whose result has no name.
    void arithmeticOperand(const AstExpr* e) {
        const AstExpr* last = e;
        bool logical = false;
        for (;;) {
            while (auto* g = last->as<AstExprGroup>()) last = g->expr;
            auto* b = last->as<AstExprBinary>();
            if (!b || (b->op != AstExprBinary::And && b->op != AstExprBinary::Or)) break;
            logical = true;
            last = b->right;
        }
        if (!logical || !(last->is<AstExprLocal>() || last->is<AstExprGlobal>() || last->is<AstExprIndexName>())) {
            expr(e);
            return;
        }
        helpers_ |= HelperValue;
        put("__luau_value(");
        expr(e);
        put(")");
    }

    // An order comparison: LuaJIT raises its own message for operands of two types, or two tables
    // without metamethods, where Luau names the operator. Two numbers or two strings known at
    // compile time compare plainly; operands the output may read twice (locals and constants) are
    // tested inline, so that two numbers reach LuaJIT's comparison alone and the helper only
    // checks the rest; any other operand is evaluated once, as the helper's argument.
    [[gnu::noinline]] void compare(const AstExprBinary* b) {
        const AstExpr* l = b->left;
        const AstExpr* r = b->right;
        while (auto* g = l->as<AstExprGroup>()) l = g->expr;
        while (auto* g = r->as<AstExprGroup>()) r = g->expr;
        bool ln = knownNumber(l), rn = knownNumber(r);
        if ((ln && rn) || (l->is<AstExprConstantString>() && r->is<AstExprConstantString>())) {
            expr(b->left);
            put(binaryOpText(b->op));
            expr(b->right);
            return;
        }
        static constexpr const char* kOp[] = {"\"<\"", "\"<=\"", "\">\"", "\">=\""};
        const char* op = kOp[b->op - AstExprBinary::CompareLt];
        helpers_ |= HelperCompare;
        auto reread = [this](const AstExpr* e) { return e->is<AstExprLocal>() || numberKey(e); };
        if (!reread(l) || !reread(r)) {
            // in parentheses: never a tail call, whose error would lose the script's line
            put("(__luau_cmp(");
            expr(b->left);
            put(",");
            expr(b->right);
            put(",");
            put(op);
            put("))");
            return;
        }
        helpers_ |= HelperRawType;
        put("((");
        if (!ln) {
            put("__luau_type(");
            expr(l);
            put(") ~= \"number\"");
        }
        if (!ln && !rn) put(" or ");
        if (!rn) {
            put("__luau_type(");
            expr(r);
            put(") ~= \"number\"");
        }
        put(") and __luau_cmp(");
        expr(l);
        put(",");
        expr(r);
        put(",");
        put(op);
        put(", true) or ");
        expr(l);
        put(binaryOpText(b->op));
        expr(r);
        put(")");
    }

    // `==` and `~=`: LuaJIT's, unless an operand may be a table or userdata that is compared with
    // itself, where Luau calls its __eq and LuaJIT doesn't. A constant, a number or a
    // function literal on either side can't be such an operand. A local left operand is tested
    // inline, so that numbers reach LuaJIT's comparison alone; otherwise the helper evaluates
    // both operands once.
    [[gnu::noinline]] void equal(const AstExprBinary* b) {
        const AstExpr* l = b->left;
        const AstExpr* r = b->right;
        while (auto* g = l->as<AstExprGroup>()) l = g->expr;
        while (auto* g = r->as<AstExprGroup>()) r = g->expr;
        auto never = [this](const AstExpr* e) {
            switch (e->kind) {
            case AstKind::AstExprConstantNil:
            case AstKind::AstExprConstantBool:
            case AstKind::AstExprConstantNumber:
            case AstKind::AstExprConstantString:
            case AstKind::AstExprFunction:
            case AstKind::AstExprTable:  // a new table is equal to nothing yet
            case AstKind::AstExprInterpString: return true;
            case AstKind::AstExprUnary: return e->as<AstExprUnary>()->op != AstExprUnary::Minus || knownNumber(e);
            case AstKind::AstExprBinary: {
                auto op = e->as<AstExprBinary>()->op;
                return op >= AstExprBinary::CompareNe && op <= AstExprBinary::CompareGe;
            }
            default: return knownNumber(e);
            }
        };
        if (never(l) || never(r)) {
            expr(b->left);
            put(binaryOpText(b->op));
            expr(b->right);
            return;
        }
        helpers_ |= HelperEqual;
        const bool ne = b->op == AstExprBinary::CompareNe;
        // The right operand is written out twice (one of the two runs): only a short one.
        auto simple = [this](auto&& self, const AstExpr* e, int depth) -> bool {
            if (depth > 3) return false;
            while (auto* g = e->as<AstExprGroup>()) e = g->expr;
            if (auto* i = e->as<AstExprIndexName>()) return self(self, i->expr, depth + 1);
            if (auto* i = e->as<AstExprIndexExpr>()) return self(self, i->expr, depth + 1) && self(self, i->index, depth + 1);
            if (auto* local = e->as<AstExprLocal>()) return !packed_.count(local->local);
            return e->is<AstExprGlobal>() || e->is<AstExprConstantNumber>() || e->is<AstExprConstantString>();
        };
        if (!l->is<AstExprLocal>() || packed_.count(l->as<AstExprLocal>()->local) || !simple(simple, r, 0)) {
            put(ne ? "(not __luau_eq(" : "(__luau_eq(");
            expr(b->left);
            put(",");
            expr(b->right);
            put("))");
            return;
        }
        // (number(l) and l == r) or (not number(l) and __luau_eq(l, r)): r evaluated once either
        // way, and a number, the common case, compared by LuaJIT alone
        helpers_ |= HelperRawType;
        put(ne ? "(not ((__luau_type(" : "(((__luau_type(");
        expr(l);
        put(") == \"number\" and ");
        expr(l);
        put(" == ");
        expr(b->right);
        put(") or (__luau_type(");
        expr(l);
        put(") ~= \"number\" and __luau_eq(");
        expr(l);
        put(",");
        expr(b->right);
        put("))))");
    }

    // A number whatever happens at run time: `#` gives one (its helper checks __len's result).
    bool knownNumber(const AstExpr* e) const {
        while (auto* g = e->as<AstExprGroup>()) e = g->expr;
        if (auto* u = e->as<AstExprUnary>(); u && u->op == AstExprUnary::Len) return true;
        return numberKey(e);
    }

    [[gnu::noinline]] void concat(const AstExprBinary* b) {
        std::vector<ConcatPart> parts;
        const AstExpr* rest = b;
        while (auto* c = rest->as<AstExprBinary>()) {
            if (c->op != AstExprBinary::Concat) break;
            parts.push_back({c->left, {}});
            rest = c->right;
        }
        parts.push_back({rest, {}});
        concatChain(parts);
    }

    [[gnu::noinline]] void call(const AstExprCall* c) {
        if (c->self) {
            auto* m = c->func->as<AstExprIndexName>();
            if (needsRename(m->index.text())) {
                helpers_ |= HelperMethod;
                put("__luau_method(");
                expr(m->expr);
                put(",");
                putString(m->index.text());
                for (const AstExpr* a : c->args) {
                    put(",");
                    expr(a);
                }
                put(")");
                return;
            }
            expr(m->expr);
            out_ += ':';
            put(m->index.text());
        } else if (int slot = importSlot(c->func)) {
            // the library function as the chunk found it when it started, else looked up now
            auto* i = c->func->as<AstExprIndexName>();
            put(fmt::format("(__luau_imp[{}] or ", slot));
            expr(i->expr);
            indexName(i->index);
            put(")");
        } else {
            expr(c->func);
        }
        out_ += '(';
        exprList(c->args);
        put(")");
    }

    // Luau looks a library's function up once, when the chunk is loaded, where the chunk calls it
    // as `library.name(...)`; so does the output, in a table (one upvalue whatever their number)
    // filled as the chunk starts. A chunk that assigns the library's global looks it up each time.
    // The slot of such a call's function, or 0.
    int importSlot(const AstExpr* callee) {
        static constexpr std::string_view kLibraries[] = {"math", "string", "table", "coroutine", "bit32",
                                                          "utf8", "buffer", "vector", "os", "debug"};
        auto* i = callee->as<AstExprIndexName>();
        if (!i || needsRename(i->index.text())) return 0;
        auto* g = i->expr->as<AstExprGlobal>();
        if (!g) return 0;
        std::string_view library = g->name.text();
        if (std::find(std::begin(kLibraries), std::end(kLibraries), library) == std::end(kLibraries)) return 0;
        if (facts_.assigned_globals.count(std::string(library))) return 0;
        std::string key = std::string(library) + "." + std::string(i->index.text());
        auto [it, added] = imports_.emplace(key, int(imports_.size()) + 1);
        if (added) import_order_.push_back({std::string(library), std::string(i->index.text())});
        return it->second;
    }

    // The import table's line, ahead of everything on the chunk's first line.
    std::string importPreamble() const {
        if (import_order_.empty()) return "";
        std::string text = "local __luau_imp = {}; ";
        std::string open;
        for (std::size_t n = 0; n < import_order_.size(); ++n) {
            const auto& [library, name] = import_order_[n];
            if (library != open) {
                if (!open.empty()) text += "end end; ";
                text += fmt::format("do local __luau_t = {}; if __luau_type(__luau_t) == \"table\" then ", library);
                open = library;
            }
            text += fmt::format("__luau_imp[{}] = __luau_t.{}; ", n + 1, name);
        }
        text += "end end; ";
        return text;
    }

    [[gnu::noinline]] void table(const AstExprTable* t) {
        put("{");
        for (std::size_t i = 0; i < t->items.size; ++i) {
            const AstTableItem& item = t->items[i];
            if (i) put(",");
            if (item.kind == AstTableItem::Kind::Record) {
                auto* key = item.key->as<AstExprConstantString>();
                sync(key->location.begin);
                if (needsRename(key->value)) {
                    put("[");
                    putString(key->value);
                    put("]");
                } else {
                    put(key->value);
                }
                put("=");
            } else if (item.kind == AstTableItem::Kind::General) {
                put("[");
                expr(item.key);
                put("]");
                put("=");
            }
            expr(item.value);
        }
        sync(t->location.end);
        put("}");
    }

    [[gnu::noinline]] void ifElse(const AstExprIfElse* e) {
        if (alwaysTruthy(e->true_expr)) {
            put("(");
            expr(e->condition);
            put(" and ");
            expr(e->true_expr);
            put(" or ");
            expr(e->false_expr);
            put(")");
            return;
        }
        // Only the taken branch is evaluated, and a false or nil branch value survives.
        bool vararg = functions_.back();
        put(vararg ? "(function(...)" : "(function()");
        functions_.push_back(vararg);
        put("if");
        expr(e->condition);
        put("then return (");
        expr(e->true_expr);
        put(")");
        const AstExpr* rest = e->false_expr;
        while (auto* next = rest->as<AstExprIfElse>()) {
            put("elseif");
            expr(next->condition);
            put("then return (");
            expr(next->true_expr);
            put(")");
            rest = next->false_expr;
        }
        put("else return (");
        expr(rest);
        put(") end");
        functions_.pop_back();
        put(vararg ? "end)(...)" : "end)()");
    }

    [[gnu::noinline]] void interp(const AstExprInterpString* s) {
        helpers_ |= HelperTostring;
        std::vector<ConcatPart> parts;
        for (std::size_t i = 0; i < s->strings.size; ++i) {
            if (!s->strings[i].empty()) parts.push_back({nullptr, s->strings[i]});
            if (i < s->expressions.size) parts.push_back({s->expressions[i], {}, true});
        }
        put("(");
        if (parts.empty()) put("\"\"");
        concatChain(parts);
        put(")");
    }

    // One operand of a `..` chain: an expression (through tostring for interpolation) or a literal.
    struct ConcatPart {
        const AstExpr* expr;
        std::string_view text;
        bool tostring = false;
    };

    // LuaJIT reads a `..` chain by recursion and refuses one deeper than 200 levels, which Luau
    // accepts: long chains go out in parenthesized groups.
    void concatChain(const std::vector<ConcatPart>& parts) {
        constexpr std::size_t kGroup = 100;
        bool grouped = parts.size() > kGroup;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (grouped && i % kGroup == 0) {
                if (i) put(") .. ");
                put("(");
            } else if (i) {
                put(" .. ");
            }
            const ConcatPart& part = parts[i];
            if (!part.expr) {
                putString(part.text);
            } else if (part.tostring) {
                put("__luau_tostring(");
                expr(part.expr);
                put(")");
            } else if (mayBeNumber(part.expr)) {
                // LuaJIT would write a number to 14 digits; strings keep the plain concat.
                helpers_ |= HelperCat;
                put("__luau_cat(");
                expr(part.expr);
                put(")");
            } else {
                expr(part.expr);
            }
        }
        if (grouped) put(")");
    }

    std::string out_;
    std::uint32_t line_ = 0;
    unsigned helpers_ = 0;
    bool uses_budget_ = false;
    int label_counter_ = 0;
    std::vector<int> loops_;       // continue labels of the enclosing loops of the current function
    std::vector<bool> functions_;  // whether each enclosing function is vararg
    LocalFacts facts_;
    LocalSet for_vars_;     // numeric loops' variables
    LocalSet plain_tables_;  // see notePlainTables
    std::unordered_set<const AstLocal*> packed_;        // see UpvalueFacts
    std::unordered_map<const AstLocal*, std::pair<std::string, std::string>> packed_at_;  // table, key
    std::unordered_set<std::string> packed_keys_;
    int pack_counter_ = 0;
};

}  // namespace

CompileOutput compileToLua(std::string_view source) {
    CompileOutput output;
    try {
        Arena arena;
        ParseResult parsed = parseChunk(source, arena);
        if (!parsed.errors.empty()) {
            const ParseError& e = parsed.errors.front();
            output.error = CompileError{int(e.location.begin.line), int(e.location.begin.column), e.message};
            return output;
        }
        Emitter emitter(source.size());
        emitter.chunk(parsed.root);
        output.lua_source = emitter.finish();
    } catch (CompileAbort& abort) {
        output.lua_source.clear();
        output.error = std::move(abort.error);
    } catch (const std::bad_alloc&) {
        output.lua_source.clear();
        output.error = CompileError{0, 0, "not enough memory"};
    }
    return output;
}

}  // namespace luau
