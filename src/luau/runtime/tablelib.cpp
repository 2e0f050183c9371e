// Luau's table library. Every function that writes refuses a frozen table; readers look
// through a frozen table's hidden store where LuaJIT's would read raw.
#include <cstring>
#include <string>
#include <vector>

#include "luau/runtime/internal.h"

namespace luau::rt {
namespace {

void checkTable(lua_State* L, int arg) {
    if (::lua_type(L, arg) != LUA_TTABLE) luau::luaL_typeerrorL(L, arg, "table");
}

int length(lua_State* L, int idx) { return int(rawLength(L, idx)); }

// t[i] without metamethods; a frozen table's element may sit in its hidden store.
void pushElement(lua_State* L, int t, int i, bool frozen) {
    if (!frozen) {
        ::lua_rawgeti(L, t, i);
        return;
    }
    ::lua_pushnumber(L, i);
    rawGetAny(L, t);
}

int tabInsert(lua_State* L) {
    checkTable(L, 1);
    checkWritable(L, 1);
    int n = length(L, 1);
    switch (::lua_gettop(L)) {
    case 2:
        ::lua_rawseti(L, 1, n + 1);
        return 0;
    case 3: {
        // A position outside 1..n+1 is stored as it is, as Luau does: nothing moves.
        int pos = luau::luaL_checkinteger(L, 2);
        for (int i = n; i >= pos && pos >= 1; --i) {
            ::lua_rawgeti(L, 1, i);
            ::lua_rawseti(L, 1, i + 1);
        }
        ::lua_rawseti(L, 1, pos);
        return 0;
    }
    default:
        raise(L, "wrong number of arguments to 'insert'");
    }
}

int tabRemove(lua_State* L) {
    checkTable(L, 1);
    checkWritable(L, 1);
    int n = length(L, 1);
    int pos = luau::luaL_optinteger(L, 2, n);
    if (!(1 <= pos && pos <= n + 1)) return 0;
    ::lua_rawgeti(L, 1, pos);
    for (; pos < n; ++pos) {
        ::lua_rawgeti(L, 1, pos + 1);
        ::lua_rawseti(L, 1, pos);
    }
    ::lua_pushnil(L);
    ::lua_rawseti(L, 1, pos);
    return 1;
}

constexpr std::size_t measure_concat_from = std::size_t(16) << 20;

// Refuses a concat whose elements from `from` to `last`, with their separators, would take the
// text of `size` bytes past Luau's largest string.
[[gnu::noinline]] void measureRest(lua_State* L, std::size_t size, int from, int last, std::size_t sep_len, bool frozen) {
    if (size > max_string_size) stringTooLarge(L);
    for (int k = from; k <= last; ++k) {
        pollInterrupt(L, unsigned(k));
        pushElement(L, 1, k, frozen);
        std::size_t len = ::lua_type(L, -1) == LUA_TSTRING ? ::lua_objlen(L, -1) : 0;
        ::lua_settop(L, -2);
        if (k != last) len += sep_len;
        if (len > max_string_size - size) stringTooLarge(L);
        size += len;
    }
}

int tabConcat(lua_State* L) {
    checkTable(L, 1);
    std::size_t sep_len = 0;
    const char* sep = luau::luaL_optlstring(L, 2, "", &sep_len);
    int i = luau::luaL_optinteger(L, 3, 1);
    int last = ::lua_type(L, 4) <= LUA_TNIL ? length(L, 1) : luau::luaL_checkinteger(L, 4);
    // Built in LuaJIT's own buffer, so that its memory counts against the script's limit.
    ::luaL_Buffer b;
    ::luaL_buffinit(L, &b);
    bool frozen = isReadonly(L, 1);
    // A result past Luau's largest string is refused before the buffer grows towards it: once
    // the text reaches a few MB, the rest of the elements are measured before any more is added.
    std::size_t total = 0;
    bool measured = false;
    auto grow = [&](std::size_t n, int from, std::size_t pending) {
        if (n > max_string_size - total) stringTooLarge(L);
        total += n;
        if (!measured && total >= measure_concat_from) {
            measured = true;
            measureRest(L, total + pending, from, last, sep_len, frozen);
        }
    };
    for (; i <= last; ++i) {
        pollInterrupt(L, unsigned(i));
        pushElement(L, 1, i, frozen);
        int type = ::lua_type(L, -1);
        if (type == LUA_TNUMBER) {
            char number[48];
            int n = formatNumber(number, ::lua_tonumber(L, -1));
            ::lua_settop(L, -2);
            grow(std::size_t(n), i + 1, i != last ? sep_len : 0);
            ::luaL_addlstring(&b, number, std::size_t(n));
        } else if (type == LUA_TSTRING) {
            grow(::lua_objlen(L, -1), i + 1, i != last ? sep_len : 0);
            ::luaL_addvalue(&b);
        } else {
            raise(L, "invalid value (at index %d) in table for 'concat'", i);
        }
        if (i != last) {
            grow(sep_len, i + 1, 0);
            ::luaL_addlstring(&b, sep, sep_len);
        }
    }
    ::luaL_pushresult(&b);
    return 1;
}

int tabPack(lua_State* L) {
    int n = ::lua_gettop(L);
    ::lua_createtable(L, n, 1);
    ::lua_insert(L, 1);
    for (int i = n; i >= 1; --i) ::lua_rawseti(L, 1, i);
    ::lua_pushnumber(L, n);
    ::lua_setfield(L, 1, "n");
    return 1;
}

int tabUnpack(lua_State* L) {
    checkTable(L, 1);
    int i = luau::luaL_optinteger(L, 2, 1);
    int e = ::lua_type(L, 3) <= LUA_TNIL ? length(L, 1) : luau::luaL_checkinteger(L, 3);
    if (i > e) return 0;
    long long n = (long long)e - i + 1;
    if (n >= 8000 || !::lua_checkstack(L, int(n))) raise(L, "too many results to unpack");
    bool frozen = isReadonly(L, 1);
    for (; i <= e; ++i) pushElement(L, 1, i, frozen);
    return int(n);
}

int tabCreate(lua_State* L) {
    int n = luau::luaL_checkinteger(L, 1);
    if (n < 0) luau::luaL_argerrorL(L, 1, "size out of range");
    if (n > (1 << 26)) raise(L, "table overflow");
    bool fill = ::lua_type(L, 2) != LUA_TNONE;
    ::lua_createtable(L, n, 0);
    if (fill) {
        for (int i = 1; i <= n; ++i) {
            ::lua_pushvalue(L, 2);
            ::lua_rawseti(L, -2, i);
        }
    }
    return 1;
}

int tabFind(lua_State* L) {
    checkTable(L, 1);
    luau::luaL_checkany(L, 2);
    int init = luau::luaL_optinteger(L, 3, 1);
    if (init < 1) luau::luaL_argerrorL(L, 3, "index out of range");
    for (int i = init;; ++i) {
        ::lua_pushnumber(L, i);
        rawGetAny(L, 1);
        if (::lua_type(L, -1) == LUA_TNIL) break;
        bool found = ::lua_equal(L, 2, -1);
        ::lua_settop(L, -2);
        if (found) {
            ::lua_pushnumber(L, i);
            return 1;
        }
    }
    ::lua_pushnil(L);
    return 1;
}

int tabClear(lua_State* L) {
    checkTable(L, 1);
    luau::lua_cleartable(L, 1);
    return 0;
}

int tabClone(lua_State* L) {
    checkTable(L, 1);
    if (::luaL_getmetafield(L, 1, "__metatable")) luau::luaL_argerrorL(L, 1, "table has a protected metatable");
    luau::lua_clonetable(L, 1);
    return 1;
}

int tabFreeze(lua_State* L) {
    checkTable(L, 1);
    if (isReadonly(L, 1)) luau::luaL_argerrorL(L, 1, "table is already frozen");
    if (pushVisibleMetatable(L, 1)) {
        ::lua_getfield(L, -1, "__metatable");
        if (::lua_type(L, -1) != LUA_TNIL) luau::luaL_argerrorL(L, 1, "table has a protected metatable");
        ::lua_settop(L, -3);
    }
    setReadonly(L, 1, true);
    ::lua_settop(L, 1);
    return 1;
}

int tabIsfrozen(lua_State* L) {
    checkTable(L, 1);
    ::lua_pushboolean(L, isReadonly(L, 1));
    return 1;
}

// The integer key k of the entry on the stack top (at -2 while a value sits above it), if it
// is a whole number in range.
bool integerKey(lua_State* L, int idx, int& k) {
    if (::lua_type(L, idx) != LUA_TNUMBER) return false;
    double d = ::lua_tonumber(L, idx);
    if (!(d >= -2147483648.0 && d <= 2147483647.0) || d != double(int(d))) return false;
    k = int(d);
    return true;
}

// A move over a range far larger than the source holds (table.move(t, -1e8, 1e8, 0, a)) goes
// by the source's entries: their values are taken first, the destination's keys in the range
// that the source has no value for are cleared, then the values are stored. The result is what
// the move index by index gives, without walking every empty index.
bool moveSparse(lua_State* L, int f, int e, int t, int tt) {
    const long long count = (long long)e - f + 1;
    if (count < 4096) return false;
    bool frozen = isReadonly(L, 1);
    const long long most = count / 8;
    long long held = 0;
    reserveStack(L, 6);
    ::lua_pushnil(L);
    while (frozen ? frozenNext(L, 1) : ::lua_next(L, 1)) {
        ::lua_settop(L, -2);
        if (++held > most) {
            ::lua_settop(L, -2);
            return false;
        }
    }
    int top = ::lua_gettop(L);
    ::lua_createtable(L, 0, int(held));  // index in the range -> value
    int taken = top + 1;
    ::lua_pushnil(L);
    unsigned step = 0;
    while (frozen ? frozenNext(L, 1) : ::lua_next(L, 1)) {
        pollInterrupt(L, step++);
        int k = 0;
        if (integerKey(L, -2, k) && k >= f && k <= e) ::lua_rawseti(L, taken, k - f);
        else ::lua_settop(L, -2);
    }
    std::vector<int> cleared;
    ::lua_pushnil(L);
    while (::lua_next(L, tt)) {
        pollInterrupt(L, step++);
        ::lua_settop(L, -2);
        int k = 0;
        if (integerKey(L, -1, k) && (long long)k >= t && (long long)k - t < count) {
            ::lua_rawgeti(L, taken, k - t);
            if (::lua_type(L, -1) == LUA_TNIL) cleared.push_back(k);
            ::lua_settop(L, -2);
        }
    }
    for (int k : cleared) {
        ::lua_pushnil(L);
        ::lua_rawseti(L, tt, k);
    }
    ::lua_pushnil(L);
    while (::lua_next(L, taken)) {
        pollInterrupt(L, step++);
        int offset = int(::lua_tonumber(L, -2));
        ::lua_rawseti(L, tt, t + offset);
    }
    ::lua_settop(L, top);
    return true;
}

int tabMove(lua_State* L) {
    checkTable(L, 1);
    int f = luau::luaL_checkinteger(L, 2);
    int e = luau::luaL_checkinteger(L, 3);
    int t = luau::luaL_checkinteger(L, 4);
    int tt = ::lua_type(L, 5) <= LUA_TNIL ? 1 : 5;
    checkTable(L, tt);
    checkWritable(L, tt);
    if (e >= f) {
        if (!(f > 0 || e < 0x7fffffff + f)) luau::luaL_argerrorL(L, 3, "too many elements to move");
        if (t > 0x7fffffff - (e - f)) luau::luaL_argerrorL(L, 4, "destination wrap around");
        bool overlap = t > e || t <= f || (tt != 1 && !::lua_rawequal(L, 1, tt));
        if (moveSparse(L, f, e, t, tt)) {
            // done by the source's elements rather than by every index of the range
        } else if (overlap) {
            for (int i = 0; i <= e - f; ++i) {
                pollInterrupt(L, unsigned(i));
                ::lua_pushnumber(L, f + i);
                rawGetAny(L, 1);
                ::lua_rawseti(L, tt, t + i);
            }
        } else {
            for (int i = e - f; i >= 0; --i) {
                pollInterrupt(L, unsigned(i));
                ::lua_pushnumber(L, f + i);
                rawGetAny(L, 1);
                ::lua_rawseti(L, tt, t + i);
            }
        }
    }
    ::lua_pushvalue(L, tt);
    return 1;
}

// Quicksort with the median of three as pivot. Every index it reads stays inside the range:
// an order function that is not a strict order (one that says a < a) would walk a scan off
// the end, and is refused there, before the function is ever handed a value from outside.
struct Sorter {
    lua_State* L;
    bool by_function;
    unsigned steps = 0;

