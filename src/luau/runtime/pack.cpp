// string.pack, string.unpack and string.packsize: binary packing by format, as Luau has them.
#include <cstdint>
#include <cstring>
#include <string>

#include "luau/runtime/internal.h"

namespace luau::rt {
namespace {

enum class Kind { integer, unsigned_integer, float32, float64, fixed_string, sized_string, zero_string, padding, align, none };

struct Format {
    const char* p;
    const char* end;
    bool little = true;
    int max_align = 1;
};

struct Item {
    Kind kind = Kind::none;
    int size = 0;
    int align_pad = 0;
};

bool readNumber(Format& f, int& out) {
    if (f.p >= f.end || *f.p < '0' || *f.p > '9') return false;
    // The whole count is read, up to where one more digit could overflow; a size past the largest
    // result is refused by the caller, not read as a smaller one followed by stray digits.
    long long n = 0;
    do n = n * 10 + (*f.p++ - '0');
    while (f.p < f.end && *f.p >= '0' && *f.p <= '9' && n <= (0x7fffffffLL - 9) / 10);
    out = int(n);
    return true;
}

int sizeOrDefault(lua_State* L, Format& f, int fallback) {
    int n = fallback;
    if (readNumber(f, n) && (n < 1 || n > 16)) raise(L, "integral size (%d) out of limits [1,16]", n);
    return n;
}

Item nextOption(lua_State* L, Format& f, std::size_t total) {
    Item item;
    char c = *f.p++;
    switch (c) {
    case 'b': item = {Kind::integer, 1}; break;
    case 'B': item = {Kind::unsigned_integer, 1}; break;
    case 'h': item = {Kind::integer, 2}; break;
    case 'H': item = {Kind::unsigned_integer, 2}; break;
    case 'i': item = {Kind::integer, sizeOrDefault(L, f, 4)}; break;
    case 'I': item = {Kind::unsigned_integer, sizeOrDefault(L, f, 4)}; break;
    case 'l': case 'j': item = {Kind::integer, 8}; break;
    case 'L': case 'J': case 'T': item = {Kind::unsigned_integer, 8}; break;
    case 'f': item = {Kind::float32, 4}; break;
    case 'd': case 'n': item = {Kind::float64, 8}; break;
    case 's': item = {Kind::sized_string, sizeOrDefault(L, f, 8)}; break;
    case 'c': {
        int n = -1;
        if (!readNumber(f, n)) raise(L, "missing size for format option 'c'");
        item = {Kind::fixed_string, n};
        break;
    }
    case 'z': item = {Kind::zero_string, 0}; break;
    case 'x': item = {Kind::padding, 1}; break;
    case 'X': {
        if (f.p >= f.end || *f.p == 'X') raise(L, "invalid next option for option 'X'");
        Item next = nextOption(L, f, total);
        if (next.kind == Kind::fixed_string || next.size == 0) raise(L, "invalid next option for option 'X'");
        item = {Kind::align, next.size};
        break;
    }
    case ' ': break;
    case '<': f.little = true; break;
    case '>': f.little = false; break;
    case '=': f.little = true; break;
    case '!': f.max_align = sizeOrDefault(L, f, 8); break;
    default: raise(L, "invalid format option '%c'", c);
    }
    int align = item.kind == Kind::align ? item.size
                : (item.kind == Kind::integer || item.kind == Kind::unsigned_integer || item.kind == Kind::float32 ||
                   item.kind == Kind::float64)
                    ? item.size
                    : 1;
    if (align > 1 && f.max_align > 1) {
        if (align > f.max_align) align = f.max_align;
        if ((align & (align - 1)) != 0) raise(L, "format asks for alignment not power of 2");
        item.align_pad = int((align - (total & std::size_t(align - 1))) & std::size_t(align - 1));
    }
    if (item.kind == Kind::align) item.size = 0;
    return item;
}

void putInteger(std::string& out, std::uint64_t v, int size, bool little) {
    char bytes[16];
    for (int i = 0; i < size; ++i) {
        bytes[little ? i : size - 1 - i] = char(i < 8 ? (v >> (8 * i)) & 0xff : ((std::int64_t(v) < 0) ? 0xff : 0));
    }
    out.append(bytes, std::size_t(size));
}

std::uint64_t getInteger(const unsigned char* p, int size, bool little, bool is_signed) {
    std::uint64_t v = 0;
    int limit = size > 8 ? 8 : size;
    for (int i = limit - 1; i >= 0; --i) v = (v << 8) | p[little ? i : size - 1 - i];
    if (is_signed && size < 8) {
        std::uint64_t mask = std::uint64_t(1) << (size * 8 - 1);
        v = (v ^ mask) - mask;
    }
    return v;
}

}  // namespace

int stringPack(lua_State* L) {
    std::size_t flen = 0;
    const char* fmt = luau::luaL_checklstring(L, 1, &flen);
    // The format's fixed sizes are added up first, so that nothing past the largest string is built.
    std::size_t fixed = 0;
    for (Format sizes{fmt, fmt + flen}; sizes.p < sizes.end;) {
        Item item = nextOption(L, sizes, fixed);
        fixed += std::size_t(item.align_pad) + std::size_t(item.size);
        if (fixed > max_string_size) luau::luaL_argerrorL(L, 1, "format result too large");
    }
    Format f{fmt, fmt + flen};
    std::string out;
    int arg = 1;
    while (f.p < f.end) {
        Item item = nextOption(L, f, out.size());
        // Nothing past the largest string is built.
        if (std::size_t(item.align_pad) + std::size_t(item.size) > max_string_size - out.size())
            luau::luaL_argerrorL(L, 1, "format result too large");
        out.append(std::size_t(item.align_pad), '\0');
        switch (item.kind) {
        case Kind::integer:
        case Kind::unsigned_integer: {
            double n = luau::luaL_checknumber(L, ++arg);
            auto v = std::int64_t(n);
            if (item.size < 8) {
                std::int64_t limit = std::int64_t(1) << (item.size * 8 - 1);
                bool fits = item.kind == Kind::integer ? (-limit <= v && v < limit) : (v >= -limit && std::uint64_t(v) < std::uint64_t(limit) * 2);
                if (!fits) luau::luaL_argerrorL(L, arg, "integer overflow");
            }
            putInteger(out, std::uint64_t(v), item.size, f.little);
            break;
        }
        case Kind::float32: {
            float v = float(luau::luaL_checknumber(L, ++arg));
            std::uint32_t bits = 0;
            std::memcpy(&bits, &v, 4);
            putInteger(out, bits, 4, f.little);
            break;
        }
        case Kind::float64: {
            double v = luau::luaL_checknumber(L, ++arg);
            std::uint64_t bits = 0;
            std::memcpy(&bits, &v, 8);
            putInteger(out, bits, 8, f.little);
            break;
        }
        case Kind::fixed_string: {
            std::size_t len = 0;
            const char* s = luau::luaL_checklstring(L, ++arg, &len);
            if (len > std::size_t(item.size)) luau::luaL_argerrorL(L, arg, "string longer than given size");
            out.append(s, len);
            out.append(std::size_t(item.size) - len, '\0');
            break;
        }
        case Kind::sized_string: {
            std::size_t len = 0;
            const char* s = luau::luaL_checklstring(L, ++arg, &len);
            if (item.size < 8 && len >= (std::size_t(1) << (item.size * 8)))
                luau::luaL_argerrorL(L, arg, "string length does not fit in given size");
            if (len > max_string_size - out.size() - std::size_t(item.size)) luau::luaL_argerrorL(L, 1, "format result too large");
            putInteger(out, len, item.size, f.little);
            out.append(s, len);
            break;
        }
        case Kind::zero_string: {
            std::size_t len = 0;
            const char* s = luau::luaL_checklstring(L, ++arg, &len);
            if (std::strlen(s) != len) luau::luaL_argerrorL(L, arg, "string contains zeros");
            if (len >= max_string_size - out.size()) luau::luaL_argerrorL(L, 1, "format result too large");
            out.append(s, len);
            out += '\0';
            break;
        }
        case Kind::padding: out += '\0'; break;
        default: break;
        }
    }
    ::lua_pushlstring(L, out.data(), out.size());
    return 1;
}

int stringPacksize(lua_State* L) {
    std::size_t flen = 0;
    const char* fmt = luau::luaL_checklstring(L, 1, &flen);
    Format f{fmt, fmt + flen};
    std::size_t total = 0;
    while (f.p < f.end) {
        Item item = nextOption(L, f, total);
        if (item.kind == Kind::sized_string || item.kind == Kind::zero_string)
            luau::luaL_argerrorL(L, 1, "variable-length format");
        total += std::size_t(item.align_pad) + std::size_t(item.size);
        if (total > max_string_size) luau::luaL_argerrorL(L, 1, "format result too large");
    }
    ::lua_pushnumber(L, double(total));
    return 1;
}

int stringUnpack(lua_State* L) {
    std::size_t flen = 0;
    const char* fmt = luau::luaL_checklstring(L, 1, &flen);
    std::size_t len = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(luau::luaL_checklstring(L, 2, &len));
    int init = luau::luaL_optinteger(L, 3, 1);
    if (init < 0) init = int(len) + init + 1;
    if (init < 1 || std::size_t(init) - 1 > len) luau::luaL_argerrorL(L, 3, "initial position out of string");
    std::size_t pos = std::size_t(init) - 1;
    Format f{fmt, fmt + flen};
    int results = 0;
    auto need = [&](std::size_t n) {
        if (n > len - pos) luau::luaL_argerrorL(L, 2, "data string too short");
    };
    while (f.p < f.end) {
        Item item = nextOption(L, f, pos);
        need(std::size_t(item.align_pad));
        pos += std::size_t(item.align_pad);
        ::luaL_checkstack(L, 2, "too many results");
        switch (item.kind) {
        case Kind::integer:
        case Kind::unsigned_integer: {
            need(std::size_t(item.size));
            std::uint64_t v = getInteger(data + pos, item.size, f.little, item.kind == Kind::integer);
            if (item.size > 8) {
                // The bytes past the eighth must only extend the sign, or the value is lost.
                unsigned char fill = item.kind == Kind::integer && std::int64_t(v) < 0 ? 0xFF : 0;
                for (int i = 8; i < item.size; ++i)
                    if (data[pos + std::size_t(f.little ? i : item.size - 1 - i)] != fill)
                        raise(L, "%d-byte integer does not fit into Lua Integer", item.size);
            }
            ::lua_pushnumber(L, item.kind == Kind::integer ? double(std::int64_t(v)) : double(v));
            pos += std::size_t(item.size);
            ++results;
            break;
        }
        case Kind::float32: {
            need(4);
            auto bits = std::uint32_t(getInteger(data + pos, 4, f.little, false));
            float v = 0;
            std::memcpy(&v, &bits, 4);
            ::lua_pushnumber(L, v);
            pos += 4;
            ++results;
            break;
        }
        case Kind::float64: {
            need(8);
            std::uint64_t bits = getInteger(data + pos, 8, f.little, false);
            double v = 0;
            std::memcpy(&v, &bits, 8);
            ::lua_pushnumber(L, v);
            pos += 8;
            ++results;
            break;
        }
        case Kind::fixed_string:
            need(std::size_t(item.size));
            ::lua_pushlstring(L, reinterpret_cast<const char*>(data + pos), std::size_t(item.size));
            pos += std::size_t(item.size);
            ++results;
            break;
        case Kind::sized_string: {
            need(std::size_t(item.size));
            std::uint64_t n = getInteger(data + pos, item.size, f.little, false);
            pos += std::size_t(item.size);
            need(std::size_t(n));
            ::lua_pushlstring(L, reinterpret_cast<const char*>(data + pos), std::size_t(n));
            pos += std::size_t(n);
            ++results;
            break;
        }
        case Kind::zero_string: {
            std::size_t n = 0;
            while (pos + n < len && data[pos + n] != 0) ++n;
            if (pos + n >= len) luau::luaL_argerrorL(L, 2, "unfinished string for format 'z'");
            ::lua_pushlstring(L, reinterpret_cast<const char*>(data + pos), n);
            pos += n + 1;
            ++results;
            break;
        }
        case Kind::padding:
            need(1);
            pos += 1;
            break;
        default: break;
        }
    }
    ::lua_pushnumber(L, double(pos + 1));
    return results + 1;
}

}  // namespace luau::rt
