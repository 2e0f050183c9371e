#include "scripting/hooks_package.h"

#include <cmath>
#include <string>

#include "luau/runtime/lua.h"
#include "luau/runtime/lualib.h"
#include "mods/definitions.h"
#include "mods/game_tables.h"
#include "scripting/glue.h"
#include "scripting/hook_registry.h"
#include "scripting/require.h"
#include "scripting/script_instance.h"

namespace scripting {
namespace {

// What a call of hooks.add or hooks.after reads and writes its messages with.
struct AddCall {
    lua_State* L;
    std::string_view name;  // "hooks.add" or "hooks.after"
    const mods::ModShipTypes* ship_types;
    ScriptInstance* instance;
};

constexpr std::string_view side_names = "'friendly', 'hostile', 'neutral'";
constexpr std::string_view class_names = "'fighter', 'capital', 'support', 'other', 'torpedo', 'debris', 'mine', 'planet'";

// The game's ship type names in type-number order, quoted and joined, as the message lists them.
std::string_view gameShipTypeNames() {
    static const std::string names = [] {
        std::string text;
        auto add = [&](std::string_view name) {
            if (!text.empty()) text += ", ";
            text += '\'';
            text += name;
            text += '\'';
        };
        for (std::string_view name : mods::game_ship_type_names) add(name);
        for (const mods::MarkerType& marker : mods::marker_types) add(marker.name);
        return text;
    }();
    return names;
}

// Raises "<api>: filter: expected <names> or a number, got <x>" for the item at `index`.
[[noreturn]] void raiseFilterItem(const AddCall& call, std::string_view names, int index) {
    lua_State* L = call.L;
    char number[400];
    const int type = lua_type(L, index);
    if (type == LUA_TSTRING) {
        raiseMessage(L, {call.name, ": filter: expected ", names, " or a number, got '", *optString(L, index), "'"});
    }
    if (type == LUA_TNUMBER) {
        raiseMessage(L, {call.name, ": filter: expected ", names, " or a number, got ", plainNumberText(lua_tonumber(L, index), number)});
    }
    raiseMessage(L, {call.name, ": filter: expected ", names, " or a number, got ", typeName(L, index)});
}

// A whole number within [low, high] at `index`.
std::optional<double> wholeNumber(lua_State* L, int index, double low, double high) {
    if (lua_type(L, index) != LUA_TNUMBER) return std::nullopt;
    const double value = lua_tonumber(L, index);
    if (!(value >= low && value <= high) || std::floor(value) != value) return std::nullopt;
    return value;
}

std::int32_t readFilterSide(const AddCall& call, int index) {
    if (const std::optional<std::string_view> text = optString(call.L, index)) {
        if (*text == "friendly") return 0;
        if (*text == "hostile") return 1;
        if (*text == "neutral") return 2;
    } else if (const auto value = wholeNumber(call.L, index, -2147483648.0, 2147483647.0)) {
        return std::int32_t(*value);
    }
    raiseFilterItem(call, side_names, index);
}

std::uint16_t readFilterClass(const AddCall& call, int index) {
    static constexpr std::string_view names[] = {"fighter", "capital", "support", "other", "torpedo", "debris", "mine", "planet"};
    if (const std::optional<std::string_view> text = optString(call.L, index)) {
        for (std::size_t i = 0; i < std::size(names); ++i) {
            if (*text == names[i]) return std::uint16_t(i + 1);
        }
    } else if (const auto value = wholeNumber(call.L, index, 0, 65535)) {
        return std::uint16_t(*value);
    }
    raiseFilterItem(call, class_names, index);
}

std::optional<std::uint32_t> findShipType(const AddCall& call, std::string_view name) {
    static const mods::ModShipTypes none;
    const mods::ModShipTypes& ship_types = call.ship_types ? *call.ship_types : none;
    auto usable = [](std::string_view text) { return !text.empty() && text.front() != '_'; };
    if (usable(name)) {
        if (auto found = mods::findShipTypeByName(name, ship_types)) return found;
    }
    const std::optional<std::string> qualified = qualifyBareName(modName(*call.instance->host, call.instance->mod_index), name);
    if (!qualified || !usable(*qualified)) return std::nullopt;
    return mods::findShipTypeByName(*qualified, ship_types);
}

std::uint32_t readFilterShipType(const AddCall& call, int index) {
    if (const std::optional<std::string_view> text = optString(call.L, index)) {
        if (const auto found = findShipType(call, *text)) return *found;
    } else if (const auto value = wholeNumber(call.L, index, 0, 4294967295.0)) {
        return std::uint32_t(*value);
    }
    raiseFilterItem(call, gameShipTypeNames(), index);
}

// Reads the one item or the table of items at the top of the stack into a filter list.
template <typename T, std::size_t N, typename Reader>
void readFilterList(const AddCall& call, std::array<T, N>& items, std::uint8_t& count, Reader reader, std::string_view too_many) {
    lua_State* L = call.L;
    auto append = [&](int index) {
        const T item = reader(call, index);
        if (count >= N) raiseMessage(L, {too_many});
        items[count++] = item;
    };
    if (lua_type(L, -1) != LUA_TTABLE) return append(-1);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        append(-1);
        lua_pop(L, 1);
    }
}

// Reads the filter table at `index` into the handler's filter.
void readFilterTable(const AddCall& call, Hook hook, int index, Filter& filter) {
    lua_State* L = call.L;
    if (!hookEntry(hook).concerns_object) raiseMessage(L, {call.name, ": ", hookName(hook), " concerns no object to filter by"});
    lua_pushnil(L);
    while (lua_next(L, index)) {
        if (lua_type(L, -2) != LUA_TSTRING) raiseMessage(L, {call.name, ": a filter's keys are names, not ", typeName(L, -2)});
        const std::string_view key = *optString(L, -2);
        if (key == "object") {
            const auto* handle = static_cast<const ObjectHandle*>(lua_touserdatatagged(L, -1, int(UserdataTag::object)));
            if (!handle) raiseMessage(L, {call.name, ": a filter's object must be an object, not ", typeName(L, -1)});
            filter.object = *handle;
            filter.has_object = true;
        } else if (key == "type") {
            readFilterList(call, filter.types, filter.type_count, readFilterShipType, "a filter lists at most 64 of each");
        } else if (key == "class") {
            readFilterList(call, filter.classes, filter.class_count, readFilterClass, "a filter lists at most 16 of each");
        } else if (key == "side") {
            readFilterList(call, filter.sides, filter.side_count, readFilterSide, "a filter lists at most 8 of each");
        } else {
            raiseMessage(L, {call.name, ": a filter has no test '", key, "': it takes object, type, class and side"});
        }
        lua_pop(L, 1);
    }
}

int addHandler(lua_State* L, std::string_view name, bool after) {
    auto* registry = static_cast<HookRegistry*>(lua_tolightuserdata(L, lua_upvalueindex(1)));
    const auto* ship_types = static_cast<const mods::ModShipTypes*>(lua_tolightuserdata(L, lua_upvalueindex(2)));
    auto* instance = static_cast<ScriptInstance*>(lua_getthreaddata(L));
    if (!instance) raiseNotModScript(L, name);
    const AddCall call{L, name, ship_types, instance};
    const std::optional<std::string_view> hook_name = lua_type(L, 1) == LUA_TSTRING ? optString(L, 1) : std::nullopt;
    if (!hook_name) raiseMessage(L, {name, ": expected a hook's name, got ", typeName(L, 1)});
    const std::optional<Hook> hook = hookByName(*hook_name);
    if (!hook) raiseMessage(L, {name, ": there's no hook named '", *hook_name, "' ('obrynth hooks' lists them)"});
    if (after && hookIsEvent(*hook)) raiseMessage(L, {name, ": ", *hook_name, " is an event; hooks.add adds its handlers"});
    if (lua_type(L, 2) != LUA_TFUNCTION) raiseMessage(L, {name, ": expected a function for the handler, got ", typeName(L, 2)});

    HookHandler handler;
    handler.instance = instance;
    const int filter_type = lua_type(L, 3);
    if (filter_type == LUA_TTABLE) {
        readFilterTable(call, *hook, 3, handler.filter);
    } else if (filter_type != LUA_TNONE && filter_type != LUA_TNIL && filter_type != LUA_TFUNCTION) {
        raiseMessage(L, {name, ": expected a table or a function for the filter, got ", typeName(L, 3)});
    }
    if (filter_type == LUA_TFUNCTION) {
        lua_pushvalue(L, 3);
        handler.filter_function = {lua_ref(L, -1), true};
        lua_pop(L, 1);
    }
    lua_pushvalue(L, 2);
    handler.function = lua_ref(L, -1);
    lua_pop(L, 1);
    handler.id = registry->next_handle_id;
    handler.after = after ? 1 : 0;
    if (!attachHookHandler(*registry, *hook, handler)) {
        releaseHookHandler(*registry, handler);
        raiseMessage(L, {name, ": out of memory"});
    }
    ++registry->next_handle_id;
    pushHookHandle(L, *registry, handler.id, *hook);
    return 1;
}

}  // namespace

