// Plain values: script values kept outside the Luau state (nil, booleans, numbers, strings,
// vectors, object handles and tables of those), for mods' storage, saved state and options.
// checkPlainValue refuses anything else, or too deep or too large, before anything is read; the
// byte form is the one storage files and saved state share.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "core/result.h"
#include "scripting/glue.h"

struct lua_State;

namespace scripting {

struct PlainPair;

struct PlainValue {
    enum class Tag : std::uint8_t { nil = 0, boolean = 1, number = 2, string = 3, vector = 4, object = 5, table = 6 };
    Tag tag = Tag::nil;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::array<float, 3> vector{};
    ObjectHandle object;
    std::vector<PlainPair> table;  // pairs in the order they were read

    bool operator==(const PlainValue& other) const;
};

struct PlainPair {
    PlainValue key;
    PlainValue value;
    bool operator==(const PlainPair&) const = default;
};

inline constexpr std::uint64_t plain_value_budget = 16'777'216;
inline constexpr int plain_value_depth_limit = 32;

// Checks the value at the absolute `index` and all inside it, lowering `budget` by its cost;
// raises "<api>: ..." when it isn't plain, nests too deep or costs more than is left.
void checkPlainValue(lua_State* L, int index, std::string_view api, int depth, std::uint64_t& budget);
// The value at the absolute `index`, checked before; the stack is left as it was.
core::Result<PlainValue> readPlainValue(lua_State* L, int index, int depth = 0);
// Pushes the value; nil keys of decoded tables are passed over.
void pushPlainValue(lua_State* L, const PlainValue& value);
// What the value counts for in storage: a string's length, 64 a pair plus keys and values.
std::uint64_t plainValueSize(const PlainValue& value);

void encodePlainValue(core::ByteWriter& writer, const PlainValue& value);
// One value in the byte form; Damaged for short data, an unknown tag or tables 32 deep.
core::Result<PlainValue> decodePlainValue(core::ByteReader& reader, int depth = 0);

}  // namespace scripting
