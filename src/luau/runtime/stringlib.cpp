// Luau's string library: LuaJIT's functions (patterns and all) without string.dump, with Luau's
// %s/%* formatting of values and string.split, string.pack, string.unpack, string.packsize.
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "luau/runtime/internal.h"

namespace luau::rt {

int stringPack(lua_State* L);
int stringPacksize(lua_State* L);
int stringUnpack(lua_State* L);
void openPatterns(lua_State* L);  // find, match, gmatch, gsub on the table on top

namespace {

// The commonest formats, plain %d of whole numbers and plain %s of strings and numbers, are
// built here; anything else (flags, widths, other conversions, other values, missing arguments)
// is left to the general path, so that its results and its errors stay LuaJIT's.
bool formatPlain(lua_State* L, const char* fmt, std::size_t len) {
    // Measured first, so that a result past the largest string is refused before any of it is
    // built, and the text is built in one allocation.
    std::size_t least = len;
    for (std::size_t i = 0, arg = 1; i + 1 < len; ++i) {
        if (fmt[i] != '%') continue;
        const char conversion = fmt[++i];
        if (conversion == '%') continue;
        ++arg;
        if (conversion != 's' || ::lua_type(L, static_cast<int>(arg)) != LUA_TSTRING) continue;
        std::size_t n = 0;
        ::lua_tolstring(L, static_cast<int>(arg), &n);
        if (n > max_string_size - least) stringTooLarge(L);
        least += n;
    }
    std::string out;
    out.reserve(least + 16);
    int arg = 1;
    for (std::size_t i = 0; i < len; ++i) {
        const char c = fmt[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (i + 1 >= len) return false;
        const char conversion = fmt[++i];
        if (conversion == '%') {
            out += '%';
            continue;
        }
        ++arg;
        const int type = ::lua_type(L, arg);
        if (conversion == 's' && type == LUA_TSTRING) {
            std::size_t n = 0;
            const char* text = ::lua_tolstring(L, arg, &n);
            if (n > max_string_size - out.size()) stringTooLarge(L);
            out.append(text, n);
        } else if (conversion == 's' && type == LUA_TNUMBER) {
            char text[48];
            out.append(text, static_cast<std::size_t>(formatNumber(text, ::lua_tonumber(L, arg))));
        } else if (conversion == 'd' && type == LUA_TNUMBER) {
            const double v = ::lua_tonumber(L, arg);
            if (!(v == std::trunc(v) && std::fabs(v) < 9.0e15)) return false;
            char text[24];
            const auto done = std::to_chars(text, text + sizeof text, static_cast<long long>(v));
            out.append(text, done.ptr);
        } else {
            return false;
        }
    }
    ::lua_pushlstring(L, out.data(), out.size());
    return true;
}

// A result past Luau's largest string is refused before anything is built, where LuaJIT would
// try to allocate it. The arguments are checked here, so that LuaJIT's rep never raises (its
// messages would lose the function's name); Luau's rep has no separator.
int strRep(lua_State* L) {
    std::size_t len = 0;
    luau::luaL_checklstring(L, 1, &len);
    double n = double(luau::luaL_checkinteger(L, 2));
    if (n >= 1 && double(len) * n > double(max_string_size)) stringTooLarge(L);
    ::lua_settop(L, 2);
    ::lua_pushnumber(L, n);
    ::lua_replace(L, 2);
    ::lua_pushvalue(L, lua_upvalueindex(1));
    ::lua_insert(L, 1);
    ::lua_call(L, 2, 1);
    return 1;
}

// %q of a string as Luau writes it: only what would end or break the literal is escaped, and a
// zero byte always as "\000" (LuaJIT shortens it, and escapes every other control byte too).
std::string quote(const char* s, std::size_t n) {
    std::string out;
    out.reserve(n + 2);
    out += '"';
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[i];
        switch (c) {
        case '"':
        case '\\':
        case '\n': out += '\\'; out += c; break;
        case '\r': out += "\\r"; break;
        case '\0': out += "\\000"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

// %s and %* take any value as tostring gives it; LuaJIT's format then does the rest.
int strFormat(lua_State* L) {
    std::size_t len = 0;
    const char* fmt = luau::luaL_checklstring(L, 1, &len);
    if (formatPlain(L, fmt, len)) return 1;
    std::string rewritten;
    rewritten.reserve(len);
    int arg = 1;
    std::size_t least = len;  // the result holds at least the format's text and each whole %s
    for (std::size_t i = 0; i < len; ++i) {
        char c = fmt[i];
        rewritten += c;
        if (c != '%') continue;
        if (i + 1 < len && fmt[i + 1] == '%') {
            rewritten += '%';
            ++i;
            continue;
        }
        std::size_t j = i + 1;
        while (j < len && std::strchr("-+ #0123456789.", fmt[j])) ++j;
        if (j >= len) break;
        ++arg;
        char conversion = fmt[j];
        rewritten.append(fmt + i + 1, j - i - 1);
        if (conversion == '*' || conversion == 's') {
            if (::lua_type(L, arg) == LUA_TNONE) luau::luaL_argerrorL(L, arg, "no value");
            if (conversion == '*' || ::lua_type(L, arg) != LUA_TSTRING) {
                toText(L, arg, nullptr);
                ::lua_replace(L, arg);
            }
            if (!std::memchr(fmt + i + 1, '.', j - i - 1)) {
                std::size_t n = 0;
                ::lua_tolstring(L, arg, &n);
                if (n > max_string_size - least) stringTooLarge(L);
                least += n;
            }
            rewritten += 's';
        } else if (conversion == 'q' && j == i + 1 && ::lua_type(L, arg) == LUA_TSTRING) {
            std::size_t n = 0;
            const char* text = ::lua_tolstring(L, arg, &n);
            std::string quoted = quote(text, n);
            if (quoted.size() > max_string_size - least) stringTooLarge(L);
            least += quoted.size();
            ::lua_pushlstring(L, quoted.data(), quoted.size());
            ::lua_replace(L, arg);
            rewritten += 's';
        } else {
            // LuaJIT's format, called from here, could name neither the function nor the position.
            if (std::strchr("cdiouxXeEfgGaA", conversion) && !::lua_isnumber(L, arg))
                luau::luaL_typeerrorL(L, arg, "number");
            // %q of a number quotes Luau's text of it, not LuaJIT's 14 digits.
            if (conversion == 'q' && ::lua_type(L, arg) == LUA_TNUMBER) {
                pushNumberText(L, ::lua_tonumber(L, arg));
                ::lua_replace(L, arg);
            }
            rewritten += conversion;
        }
        i = j;
    }
    if (rewritten.size() != len || rewritten.compare(0, len, fmt, len) != 0) {
        ::lua_pushlstring(L, rewritten.data(), rewritten.size());
        ::lua_replace(L, 1);
    }
    ::lua_pushvalue(L, lua_upvalueindex(1));
    ::lua_insert(L, 1);
    ::lua_call(L, ::lua_gettop(L) - 1, 1);
    return 1;
}

}  // namespace

void stringTooLarge(lua_State* L) { raise(L, "resulting string too large"); }

namespace {

int strSplit(lua_State* L) {
    std::size_t len = 0;
    const char* s = luau::luaL_checklstring(L, 1, &len);
    std::size_t sep_len = 0;
    const char* sep = luau::luaL_optlstring(L, 2, ",", &sep_len);
    ::lua_createtable(L, 0, 0);
    int n = 0;
    if (sep_len == 0) {
        for (std::size_t i = 0; i < len; ++i) {
            ::lua_pushlstring(L, s + i, 1);
            ::lua_rawseti(L, -2, ++n);
        }
        return 1;
    }
    const char* start = s;
    const char* end = s + len;
    for (const char* p = s; p + sep_len <= end;) {
        if (std::memcmp(p, sep, sep_len) == 0) {
            ::lua_pushlstring(L, start, std::size_t(p - start));
            ::lua_rawseti(L, -2, ++n);
            p += sep_len;
            start = p;
        } else {
            ++p;
        }
    }
    ::lua_pushlstring(L, start, std::size_t(end - start));
    ::lua_rawseti(L, -2, ++n);
    return 1;
}

}  // namespace

void openString(lua_State* L) {
    ::lua_pushcfunction(L, ::luaopen_string);
    ::lua_call(L, 0, 1);
    int strings = ::lua_gettop(L);
    ::lua_pushnil(L);
    ::lua_setfield(L, strings, "dump");
    ::lua_getfield(L, strings, "format");
    ::lua_pushcclosure(L, strFormat, 1);
    setFunctionName(L, -1, "format");
    ::lua_setfield(L, strings, "format");
    ::lua_getfield(L, strings, "rep");
    ::lua_pushcclosure(L, strRep, 1);
    setFunctionName(L, -1, "rep");
    ::lua_setfield(L, strings, "rep");
    static const luaL_Reg functions[] = {{"split", strSplit}, {"pack", stringPack}, {"packsize", stringPacksize},
                                         {"unpack", stringUnpack}, {nullptr, nullptr}};
    setFunctions(L, functions);
    openPatterns(L);
    // Give every string function its debug name.
    ::lua_pushnil(L);
    while (::lua_next(L, strings)) {
        if (::lua_type(L, -2) == LUA_TSTRING && ::lua_type(L, -1) == LUA_TFUNCTION && !functionName(L, -1))
            setFunctionName(L, -1, ::lua_tostring(L, -2));
        ::lua_settop(L, -2);
    }
    ::lua_settop(L, strings - 1);
}

}  // namespace luau::rt
