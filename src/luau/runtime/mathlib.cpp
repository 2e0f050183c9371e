// Luau's math additions (clamp, sign, round, noise, lerp, map, isnan, isinf, isfinite; max and
// min with Luau's NaN order) over LuaJIT's math library, and the bit32 library with its unsigned
// 32-bit results.
#include <cmath>
#include <cstdint>

#include "luau/runtime/internal.h"

namespace luau::rt {
namespace {

double checkNumber(lua_State* L, int arg) { return luau::luaL_checknumber(L, arg); }

int mathClamp(lua_State* L) {
    double v = checkNumber(L, 1), min = checkNumber(L, 2), max = checkNumber(L, 3);
    if (min > max) raise(L, "max must be greater than or equal to min");
    ::lua_pushnumber(L, v < min ? min : v > max ? max : v);
    return 1;
}

// Luau keeps the first argument unless a later one compares past it, so a NaN first wins and a
// NaN later is passed over; LuaJIT's max and min do the opposite.
template <bool Max>
int mathMinMax(lua_State* L) {
    double result = checkNumber(L, 1);
    const int n = ::lua_gettop(L);
    for (int i = 2; i <= n; ++i) {
        double v = checkNumber(L, i);
        if (Max ? v > result : v < result) result = v;
    }
    ::lua_pushnumber(L, result);
    return 1;
}

int mathSign(lua_State* L) {
    double v = checkNumber(L, 1);
    ::lua_pushnumber(L, v > 0 ? 1 : v < 0 ? -1 : 0);
    return 1;
}

int mathRound(lua_State* L) {
    ::lua_pushnumber(L, std::round(checkNumber(L, 1)));  // halves away from zero
    return 1;
}

int mathLerp(lua_State* L) {
    double a = checkNumber(L, 1), b = checkNumber(L, 2), t = checkNumber(L, 3);
    ::lua_pushnumber(L, t == 1 ? b : a + (b - a) * t);
    return 1;
}

int mathMap(lua_State* L) {
    double x = checkNumber(L, 1), inmin = checkNumber(L, 2), inmax = checkNumber(L, 3);
    double outmin = checkNumber(L, 4), outmax = checkNumber(L, 5);
    ::lua_pushnumber(L, outmin + (x - inmin) * (outmax - outmin) / (inmax - inmin));
    return 1;
}

int mathIsnan(lua_State* L) { ::lua_pushboolean(L, std::isnan(checkNumber(L, 1))); return 1; }
int mathIsinf(lua_State* L) { ::lua_pushboolean(L, std::isinf(checkNumber(L, 1))); return 1; }
int mathIsfinite(lua_State* L) { ::lua_pushboolean(L, std::isfinite(checkNumber(L, 1))); return 1; }

// Ken Perlin's improved noise, with his permutation.
const unsigned char perlin_permutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103, 30,  69,  142,
    8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,  197, 62,  94,  252, 219, 203,
    117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165,
    71,  134, 139, 48,  27,  166, 77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,
    55,  46,  245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,
    18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250,
    124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,  182, 189,
    28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,
    129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
    242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,
    181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114,
    67,  29,  24,  72,  243, 141, 128, 195, 78,  66,  215, 61,  156, 180};

float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
float lerp(float t, float a, float b) { return a + t * (b - a); }

float grad(unsigned char hash, float x, float y, float z) {
    unsigned char h = hash & 15;
    float u = h < 8 ? x : y;
    float v = h < 4 ? y : (h == 12 || h == 14) ? x : z;
    return ((h & 1) ? -u : u) + ((h & 2) ? -v : v);
}

float perlin(float x, float y, float z) {
    auto p = [](int i) { return int(perlin_permutation[i & 255]); };
    float xf = std::floor(x), yf = std::floor(y), zf = std::floor(z);
    int xi = int(xf) & 255, yi = int(yf) & 255, zi = int(zf) & 255;
    x -= xf;
    y -= yf;
    z -= zf;
    float u = fade(x), v = fade(y), w = fade(z);
    int a = p(xi) + yi, aa = p(a) + zi, ab = p(a + 1) + zi;
    int b = p(xi + 1) + yi, ba = p(b) + zi, bb = p(b + 1) + zi;
    return lerp(w,
                lerp(v, lerp(u, grad(p(aa), x, y, z), grad(p(ba), x - 1, y, z)),
                     lerp(u, grad(p(ab), x, y - 1, z), grad(p(bb), x - 1, y - 1, z))),
                lerp(v, lerp(u, grad(p(aa + 1), x, y, z - 1), grad(p(ba + 1), x - 1, y, z - 1)),
                     lerp(u, grad(p(ab + 1), x, y - 1, z - 1), grad(p(bb + 1), x - 1, y - 1, z - 1))));
}

int mathNoise(lua_State* L) {
    double x = checkNumber(L, 1);
    double y = luau::luaL_optnumber(L, 2, 0);
    double z = luau::luaL_optnumber(L, 3, 0);
    ::lua_pushnumber(L, perlin(float(x), float(y), float(z)));
    return 1;
}

// --- bit32

std::uint32_t checkBits(lua_State* L, int arg) {
    double n = checkNumber(L, arg);
    if (!std::isfinite(n)) return 0;
    double wrapped = std::fmod(std::trunc(n), 4294967296.0);
    if (wrapped < 0) wrapped += 4294967296.0;
    return std::uint32_t(wrapped);
}

int pushBits(lua_State* L, std::uint32_t v) {
    ::lua_pushnumber(L, double(v));
    return 1;
}

std::uint32_t shiftLeft(std::uint32_t x, int disp) {
    if (disp <= -32 || disp >= 32) return 0;
    return disp >= 0 ? x << disp : x >> -disp;
}

int bitBand(lua_State* L) {
    std::uint32_t r = 0xffffffffu;
    for (int i = 1, n = ::lua_gettop(L); i <= n; ++i) r &= checkBits(L, i);
    return pushBits(L, r);
}

int bitBor(lua_State* L) {
    std::uint32_t r = 0;
    for (int i = 1, n = ::lua_gettop(L); i <= n; ++i) r |= checkBits(L, i);
    return pushBits(L, r);
}

int bitBxor(lua_State* L) {
    std::uint32_t r = 0;
    for (int i = 1, n = ::lua_gettop(L); i <= n; ++i) r ^= checkBits(L, i);
    return pushBits(L, r);
}

int bitBtest(lua_State* L) {
    std::uint32_t r = 0xffffffffu;
    for (int i = 1, n = ::lua_gettop(L); i <= n; ++i) r &= checkBits(L, i);
    ::lua_pushboolean(L, r != 0);
    return 1;
}

int bitBnot(lua_State* L) { return pushBits(L, ~checkBits(L, 1)); }
int bitLshift(lua_State* L) { return pushBits(L, shiftLeft(checkBits(L, 1), luau::luaL_checkinteger(L, 2))); }
int bitRshift(lua_State* L) { return pushBits(L, shiftLeft(checkBits(L, 1), -luau::luaL_checkinteger(L, 2))); }

int bitArshift(lua_State* L) {
    std::uint32_t x = checkBits(L, 1);
    int disp = luau::luaL_checkinteger(L, 2);
    if (disp < 0 || !(x & 0x80000000u)) return pushBits(L, shiftLeft(x, -disp));
    if (disp >= 32) return pushBits(L, 0xffffffffu);
    return pushBits(L, (x >> disp) | ~(0xffffffffu >> disp));
}

std::uint32_t rotate(std::uint32_t x, int disp) {
    disp &= 31;
    return disp == 0 ? x : (x << disp) | (x >> (32 - disp));
}

int bitLrotate(lua_State* L) { return pushBits(L, rotate(checkBits(L, 1), luau::luaL_checkinteger(L, 2))); }
int bitRrotate(lua_State* L) { return pushBits(L, rotate(checkBits(L, 1), -luau::luaL_checkinteger(L, 2))); }

void fieldArgs(lua_State* L, int farg, int& field, int& width) {
    field = luau::luaL_checkinteger(L, farg);
    width = luau::luaL_optinteger(L, farg + 1, 1);
    if (field < 0) luau::luaL_argerrorL(L, farg, "field cannot be negative");
    if (width <= 0) luau::luaL_argerrorL(L, farg + 1, "width must be positive");
    if (field + width > 32) raise(L, "trying to access non-existent bits");
}

std::uint32_t mask(int width) { return width == 32 ? 0xffffffffu : ((1u << width) - 1); }

int bitExtract(lua_State* L) {
    std::uint32_t n = checkBits(L, 1);
    int field = 0, width = 0;
    fieldArgs(L, 2, field, width);
    return pushBits(L, (n >> field) & mask(width));
}

int bitReplace(lua_State* L) {
    std::uint32_t n = checkBits(L, 1);
    std::uint32_t v = checkBits(L, 2);
    int field = 0, width = 0;
    fieldArgs(L, 3, field, width);
    std::uint32_t m = mask(width);
    return pushBits(L, (n & ~(m << field)) | ((v & m) << field));
}

int bitCountlz(lua_State* L) {
    std::uint32_t v = checkBits(L, 1);
    return pushBits(L, v == 0 ? 32 : std::uint32_t(__builtin_clz(v)));
}

int bitCountrz(lua_State* L) {
    std::uint32_t v = checkBits(L, 1);
    return pushBits(L, v == 0 ? 32 : std::uint32_t(__builtin_ctz(v)));
}

int bitByteswap(lua_State* L) { return pushBits(L, __builtin_bswap32(checkBits(L, 1))); }

// Luau's generator (PCG32), so that its argument checks are Luau's and its state is the state's own.
std::uint32_t pcg32(std::uint64_t& state) {
    std::uint64_t old = state;
    state = old * 6364136223846793005ULL + (105 | 1);
    auto shifted = std::uint32_t(((old >> 18u) ^ old) >> 27u);
    auto rot = std::uint32_t(old >> 59u);
    return (shifted >> rot) | (shifted << ((-std::int32_t(rot)) & 31));
}

void seedPcg32(std::uint64_t& state, std::uint64_t seed) {
    state = 0;
    pcg32(state);
    state += seed;
    pcg32(state);
}

int mathRandom(lua_State* L) {
    std::uint64_t& state = global(L)->random_state;
    switch (::lua_gettop(L)) {
    case 0: {
        std::uint32_t lo = pcg32(state);
        std::uint32_t hi = pcg32(state);
        ::lua_pushnumber(L, std::ldexp(double(lo | (std::uint64_t(hi) << 32)), -64));
        return 1;
    }
    case 1: {
        int u = luau::luaL_checkinteger(L, 1);
        if (u < 1) luau::luaL_argerrorL(L, 1, "interval is empty");
        std::uint64_t x = std::uint64_t(u) * pcg32(state);
        ::lua_pushnumber(L, double(1 + std::int64_t(x >> 32)));
        return 1;
    }
    case 2: {
        int l = luau::luaL_checkinteger(L, 1);
        int u = luau::luaL_checkinteger(L, 2);
        if (l > u) luau::luaL_argerrorL(L, 2, "interval is empty");
        std::uint32_t width = std::uint32_t(u) - std::uint32_t(l);
        if (width == 0xffffffffu) luau::luaL_argerrorL(L, 2, "interval is too large");
        std::uint64_t x = std::uint64_t(width + 1) * pcg32(state);
        ::lua_pushnumber(L, double(std::int64_t(l) + std::int64_t(x >> 32)));
        return 1;
    }
    default: raise(L, "wrong number of arguments");
    }
}

int mathRandomseed(lua_State* L) {
    seedPcg32(global(L)->random_state, std::uint64_t(std::int64_t(luau::luaL_checkinteger(L, 1))));
    return 0;
}

}  // namespace