    // a[i] < a[j] for the values at stack slots i and j.
    bool less(int i, int j) {
        pollInterrupt(L, steps++);
        if (!by_function) return ::lua_lessthan(L, i, j);
        ::lua_pushvalue(L, 2);
        ::lua_pushvalue(L, i < 0 ? i - 1 : i);
        ::lua_pushvalue(L, j < 0 ? j - 2 : j);
        ::lua_call(L, 2, 1);
        bool r = ::lua_toboolean(L, -1);
        ::lua_settop(L, -2);
        return r;
    }
    // a[i] = value at -1, a[j] = value at -2; pops both.
    void set2(int i, int j) {
        ::lua_rawseti(L, 1, i);
        ::lua_rawseti(L, 1, j);
    }
    [[noreturn]] void invalid() { raise(L, "invalid order function for sorting"); }

    int partition(int lo, int up) {
        int i = lo, j = up - 1;  // the pivot P sits at -1 and in a[up - 1]
        for (;;) {
            while (::lua_rawgeti(L, 1, ++i), less(-1, -2)) {
                if (i == up - 1) invalid();
                ::lua_settop(L, -2);
            }
            while (::lua_rawgeti(L, 1, --j), less(-3, -1)) {
                if (j < i) invalid();
                ::lua_settop(L, -2);
            }
            if (j < i) {
                ::lua_settop(L, -2);
                set2(up - 1, i);  // a[up - 1] = a[i], a[i] = P
                return i;
            }
            set2(i, j);
        }
    }

