// Luau syntax tree, shared by the compiler to Lua 5.1 and by tools that read Luau source (qvtool's
// mission compiler and decompiler). Nodes live in an `Arena` and are never freed one by one; the
// tree, its names and its strings stay valid as long as the arena, independent of the source text.
// Every node carries its source range with 0-based lines and columns, as Luau reports them.
// Names that refer to a local are resolved by the parser: an `AstExprLocal` points at its
// `AstLocal` binding (one object per declaration, so shadowing gives distinct bindings).
// Type annotations are kept as `AstType` nodes with their kind and range only (the range lets a
// tool copy their text); the compiler drops them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <string_view>
#include <type_traits>
#include <vector>

#include "luau/frontend/lexer.h"

namespace luau {

// Bump allocator of the tree: blocks of 256 KiB (larger requests get a block of their own); a few
// freed blocks are kept per thread for the next tree.
class Arena {
public:
    Arena() = default;
    Arena(const Arena&) = delete;
    Arena& operator=(const Arena&) = delete;
    ~Arena();

    void* allocate(std::size_t size, std::size_t align = alignof(std::max_align_t));

    struct Block;

    template <typename T, typename... Args>
    T* make(Args&&... args) {
        static_assert(std::is_trivially_destructible_v<T>, "arena objects are never destroyed");
        return new (allocate(sizeof(T), alignof(T))) T(std::forward<Args>(args)...);
    }
    std::string_view copyString(std::string_view s);

private:
    Block* head_ = nullptr;
    char* cursor_ = nullptr;
    char* limit_ = nullptr;
};

template <typename T>
struct AstArray {
    T* data = nullptr;
    std::size_t size = 0;
    T* begin() const { return data; }
    T* end() const { return data + size; }
    T& operator[](std::size_t i) const { return data[i]; }
    bool empty() const { return size == 0; }
};

template <typename T>
AstArray<T> copyArray(Arena& arena, const T* items, std::size_t count) {
    static_assert(std::is_trivially_copyable_v<T>);
    AstArray<T> result;
    if (count == 0) return result;
    result.data = static_cast<T*>(arena.allocate(sizeof(T) * count, alignof(T)));
    std::memcpy(static_cast<void*>(result.data), items, sizeof(T) * count);
    result.size = count;
    return result;
}
template <typename T>
AstArray<T> copyArray(Arena& arena, const std::vector<T>& items) {
    return copyArray(arena, items.data(), items.size());
}

struct AstType;

// One binding made by `local`, a parameter, a loop variable, `local function` or a method's self.
struct AstLocal {
    AstName name;
    Location location;
    AstLocal* shadow = nullptr;  // the local of the same name this one hides, if any
    std::uint32_t function_depth = 0;
    std::uint32_t loop_depth = 0;
    AstType* annotation = nullptr;
};

enum class AstKind : std::uint8_t {
    // expressions
    AstExprGroup,
    AstExprConstantNil,
    AstExprConstantBool,
    AstExprConstantNumber,
    AstExprConstantString,
    AstExprLocal,
    AstExprGlobal,
    AstExprVarargs,
    AstExprCall,
    AstExprIndexName,
    AstExprIndexExpr,
    AstExprFunction,
    AstExprTable,
    AstExprUnary,
    AstExprBinary,
    AstExprTypeAssertion,
    AstExprIfElse,
    AstExprInterpString,
    // statements
    AstStatBlock,
    AstStatIf,
    AstStatWhile,
    AstStatRepeat,
    AstStatBreak,
    AstStatContinue,
    AstStatReturn,
    AstStatExpr,
    AstStatLocal,
    AstStatFor,
    AstStatForIn,
    AstStatAssign,
    AstStatCompoundAssign,
    AstStatFunction,
    AstStatLocalFunction,
    AstStatTypeAlias,
    AstStatTypeFunction,
    AstStatDeclareGlobal,
    AstStatDeclareFunction,
    AstStatDeclareClass,
    // type annotations
    AstType,
    AstTypePack,
};

struct AstNode {
    AstKind kind;
    Location location;
    AstNode(AstKind k, Location loc) : kind(k), location(loc) {}

