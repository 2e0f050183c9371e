// Luau's value kinds that LuaJIT lacks (vectors, buffers), numbers as Luau prints them, and
// tostring's conversion.
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "luau/runtime/internal.h"

namespace luau::rt {

// Shortest digits that read back to the same double; fixed notation from 1e-5 up to 1e21,
// else d.ddde+XX with at least two exponent digits. A NaN is "nan" whatever its sign bit (x86
// makes 0/0 negative), as Luau prints it.
int formatNumber(char* out, double n) {
    if (std::isnan(n)) return std::snprintf(out, 48, "%s", "nan");
    if (std::isinf(n)) return std::snprintf(out, 48, "%s", n < 0 ? "-inf" : "inf");
    if (n == 0) return std::snprintf(out, 48, "%s", std::signbit(n) ? "-0" : "0");
    if (n == std::trunc(n) && std::fabs(n) < 1e15) {  // the common case: a whole number
        auto result = std::to_chars(out, out + 47, static_cast<long long>(n));
        *result.ptr = '\0';
        return int(result.ptr - out);
    }
    char sci[40];
    auto result = std::to_chars(sci, sci + sizeof sci, n, std::chars_format::scientific);
    *result.ptr = '\0';
    char* p = sci;
    char* o = out;
    if (*p == '-') *o++ = *p++;
    char digits[24];
    int count = 0;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.') digits[count++] = *p;
    }
    int exponent = std::atoi(p + 1);
    while (count > 1 && digits[count - 1] == '0') --count;
    int dot = exponent + 1;  // where the decimal point goes among the digits
    if (dot <= -5 || dot > 21) {
        *o++ = digits[0];
        if (count > 1) {
            *o++ = '.';
            std::memcpy(o, digits + 1, std::size_t(count - 1));
            o += count - 1;
        }
        o += std::snprintf(o, 8, "e%c%02d", exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
    } else if (dot <= 0) {
        *o++ = '0';
        *o++ = '.';
        for (int i = dot; i < 0; ++i) *o++ = '0';
        std::memcpy(o, digits, std::size_t(count));
        o += count;
    } else if (dot >= count) {
        std::memcpy(o, digits, std::size_t(count));
        o += count;
        for (int i = count; i < dot; ++i) *o++ = '0';
    } else {
        std::memcpy(o, digits, std::size_t(dot));
        o += dot;
        *o++ = '.';
        std::memcpy(o, digits + dot, std::size_t(count - dot));
        o += count - dot;
    }
    *o = '\0';
    return int(o - out);
}

void pushNumberText(lua_State* L, double n) {
    char text[48];
    int len = formatNumber(text, n);
    ::lua_pushlstring(L, text, std::size_t(len));
}

const char* toText(lua_State* L, int idx, std::size_t* len) {
    idx = absIndex(L, idx);
    if (luauType(L, idx) != t_vector && ::luaL_callmeta(L, idx, "__tostring")) {
        if (::lua_type(L, -1) != LUA_TSTRING) raise(L, "'__tostring' must return a string");
        return ::lua_tolstring(L, -1, len);
    }
    switch (luauType(L, idx)) {
    case t_nil: ::lua_pushstring(L, "nil"); break;
    case t_boolean: ::lua_pushstring(L, ::lua_toboolean(L, idx) ? "true" : "false"); break;
    case t_number: pushNumberText(L, ::lua_tonumber(L, idx)); break;
    case t_string: ::lua_pushvalue(L, idx); break;
    case t_vector: {
        const float* v = toVector(L, idx);
        char text[160];
        int n = formatNumber(text, v[0]);
        n += std::snprintf(text + n, 4, ", ");
        n += formatNumber(text + n, v[1]);
        n += std::snprintf(text + n, 4, ", ");
        n += formatNumber(text + n, v[2]);
        ::lua_pushlstring(L, text, std::size_t(n));
        break;
    }
    default: {
        const char* name = typeNameOf(L, idx);
        char text[160];
        std::snprintf(text, sizeof text, "%s: %p", name, ::lua_topointer(L, idx));
        ::lua_pushstring(L, text);
        break;
    }
    }
    return ::lua_tolstring(L, -1, len);
}

// --- vectors: immutable userdata, one per distinct value (interned in a weak table), so that
// equal vectors are the same value and work as table keys by value.

const float* toVector(lua_State* L, int idx) {
    UdataHeader* h = udataHeader(L, idx);
    if (!h || h->kind != UdataKind::vector) return nullptr;
    return reinterpret_cast<const float*>(reinterpret_cast<unsigned char*>(h) + udata_header);
}

void pushVector(lua_State* L, float x, float y, float z) {
    reserveStack(L, 5);
    Global* g = global(L);
    float v[3] = {x, y, z};
    char key[sizeof v];
    std::memcpy(key, v, sizeof v);
    pushRef(L, g->vector_intern_ref);
    ::lua_pushlstring(L, key, sizeof key);
    ::lua_rawget(L, -2);
    if (::lua_type(L, -1) == LUA_TUSERDATA) {
        ::lua_remove(L, -2);
        return;
    }
    ::lua_settop(L, -2);
    auto* h = static_cast<UdataHeader*>(::lua_newuserdata(L, udata_header + sizeof v));
    *h = UdataHeader{};
    h->kind = UdataKind::vector;
    std::memcpy(reinterpret_cast<unsigned char*>(h) + udata_header, v, sizeof v);
    pushRef(L, g->vector_metatable_ref);
    ::lua_setmetatable(L, -2);
    ::lua_pushlstring(L, key, sizeof key);
    ::lua_pushvalue(L, -2);
    ::lua_rawset(L, -4);
    ::lua_remove(L, -2);
}

namespace {

const float* checkVectorArg(lua_State* L, int idx) {
    const float* v = toVector(L, idx);
    if (!v) raise(L, "invalid argument #%d (vector expected, got %s)", idx, typeNameOf(L, idx));
    return v;
}

int vectorIndex(lua_State* L) {
    const float* v = checkVectorArg(L, 1);
    std::size_t len = 0;
    const char* key = ::lua_tolstring(L, 2, &len);
    if (key && len == 1) {
        switch (key[0]) {
        case 'x': case 'X': ::lua_pushnumber(L, v[0]); return 1;
        case 'y': case 'Y': ::lua_pushnumber(L, v[1]); return 1;
        case 'z': case 'Z': ::lua_pushnumber(L, v[2]); return 1;
        default: break;
        }
    }
    if (key) raise(L, "attempt to index vector with '%s'", key);
    raise(L, "attempt to index vector with %s", typeNameOf(L, 2));
}

int vectorNewindex(lua_State* L) {
    const char* key = ::lua_tostring(L, 2);
    raise(L, "attempt to index vector with '%s'", key ? key : "?");
}

struct Operand {
    float v[3];
};

Operand operand(lua_State* L, int idx, const char* op) {
    if (const float* v = toVector(L, idx)) return Operand{{v[0], v[1], v[2]}};
    if (::lua_type(L, idx) == LUA_TNUMBER) {
        float n = float(::lua_tonumber(L, idx));
        return Operand{{n, n, n}};
    }
    raise(L, "attempt to perform arithmetic (%s) on %s and %s", op, typeNameOf(L, 1), typeNameOf(L, 2));
}

template <typename F>
int vectorArith(lua_State* L, const char* op, F f) {
    Operand a = operand(L, 1, op);
    Operand b = operand(L, 2, op);
    pushVector(L, f(a.v[0], b.v[0]), f(a.v[1], b.v[1]), f(a.v[2], b.v[2]));
    return 1;
}

int vectorAdd(lua_State* L) { return vectorArith(L, "add", [](float a, float b) { return a + b; }); }
int vectorSub(lua_State* L) { return vectorArith(L, "sub", [](float a, float b) { return a - b; }); }
int vectorMul(lua_State* L) { return vectorArith(L, "mul", [](float a, float b) { return a * b; }); }
int vectorDiv(lua_State* L) { return vectorArith(L, "div", [](float a, float b) { return a / b; }); }
int vectorIdiv(lua_State* L) { return vectorArith(L, "idiv", [](float a, float b) { return std::floor(a / b); }); }

int vectorUnm(lua_State* L) {
    const float* v = checkVectorArg(L, 1);
    pushVector(L, -v[0], -v[1], -v[2]);
    return 1;
}

int vectorEq(lua_State* L) {
    const float* a = toVector(L, 1);
    const float* b = toVector(L, 2);
    ::lua_pushboolean(L, a && b && a[0] == b[0] && a[1] == b[1] && a[2] == b[2]);
    return 1;
}

int vectorTostring(lua_State* L) {
    checkVectorArg(L, 1);
    toText(L, 1, nullptr);
    return 1;
}

int bufferTostring(lua_State* L) {
    char text[64];
    std::snprintf(text, sizeof text, "buffer: %p", ::lua_topointer(L, 1));
    ::lua_pushstring(L, text);
    return 1;
}

int bufferIndex(lua_State* L) {
    const char* key = ::lua_tostring(L, 2);
    raise(L, "attempt to index buffer with '%s'", key ? key : "?");
}

}  // namespace

void installVectorSupport(lua_State* L) {
    Global* g = global(L);
    ::lua_createtable(L, 0, 1);
    ::lua_createtable(L, 0, 1);
    ::lua_pushstring(L, "v");
    ::lua_setfield(L, -2, "__mode");
    ::lua_setmetatable(L, -2);
    g->vector_intern_ref = makeRef(L);

    ::lua_createtable(L, 0, 1);
    ::lua_createtable(L, 0, 1);
    ::lua_pushstring(L, "k");
    ::lua_setfield(L, -2, "__mode");
    ::lua_setmetatable(L, -2);
    g->function_names_ref = makeRef(L);

    static const luaL_Reg vector_meta[] = {
        {"__index", vectorIndex}, {"__newindex", vectorNewindex}, {"__add", vectorAdd},
        {"__sub", vectorSub},     {"__mul", vectorMul},           {"__div", vectorDiv},
        {"__idiv", vectorIdiv},   {"__unm", vectorUnm},           {"__eq", vectorEq},
        {"__tostring", vectorTostring}, {nullptr, nullptr}};
    ::lua_createtable(L, 0, 12);
    setFunctions(L, vector_meta);
    ::lua_pushstring(L, "vector");
    ::lua_setfield(L, -2, "__type");
    ::lua_pushboolean(L, 0);
    ::lua_setfield(L, -2, "__metatable");
    g->vector_metatable_ref = makeRef(L);
}

// --- buffers: fixed-size byte arrays.

unsigned char* toBuffer(lua_State* L, int idx, std::size_t* len) {
    UdataHeader* h = udataHeader(L, idx);
    if (!h || h->kind != UdataKind::buffer) return nullptr;
    if (len) *len = ::lua_objlen(L, idx) - udata_header;
    return reinterpret_cast<unsigned char*>(h) + udata_header;
}

void* newBuffer(lua_State* L, std::size_t size) {
    auto* h = static_cast<UdataHeader*>(::lua_newuserdata(L, udata_header + size));
    *h = UdataHeader{};
    h->kind = UdataKind::buffer;
    auto* data = reinterpret_cast<unsigned char*>(h) + udata_header;
    std::memset(data, 0, size);
    pushRef(L, global(L)->buffer_metatable_ref);
    ::lua_setmetatable(L, -2);
    return data;
}

void installBufferSupport(lua_State* L) {
    static const luaL_Reg buffer_meta[] = {
        {"__index", bufferIndex}, {"__newindex", bufferIndex}, {"__tostring", bufferTostring}, {nullptr, nullptr}};
    ::lua_createtable(L, 0, 5);
    setFunctions(L, buffer_meta);
    ::lua_pushstring(L, "buffer");
    ::lua_setfield(L, -2, "__type");
    ::lua_pushboolean(L, 0);
    ::lua_setfield(L, -2, "__metatable");
    global(L)->buffer_metatable_ref = makeRef(L);
}

void setFunctions(lua_State* L, const luaL_Reg* functions) {
    for (; functions->name; ++functions) {
        ::lua_pushcfunction(L, functions->func);
        setFunctionName(L, -1, functions->name);
        ::lua_setfield(L, -2, functions->name);
    }
}

}  // namespace luau::rt
