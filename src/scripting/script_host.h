// The script host: one Luau state for mods' scripts and what the engine keeps beside it. The
// host owns the state's memory accounting (one category per mod, capped while a timed call
// runs), the sandbox every script sees (the Luau layer's libraries, read-only, less getfenv and
// setfenv, and in the game's and load hosts less os and with the host's own math.random), and
// the registry references of the traceback handler. A host is driven by one thread at a time.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/result.h"
#include "scripting/mod_scripts.h"

struct lua_State;

namespace mods {
struct Mod;
}

namespace scripting {

struct ScriptInstance;
struct ScriptStorage;

// The engine services the packages read; the host itself reads nothing of it.
struct HostEnvironment {
    ScriptStorage* storage = nullptr;  // null where storage isn't kept
};

// What the host reads of the mission's World while a game runs; the World itself belongs to the
// game's area, which gives the host this view of it.
struct WorldView {
    virtual ~WorldView() = default;
    virtual std::uint32_t objectGeneration(std::uint16_t slot) const = 0;
    virtual std::uint32_t missileGeneration(std::uint8_t slot) const = 0;
    virtual std::uint16_t playerSlot() const = 0;
};

inline constexpr std::uint16_t object_slot_count = 400;

// The platform's monotonic high-resolution counter, in nanoseconds. Tests give a fake one.
struct HostClock {
    void* context = nullptr;
    std::int64_t (*now)(void* context) = nullptr;
};

// The real monotonic clock.
HostClock monotonicClock();

struct ScriptHostOptions {
    std::int64_t call_time_limit = 100'000'000;  // nanoseconds one timed call may run
    std::uint64_t memory_limit = 67'108'864;     // bytes one mod's category may hold in a call
    std::uint64_t random_seed = 0;
    std::string version = "1.0.2";
    HostEnvironment* environment = nullptr;
    bool keep_os_and_random = false;  // the presentation host keeps Luau's os and math.random
};

// The options of each kind of host.
ScriptHostOptions presentationHostOptions();
ScriptHostOptions gameHostOptions();
ScriptHostOptions loadHostOptions();

inline constexpr std::uint64_t host_random_seed = 0x4f6272796e746831;  // every host's seed

// A registry reference with its valid flag.
struct OptionalRef {
    int ref = 0;
    bool valid = false;
};

inline constexpr int package_count = 23;

// What scripts register with their host in lists that other areas keep (custom orders, custom
// actions, presentation entries, post effects, shader functions). A failed start takes back what
// its instance registered during the call: `mark` notes where the list stands before it,
// `takeBack` takes the instance's registrations made since that mark out of use.
struct RegistrationList {
    virtual ~RegistrationList() = default;
    virtual std::uint64_t mark() const = 0;
    virtual void takeBack(ScriptInstance& instance, std::uint64_t mark) = 0;
};

// The registration lists in the order a failed start takes them back.
enum class RegistrationListId : std::uint8_t { custom_orders, custom_actions, presentation, post_effects, shader_functions };
inline constexpr std::size_t registration_list_count = 5;

struct ScriptHost {
    ScriptHostOptions options;
    // The timing state of the running timed call (idle: all zero).
    std::int64_t call_start = 0;
    std::uint8_t call_clock = 0;
    std::uint8_t memory_category = 0;
    bool timed_out = false;
    bool call_running = false;

    const WorldView* world = nullptr;  // the mission's World while a game runs
    std::span<const mods::Mod> mods;
    std::vector<ScriptInstance*> instances;  // every instance made here, owned by the host
    std::unordered_map<std::uint16_t, ModScripts> mod_scripts;  // filled on first use
    std::uint64_t random[4] = {};
    HostClock clock;
    ScriptInstance* released_instances = nullptr;
    lua_State* lua = nullptr;
    OptionalRef object_handles;  // weak-valued caches of the handles scripts hold
    OptionalRef missile_handles;
    OptionalRef turret_handles;
    OptionalRef player_object;
    int traceback_ref = 0;
    std::uint32_t interrupt_count = 0;
    std::uint32_t call_depth = 0;
    OptionalRef packages[package_count];
    RegistrationList* registrations[registration_list_count] = {};  // null: the area isn't there
};

// Makes a host; fails only with OutOfMemory, leaving nothing allocated.
core::Result<ScriptHost*> createScriptHost(HostClock clock, std::span<const mods::Mod> mods,
                                     const ScriptHostOptions& options);
// Closes the host's Luau state and frees the host and its instances.
void destroyScriptHost(ScriptHost* host);

// The host whose state `L` is a thread of.
ScriptHost* hostOf(lua_State* L);
// The name of the mod at `mod_index`, or "?" past the end.
const std::string& modName(const ScriptHost& host, std::uint16_t mod_index);

// The Luau state's allocation function: refuses growth past the running mod's cap.
void* hostAllocate(void* host, void* block, std::size_t old_size, std::size_t new_size);
// The global print and, where it replaces Luau's, math.random.
int scriptPrint(lua_State* L);
int scriptRandom(lua_State* L);

}  // namespace scripting