    template <typename T>
    bool is() const { return kind == T::node_kind; }
    template <typename T>
    T* as() { return is<T>() ? static_cast<T*>(this) : nullptr; }
    template <typename T>
    const T* as() const { return is<T>() ? static_cast<const T*>(this) : nullptr; }
};

struct AstExpr : AstNode {
    using AstNode::AstNode;
};
struct AstStat : AstNode {
    using AstNode::AstNode;
    bool has_semicolon = false;
};

#define OBR_AST_NODE(Name, Base)                                   \
    struct Name : Base {                                           \
        static constexpr AstKind node_kind = AstKind::Name;

// Type annotations: the kind of the outermost construct and the range.
struct AstType : AstNode {
    static constexpr AstKind node_kind = AstKind::AstType;
    enum class Form : std::uint8_t { Reference, Typeof, Table, Function, Union, Intersection, Singleton, Optional, Group, Error };
    Form form;
    AstName name;  // Reference: the type's name (prefix.name keeps the last part)
    AstType(Location loc, Form f, AstName n = {}) : AstNode(AstKind::AstType, loc), form(f), name(n) {}
};
// A type pack: `...T`, `T...` or a parenthesized list of return types.
struct AstTypePack : AstNode {
    static constexpr AstKind node_kind = AstKind::AstTypePack;
    explicit AstTypePack(Location loc) : AstNode(AstKind::AstTypePack, loc) {}
};

struct AstGenericName {
    AstName name;
    Location location;
    bool pack = false;
};

struct AstAttr {
    enum class Kind : std::uint8_t { Checked, Native, Deprecated };
    Kind kind;
    Location location;
};

OBR_AST_NODE(AstExprGroup, AstExpr)
    AstExpr* expr;
    AstExprGroup(Location loc, AstExpr* e) : AstExpr(node_kind, loc), expr(e) {}
};
OBR_AST_NODE(AstExprConstantNil, AstExpr)
    explicit AstExprConstantNil(Location loc) : AstExpr(node_kind, loc) {}
};
OBR_AST_NODE(AstExprConstantBool, AstExpr)
    bool value;
    AstExprConstantBool(Location loc, bool v) : AstExpr(node_kind, loc), value(v) {}
};
OBR_AST_NODE(AstExprConstantNumber, AstExpr)
    double value;  // integer literals too: all numbers are doubles
    AstExprConstantNumber(Location loc, double v) : AstExpr(node_kind, loc), value(v) {}
};
OBR_AST_NODE(AstExprConstantString, AstExpr)
    enum class Quote : std::uint8_t { Quoted, Raw, Interpolated };
    std::string_view value;  // escapes decoded; may hold any byte
    Quote quote;
    AstExprConstantString(Location loc, std::string_view v, Quote q) : AstExpr(node_kind, loc), value(v), quote(q) {}
};
OBR_AST_NODE(AstExprLocal, AstExpr)
    AstLocal* local;
    bool upvalue;
    AstExprLocal(Location loc, AstLocal* l, bool up) : AstExpr(node_kind, loc), local(l), upvalue(up) {}
};
OBR_AST_NODE(AstExprGlobal, AstExpr)
    AstName name;
    AstExprGlobal(Location loc, AstName n) : AstExpr(node_kind, loc), name(n) {}
};
OBR_AST_NODE(AstExprVarargs, AstExpr)
    explicit AstExprVarargs(Location loc) : AstExpr(node_kind, loc) {}
};
OBR_AST_NODE(AstExprCall, AstExpr)
    AstExpr* func;  // for a method call, an AstExprIndexName with op ':'
    AstArray<AstExpr*> args;
    bool self;
    AstExprCall(Location loc, AstExpr* f, AstArray<AstExpr*> a, bool s)
        : AstExpr(node_kind, loc), func(f), args(a), self(s) {}
};
OBR_AST_NODE(AstExprIndexName, AstExpr)
    AstExpr* expr;
    AstName index;
    Location index_location;
    char op;  // '.' or ':'
    AstExprIndexName(Location loc, AstExpr* e, AstName i, Location il, char o)
        : AstExpr(node_kind, loc), expr(e), index(i), index_location(il), op(o) {}
};
OBR_AST_NODE(AstExprIndexExpr, AstExpr)
    AstExpr* expr;
    AstExpr* index;
    AstExprIndexExpr(Location loc, AstExpr* e, AstExpr* i) : AstExpr(node_kind, loc), expr(e), index(i) {}
};
struct AstStatBlock;
OBR_AST_NODE(AstExprFunction, AstExpr)
    AstArray<AstAttr> attributes;
    AstArray<AstGenericName> generics;
    AstLocal* self = nullptr;  // method declarations `function a:b()`
    AstArray<AstLocal*> args;
    bool vararg = false;
    AstTypePack* vararg_annotation = nullptr;
    AstTypePack* return_annotation = nullptr;
    AstStatBlock* body = nullptr;
    AstName debug_name;
    AstExprFunction(Location loc) : AstExpr(node_kind, loc) {}
};
struct AstTableItem {
    enum class Kind : std::uint8_t { List, Record, General };  // {v}, {name = v}, {[k] = v}
    Kind kind;
    AstExpr* key;  // null for List; a AstExprConstantString holding the name for Record
    AstExpr* value;
};
OBR_AST_NODE(AstExprTable, AstExpr)
    AstArray<AstTableItem> items;
    AstExprTable(Location loc, AstArray<AstTableItem> i) : AstExpr(node_kind, loc), items(i) {}
};
OBR_AST_NODE(AstExprUnary, AstExpr)
    enum Op : std::uint8_t { Not, Minus, Len };
    Op op;
    AstExpr* expr;
    AstExprUnary(Location loc, Op o, AstExpr* e) : AstExpr(node_kind, loc), op(o), expr(e) {}
};
OBR_AST_NODE(AstExprBinary, AstExpr)
    // Luau's operator numbers.
    enum Op : std::uint8_t { Add, Sub, Mul, Div, FloorDiv, Mod, Pow, Concat, CompareNe, CompareEq, CompareLt, CompareLe, CompareGt, CompareGe, And, Or };
    Op op;
    AstExpr* left;
    AstExpr* right;
    AstExprBinary(Location loc, Op o, AstExpr* l, AstExpr* r) : AstExpr(node_kind, loc), op(o), left(l), right(r) {}
};
OBR_AST_NODE(AstExprTypeAssertion, AstExpr)
    AstExpr* expr;
    AstType* annotation;
    AstExprTypeAssertion(Location loc, AstExpr* e, AstType* t) : AstExpr(node_kind, loc), expr(e), annotation(t) {}
};
OBR_AST_NODE(AstExprIfElse, AstExpr)
    AstExpr* condition;
    AstExpr* true_expr;
    AstExpr* false_expr;  // another AstExprIfElse for `elseif`
    AstExprIfElse(Location loc, AstExpr* c, AstExpr* t, AstExpr* f)
        : AstExpr(node_kind, loc), condition(c), true_expr(t), false_expr(f) {}
};
OBR_AST_NODE(AstExprInterpString, AstExpr)
    AstArray<std::string_view> strings;  // one more than expressions
    AstArray<AstExpr*> expressions;
    AstExprInterpString(Location loc, AstArray<std::string_view> s, AstArray<AstExpr*> e)
        : AstExpr(node_kind, loc), strings(s), expressions(e) {}
};