int addHookHandler(lua_State* L) { return addHandler(L, "hooks.add", false); }

int addAfterHookHandler(lua_State* L) { return addHandler(L, "hooks.after", true); }

std::optional<std::string> qualifyBareName(std::string_view mod_name, std::string_view name) {
    if (name.find(':') != std::string_view::npos) return std::nullopt;
    return mods::qualifiedName(mod_name, name);
}

void makeHooksPackage(ScriptHost& host, HookRegistry& registry, const mods::ModShipTypes* ship_types) {
    lua_State* L = host.lua;
    registerHookHandleType(L);
    lua_createtable(L, 0, 2);
    lua_pushlightuserdata(L, &registry);
    lua_pushlightuserdata(L, const_cast<mods::ModShipTypes*>(ship_types));
    lua_pushcclosure(L, addHookHandler, "add", 2);
    lua_rawsetfield(L, -2, "add");
    lua_pushlightuserdata(L, &registry);
    lua_pushlightuserdata(L, const_cast<mods::ModShipTypes*>(ship_types));
    lua_pushcclosure(L, addAfterHookHandler, "after", 2);
    lua_rawsetfield(L, -2, "after");
    lua_setreadonly(L, -1, 1);
    setPackageTable(host, PackageId::hooks);
}

}  // namespace scripting
