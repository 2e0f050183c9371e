// The hook registry: each hook's handlers in calling order (later mods first, then in the order
// added) and the gate bits that tell the game's routines which hooks go to the scripts. While a
// dispatch walks a list by index, additions wait in `pending` and removals only mark, so no
// list changes length under it; the outermost dispatch's end applies the changes.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "scripting/api/hook_table.h"
#include "scripting/glue.h"
#include "scripting/script_host.h"

namespace scripting {

struct ScriptInstance;

inline constexpr std::size_t filter_type_limit = 64;
inline constexpr std::size_t filter_class_limit = 16;
inline constexpr std::size_t filter_side_limit = 8;

// The objects a handler is for; an empty list, or no object, is no test.
struct Filter {
    std::array<std::uint32_t, filter_type_limit> types{};
    std::array<std::uint16_t, filter_class_limit> classes{};
    std::array<std::int32_t, filter_side_limit> sides{};
    std::uint8_t type_count = 0;
    std::uint8_t class_count = 0;
    std::uint8_t side_count = 0;
    bool has_object = false;
    ObjectHandle object;

    bool hasTests() const { return has_object || type_count || class_count || side_count; }
};

// One handler of one hook; it owns its function's and its filter function's references.
struct HookHandler {
    ScriptInstance* instance = nullptr;
    Filter filter;
    OptionalRef filter_function;
    std::uint32_t id = 0;
    int function = 0;
    std::uint8_t after = 0;
    std::uint8_t removed = 0;
    std::uint8_t timeouts_in_a_row = 0;  // kept by the dispatch, saturating at 255
};

struct PendingHookHandler {
    HookHandler handler;
    Hook hook = 0;
};

// How a registry gives back a handler's references; by default lua_unref on its host.
struct RefRelease {
    void* context = nullptr;
    void (*release)(void* context, int ref) = nullptr;
};

inline constexpr std::size_t hook_bit_words = 3;
using HookBits = std::array<std::uint64_t, hook_bit_words>;

struct HookRegistry {
    ScriptHost* host = nullptr;
    // The game gate's enable bits: 32 bytes, hook n at bit n mod 8 of byte n / 8. Null: no gate.
    std::uint8_t* gate_enabled = nullptr;
    std::array<std::vector<HookHandler>, hook_count> lists;
    std::vector<PendingHookHandler> pending;
    HookBits always_on{};
    std::uint32_t dispatch_depth = 0;
    std::uint32_t next_handle_id = 1;
    std::uint8_t changed = 0;
    RefRelease release;
};

// Inserts a copy of the handler at its place in the hook's list; OutOfMemory leaves it unchanged.
core::Result<void> insertHookHandler(HookRegistry& registry, Hook hook, const HookHandler& handler);
// Adds a handler: into its list at once outside a dispatch (its gate bit set), else as a
// pending addition. An error leaves the caller owning the handler's references.
core::Result<void> attachHookHandler(HookRegistry& registry, Hook hook, const HookHandler& handler);
// The handle's remove: marks the handler of `id` removed in the hook's list or among the pending
// additions; false when none is there unremoved.
bool removeHookHandler(HookRegistry& registry, Hook hook, std::uint32_t id);
// Releases the handler's function and filter function references.
void releaseHookHandler(HookRegistry& registry, HookHandler& handler);
// Compacts the lists, inserts the pending additions and brings the gate bits back in step.
void applyHookChanges(HookRegistry& registry);
// A hook the scripts need dispatched whether or not a handler is on it; never cleared.
void setAlwaysOnHook(HookRegistry& registry, Hook hook);
// Whether the gate's bit of the hook is set.
bool hookGateEnabled(const HookRegistry& registry, Hook hook);
// Marks every handler of the instance removed, in the lists and among the pending additions.
void dropInstanceHookHandlers(HookRegistry& registry, const ScriptInstance& instance);
// A dispatch's bracket: the end of the outermost one applies the changes made under it.
void beginHookDispatch(HookRegistry& registry);
void endHookDispatch(HookRegistry& registry);
// Releases every handler's references and empties the registry (the gate bits it set stay).
void freeHookRegistry(HookRegistry& registry);

// The hook handle (tag 5) and its methods: "remove" and the text "handler of <hook>".
struct HookHandleData {
    HookRegistry* registry = nullptr;
    std::uint32_t id = 0;
    Hook hook = 0;
};
void pushHookHandle(lua_State* L, HookRegistry& registry, std::uint32_t id, Hook hook);
int hookHandleIndex(lua_State* L);
int hookHandleToString(lua_State* L);
// Registers the hook handle type in the host's state.
void registerHookHandleType(lua_State* L);

}  // namespace scripting
