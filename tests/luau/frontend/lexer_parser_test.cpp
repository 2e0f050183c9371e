#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "luau/frontend/lexer.h"
#include "luau/frontend/parser.h"

namespace {

using namespace luau;

std::vector<Lexeme::Type> lexTypes(std::string_view source) {
    Arena arena;
    NameTable names(arena);
    Lexer lexer(source, names);
    std::vector<Lexeme::Type> types;
    for (lexer.next(); lexer.current().type != Lexeme::Eof; lexer.next()) types.push_back(lexer.current().type);
    return types;
}

TEST(LuauLexer, ReadsOperatorsKeywordsAndSkipsComments) {
    using L = Lexeme;
    EXPECT_EQ(lexTypes("a //= b // c ..= d .. e ... -> :: += -= *= /= %= ^= == ~= <= >="),
              (std::vector<L::Type>{L::Name, L::FloorDivAssign, L::Name, L::FloorDiv, L::Name, L::ConcatAssign, L::Name,
                                    L::Dot2, L::Name, L::Dot3, L::SkinnyArrow, L::DoubleColon, L::AddAssign,
                                    L::SubAssign, L::MulAssign, L::DivAssign, L::ModAssign, L::PowAssign, L::Equal,
                                    L::NotEqual, L::LessEqual, L::GreaterEqual}));
    EXPECT_EQ(lexTypes("local --[==[ long\n comment ]==] x -- line comment\n@native"),
              (std::vector<L::Type>{L::ReservedLocal, L::Name, L::Attribute}));
    EXPECT_EQ(lexTypes("[[raw]] [==[a]]b]==] 'q' \"q\" 1_000 0x1F .5"),
              (std::vector<L::Type>{L::RawString, L::RawString, L::QuotedString, L::QuotedString, L::Number, L::Number,
                                    L::Number}));
    EXPECT_EQ(lexTypes("`a{b}c{d}e` `plain`"),
              (std::vector<L::Type>{L::InterpStringBegin, L::Name, L::InterpStringMid, L::Name, L::InterpStringEnd,
                                    L::InterpStringSimple}));
    EXPECT_EQ(lexTypes("`{ {x=1} }`"),
              (std::vector<L::Type>{L::InterpStringBegin, L::Type('{'), L::Name, L::Type('='), L::Number, L::Type('}'),
                                    L::InterpStringEnd}));
}

TEST(LuauLexer, PositionsAreZeroBasedLinesAndByteColumns) {
    Arena arena;
    NameTable names(arena);
    Lexer lexer("a\n  bb [[x\ny]] c", names);
    std::vector<Location> locations;
    for (lexer.next(); lexer.current().type != Lexeme::Eof; lexer.next()) locations.push_back(lexer.current().location);
    ASSERT_EQ(locations.size(), 4u);
    EXPECT_EQ(locations[0].begin, (Position{0, 0}));
    EXPECT_EQ(locations[1].begin, (Position{1, 2}));
    EXPECT_EQ(locations[1].end, (Position{1, 4}));
    EXPECT_EQ(locations[2].begin, (Position{1, 5}));
    EXPECT_EQ(locations[2].end, (Position{2, 3}));
    EXPECT_EQ(locations[3].begin, (Position{2, 4}));
}

TEST(LuauLexer, DecodesEscapes) {
    struct Case {
        std::string_view raw;
        std::string decoded;
    };
    const Case cases[] = {
        {R"(a\nb\tc)", "a\nb\tc"},
        {R"(\65\066\0671)", std::string("AB") + "C1"},
        {R"(\x41\x7a)", "Az"},
        {R"(\u{48}\u{e9}\u{20AC}\u{1F600})", "H\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"a\\z  \n   b", "ab"},
        {R"(\\\"\'\`\{)", "\\\"'`{"},
        {"\\\nx", "\nx"},
        {R"(\0)", std::string(1, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        std::string out;
        ASSERT_TRUE(decodeQuotedString(c.raw, out));
        EXPECT_EQ(out, c.decoded);
    }
    for (std::string_view bad : {R"(\x4)", R"(\xZZ)", R"(\256)", R"(\u{110000})", R"(\u{})", R"(\u48)", "\\"}) {
        SCOPED_TRACE(bad);
        std::string out;
        EXPECT_FALSE(decodeQuotedString(bad, out));
    }
}

// ---- parser: everything Luau accepts

TEST(LuauParser, AcceptsTheWholeSyntax) {
    const char* snippets[] = {
        "local a, b = 1, 2; a, b = b, a",
        "local x: number = 1 local y: {string}? = nil local z: (number, string) -> boolean",
        "type Point = {x: number, y: number} export type List<T> = {T} type F<T, U... = ...any> = (T, U...) -> U...",
        "type T = {read x: number, write y: string, [string]: any, [\"quoted\"]: boolean}",
        "type U = | 'a' | \"b\" | nil type I = & {a: number} & {b: number} type O = string?",
        "type G = typeof(math.floor) type M = Module.Type<number> type Fn = <T>(x: T, ...string) -> (T, ...number)",
        "type function Gen(t) return t end export type function G2(t) return t end",
        "local function f<T>(a: T, b: number?, ...: string): (T, number) return a, 1 end",
        "function obj.a.b:c(x) return self, x end function g(...): ...number return ... end",
        "local v = x :: number local w = (f() :: any) :: string",
        "x += 1 x -= 1 x *= 2 x /= 2 x //= 2 x %= 3 x ^= 2 x ..= 's' t.a += 1 t[k] -= 1",
        "local v = if a then b elseif c then d else e",
        "local s = `a{b}c{d + 1}e` local t = `plain` local u = `{ {1} }` local w = `\\{x\\}`",
        "for k, v in t do end for i = 1, 10, 2 do end for _, v: number in ipairs(t) do end",
        "while true do if x then continue end break end repeat continue until true",
        "continue = 1 continue.x = 2 continue() local continue = 3 type(x) export = 1",
        "local n = 1_000_000 + 0xFF_FF + 0b1010_1010 + 1e10 + .5 + 3. + 0x7fffffffffffffffff",
        "local s = [==[a]]b]==] .. [[\nline]] .. '\\z\n   x' .. \"\\u{1F600}\"",
        "@native function f() end @checked local function g() end local h = @deprecated function() end",
        "local t = {1, 2; x = 3, [4] = 5, f = function() end,}",
        "do local a end if a then elseif b then else end",
        "f{1} f'x' f[[y]] a.b.c:d 'e' (f)(1)",
        "return",
        "local function f(...) return select('#', ...) end return f()",
        "local t = {} t.x, t[1] = 1, 2",
        "#!/usr/bin/env luau\nlocal x = 1",
        "\xEF\xBB\xBFlocal x = 1",
        "local x = -2 ^ -3 local y = not not x local z = #t",
        "type T<A = string, B... = (number, string)> = (A) -> B...",
        "type Fn = (number) -> (string) -> boolean local f: (...number) -> () local g: ((number) -> ())?",
        "type P<T...> = (T...) -> T... local function v<T...>(...: T...): T... return ... end",
        "local x: typeof(y)? = nil local a = b :: (any) -> any type F = <T>(T) -> T",
        "type I = ((number) -> ()) & ((string) -> ()) type M = {method: (self: M, x: number) -> ()}",
        "type N = (x: number, y: string) -> () function f(): ...number return 1 end",
        "function f(): (number, ...string) return 1 end function g(): () -> () return function() end end",
        "local t: {[number]: string} = {} local u: {number} = {} local w: {} = {}",
        "type R = {read: number, write: string} type S = typeof(setmetatable({}, {}))",
        "type L = Map<string, {value: number}> type Nested = Array<Array<number>>",
    };
    for (const char* source : snippets) {
        SCOPED_TRACE(source);
        Arena arena;
        ParseResult r = parseChunk(source, arena);
        EXPECT_TRUE(r.errors.empty()) << (r.errors.empty() ? "" : r.errors[0].message);
        ASSERT_NE(r.root, nullptr);
    }
}

// ---- parser: errors

struct ErrorCase {
    const char* source;
    std::uint32_t line, column;
    const char* message;
};

const ErrorCase kErrors[] = {
    {"function f()\n", 1, 0, "Expected 'end' (to close 'function' at line 1), got <eof>"},
    {"local x = )", 0, 10, "Expected identifier when parsing expression, got ')'"},
    {"x", 0, 0, "Incomplete statement: expected assignment or a function call"},
    {"x.y", 0, 0, "Incomplete statement: expected assignment or a function call"},
    {"if x then", 0, 9, "Expected 'end' (to close 'then' at column 6), got <eof>"},
    {"if x then\nelse\n", 2, 0, "Expected 'end' (to close 'else' at line 2), got <eof>"},
    {"while x do\n", 1, 0, "Expected 'end' (to close 'do' at line 1), got <eof>"},
    {"repeat\n", 1, 0, "Expected 'until' (to close 'repeat' at line 1), got <eof>"},
    {"if x end", 0, 5, "Expected 'then' when parsing if statement, got 'end'"},
    {"for i = 1 do end", 0, 10, "Expected ',' when parsing index range, got 'do'"},
    {"for k in t end", 0, 11, "Expected 'do' when parsing for loop, got 'end'"},
    {"local t = {1, 2", 0, 15, "Expected '}' (to close '{' at column 11), got <eof>"},
    {"local t = {a = 1 b = 2}", 0, 17, "Expected '}' (to close '{' at column 11), got 'b'"},
    {"f(", 0, 2, "Expected identifier when parsing expression, got <eof>"},
    {"f(a b)", 0, 4, "Expected ')' (to close '(' at column 2), got 'b'"},
    {"x = (a = 1)", 0, 7, "Expected ')' (to close '(' at column 5), got '='; did you mean to use '{' when defining a table?"},
    {"function f(a, b end", 0, 16, "Expected ')' (to close '(' at column 11), got 'end'"},
    {"function 1() end", 0, 9, "Expected identifier when parsing function name, got '1'"},
    {"local function 1() end", 0, 15, "Expected identifier when parsing variable name, got '1'"},
    {"local 1 = 2", 0, 6, "Expected identifier when parsing variable name, got '1'"},
    {"for 1 in t do end", 0, 4, "Expected identifier when parsing variable name, got '1'"},
    {"x = a.", 0, 6, "Expected identifier, got <eof>"},
    {"a:b = 1", 0, 4, "Expected '(', '{' or <string> when parsing function call, got '='"},
    {"(a) = 1", 0, 0, "Assigned expression must be a variable or a field"},
    {"a, f() = 1, 2", 0, 3, "Assigned expression must be a variable or a field"},
    {"local function f() end end", 0, 23, "Expected <eof>, got 'end'"},
    {"x = 0x", 0, 4, "Malformed number"},
    {"x = 1.2.3", 0, 4, "Malformed number"},
    {"x = 0b102", 0, 4, "Malformed number"},
    {"x = \"abc", 0, 4, "Malformed string; did you forget to finish it?"},
    {"x = \"a\\xZZ\"", 0, 4, "String literal contains malformed escape sequence"},
    {"continue", 0, 0, "continue statement must be inside a loop"},
    {"break", 0, 0, "break statement must be inside a loop"},
    {"local function f() while true do local g = function() break end end end", 0, 54,
     "break statement must be inside a loop"},
    {"x = `a{}`", 0, 4, "Malformed interpolated string, expected expression inside '{}'"},
    {"x = `a{{b}}`", 0, 4, "Double braces are not permitted within interpolated strings; did you mean '\\{'?"},
    {"x = `a{b c}`", 0, 4, "Malformed interpolated string, got 'c'"},
    {"x = `abc", 0, 4, "Malformed string; did you forget to finish it?"},
    {"x = `a\\q{b}\\xZZ`", 0, 4, "Interpolated string literal contains malformed escape sequence"},
    {"local f = g\n(h)()", 1, 0,
     "Ambiguous syntax: this looks like an argument list for a function call, but could also be a start of new "
     "statement; use ';' to separate statements"},
    {"local function f() return ... end", 0, 26, "Cannot use '...' outside of a vararg function"},
    {"local x: = 1", 0, 8, "Expected type, got '='"},
    {"local x: function = 1", 0, 9,
     "Using 'function' as a type annotation is not supported, consider replacing with a function type annotation e.g. "
     "'(...any) -> ...any'"},
    {"type T = string | number & boolean", 0, 9,
     "Mixing union and intersection types is not allowed; consider wrapping in parentheses."},
    {"local f: () = nil", 0, 9, "Expected '->' after '()' when parsing function type; did you mean 'nil'?"},
    {"function f(): number, string end", 0, 20,
     "Expected a statement, got ','; did you mean to use parentheses for the return type annotation?"},
    {"function f() -> number end", 0, 13, "Function return type annotations are written after ':' instead of '->'"},
    {"@foo function f() end", 0, 0, "Invalid attribute '@foo'"},
    {"@native x = 1", 0, 8,
     "Expected 'function', 'local function', 'declare function' or a function type declaration after attribute, but "
     "got 'x' instead"},
    {"function f()\n    if x then\nend\n", 3, 0,
     "Expected 'end' (to close 'function' at line 1), got <eof>; did you forget to close 'then' at line 2?"},
    {"local x = if a then b", 0, 21, "Expected 'else' when parsing if then else expression, got <eof>"},
    {"local t = {\n  a = 1\n  b = 2\n}", 2, 2, "Expected ',' after table constructor element"},
    {"then", 0, 0, "Expected identifier when parsing expression, got 'then'"},
    {"--[[ open", 0, 0, "Expected identifier when parsing expression, got unfinished comment"},
};

TEST(LuauParser, ReportsErrorsInLuausWordsAtLuausPositions) {
    for (const ErrorCase& c : kErrors) {
        SCOPED_TRACE(c.source);
        Arena arena;
        ParseResult r = parseChunk(c.source, arena);
        ASSERT_EQ(r.errors.size(), 1u);
        EXPECT_EQ(r.errors[0].message, c.message);
        EXPECT_EQ(r.errors[0].location.begin, (Position{c.line, c.column}));
        EXPECT_NE(r.root, nullptr);
    }
}

TEST(LuauParser, DeepNestingIsAnErrorNotACrash) {
    struct Case {
        std::string source;
        const char* message;
    };
    auto repeat = [](std::string_view s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i) r += s;
        return r;
    };
    const char* expression = "Exceeded allowed recursion depth; simplify your expression to make the code compile";
    const Case cases[] = {
        {"x = " + repeat("(", 5000) + "1" + repeat(")", 5000), expression},
        {"x = " + repeat("{", 5000) + repeat("}", 5000), expression},
        {"x = 1" + repeat(" + 1", 5000), expression},
        {"x = a" + repeat(".b", 5000), expression},
        {"x = " + repeat("- ", 5000) + "1", expression},
        {"x = " + repeat("function() return ", 3000) + "1" + repeat(" end", 3000), nullptr},
        {repeat("do ", 5000) + repeat("end ", 5000),
         "Exceeded allowed recursion depth; simplify your block to make the code compile"},
        {"local x: " + repeat("{", 5000) + repeat("}", 5000),
         "Exceeded allowed recursion depth; simplify your type annotation to make the code compile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.substr(0, 40));
        Arena arena;
        ParseResult r = parseChunk(c.source, arena);
        ASSERT_EQ(r.errors.size(), 1u);
        if (c.message) EXPECT_EQ(r.errors[0].message, c.message);
        else EXPECT_NE(r.errors[0].message.find("Exceeded allowed recursion depth"), std::string::npos);
    }
    // Within the bound, nesting parses.
    Arena arena;
    EXPECT_TRUE(parseChunk("x = " + repeat("(", 200) + "1" + repeat(")", 200), arena).errors.empty());
}

// ---- parser: the tree

template <typename T>
T* first(ParseResult& r, std::size_t i = 0) {
    return r.root->body[i]->as<T>();
}

TEST(LuauParser, ResolvesLocalsToTheirBindings) {
    Arena arena;
    ParseResult r = parseChunk("local a = 1 local a = a local function f(p) return p, a, g end", arena);
    ASSERT_TRUE(r.errors.empty());
    auto* first_local = first<AstStatLocal>(r, 0);
    auto* second_local = first<AstStatLocal>(r, 1);
    ASSERT_TRUE(first_local && second_local);
    // the value `a` of the second statement is the first binding, not the one it declares
    auto* value = second_local->values[0]->as<AstExprLocal>();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->local, first_local->vars[0]);
    EXPECT_EQ(second_local->vars[0]->shadow, first_local->vars[0]);

    auto* fn = first<AstStatLocalFunction>(r, 2);
    ASSERT_NE(fn, nullptr);
    auto* ret = fn->func->body->body[0]->as<AstStatReturn>();
    ASSERT_EQ(ret->list.size, 3u);
    EXPECT_EQ(ret->list[0]->as<AstExprLocal>()->local, fn->func->args[0]);
    EXPECT_FALSE(ret->list[0]->as<AstExprLocal>()->upvalue);
    EXPECT_EQ(ret->list[1]->as<AstExprLocal>()->local, second_local->vars[0]);
    EXPECT_TRUE(ret->list[1]->as<AstExprLocal>()->upvalue);
    EXPECT_EQ(ret->list[2]->as<AstExprGlobal>()->name.text(), "g");
}

TEST(LuauParser, BuildsNodesWithPositions) {
    Arena arena;
    ParseResult r = parseChunk("x = (y)\nz = y :: number\n  t.k //= 2\nlocal s = {1, x = 2, [3] = 4}\n"
                               "local v = if a then 1 else 2\nlocal i = `a{b}c`",
                               arena);
    ASSERT_TRUE(r.errors.empty());
    auto* assign = first<AstStatAssign>(r, 0);
    ASSERT_NE(assign, nullptr);
    auto* group = assign->values[0]->as<AstExprGroup>();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->expr->location.begin, (Position{0, 5}));

    auto* cast = first<AstStatAssign>(r, 1)->values[0]->as<AstExprTypeAssertion>();
    ASSERT_NE(cast, nullptr);
    EXPECT_EQ(cast->annotation->form, AstType::Form::Reference);
    EXPECT_EQ(cast->annotation->name.text(), "number");

    auto* compound = first<AstStatCompoundAssign>(r, 2);
    ASSERT_NE(compound, nullptr);
    EXPECT_EQ(compound->op, AstExprBinary::FloorDiv);
    EXPECT_EQ(compound->location.begin, (Position{2, 2}));
    EXPECT_EQ(compound->var->as<AstExprIndexName>()->index.text(), "k");

    auto* table = first<AstStatLocal>(r, 3)->values[0]->as<AstExprTable>();
    ASSERT_EQ(table->items.size, 3u);
    EXPECT_EQ(table->items[0].kind, AstTableItem::Kind::List);
    EXPECT_EQ(table->items[1].kind, AstTableItem::Kind::Record);
    EXPECT_EQ(table->items[1].key->as<AstExprConstantString>()->value, "x");
    EXPECT_EQ(table->items[2].kind, AstTableItem::Kind::General);

    EXPECT_TRUE(first<AstStatLocal>(r, 4)->values[0]->is<AstExprIfElse>());
    auto* interp = first<AstStatLocal>(r, 5)->values[0]->as<AstExprInterpString>();
    ASSERT_NE(interp, nullptr);
    ASSERT_EQ(interp->strings.size, 2u);
    EXPECT_EQ(interp->strings[0], "a");
    EXPECT_EQ(interp->strings[1], "c");
    ASSERT_EQ(interp->expressions.size, 1u);
}

TEST(LuauParser, NumbersFollowLuausRules) {
    struct Case {
        const char* literal;
        double value;
    };
    const Case cases[] = {
        {"1_000", 1000},
        {"0xff", 255},
        {"0XFF_FF", 65535},
        {"0b101", 5},
        {"1e3", 1000},
        {".5", 0.5},
        {"9007199254740993", 9007199254740992.0},
        {"0xFFFFFFFFFFFFFFFFFF", 18446744073709551616.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.literal);
        Arena arena;
        ParseResult r = parseChunk(std::string("x = ") + c.literal, arena);
        ASSERT_TRUE(r.errors.empty());
        EXPECT_EQ(first<AstStatAssign>(r)->values[0]->as<AstExprConstantNumber>()->value, c.value);
    }
}

TEST(LuauParser, ContextualKeywordsStayNames) {
    Arena arena;
    ParseResult r = parseChunk("type(x) continue = 1 while x do continue end export type T = number", arena);
    ASSERT_TRUE(r.errors.empty());
    EXPECT_TRUE(first<AstStatExpr>(r, 0));
    EXPECT_TRUE(first<AstStatAssign>(r, 1));
    EXPECT_TRUE(first<AstStatWhile>(r, 2)->body->body[0]->is<AstStatContinue>());
    auto* alias = first<AstStatTypeAlias>(r, 3);
    ASSERT_NE(alias, nullptr);
    EXPECT_TRUE(alias->exported);
    EXPECT_EQ(alias->name.text(), "T");
}

TEST(LuauParser, ReadsDeclarationsOnlyWhenAsked) {
    const char* definitions =
        "declare game: Game\n"
        "declare function print(...: any): ()\n"
        "@checked declare function clamp<T>(x: T, lo: number, hi: number): T\n"
        "declare class Ship extends Object\n"
        "    name: string\n"
        "    [\"hull strength\"]: number\n"
        "    [string]: any\n"
        "    function fire(self, target: Ship?, ...: number): boolean\n"
        "end\n";
    Arena arena;
    ParseResult r = parseChunk(definitions, arena, ParseOptions{true});
    ASSERT_TRUE(r.errors.empty()) << r.errors[0].message;
    ASSERT_EQ(r.root->body.size, 4u);
    EXPECT_EQ(first<AstStatDeclareGlobal>(r, 0)->name.text(), "game");
    auto* print = first<AstStatDeclareFunction>(r, 1);
    ASSERT_NE(print, nullptr);
    EXPECT_TRUE(print->vararg);
    EXPECT_EQ(first<AstStatDeclareFunction>(r, 2)->generics.size, 1u);
    auto* ship = first<AstStatDeclareClass>(r, 3);
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(ship->super_name.text(), "Object");
    ASSERT_EQ(ship->props.size, 4u);
    EXPECT_EQ(ship->props[1].name.text(), "hull strength");
    EXPECT_FALSE(ship->props[2].name);
    ASSERT_NE(ship->props[3].method, nullptr);
    EXPECT_EQ(ship->props[3].method->params.size, 2u);

    Arena scriptArena;
    ParseResult script = parseChunk("declare game: Game", scriptArena);
    ASSERT_EQ(script.errors.size(), 1u);
    EXPECT_EQ(script.errors[0].message, "Incomplete statement: expected assignment or a function call");
}

TEST(LuauParser, KeepsTheStatementsBeforeAnError) {
    Arena arena;
    ParseResult r = parseChunk("local a = 1\nlocal b = 2\nlocal c = )", arena);
    ASSERT_EQ(r.errors.size(), 1u);
    EXPECT_EQ(r.root->body.size, 2u);
}

}  // namespace
