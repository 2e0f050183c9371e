// Luau's wording for the commonest mistakes on values that have no metamethods of their own:
// indexing, arithmetic, concatenation and comparison on nil, booleans, numbers, functions and
// threads, and calling them. LuaJIT looks up a metatable per type for these; the runtime gives
// each such type one whose handlers raise Luau's message with both operands' types and the key
// or operator, which only the failing operation knows. They run only where LuaJIT would have raised
// its own error, so no operation that succeeds pays for them, and no script sees them
// (getmetatable gives nil for these types, as in Luau).
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "luau/frontend/compiler.h"
#include "luau/runtime/internal.h"

namespace luau::rt {
namespace {

// Keys longer than this are named by type, so that a huge key makes no huge message.
constexpr std::size_t max_key_in_message = 64;

constexpr char op_lt[] = "<", op_le[] = "<=";
constexpr char op_add[] = "add", op_sub[] = "sub", op_mul[] = "mul", op_div[] = "div", op_mod[] = "mod",
               op_pow[] = "pow", op_unm[] = "unm";

int indexError(lua_State* L) {
    std::size_t len = 0;
    if (::lua_type(L, 2) == LUA_TSTRING && (::lua_tolstring(L, 2, &len), len <= max_key_in_message))
        raise(L, "attempt to index %s with '%s'", typeNameOf(L, 1), ::lua_tostring(L, 2));
    raise(L, "attempt to index %s with %s", typeNameOf(L, 1), typeNameOf(L, 2));
}

// LuaJIT asks the first operand's metatable first: when it is one of these, the other operand's
// own metamethod (a vector's __mul, a table's __concat) still has its turn here.
bool deferToOther(lua_State* L, const char* event) {
    for (int i = 1; i <= 2; ++i) {
        if (hasHiddenTypeMetatable(::lua_type(L, i)) || !::luaL_getmetafield(L, i, event)) continue;
        ::lua_pushvalue(L, 1);
        ::lua_pushvalue(L, 2);
        ::lua_call(L, 2, 1);
        return true;
    }
    return false;
}

template <const char* Op>
int arithError(lua_State* L) {
    ::lua_settop(L, 2);
    char event[8] = "__";
    std::strcat(event, Op);
    if (deferToOther(L, event)) return 1;
    const char* t1 = typeNameOf(L, 1);
    const char* t2 = typeNameOf(L, 2);
    if (std::strcmp(t1, t2) == 0) raise(L, "attempt to perform arithmetic (%s) on %s", Op, t1);
    raise(L, "attempt to perform arithmetic (%s) on %s and %s", Op, t1, t2);
}

int concatError(lua_State* L) {
    ::lua_settop(L, 2);
    if (deferToOther(L, "__concat")) return 1;
    raise(L, "attempt to concatenate %s with %s", typeNameOf(L, 1), typeNameOf(L, 2));
}

// Two values of one of these types compared (LuaJIT raises its own message at once for two
// values of different types).
template <const char* Op>
int compareError(lua_State* L) {
    raise(L, "attempt to compare %s %s %s", typeNameOf(L, 1), Op, typeNameOf(L, 2));
}

int callError(lua_State* L) {
    missingMethodError(L);  // returns when the call was no method call
    raise(L, "attempt to call a %s value", typeNameOf(L, 1));
}


}  // namespace

void recordMethodSites(lua_State* L, const char* chunkname, std::string_view text) {
    if (text.size() < kMethodSitesMark.size() + 2 || text.substr(text.size() - 2) != "]]") return;
    std::size_t mark = text.rfind(kMethodSitesMark);
    if (mark == std::string_view::npos) return;
    std::string_view list = text.substr(mark + kMethodSitesMark.size());
    list.remove_suffix(2);
    Global* g = global(L);
    reserveStack(L, 4);
    if (g->method_sites_ref == 0) {
        ::lua_createtable(L, 0, 4);
        g->method_sites_ref = makeRef(L);
    }
    pushRef(L, g->method_sites_ref);
    ::lua_getfield(L, -1, chunkname);
    if (::lua_type(L, -1) != LUA_TTABLE) {
        ::lua_settop(L, -2);
        ::lua_createtable(L, 0, 8);
        ::lua_pushvalue(L, -1);
        ::lua_setfield(L, -3, chunkname);
    }
    while (!list.empty()) {
        list.remove_prefix(1);  // the space before the line
        std::size_t space = list.find(' ');
        if (space == std::string_view::npos) break;
        int line = std::atoi(std::string(list.substr(0, space)).c_str());
        list.remove_prefix(space + 1);
        std::size_t end = list.find(' ');
        std::string_view name = list.substr(0, end);
        list.remove_prefix(end == std::string_view::npos ? list.size() : end);
        ::lua_rawgeti(L, -1, line);
        bool known = ::lua_type(L, -1) != LUA_TNIL;
        bool same = known && ::lua_type(L, -1) == LUA_TSTRING && std::string_view(::lua_tostring(L, -1)) == name;
        ::lua_settop(L, -2);
        if (!known) ::lua_pushlstring(L, name.data(), name.size());
        else if (!same) ::lua_pushboolean(L, 0);  // two names on one line: can't tell which failed
        else continue;
        ::lua_rawseti(L, -2, line);
    }
    ::lua_settop(L, -3);
}

void missingMethodError(lua_State* L) {
    Global* g = global(L);
    if (g->method_sites_ref == 0 || ::lua_gettop(L) < 2) return;
    ::lua_Debug ar;
    if (!::lua_getstack(L, 1, &ar) || !::lua_getinfo(L, "Sl", &ar) || ar.currentline <= 0) return;
    reserveStack(L, 4);
    pushRef(L, g->method_sites_ref);
    ::lua_getfield(L, -1, ar.source);
    if (::lua_type(L, -1) != LUA_TTABLE) return;
    ::lua_rawgeti(L, -1, ar.currentline);
    if (::lua_type(L, -1) != LUA_TSTRING) return;
    // A method call passes its object first; a table that holds the name was no failed method call.
    if (::lua_type(L, 2) == LUA_TTABLE) {
        ::lua_pushvalue(L, -1);
        rawGetAny(L, 2);
        bool present = ::lua_type(L, -1) != LUA_TNIL;
        ::lua_settop(L, -2);
        if (present) return;
    }
    raise(L, "attempt to call missing method '%s' of %s", ::lua_tostring(L, -1), typeNameOf(L, 2));
}

bool hasHiddenTypeMetatable(int luajit_type) {
    return luajit_type == LUA_TNIL || luajit_type == LUA_TBOOLEAN || luajit_type == LUA_TNUMBER ||
           luajit_type == LUA_TFUNCTION || luajit_type == LUA_TTHREAD;
}

void installTypeErrors(lua_State* L) {
    static const luaL_Reg handlers[] = {
        {"__index", indexError}, {"__newindex", indexError}, {"__concat", concatError}, {"__call", callError},
        {"__add", arithError<op_add>}, {"__sub", arithError<op_sub>}, {"__mul", arithError<op_mul>},
        {"__div", arithError<op_div>}, {"__mod", arithError<op_mod>}, {"__pow", arithError<op_pow>},
        {"__unm", arithError<op_unm>}, {"__lt", compareError<op_lt>}, {"__le", compareError<op_le>},
        {nullptr, nullptr}};
    ::lua_createtable(L, 0, 12);
    for (const luaL_Reg* h = handlers; h->name; ++h) {
        ::lua_pushcfunction(L, h->func);
        ::lua_setfield(L, -2, h->name);
    }
    // One of each type, to reach its type's metatable.
    ::lua_pushnil(L);
    ::lua_pushboolean(L, 0);
    ::lua_pushnumber(L, 0);
    ::lua_pushcfunction(L, indexError);
    ::lua_pushthread(L);
    for (int i = 5; i >= 1; --i) {
        ::lua_pushvalue(L, -6);
        ::lua_setmetatable(L, -1 - i);
    }
    ::lua_settop(L, -7);
}

}  // namespace luau::rt
