// Luau's wording for the commonest mistakes on values that have no metamethods of their own:
// indexing, arithmetic, concatenation and comparison on nil, booleans, numbers, functions and
// threads, and calling them. LuaJIT looks up a metatable per type for these; the runtime gives
// each such type one whose handlers raise Luau's message with both operands' types and the key
// or operator, which only the failing operation knows. They run only where LuaJIT would have raised
// its own error, so no operation that succeeds pays for them, and no script sees them
// (getmetatable gives nil for these types, as in Luau).
#include <cstring>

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

// The VM records how each call's function was fetched: LuaJIT names the callee "method" when
// the call is `o:name(...)`, so that record says which method was missing, and a call that was
// tail-called from elsewhere is never taken for one.
void missingMethodError(lua_State* L) {
    if (::lua_gettop(L) < 2) return;
    ::lua_Debug ar;
    if (!::lua_getstack(L, 0, &ar) || !::lua_getinfo(L, "n", &ar)) return;
    if (!ar.name || !ar.namewhat || std::strcmp(ar.namewhat, "method") != 0) return;
    raise(L, "attempt to call missing method '%s' of %s", ar.name, typeNameOf(L, 2));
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