    void sort(int lo, int up) {
        while (lo < up) {
            ::lua_rawgeti(L, 1, lo);
            ::lua_rawgeti(L, 1, up);
            if (less(-1, -2)) set2(lo, up);
            else ::lua_settop(L, -3);
            if (up - lo == 1) return;
            int p = lo + (up - lo) / 2;
            ::lua_rawgeti(L, 1, p);
            ::lua_rawgeti(L, 1, lo);
            if (less(-2, -1)) {
                set2(p, lo);
            } else {
                ::lua_settop(L, -2);
                ::lua_rawgeti(L, 1, up);
                if (less(-1, -2)) set2(p, up);
                else ::lua_settop(L, -3);
            }
            if (up - lo == 2) return;
            ::lua_rawgeti(L, 1, p);
            ::lua_pushvalue(L, -1);
            ::lua_rawgeti(L, 1, up - 1);
            set2(p, up - 1);
            p = partition(lo, up);  // takes the pivot off the stack
            if (p - lo < up - p) {
                sort(lo, p - 1);
                lo = p + 1;
            } else {
                sort(p + 1, up);
                up = p - 1;
            }
        }
    }
};

int tabSort(lua_State* L) {
    checkTable(L, 1);
    checkWritable(L, 1);
    if (::lua_type(L, 2) > LUA_TNIL && ::lua_type(L, 2) != LUA_TFUNCTION) luau::luaL_typeerrorL(L, 2, "function");
    bool by_function = ::lua_type(L, 2) == LUA_TFUNCTION;
    ::lua_settop(L, 2);
    reserveStack(L, 8);
    Sorter sorter{L, by_function};
    sorter.sort(1, length(L, 1));
    return 0;
}

int tabMaxn(lua_State* L) {
    checkTable(L, 1);
    double max = 0;
    ::lua_pushnil(L);
    while (luau::lua_next(L, 1)) {
        ::lua_settop(L, -2);
        if (::lua_type(L, -1) == LUA_TNUMBER && ::lua_tonumber(L, -1) > max) max = ::lua_tonumber(L, -1);
    }
    ::lua_pushnumber(L, max);
    return 1;
}

int tabGetn(lua_State* L) {
    checkTable(L, 1);
    ::lua_pushnumber(L, length(L, 1));
    return 1;
}

int tabForeachi(lua_State* L) {
    checkTable(L, 1);
    if (::lua_type(L, 2) != LUA_TFUNCTION) luau::luaL_typeerrorL(L, 2, "function");
    int n = length(L, 1);
    bool frozen = isReadonly(L, 1);
    for (int i = 1; i <= n; ++i) {
        ::lua_pushvalue(L, 2);
        ::lua_pushnumber(L, i);
        pushElement(L, 1, i, frozen);
        ::lua_call(L, 2, 1);
        if (::lua_type(L, -1) != LUA_TNIL) return 1;
        ::lua_settop(L, -2);
    }
    return 0;
}

int tabForeach(lua_State* L) {
    checkTable(L, 1);
    if (::lua_type(L, 2) != LUA_TFUNCTION) luau::luaL_typeerrorL(L, 2, "function");
    ::lua_pushnil(L);
    while (luau::lua_next(L, 1)) {
        ::lua_pushvalue(L, 2);
        ::lua_pushvalue(L, -3);
        ::lua_pushvalue(L, -3);
        ::lua_call(L, 2, 1);
        if (::lua_type(L, -1) != LUA_TNIL) return 1;
        ::lua_settop(L, -3);
    }
    return 0;
}

}  // namespace

void openTable(lua_State* L) {
    ::lua_pushcfunction(L, ::luaopen_table);
    ::lua_call(L, 0, 1);
    ::lua_createtable(L, 0, 20);
    static const luaL_Reg functions[] = {
        {"insert", tabInsert}, {"remove", tabRemove}, {"concat", tabConcat}, {"pack", tabPack},
        {"unpack", tabUnpack}, {"create", tabCreate}, {"find", tabFind}, {"clear", tabClear},
        {"clone", tabClone}, {"freeze", tabFreeze}, {"isfrozen", tabIsfrozen}, {"move", tabMove},
        {"sort", tabSort}, {"maxn", tabMaxn}, {"getn", tabGetn}, {"foreach", tabForeach}, {"foreachi", tabForeachi},
        {nullptr, nullptr}};
    setFunctions(L, functions);
    ::lua_getfield(L, -1, "unpack");  // the global one reads a frozen table too
    ::lua_setfield(L, LUA_GLOBALSINDEX, "unpack");
    ::lua_setfield(L, LUA_GLOBALSINDEX, "table");
    ::lua_settop(L, -2);
}

}  // namespace luau::rt
