// Luau's utf8, buffer and vector libraries, which LuaJIT doesn't have.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "luau/runtime/internal.h"

namespace luau::rt {
namespace {

// --- utf8

constexpr std::uint32_t max_unicode = 0x10FFFF;

// Decodes one sequence; null when it is invalid (overlong, too large, a surrogate, cut short).
const char* decodeUtf8(const char* s, std::uint32_t* out) {
    static const std::uint32_t limits[] = {~0u, 0x80, 0x800, 0x10000u, 0x200000u, 0x4000000u};
    auto c = static_cast<unsigned char>(s[0]);
    std::uint32_t res = 0;
    if (c < 0x80) {
        res = c;
    } else {
        int count = 0;
        for (; c & 0x40; c = static_cast<unsigned char>(c << 1)) {
            auto cc = static_cast<unsigned char>(s[++count]);
            if ((cc & 0xC0) != 0x80) return nullptr;
            res = (res << 6) | (cc & 0x3F);
        }
        res |= (std::uint32_t(c & 0x7F) << (count * 5));
        if (count > 3 || res > max_unicode || res < limits[count] || (res >= 0xD800 && res <= 0xDFFF)) return nullptr;
        s += count;
    }
    if (out) *out = res;
    return s + 1;
}

int relativePosition(int pos, std::size_t len) {
    if (pos >= 0) return pos;
    if (std::size_t(-pos) > len) return 0;
    return int(len) + pos + 1;
}

void pushUtf8(lua_State* L, int arg, luaL_Strbuf* b) {
    double n = luau::luaL_checknumber(L, arg);
    if (n < 0 || n > max_unicode) luau::luaL_argerrorL(L, arg, "value out of range");
    auto x = std::uint32_t(n);
    char buf[8];
    int len = 0;
    if (x < 0x80) {
        buf[len++] = char(x);
    } else if (x < 0x800) {
        buf[len++] = char(0xC0 | (x >> 6));
        buf[len++] = char(0x80 | (x & 0x3F));
    } else if (x < 0x10000) {
        buf[len++] = char(0xE0 | (x >> 12));
        buf[len++] = char(0x80 | ((x >> 6) & 0x3F));
        buf[len++] = char(0x80 | (x & 0x3F));
    } else {
        buf[len++] = char(0xF0 | (x >> 18));
        buf[len++] = char(0x80 | ((x >> 12) & 0x3F));
        buf[len++] = char(0x80 | ((x >> 6) & 0x3F));
        buf[len++] = char(0x80 | (x & 0x3F));
    }
    luau::luaL_addlstring(b, buf, std::size_t(len));
}

int utf8Char(lua_State* L) {
    luaL_Strbuf b;
    luau::luaL_buffinit(L, &b);
    for (int i = 1, n = ::lua_gettop(L); i <= n; ++i) pushUtf8(L, i, &b);
    luau::luaL_pushresult(&b);
    return 1;
}

int utf8Len(lua_State* L) {
    std::size_t len = 0;
    const char* s = luau::luaL_checklstring(L, 1, &len);
    int posi = relativePosition(luau::luaL_optinteger(L, 2, 1), len);
    int posj = relativePosition(luau::luaL_optinteger(L, 3, -1), len);
    if (!(1 <= posi && std::size_t(posi) - 1 <= len)) luau::luaL_argerrorL(L, 2, "initial position out of string");
    if (!(std::size_t(posj) <= len)) luau::luaL_argerrorL(L, 3, "final position out of string");
    int n = 0;
    for (int i = posi - 1; i < posj;) {
        const char* next = decodeUtf8(s + i, nullptr);
        if (!next) {
            ::lua_pushnil(L);
            ::lua_pushnumber(L, i + 1);
            return 2;
        }
        i = int(next - s);
        ++n;
    }
    ::lua_pushnumber(L, n);
    return 1;
}

int utf8Codepoint(lua_State* L) {
    std::size_t len = 0;
    const char* s = luau::luaL_checklstring(L, 1, &len);
    int posi = relativePosition(luau::luaL_optinteger(L, 2, 1), len);
    int pose = relativePosition(luau::luaL_optinteger(L, 3, posi), len);
    if (posi < 1) luau::luaL_argerrorL(L, 2, "out of range");
    if (std::size_t(pose) > len) luau::luaL_argerrorL(L, 3, "out of range");
    if (posi > pose) return 0;
    if (pose - posi >= 8000) raise(L, "string slice too long");
    luau::luaL_checkstack(L, pose - posi + 1, "string slice too long");
    int n = 0;
    const char* end = s + pose;
    for (const char* p = s + posi - 1; p < end;) {
        std::uint32_t code = 0;
        p = decodeUtf8(p, &code);
        if (!p) raise(L, "invalid UTF-8 code");
        ::lua_pushnumber(L, code);
        ++n;
    }
    return n;
}

bool isContinuation(const char* p) { return (static_cast<unsigned char>(*p) & 0xC0) == 0x80; }

int utf8Offset(lua_State* L) {
    std::size_t len = 0;
    const char* s = luau::luaL_checklstring(L, 1, &len);
    int n = luau::luaL_optinteger(L, 2, 1);  // the first character's, when not given
    int posi = n >= 0 ? 1 : int(len) + 1;
    posi = relativePosition(luau::luaL_optinteger(L, 3, posi), len);
    if (!(1 <= posi && std::size_t(posi) - 1 <= len)) luau::luaL_argerrorL(L, 3, "position out of range");
    posi -= 1;
    if (n == 0) {
        while (posi > 0 && isContinuation(s + posi)) --posi;
    } else {
        if (isContinuation(s + posi)) raise(L, "initial position is a continuation byte");
        if (n < 0) {
            while (n < 0 && posi > 0) {
                do --posi;
                while (posi > 0 && isContinuation(s + posi));
                ++n;
            }
        } else {
            --n;
            while (n > 0 && std::size_t(posi) < len) {
                do ++posi;
                while (isContinuation(s + posi));
                --n;
            }
        }
    }
    if (n == 0) ::lua_pushnumber(L, posi + 1);
    else ::lua_pushnil(L);
    return 1;
}

int utf8CodesIterator(lua_State* L) {
    std::size_t len = 0;
    const char* s = luau::luaL_checklstring(L, 1, &len);
    int i = int(luau::luaL_checknumber(L, 2)) - 1;
    if (i < 0) i = 0;
    else if (std::size_t(i) < len) {
        ++i;
        while (isContinuation(s + i)) ++i;
    }
    if (std::size_t(i) >= len) return 0;
    std::uint32_t code = 0;
    const char* next = decodeUtf8(s + i, &code);
    if (!next || (std::size_t(next - s) < len && isContinuation(next))) raise(L, "invalid UTF-8 code");
    ::lua_pushnumber(L, i + 1);
    ::lua_pushnumber(L, code);
    return 2;
}

int utf8Codes(lua_State* L) {
    luau::luaL_checklstring(L, 1, nullptr);
    ::lua_pushcfunction(L, utf8CodesIterator);
    ::lua_pushvalue(L, 1);
    ::lua_pushnumber(L, 0);
    return 3;
}

// --- buffer

constexpr std::size_t max_buffer_size = std::size_t(1) << 30;

unsigned char* checkBuffer(lua_State* L, int arg, std::size_t* len) {
    unsigned char* b = toBuffer(L, arg, len);
    if (!b) luau::luaL_typeerrorL(L, arg, "buffer");
    return b;
}

std::size_t checkAccess(lua_State* L, std::size_t len, int arg, std::size_t size) {
    double offset = luau::luaL_checknumber(L, arg);
    if (!(offset >= 0) || offset + double(size) > double(len)) raise(L, "buffer access out of bounds");
    return std::size_t(offset);
}

int bufCreate(lua_State* L) {
    double size = luau::luaL_checknumber(L, 1);
    if (!(size >= 0)) luau::luaL_argerrorL(L, 1, "size");
    if (size > double(max_buffer_size)) raise(L, "buffer size too large");
    newBuffer(L, std::size_t(size));
    return 1;
}

int bufFromstring(lua_State* L) {
    std::size_t len = 0;
    const char* s = luau::luaL_checklstring(L, 1, &len);
    if (len > max_buffer_size) raise(L, "buffer size too large");
    std::memcpy(newBuffer(L, len), s, len);
    return 1;
}

int bufTostring(lua_State* L) {
    std::size_t len = 0;
    unsigned char* b = checkBuffer(L, 1, &len);
    ::lua_pushlstring(L, reinterpret_cast<const char*>(b), len);
    return 1;
}

int bufLen(lua_State* L) {
    std::size_t len = 0;
    checkBuffer(L, 1, &len);
    ::lua_pushnumber(L, double(len));
    return 1;
}

template <typename T>
int bufRead(lua_State* L) {
    std::size_t len = 0;
    unsigned char* b = checkBuffer(L, 1, &len);
    std::size_t offset = checkAccess(L, len, 2, sizeof(T));
    T v;
    std::memcpy(&v, b + offset, sizeof v);
    ::lua_pushnumber(L, double(v));
    return 1;
}

template <typename T>
int bufWrite(lua_State* L) {
    std::size_t len = 0;
    unsigned char* b = checkBuffer(L, 1, &len);
    std::size_t offset = checkAccess(L, len, 2, sizeof(T));
    double n = luau::luaL_checknumber(L, 3);
    T v;
    if constexpr (std::is_floating_point_v<T>) {
        v = T(n);
    } else {
        // Integers wrap to their width, as Luau's do.
        double wrapped = std::isfinite(n) ? std::fmod(std::trunc(n), 4294967296.0) : 0;
        if (wrapped < 0) wrapped += 4294967296.0;
        v = T(std::uint32_t(wrapped));
    }
    std::memcpy(b + offset, &v, sizeof v);
    return 0;
}

int bufReadstring(lua_State* L) {
    std::size_t len = 0;
    unsigned char* b = checkBuffer(L, 1, &len);
    double count = luau::luaL_checknumber(L, 3);
    if (!(count >= 0)) luau::luaL_argerrorL(L, 3, "count");
    std::size_t offset = checkAccess(L, len, 2, std::size_t(count));
    ::lua_pushlstring(L, reinterpret_cast<const char*>(b + offset), std::size_t(count));
    return 1;
}

int bufWritestring(lua_State* L) {
    std::size_t len = 0;
    unsigned char* b = checkBuffer(L, 1, &len);
    std::size_t slen = 0;
    const char* s = luau::luaL_checklstring(L, 3, &slen);
    double count = luau::luaL_optnumber(L, 4, double(slen));
    if (!(count >= 0) || count > double(slen)) luau::luaL_argerrorL(L, 4, "string length overflow");
    std::size_t offset = checkAccess(L, len, 2, std::size_t(count));
    std::memcpy(b + offset, s, std::size_t(count));
    return 0;
}

int bufCopy(lua_State* L) {
    std::size_t tlen = 0, slen = 0;
    unsigned char* target = checkBuffer(L, 1, &tlen);
    double toffset = luau::luaL_checknumber(L, 2);
    unsigned char* source = checkBuffer(L, 3, &slen);
    double soffset = luau::luaL_optnumber(L, 4, 0);
    if (!(soffset >= 0) || soffset > double(slen)) raise(L, "buffer access out of bounds");
    double count = luau::luaL_optnumber(L, 5, double(slen) - soffset);
    if (!(count >= 0) || soffset + count > double(slen) || !(toffset >= 0) || toffset + count > double(tlen))
        raise(L, "buffer access out of bounds");
    std::memmove(target + std::size_t(toffset), source + std::size_t(soffset), std::size_t(count));
    return 0;
}

int bufFill(lua_State* L) {
    std::size_t len = 0;
    unsigned char* b = checkBuffer(L, 1, &len);
    double offset = luau::luaL_checknumber(L, 2);
    auto value = static_cast<unsigned char>(unsigned(static_cast<long long>(luau::luaL_checknumber(L, 3))));
    if (!(offset >= 0) || offset > double(len)) raise(L, "buffer access out of bounds");
    double count = luau::luaL_optnumber(L, 4, double(len) - offset);
    if (!(count >= 0) || offset + count > double(len)) raise(L, "buffer access out of bounds");
    std::memset(b + std::size_t(offset), value, std::size_t(count));
    return 0;
}

void checkBitRange(lua_State* L, std::size_t len, double bit_offset, double bit_count) {
    if (!(bit_count >= 0 && bit_count <= 32)) luau::luaL_argerrorL(L, 3, "bit count is out of range of [0; 32]");
    if (!(bit_offset >= 0) || bit_offset + bit_count > double(len) * 8) raise(L, "buffer access out of bounds");
}

int bufReadbits(lua_State* L) {
    std::size_t len = 0;
    unsigned char* b = checkBuffer(L, 1, &len);
    double bit_offset = luau::luaL_checknumber(L, 2);
    double bit_count = luau::luaL_checknumber(L, 3);
    checkBitRange(L, len, bit_offset, bit_count);
    auto offset = std::uint64_t(bit_offset);
    auto count = unsigned(bit_count);
    std::uint64_t result = 0;
    for (unsigned i = 0; i < count; ++i) {
        std::uint64_t bit = offset + i;
        result |= std::uint64_t((b[bit / 8] >> (bit % 8)) & 1) << i;
    }
    ::lua_pushnumber(L, double(result));
    return 1;
}

int bufWritebits(lua_State* L) {
    std::size_t len = 0;
    unsigned char* b = checkBuffer(L, 1, &len);
    double bit_offset = luau::luaL_checknumber(L, 2);
    double bit_count = luau::luaL_checknumber(L, 3);
    std::uint32_t value = luau::luaL_checkunsigned(L, 4);
    checkBitRange(L, len, bit_offset, bit_count);
    auto offset = std::uint64_t(bit_offset);
    auto count = unsigned(bit_count);
    for (unsigned i = 0; i < count; ++i) {
        std::uint64_t bit = offset + i;
        auto m = static_cast<unsigned char>(1u << (bit % 8));
        if ((value >> i) & 1) b[bit / 8] |= m;
        else b[bit / 8] &= static_cast<unsigned char>(~m);
    }
    return 0;
}

// --- vector

const float* vec(lua_State* L, int arg) { return luau::luaL_checkvector(L, arg); }

int vecCreate(lua_State* L) {
    double x = luau::luaL_checknumber(L, 1), y = luau::luaL_checknumber(L, 2), z = luau::luaL_optnumber(L, 3, 0);
    pushVector(L, float(x), float(y), float(z));
    return 1;
}

float dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

int vecMagnitude(lua_State* L) {
    const float* v = vec(L, 1);
    ::lua_pushnumber(L, std::sqrt(dot(v, v)));
    return 1;
}

int vecNormalize(lua_State* L) {
    const float* v = vec(L, 1);
    float inv = 1.0f / std::sqrt(dot(v, v));
    pushVector(L, v[0] * inv, v[1] * inv, v[2] * inv);
    return 1;
}

int vecCross(lua_State* L) {
    const float* a = vec(L, 1);
    const float* b = vec(L, 2);
    pushVector(L, a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]);
    return 1;
}

int vecDot(lua_State* L) {
    ::lua_pushnumber(L, dot(vec(L, 1), vec(L, 2)));
    return 1;
}

int vecAngle(lua_State* L) {
    const float* a = vec(L, 1);
    const float* b = vec(L, 2);
    const float* axis = luau::luaL_optvector(L, 3, nullptr);
    float c[3] = {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    double sin_a = std::sqrt(dot(c, c));
    double cos_a = dot(a, b);
    double angle = std::atan2(sin_a, cos_a);
    if (axis && dot(c, axis) < 0) angle = -angle;
    ::lua_pushnumber(L, angle);
    return 1;
}

template <float (*F)(float)>
int vecMap(lua_State* L) {
    const float* v = vec(L, 1);
    pushVector(L, F(v[0]), F(v[1]), F(v[2]));
    return 1;
}

float floorf_(float v) { return std::floor(v); }
float ceilf_(float v) { return std::ceil(v); }
float absf_(float v) { return std::fabs(v); }
float signf_(float v) { return v > 0 ? 1.0f : v < 0 ? -1.0f : 0.0f; }

int vecClamp(lua_State* L) {
    const float* v = vec(L, 1);
    const float* lo = vec(L, 2);
    const float* hi = vec(L, 3);
    for (int i = 0; i < 3; ++i) {
        if (lo[i] > hi[i]) raise(L, "max.%c must be greater than or equal to min.%c", "xyz"[i], "xyz"[i]);
    }
    float r[3];
    for (int i = 0; i < 3; ++i) r[i] = v[i] < lo[i] ? lo[i] : v[i] > hi[i] ? hi[i] : v[i];
    pushVector(L, r[0], r[1], r[2]);
    return 1;
}

// Per component as math.lerp: exact at both ends.
int vecLerp(lua_State* L) {
    const float* a = vec(L, 1);
    const float* b = vec(L, 2);
    auto t = float(luau::luaL_checknumber(L, 3));
    float r[3];
    for (int i = 0; i < 3; ++i) r[i] = t == 1.0f ? b[i] : a[i] + (b[i] - a[i]) * t;
    pushVector(L, r[0], r[1], r[2]);
    return 1;
}

template <bool Max>
int vecMinMax(lua_State* L) {
    int n = ::lua_gettop(L);
    const float* first = vec(L, 1);
    float r[3] = {first[0], first[1], first[2]};
    for (int i = 2; i <= n; ++i) {
        const float* v = vec(L, i);
        for (int k = 0; k < 3; ++k) r[k] = Max ? (v[k] > r[k] ? v[k] : r[k]) : (v[k] < r[k] ? v[k] : r[k]);
    }
    pushVector(L, r[0], r[1], r[2]);
    return 1;
}

}  // namespace

void openUtf8(lua_State* L) {
    static const luaL_Reg functions[] = {{"char", utf8Char}, {"len", utf8Len}, {"codepoint", utf8Codepoint},
                                         {"offset", utf8Offset}, {"codes", utf8Codes}, {nullptr, nullptr}};
    ::lua_createtable(L, 0, 6);
    setFunctions(L, functions);
    static const char pattern[] = "[\0-\x7F\xC2-\xFD][\x80-\xBF]*";
    ::lua_pushlstring(L, pattern, sizeof pattern - 1);
    ::lua_setfield(L, -2, "charpattern");
    ::lua_setfield(L, LUA_GLOBALSINDEX, "utf8");
}

void openBuffer(lua_State* L) {
    static const luaL_Reg functions[] = {
        {"create", bufCreate}, {"fromstring", bufFromstring}, {"tostring", bufTostring}, {"len", bufLen},
        {"readi8", bufRead<std::int8_t>}, {"readu8", bufRead<std::uint8_t>}, {"readi16", bufRead<std::int16_t>},
        {"readu16", bufRead<std::uint16_t>}, {"readi32", bufRead<std::int32_t>}, {"readu32", bufRead<std::uint32_t>},
        {"readf32", bufRead<float>}, {"readf64", bufRead<double>}, {"writei8", bufWrite<std::int8_t>},
        {"writeu8", bufWrite<std::uint8_t>}, {"writei16", bufWrite<std::int16_t>}, {"writeu16", bufWrite<std::uint16_t>},
        {"writei32", bufWrite<std::int32_t>}, {"writeu32", bufWrite<std::uint32_t>}, {"writef32", bufWrite<float>},
        {"writef64", bufWrite<double>}, {"readstring", bufReadstring}, {"writestring", bufWritestring},
        {"copy", bufCopy}, {"fill", bufFill}, {"readbits", bufReadbits}, {"writebits", bufWritebits},
        {nullptr, nullptr}};
    ::lua_createtable(L, 0, 28);
    setFunctions(L, functions);
    ::lua_setfield(L, LUA_GLOBALSINDEX, "buffer");
}

void openVector(lua_State* L) {
    static const luaL_Reg functions[] = {
        {"create", vecCreate}, {"magnitude", vecMagnitude}, {"normalize", vecNormalize}, {"cross", vecCross},
        {"dot", vecDot}, {"angle", vecAngle}, {"floor", vecMap<floorf_>}, {"ceil", vecMap<ceilf_>},
        {"abs", vecMap<absf_>}, {"sign", vecMap<signf_>}, {"clamp", vecClamp}, {"max", vecMinMax<true>},
        {"min", vecMinMax<false>}, {"lerp", vecLerp}, {nullptr, nullptr}};
    ::lua_createtable(L, 0, 16);
    setFunctions(L, functions);
    pushVector(L, 0, 0, 0);
    ::lua_setfield(L, -2, "zero");
    pushVector(L, 1, 1, 1);
    ::lua_setfield(L, -2, "one");
    ::lua_setfield(L, LUA_GLOBALSINDEX, "vector");
}

}  // namespace luau::rt
