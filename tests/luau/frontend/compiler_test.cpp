#include <gtest/gtest.h>

#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "luau/frontend/compiler.h"
#include "luau/frontend/prelude.h"

namespace {

// A plain LuaJIT state with the standard library and the helpers compiled code calls.
class LuaState {
public:
    LuaState() : L_(luaL_newstate()) {
        luaL_openlibs(L_);
        std::string_view prelude = luau::runtimePrelude();
        if (luaL_loadbuffer(L_, prelude.data(), prelude.size(), "=luau_prelude") != 0 || lua_pcall(L_, 0, LUA_MULTRET, 0) != 0)
            ADD_FAILURE() << lua_tostring(L_, -1);
        // Plain chunks here find the helpers as globals, in the order the prelude returns them.
        std::string names(luau::runtimeHelperNames());
        int index = 1;
        for (std::size_t start = 0; start < names.size(); ++index) {
            std::size_t end = names.find(", ", start);
            if (end == std::string::npos) end = names.size();
            lua_pushvalue(L_, index);
            lua_setglobal(L_, names.substr(start, end - start).c_str());
            start = end + 2;
        }
        lua_settop(L_, 0);
    }
    ~LuaState() { lua_close(L_); }
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    // Compiles and runs `source` under the chunk name "test"; gives the chunk's results joined
    // with "," (each through tostring), "error: <message>" for a run-time error, or
    // "compile: <line>:<column>: <message>" for a compile error.
    std::string run(std::string_view source) {
        luau::CompileOutput out = luau::compileToLua(source);
        if (out.error) return "compile: " + std::to_string(out.error->line) + ":" + std::to_string(out.error->column) + ": " + out.error->message;
        last_lua_ = out.lua_source;
        lua_settop(L_, 0);
        if (luaL_loadbuffer(L_, out.lua_source.data(), out.lua_source.size(), "=test") != 0)
            return std::string("load: ") + lua_tostring(L_, -1) + "\n" + out.lua_source;
        if (lua_pcall(L_, 0, LUA_MULTRET, 0) != 0) return std::string("error: ") + lua_tostring(L_, -1);
        std::string result;
        int n = lua_gettop(L_);
        for (int i = 1; i <= n; ++i) {
            lua_getglobal(L_, "tostring");
            lua_pushvalue(L_, i);
            lua_call(L_, 1, 1);
            if (i > 1) result += ",";
            result += lua_tostring(L_, -1);
            lua_pop(L_, 1);
        }
        return result;
    }
    const std::string& lastLua() const { return last_lua_; }

private:
    lua_State* L_;
    std::string last_lua_;
};

struct Case {
    const char* what;
    const char* source;
    const char* expected;
};

void runCases(const Case* begin, const Case* end) {
    LuaState lua;
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->what);
        EXPECT_EQ(lua.run(c->source), c->expected) << lua.lastLua();
    }
}

