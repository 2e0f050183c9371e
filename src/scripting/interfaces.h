// The interfaces package: how scripts find the interfaces other scripts offer, by name. Object
// scripts see only what scripts of their own owner offer; the others see what scripts without an
// owner offer; the newest offer of a name wins, and the engine's built-in interfaces come last.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "scripting/script_host.h"
#include "scripting/script_instance.h"

namespace scripting {

struct OfferedInterface {
    ScriptInstance* instance = nullptr;
    ScriptOwner owner;  // object scripts' owner; all zero for the other kinds
    std::uint8_t has_owner = 0;
    int ref = 0;  // the read-only copy; its handler entry owns the reference
    std::array<char, 65> name{};
    std::uint8_t name_length = 0;

    std::string_view nameView() const { return {name.data(), name_length}; }
};

inline constexpr std::size_t built_in_interface_count = 11;

struct ScriptInterfaces {
    ScriptHost* host = nullptr;
    std::vector<OfferedInterface> offered;  // oldest first
    std::array<OptionalRef, built_in_interface_count> built_in{};
    // The engine's own interface of a name for a kind (a reference), given by the areas that
    // build them; null while none are.
    std::optional<int> (*built_in_interface)(ScriptInterfaces& interfaces, ScriptKind kind, std::string_view name) = nullptr;
    const std::array<int (*)(lua_State*), built_in_interface_count>* builders = nullptr;  // what builds them
};

// Whether two owners are one: same owner kind and handle (a missile's slot is 8 bits), and for
// a turret the same turret index.
bool sameOwner(const ScriptOwner& a, const ScriptOwner& b);

// The "interfaces" type (tag 6) and the package's value over `interfaces`, kept as the host's
// interfaces package.
void makeInterfacesPackage(ScriptHost& host, ScriptInterfaces& interfaces);

// The package's __index and __newindex.
int findInterface(lua_State* L);
int refuseInterfaceSet(lua_State* L);

}  // namespace scripting
