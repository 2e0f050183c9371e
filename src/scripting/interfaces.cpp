#include "scripting/interfaces.h"

#include "luau/runtime/lua.h"
#include "luau/runtime/lualib.h"
#include "scripting/glue.h"
#include "scripting/require.h"

namespace scripting {

bool sameOwner(const ScriptOwner& a, const ScriptOwner& b) {
    if (a.kind != b.kind || a.generation != b.generation) return false;
    switch (a.kind) {
    case 1: return std::uint8_t(a.slot) == std::uint8_t(b.slot);
    case 2: return a.slot == b.slot && a.turret_index == b.turret_index;
    default: return a.slot == b.slot;
    }
}

void makeInterfacesPackage(ScriptHost& host, ScriptInterfaces& interfaces) {
    lua_State* L = host.lua;
    static constexpr Metamethod methods[] = {{"__index", findInterface}, {"__newindex", refuseInterfaceSet}};
    registerUserdataType(L, UserdataTag::interfaces, "interfaces", methods);
    *static_cast<ScriptInterfaces**>(lua_newuserdatatagged(L, sizeof(ScriptInterfaces*), int(UserdataTag::interfaces))) =
        &interfaces;
    setPackageTable(host, PackageId::interfaces);
}

int findInterface(lua_State* L) {
    auto* slot = static_cast<ScriptInterfaces**>(lua_touserdatatagged(L, 1, int(UserdataTag::interfaces)));
    if (!slot) raiseExpected(L, "the interfaces package", typeName(L, 1));
    const std::optional<std::string_view> name = optString(L, 2);
    if (!name) raiseMessage(L, {"interfaces: expected a name, got ", typeName(L, 2)});
    const ScriptInstance& instance = callingInstance(L, "interfaces");
    if (instance.kind == ScriptKind::load) raiseMessage(L, {"load scripts have no interfaces yet"});
    ScriptInterfaces& interfaces = **slot;
    const bool owned = instance.kind == ScriptKind::object;
    for (auto offer = interfaces.offered.rbegin(); offer != interfaces.offered.rend(); ++offer) {
        if (bool(offer->has_owner) != owned || offer->nameView() != *name) continue;
        if (owned && !sameOwner(offer->owner, instance.owner)) continue;
        lua_getref(L, offer->ref);
        return 1;
    }
    const std::optional<int> built_in =
        interfaces.built_in_interface ? interfaces.built_in_interface(interfaces, instance.kind, *name) : std::nullopt;
    if (built_in) {
        lua_getref(L, *built_in);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int refuseInterfaceSet(lua_State* L) {
    raiseMessage(L, {"interfaces are offered by returning interface_name and interface, not set"});
}

}  // namespace scripting