TEST(LuauCompiler, ContinueSkipsToTheNextIteration) {
    const Case cases[] = {
        {"numeric for", "local s = '' for i = 1, 5 do if i % 2 == 0 then continue end local x = i s ..= x end return s",
         "135"},
        {"while", "local i, s = 0, '' while i < 5 do i += 1 if i == 3 then continue end s ..= i end return s", "1245"},
        {"for in", "local s = 0 for _, v in {1, 2, 3, 4} do if v == 2 then continue end local w = v s += w end return s",
         "8"},
        {"repeat", "local i, s = 0, '' repeat i += 1 local seen = i if i == 2 then continue end local y = i s ..= y until seen >= 4 return s",
         "134"},
        {"nested loops each have their own", "local s = '' for i = 1, 3 do for j = 1, 3 do if j == 2 then continue end s ..= j end if i == 2 then continue end s ..= '|' end return s",
         "13|1313|"},
        {"inside do block", "local s = '' for i = 1, 3 do do if i == 2 then continue end end s ..= i end return s", "13"},
        {"return after continue", "local function f() for i = 1, 3 do if i == 1 then continue end return i end end return f()",
         "2"},
        {"break after continue", "local n = 0 while true do n += 1 if n < 3 then continue end break end return n", "3"},
        {"continue as a name", "local continue = 5 continue += 1 return continue", "6"},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST(LuauCompiler, RepeatConditionMayNotSeeLocalsAContinueJumpsOver) {
    LuaState lua;
    EXPECT_EQ(lua.run("repeat\n  if x then continue end\n  local y = 1\nuntil y"),
              "compile: 3:6: Local y used in the repeat..until condition is undefined because continue statement on "
              "line 2 jumps over it");
}

TEST(LuauCompiler, CompoundAssignmentEvaluatesTheTargetOnce) {
    const Case cases[] = {
        {"operators", "local a, b, c, d, e, f, g, h = 1, 10, 3, 9, 7, 7, 2, 'x' a += 2 b -= 4 c *= 5 d /= 2 e //= 2 f %= 4 g ^= 3 h ..= 'y' return a, b, c, d, e, f, g, h",
         "3,6,15,4.5,3,3,8,xy"},
        {"fields", "local t = {x = 1, y = {z = 2}} t.x += 1 t.y.z *= 10 t['x'] ..= '!' return t.x, t.y.z", "2!,20"},
        {"globals", "g = 5 g -= 1 return g", "4"},
        {"order: object, key, read, value, write",
         "local log = {}\n"
         "local function note(s, v) log[#log + 1] = s return v end\n"
         "local store = {k = 1}\n"
         "local obj = setmetatable({}, {__index = function(_, k) note('get') return store[k] end,\n"
         "  __newindex = function(_, k, v) note('set') store[k] = v end})\n"
         "note('obj', obj)[note('key', 'k')] += note('value', 41)\n"
         "return table.concat(log, ' '), store.k",
         "obj key get value set,42"},
        {"value in parentheses", "local x = 2 x *= 1 + 2 return x", "6"},
        {"value truncated to one", "local function two() return 1, 2 end local x = 0 x += two() return x", "1"},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST(LuauCompiler, IfExpressionsEvaluateOnlyTheTakenBranch) {
    const Case cases[] = {
        {"untaken branch not run", "local n = 0 local function bump() n += 1 return n end local x = if true then 1 else bump() local y = if false then bump() else 2 return n, x, y",
         "0,1,2"},
        {"false and nil values survive", "local a = if true then false else 1 local b = if 1 then nil else 2 return tostring(a), tostring(b)",
         "false,nil"},
        {"elseif chain", "local function f(x) return if x == 1 then 'one' elseif x == 2 then 'two' else 'many' end return f(1), f(2), f(3)",
         "one,two,many"},
        {"varargs inside", "local function f(...) return if select('#', ...) > 1 then ... else 'few' end return f(7, 8), f(1)",
         "7,few"},
        {"one value", "local function two() return 1, 2 end local function count(...) return select('#', ...) end return count(if true then two() else 0)",
         "1"},
        {"in an expression", "local x = 10 return 1 + if x > 5 then x else 0", "11"},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST(LuauCompiler, InterpolatedStringsFormatEachValue) {
    const Case cases[] = {
        {"values", "local x = 3 return `a{x}b{x + 1}c{'s'}`", "a3b4cs"},
        {"only a value", "return `{nil}`", "nil"},
        {"plain", "return `plain`", "plain"},
        {"escapes", "return `\\{x\\} \\u{41}`", "{x} A"},
        {"__tostring", "local t = setmetatable({}, {__tostring = function() return 'T!' end}) return `<{t}>`", "<T!>"},
        {"table inside", "return `{ #{1, 2, 3} }`", "3"},
        {"nested", "local a = 'in' return `x{`y{a}`}z`", "xyinz"},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST(LuauCompiler, LongConcatenationsLoad) {
    // LuaJIT alone refuses chains this long; Luau takes them.
    std::string chain = "local x = 'x' return #(x", interp = "local x = 'x' return #`";
    for (int i = 0; i < 450; ++i) {
        chain += " .. x";
        interp += "{x}-";
    }
    chain += ")";
    interp += "`";
    LuaState lua;
    EXPECT_EQ(lua.run(chain), "451");
    EXPECT_EQ(lua.run(interp), "900");
}

TEST(LuauCompiler, FloorDivisionFloors) {
    const Case cases[] = {
        {"positive", "return 7 // 2", "3"},
        {"negative", "return -7 // 2", "-4"},
        {"fraction", "return 7.5 // 2", "3"},
        {"by zero", "return 1 // 0 == math.huge", "true"},
        {"numeric strings", "return '7' // '2'", "3"},
        {"precedence", "return 1 + 7 // 2 * 2", "7"},
        {"metamethod", "local v = setmetatable({}, {__idiv = function(a, b) return 'idiv' end}) return v // 2", "idiv"},
        {"error", "return {} // 1", "error: test:1: attempt to perform arithmetic (idiv) on table and number"},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST(LuauCompiler, GeneralizedIteration) {
    const Case cases[] = {
        {"table without pairs", "local s = 0 for _, v in {1, 2, 3} do s += v end return s", "6"},
        {"array part in order", "local s = '' for i, v in {'a', 'b', 'c'} do s ..= i .. v end return s", "1a2b3c"},
        {"pairs and ipairs still work", "local s = 0 for _, v in pairs({1, 2}) do s += v end for _, v in ipairs({3}) do s += v end return s",
         "6"},
        {"__iter", "local t = setmetatable({}, {__iter = function(self) local i = 0 return function() i += 1 if i <= 2 then return i end end end}) local s = 0 for v in t do s += v end return s",
         "3"},
        {"__call tables are called", "local n = 0 local t = setmetatable({}, {__call = function() n += 1 if n < 3 then return n end end}) local s = 0 for v in t do s += v end return s",
         "3"},
        {"nil", "for _ in nil do end", "error: test:1: attempt to iterate over a nil value"},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST(LuauCompiler, ErrorsAndTracebacksNameTheScriptsOwnLines) {
    const Case cases[] = {
        {"plain", "local x = 1\n\nerror('boom')", "error: test:3: boom"},
        {"after types and multi-line constructs",
         "type T = {\n  a: number,\n}\nlocal s = `a{\n1}`\nlocal v = if s\n  then 1\n  else 2\nlocal t = nil\nreturn t.x",
         "error: test:10: attempt to index local 't' (a nil value)"},
        {"inside a multi-line call", "local function f(a, b) return a + b end\nreturn f(\n  1,\n  nil + 1\n)",
         "error: test:4: attempt to perform arithmetic on a nil value"},
        {"current line", "local t = {\n  1,\n  2,\n}\nlocal x: number = 1\nx += 1\nreturn debug.getinfo(1, 'l').currentline",
         "7"},
        {"function definition line", "\n\nlocal function f()\nend\nreturn debug.getinfo(f, 'S').linedefined", "3"},
        {"compound assignment line", "local t = nil\n\nt.x += 1", "error: test:3: attempt to index local 't' (a nil value)"},
        {"continue in loop keeps lines", "for i = 1, 2 do\n  if i == 1 then\n    continue\n  end\n  error('at five')\nend",
         "error: test:5: at five"},
        {"checked write names its object", "local self = {}\nlocal k = 'a'\n\nself.items[k] = 1",
         "error: test:4: attempt to index local 'items' (a nil value)"},
        {"checked write to a local", "local t, k = nil, 'a'\n\nt[k] = 1", "error: test:3: attempt to index local 't' (a nil value)"},
        {"length of a local", "local t = nil\n\nreturn #t", "error: test:3: attempt to get length of local 't' (a nil value)"},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST(LuauCompiler, LiteralsKeepLuausValues) {
    const Case cases[] = {
        {"integers", "return 0x10 + 0b101 + 1_000", "1021"},
        {"beyond 2^53", "return 9007199254740993 == 2^53, 0xFFFFFFFFFFFFFFFFFF == 2^64", "true,true"},
        {"fractions", "return 0.1 + 0.2 == 0.30000000000000004, 1e300 * 10, 1e999 == math.huge", "true,1e+301,true"},
        {"escapes", "return '\\u{48}\\x49\\z   \n  J\\75', #'\\0a'", "HIJK,2"},
        {"long strings", "return [==[a]]b]==] .. [[\nx\ny]] .. [[]] .. ''", "a]]bx\ny"},
        {"control bytes", "return '\\1\\0012' == string.char(1, 1, 50), '\\r\\n\\t\"'", "true,\r\n\t\""},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST(LuauCompiler, TypesAndAttributesLeaveNoCode) {
    const Case cases[] = {
        {"annotations",
         "local x: number = 1\ntype T = {a: number}\nexport type U<V> = V | nil\n"
         "local function f<A>(a: A, ...: number): (A, ...number) return a end\n"
         "return f(x) :: number",
         "1"},
        {"type function", "type function Gen(t) return t end return 1", "1"},
        {"cast truncates", "local function two() return 1, 2 end return two() :: any", "1"},
        {"attributes", "@native function f() return 1 end @checked local function g() return 2 end return f(), g()", "1,2"},
        {"methods", "local obj = {n = 1} function obj:get(d) return self.n + d end function obj.static(d) return d end return obj:get(1), obj.static(5)",
         "2,5"},
        {"names LuaJIT reserves", "local goto = 1 local t = {n = 2, goto = 3} local u = {n = 4} function u:goto() return self.n end return goto + t.goto + u:goto(), u.goto(t)",
         "8,2"},
        {"statements starting with parentheses", "local t = {} local f = function() return t end\n(f)().x = 1\n(f)().y = 2 return t.x + t.y",
         "3"},
        {"varargs", "local function f(...) local a, b = ... return b, select('#', ...) end return f(1, 2, 3)", "2,3"},
    };
    runCases(std::begin(cases), std::end(cases));
}

TEST(LuauCompiler, CompilesTheDeepestInputTheParserTakes) {
    std::string source = "return ";
    for (int i = 0; i < 495; ++i) source += "{(";
    source += "1";
    for (int i = 0; i < 495; ++i) source += ")}";
    luau::CompileOutput out = luau::compileToLua(source);
    EXPECT_FALSE(out.error) << out.error->message;
}

TEST(LuauCompiler, ParseErrorsComeBackWithTheirPosition) {
    luau::CompileOutput out = luau::compileToLua("local x = 1\nfunction f()\n");
    ASSERT_TRUE(out.error);
    EXPECT_TRUE(out.lua_source.empty());
    EXPECT_EQ(out.error->line, 2);
    EXPECT_EQ(out.error->column, 0);
    EXPECT_EQ(out.error->message, "Expected 'end' (to close 'function' at line 2), got <eof>");
}

TEST(LuauCompiler, EveryStatementStaysOnItsLine) {
    const char* source =
        "local a = 1\n"
        "local b = if a\n"
        "  then 2 else 3\n"
        "for k, v in {} do\n"
        "  a += v // 2\n"
        "end\n"
        "return `x{a}`\n";
    luau::CompileOutput out = luau::compileToLua(source);
    ASSERT_FALSE(out.error);
    // Same number of lines, and each statement's first word where it was.
    std::vector<std::string> lines;
    std::string line;
    for (char c : out.lua_source + "\n") {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    ASSERT_GE(lines.size(), 7u);
    EXPECT_NE(lines[1].find("local b"), std::string::npos);
    EXPECT_NE(lines[3].find("for k"), std::string::npos);
    EXPECT_NE(lines[4].find("a="), std::string::npos);
    EXPECT_NE(lines[6].find("return"), std::string::npos);
}

}  // namespace
