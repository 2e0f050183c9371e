#include "scripting/plain_value.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "luau/runtime/lua.h"
#include "luau/runtime/lualib.h"
#include "scripting/script_host.h"

namespace scripting {
namespace {

constexpr std::uint8_t byte_nil = 0, byte_false = 1, byte_true = 2, byte_number = 3, byte_string = 4,
                       byte_vector = 5, byte_object = 6, byte_table = 7;

}  // namespace

bool PlainValue::operator==(const PlainValue& other) const {
    if (tag != other.tag) return false;
    switch (tag) {
    case Tag::nil: return true;
    case Tag::boolean: return boolean == other.boolean;
    case Tag::number: return std::bit_cast<std::uint64_t>(number) == std::bit_cast<std::uint64_t>(other.number);
    case Tag::string: return string == other.string;
    case Tag::vector:
        return std::memcmp(vector.data(), other.vector.data(), sizeof vector) == 0;
    case Tag::object: return object == other.object;
    case Tag::table: return table == other.table;
    }
    return false;
}

void checkPlainValue(lua_State* L, int index, std::string_view api, int depth, std::uint64_t& budget) {
    if (!lua_checkstack(L, 5)) raiseMessage(L, {api, ": out of memory"});
    const int type = lua_type(L, index);
    std::uint64_t cost = 32;
    if (type == LUA_TSTRING) cost += optString(L, index)->size();
    if (budget < cost) raiseMessage(L, {api, ": too much data to keep, more than 16MiB"});
    budget -= cost;
    switch (type) {
    case LUA_TNIL:
    case LUA_TBOOLEAN:
    case LUA_TNUMBER:
    case LUA_TVECTOR:
    case LUA_TSTRING:
        return;
    case LUA_TTABLE:
        if (depth == plain_value_depth_limit) {
            raiseMessage(L, {api, ": tables nest more than 32 deep, or a table holds itself"});
        }
        lua_pushnil(L);
        while (lua_next(L, index)) {
            const int top = lua_gettop(L);
            checkPlainValue(L, top - 1, api, depth + 1, budget);
            checkPlainValue(L, top, api, depth + 1, budget);
            lua_pop(L, 1);
        }
        return;
    case LUA_TUSERDATA:
        if (lua_touserdatatagged(L, index, int(UserdataTag::object))) return;
        break;
    default:
        break;
    }
    raiseMessage(L, {api, ": only plain data can be kept, not ", typeName(L, index)});
}

core::Result<PlainValue> readPlainValue(lua_State* L, int index, int depth) {
    PlainValue value;
    switch (lua_type(L, index)) {
    case LUA_TBOOLEAN:
        value.tag = PlainValue::Tag::boolean;
        value.boolean = lua_toboolean(L, index);
        break;
    case LUA_TNUMBER:
        value.tag = PlainValue::Tag::number;
        value.number = lua_tonumber(L, index);
        break;
    case LUA_TVECTOR: {
        value.tag = PlainValue::Tag::vector;
        const float* v = lua_tovector(L, index);
        value.vector = {v[0], v[1], v[2]};
        break;
    }
    case LUA_TSTRING:
        value.tag = PlainValue::Tag::string;
        try {
            value.string = *optString(L, index);
        } catch (const std::bad_alloc&) {
            return Error::OutOfMemory;
        }
        break;
    case LUA_TUSERDATA:
        if (const auto* handle = static_cast<const ObjectHandle*>(lua_touserdatatagged(L, index, int(UserdataTag::object)))) {
            value.tag = PlainValue::Tag::object;
            value.object = *handle;
        }
        break;
    case LUA_TTABLE: {
        value.tag = PlainValue::Tag::table;
        const int top = lua_gettop(L);
        lua_pushnil(L);
        while (lua_next(L, index)) {
            const int at = lua_gettop(L);
            auto key = readPlainValue(L, at - 1, depth + 1);
            auto item = key ? readPlainValue(L, at, depth + 1) : key;
            if (!key || !item) {
                lua_settop(L, top);
                return Error::OutOfMemory;
            }
            try {
                value.table.push_back(PlainPair{std::move(*key), std::move(*item)});
            } catch (const std::bad_alloc&) {
                lua_settop(L, top);
                return Error::OutOfMemory;
            }
            lua_pop(L, 1);
        }
        value.table.shrink_to_fit();
        break;
    }
    default:
        break;
    }
    return value;
}

void pushPlainValue(lua_State* L, const PlainValue& value) {
    if (!lua_checkstack(L, 5)) raiseMessage(L, {"out of memory"});
    switch (value.tag) {
    case PlainValue::Tag::nil: lua_pushnil(L); return;
    case PlainValue::Tag::boolean: lua_pushboolean(L, value.boolean); return;
    case PlainValue::Tag::number: lua_pushnumber(L, value.number); return;
    case PlainValue::Tag::string: pushString(L, value.string); return;
    case PlainValue::Tag::vector: lua_pushvector(L, value.vector[0], value.vector[1], value.vector[2]); return;
    case PlainValue::Tag::object: {
        // The object scripts already hold while it lives; else a handle of its own, which the
        // object type refuses as stale.
        const ScriptHost& host = *hostOf(L);
        if (host.world && value.object.slot < object_slot_count &&
            host.world->objectGeneration(value.object.slot) == value.object.generation) {
            pushObject(L, value.object.slot);
            return;
        }
        auto* handle = static_cast<ObjectHandle*>(lua_newuserdatatagged(L, sizeof(ObjectHandle), int(UserdataTag::object)));
        *handle = value.object;
        return;
    }
    case PlainValue::Tag::table:
        lua_createtable(L, 0, int(std::min<std::size_t>(value.table.size(), 65535)));
        for (const PlainPair& pair : value.table) {
            if (pair.key.tag == PlainValue::Tag::nil) continue;
            pushPlainValue(L, pair.key);
            pushPlainValue(L, pair.value);
            lua_rawset(L, -3);
        }
        return;
    }
}

std::uint64_t plainValueSize(const PlainValue& value) {
    if (value.tag == PlainValue::Tag::string) return value.string.size();
    if (value.tag != PlainValue::Tag::table) return 0;
    std::uint64_t size = 0;
    for (const PlainPair& pair : value.table) size += 64 + plainValueSize(pair.key) + plainValueSize(pair.value);
    return size;
}

void encodePlainValue(core::ByteWriter& writer, const PlainValue& value) {
    switch (value.tag) {
    case PlainValue::Tag::nil: writer.u8(byte_nil); return;
    case PlainValue::Tag::boolean: writer.u8(value.boolean ? byte_true : byte_false); return;
    case PlainValue::Tag::number:
        writer.u8(byte_number);
        writer.f64(value.number);
        return;
    case PlainValue::Tag::string:
        writer.u8(byte_string);
        writer.u32(std::uint32_t(value.string.size()));
        writer.text(value.string);
        return;
    case PlainValue::Tag::vector:
        writer.u8(byte_vector);
        for (float component : value.vector) writer.f32(component);
        return;
    case PlainValue::Tag::object:
        writer.u8(byte_object);
        writer.u16(value.object.slot);
        writer.u32(value.object.generation);
        return;
    case PlainValue::Tag::table:
        writer.u8(byte_table);
        writer.u32(std::uint32_t(value.table.size()));
        for (const PlainPair& pair : value.table) {
            encodePlainValue(writer, pair.key);
            encodePlainValue(writer, pair.value);
        }
        return;
    }
}

core::Result<PlainValue> decodePlainValue(core::ByteReader& reader, int depth) {
    auto tag = reader.u8();
    if (!tag) return Error::Damaged;
    PlainValue value;
    switch (*tag) {
    case byte_nil:
        return value;
    case byte_false:
    case byte_true:
        value.tag = PlainValue::Tag::boolean;
        value.boolean = *tag == byte_true;
        return value;
    case byte_number: {
        auto number = reader.f64();
        if (!number) return Error::Damaged;
        value.tag = PlainValue::Tag::number;
        value.number = *number;
        return value;
    }
    case byte_string: {
        auto length = reader.u32();
        if (!length) return Error::Damaged;
        // The length is checked against the data before anything is allocated for it.
        auto bytes = reader.bytes(*length);
        if (!bytes) return Error::Damaged;
        value.tag = PlainValue::Tag::string;
        value.string.assign(reinterpret_cast<const char*>(bytes->data()), bytes->size());
        return value;
    }
    case byte_vector:
        value.tag = PlainValue::Tag::vector;
        for (float& component : value.vector) {
            auto read = reader.f32();
            if (!read) return Error::Damaged;
            component = *read;
        }
        return value;
    case byte_object: {
        auto slot = reader.u16();
        auto generation = slot ? reader.u32() : core::Result<std::uint32_t>(Error::Damaged);
        if (!generation) return Error::Damaged;
        value.tag = PlainValue::Tag::object;
        value.object = ObjectHandle{*generation, *slot};
        return value;
    }
    case byte_table: {
        if (depth == plain_value_depth_limit) return Error::Damaged;
        auto count = reader.u32();
        if (!count) return Error::Damaged;
        value.tag = PlainValue::Tag::table;
        // Pairs are appended as they arrive, so a wrong count fails at the end of the data.
        for (std::uint32_t i = 0; i < *count; ++i) {
            auto key = decodePlainValue(reader, depth + 1);
            if (!key) return key.error();
            auto item = decodePlainValue(reader, depth + 1);
            if (!item) return item.error();
            value.table.push_back(PlainPair{std::move(*key), std::move(*item)});
        }
        value.table.shrink_to_fit();
        return value;
    }
    default:
        return Error::Damaged;
    }
}

}  // namespace scripting