OBR_AST_NODE(AstStatBlock, AstStat)
    AstArray<AstStat*> body;
    AstStatBlock(Location loc, AstArray<AstStat*> b) : AstStat(node_kind, loc), body(b) {}
};
OBR_AST_NODE(AstStatIf, AstStat)
    AstExpr* condition;
    AstStatBlock* then_body;
    AstStat* else_body;  // null, a AstStatBlock (else) or a AstStatIf (elseif)
    AstStatIf(Location loc, AstExpr* c, AstStatBlock* t, AstStat* e) : AstStat(node_kind, loc), condition(c), then_body(t), else_body(e) {}
};
OBR_AST_NODE(AstStatWhile, AstStat)
    AstExpr* condition;
    AstStatBlock* body;
    AstStatWhile(Location loc, AstExpr* c, AstStatBlock* b) : AstStat(node_kind, loc), condition(c), body(b) {}
};
OBR_AST_NODE(AstStatRepeat, AstStat)
    AstExpr* condition;
    AstStatBlock* body;
    AstStatRepeat(Location loc, AstExpr* c, AstStatBlock* b) : AstStat(node_kind, loc), condition(c), body(b) {}
};
OBR_AST_NODE(AstStatBreak, AstStat)
    explicit AstStatBreak(Location loc) : AstStat(node_kind, loc) {}
};
OBR_AST_NODE(AstStatContinue, AstStat)
    explicit AstStatContinue(Location loc) : AstStat(node_kind, loc) {}
};
OBR_AST_NODE(AstStatReturn, AstStat)
    AstArray<AstExpr*> list;
    AstStatReturn(Location loc, AstArray<AstExpr*> l) : AstStat(node_kind, loc), list(l) {}
};
OBR_AST_NODE(AstStatExpr, AstStat)
    AstExpr* expr;
    AstStatExpr(Location loc, AstExpr* e) : AstStat(node_kind, loc), expr(e) {}
};
OBR_AST_NODE(AstStatLocal, AstStat)
    AstArray<AstLocal*> vars;
    AstArray<AstExpr*> values;
    AstStatLocal(Location loc, AstArray<AstLocal*> v, AstArray<AstExpr*> e) : AstStat(node_kind, loc), vars(v), values(e) {}
};
OBR_AST_NODE(AstStatFor, AstStat)
    AstLocal* var;
    AstExpr* from;
    AstExpr* to;
    AstExpr* step;  // may be null
    AstStatBlock* body;
    AstStatFor(Location loc, AstLocal* v, AstExpr* f, AstExpr* t, AstExpr* s, AstStatBlock* b)
        : AstStat(node_kind, loc), var(v), from(f), to(t), step(s), body(b) {}
};
OBR_AST_NODE(AstStatForIn, AstStat)
    AstArray<AstLocal*> vars;
    AstArray<AstExpr*> values;
    AstStatBlock* body;
    AstStatForIn(Location loc, AstArray<AstLocal*> v, AstArray<AstExpr*> e, AstStatBlock* b)
        : AstStat(node_kind, loc), vars(v), values(e), body(b) {}
};
OBR_AST_NODE(AstStatAssign, AstStat)
    AstArray<AstExpr*> vars;
    AstArray<AstExpr*> values;
    AstStatAssign(Location loc, AstArray<AstExpr*> v, AstArray<AstExpr*> e) : AstStat(node_kind, loc), vars(v), values(e) {}
};
OBR_AST_NODE(AstStatCompoundAssign, AstStat)
    AstExprBinary::Op op;
    AstExpr* var;
    AstExpr* value;
    AstStatCompoundAssign(Location loc, AstExprBinary::Op o, AstExpr* v, AstExpr* e) : AstStat(node_kind, loc), op(o), var(v), value(e) {}
};
OBR_AST_NODE(AstStatFunction, AstStat)
    AstExpr* name;  // a global, a local, or an index chain ending in '.' or ':'
    AstExprFunction* func;
    AstStatFunction(Location loc, AstExpr* n, AstExprFunction* f) : AstStat(node_kind, loc), name(n), func(f) {}
};
OBR_AST_NODE(AstStatLocalFunction, AstStat)
    AstLocal* name;
    AstExprFunction* func;
    AstStatLocalFunction(Location loc, AstLocal* n, AstExprFunction* f) : AstStat(node_kind, loc), name(n), func(f) {}
};
OBR_AST_NODE(AstStatTypeAlias, AstStat)
    AstName name;
    Location name_location;
    AstArray<AstGenericName> generics;
    AstType* type;
    bool exported;
    AstStatTypeAlias(Location loc, AstName n, Location nl, AstArray<AstGenericName> g, AstType* t, bool e)
        : AstStat(node_kind, loc), name(n), name_location(nl), generics(g), type(t), exported(e) {}
};
OBR_AST_NODE(AstStatTypeFunction, AstStat)
    AstName name;
    Location name_location;
    AstExprFunction* body;
    bool exported;
    AstStatTypeFunction(Location loc, AstName n, Location nl, AstExprFunction* b, bool e)
        : AstStat(node_kind, loc), name(n), name_location(nl), body(b), exported(e) {}
};
// Declarations, read only with ParseOptions::allow_declarations (definition files).
OBR_AST_NODE(AstStatDeclareGlobal, AstStat)
    AstName name;
    Location name_location;
    AstType* type;
    AstStatDeclareGlobal(Location loc, AstName n, Location nl, AstType* t) : AstStat(node_kind, loc), name(n), name_location(nl), type(t) {}
};
struct AstDeclaredParam {
    AstName name;  // null for `...`
    Location location;
    AstType* type;  // null for an untyped `self`
};
OBR_AST_NODE(AstStatDeclareFunction, AstStat)
    AstArray<AstAttr> attributes;
    AstName name;
    Location name_location;
    AstArray<AstGenericName> generics;
    AstArray<AstDeclaredParam> params;
    bool vararg;
    AstTypePack* return_types;  // null when none is written
    AstStatDeclareFunction(Location loc, AstName n, Location nl) : AstStat(node_kind, loc), name(n), name_location(nl), vararg(false), return_types(nullptr) {}
};
struct AstDeclaredProp {
    AstName name;  // null for an indexer
    Location location;
    AstType* type;                      // properties and indexers
    AstStatDeclareFunction* method;     // methods
};
OBR_AST_NODE(AstStatDeclareClass, AstStat)
    AstName name;
    Location name_location;
    AstName super_name;  // null without `extends`
    AstArray<AstDeclaredProp> props;
    AstStatDeclareClass(Location loc, AstName n, Location nl, AstName super, AstArray<AstDeclaredProp> p)
        : AstStat(node_kind, loc), name(n), name_location(nl), super_name(super), props(p) {}
};

#undef OBR_AST_NODE

}  // namespace luau
