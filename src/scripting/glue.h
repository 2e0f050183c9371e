// The glue every binding is written against: pushing and reading values, naming a value's type
// for a message, registering a userdata type with a locked metatable, and raising a script error.
// A raised message has the calling script line's position in front ("<chunk>:<line>: ") and is
// cut to its first 512 bytes; formatting it allocates nothing.
#pragma once
#include <array>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>

struct lua_State;

namespace scripting {

struct ScriptInstance;

// The userdata tags of the scripting interface; each has one metatable per host.
enum class UserdataTag : std::uint8_t {
    record = 1,
    records = 2,
    object = 3,
    hook = 4,
    hook_handle = 5,
    interfaces = 6,
    section = 7,
    missile = 8,
    turret = 9,
};

// What an object userdata (tag 3) holds.
struct ObjectHandle {
    std::uint32_t generation = 0;
    std::uint16_t slot = 0;
    bool operator==(const ObjectHandle&) const = default;
};

// What a missile userdata (tag 8) holds.
struct MissileHandle {
    std::uint32_t generation = 0;
    std::uint8_t slot = 0;
    bool operator==(const MissileHandle&) const = default;
};

// What a turret userdata (tag 9) holds: its object's handle and the turret's index on it.
struct TurretHandle {
    std::uint32_t generation = 0;
    std::uint16_t slot = 0;
    std::uint16_t turret_index = 0;
    bool operator==(const TurretHandle&) const = default;
};

// What a binding hands its raisers.
struct ApiCall {
    lua_State* state = nullptr;
    ScriptInstance* instance = nullptr;
    std::string_view api_name;
};

inline constexpr std::size_t error_message_limit = 512;

void pushString(lua_State* L, std::string_view text);
// The string at `index`; none for any other type (numbers are not converted).
std::optional<std::string_view> optString(lua_State* L, int index);
// The vector at `index`; none for any other type.
std::optional<std::array<float, 3>> toVector(lua_State* L, int index);
// The value's type name for "got <type>": a userdata's __type, "no value" for a missing argument.
std::string_view typeName(lua_State* L, int index);
// The handle of an object slot, a missile slot or an object's turret while a game runs (nil
// otherwise): the same userdata as before while the slot's generation holds and a script keeps it.
void pushObject(lua_State* L, std::uint16_t slot);
void pushMissileHandle(lua_State* L, std::uint8_t slot);
void pushTurretHandle(lua_State* L, std::uint16_t slot, std::uint16_t turret_index);
// Moves the top value of `from` onto `to`.
void moveValue(lua_State* from, lua_State* to);
void releaseRef(lua_State* L, int ref);

struct Metamethod {
    const char* name;
    int (*function)(lua_State* L);
};
// Installs the tag's read-only metatable with its metamethods, its __type and a locked
// __metatable ("The metatable is locked").
void registerUserdataType(lua_State* L, UserdataTag tag, const char* type_name, std::span<const Metamethod> methods);

// Raises the pieces joined, with the caller's position in front and cut at 512 bytes.
[[noreturn]] void raiseMessage(lua_State* L, std::initializer_list<std::string_view> pieces);
[[noreturn]] void raiseNotModScript(lua_State* L, std::string_view name);
[[noreturn]] void raiseScriptStopped(lua_State* L, std::string_view name);
[[noreturn]] void raisePlayerOrMenuOnly(const ApiCall& call);
[[noreturn]] void raiseFieldNameExpected(lua_State* L, std::string_view type_name);
[[noreturn]] void raiseExpected(lua_State* L, std::string_view what, std::string_view type_name);

// How every binding starts: the calling instance, or "<name> can only be used by mod scripts" /
// "<name>: this script has stopped".
ScriptInstance& callingInstance(lua_State* L, std::string_view name);

// A number as plain decimal text with the fewest digits that read back ("1.5", "inf", "nan").
std::string_view plainNumberText(double value, char (&buffer)[400]);

}  // namespace scripting