void seedRandom(lua_State* L, std::uint64_t seed) { seedPcg32(global(L)->random_state, seed); }

void openMath(lua_State* L) {
    ::lua_pushcfunction(L, ::luaopen_math);
    ::lua_call(L, 0, 1);
    static const luaL_Reg functions[] = {
        {"clamp", mathClamp}, {"sign", mathSign}, {"round", mathRound}, {"noise", mathNoise},
        {"lerp", mathLerp}, {"map", mathMap}, {"isnan", mathIsnan}, {"isinf", mathIsinf},
        {"isfinite", mathIsfinite}, {"max", mathMinMax<true>}, {"min", mathMinMax<false>},
        {"random", mathRandom}, {"randomseed", mathRandomseed}, {nullptr, nullptr}};
    setFunctions(L, functions);
    ::lua_pushnumber(L, 2 * M_PI);
    ::lua_setfield(L, -2, "tau");
    ::lua_pushnumber(L, M_SQRT2);
    ::lua_setfield(L, -2, "sqrt2");
    ::lua_pushnil(L);
    ::lua_setfield(L, -2, "mod");  // a Lua 5.0 leftover Luau doesn't have
    ::lua_settop(L, -2);
}

void openBit32(lua_State* L) {
    static const luaL_Reg functions[] = {
        {"band", bitBand}, {"bor", bitBor}, {"bxor", bitBxor}, {"btest", bitBtest}, {"bnot", bitBnot},
        {"lshift", bitLshift}, {"rshift", bitRshift}, {"arshift", bitArshift}, {"lrotate", bitLrotate},
        {"rrotate", bitRrotate}, {"extract", bitExtract}, {"replace", bitReplace}, {"countlz", bitCountlz},
        {"countrz", bitCountrz}, {"byteswap", bitByteswap}, {nullptr, nullptr}};
    ::lua_createtable(L, 0, 16);
    setFunctions(L, functions);
    ::lua_setfield(L, LUA_GLOBALSINDEX, "bit32");
}

}  // namespace luau::rt
