#include "scripting/built_in_interfaces.h"

#include "luau/runtime/lua.h"
#include "scripting/saved_state.h"

namespace scripting {
namespace {

constexpr std::uint8_t bit(ScriptKind kind) { return std::uint8_t(1u << std::uint8_t(kind)); }
constexpr std::uint8_t all_kinds = 0x1f;
constexpr std::uint8_t global = bit(ScriptKind::global);
constexpr std::uint8_t object = bit(ScriptKind::object);
constexpr std::uint8_t player = bit(ScriptKind::player);
constexpr std::uint8_t menu = bit(ScriptKind::menu);

struct Row {
    std::string_view name;
    std::uint8_t kinds;
};
// In the order a name is tested, which is the order of the cache slots.
constexpr std::array<Row, built_in_interface_count> rows = {{
    {"Flight", all_kinds},
    {"AI", global | object},
    {"Combat", global | object},
    {"Carriers", global | object},
    {"Camera", player},
    {"Controls", player | menu},
    {"HUD", player},
    {"Audio", player | menu},
    {"Missions", global},
    {"Campaign", global},
    {"FrontEnd", player | menu},
}};

int buildEmptyTable(lua_State* L) {
    auto* slot = static_cast<BuiltTable*>(lua_touserdata(L, 1));
    lua_newtable(L);
    lua_setreadonly(L, -1, 1);
    slot->ref = lua_ref(L, -1);
    slot->present = true;
    lua_pop(L, 1);
    return 0;
}

struct BuildCall {
    InterfaceBuilder builder;
    BuiltTable slot;
};

int runBuilder(lua_State* L) {
    auto* call = static_cast<BuildCall*>(lua_touserdata(L, 1));
    lua_pushcfunction(L, call->builder, "interface");
    lua_pushlightuserdata(L, &call->slot);
    lua_call(L, 1, 0);
    return 0;
}

}  // namespace

std::string_view builtInInterfaceName(BuiltInInterface which) { return rows[std::size_t(which)].name; }

bool builtInInterfaceOpen(BuiltInInterface which, ScriptKind kind) {
    return (rows[std::size_t(which)].kinds & bit(kind)) != 0;
}

const InterfaceBuilders& placeholderInterfaceBuilders() {
    static const InterfaceBuilders builders = [] {
        InterfaceBuilders all{};
        all.fill(buildEmptyTable);
        return all;
    }();
    return builders;
}

std::optional<int> buildInterfaceTable(ScriptHost& host, InterfaceBuilder builder) {
    BuildCall call{builder, {}};
    if (protectedOutsideCalls(host, runBuilder, &call) != 0) {
        lua_pop(host.lua, 1);
        return std::nullopt;
    }
    if (!call.slot.present) return std::nullopt;
    return call.slot.ref;
}

std::optional<int> builtInInterface(ScriptInterfaces& interfaces, ScriptKind kind, std::string_view name) {
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].name != name) continue;
        if (!(rows[i].kinds & bit(kind))) return std::nullopt;
        OptionalRef& cached = interfaces.built_in[i];
        if (cached.valid) return cached.ref;
        if (!interfaces.builders || !(*interfaces.builders)[i] || !interfaces.host) return std::nullopt;
        const std::optional<int> built = buildInterfaceTable(*interfaces.host, (*interfaces.builders)[i]);
        if (built) cached = {*built, true};
        return built;
    }
    return std::nullopt;
}

void useBuiltInInterfaces(ScriptInterfaces& interfaces, const InterfaceBuilders& builders) {
    interfaces.builders = &builders;
    interfaces.built_in_interface = builtInInterface;
}

void releaseBuiltInInterfaces(ScriptInterfaces& interfaces) {
    for (OptionalRef& cached : interfaces.built_in) {
        if (cached.valid && interfaces.host) lua_unref(interfaces.host->lua, cached.ref);
        cached = {};
    }
}

}  // namespace scripting
