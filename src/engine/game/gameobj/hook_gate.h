// The hook gate the world's routines stand on: the enable bits by hook number, the scripts'
// dispatcher, and the continuation mark by which a routine run as its own hook's continuation
// does the game's work instead of dispatching again. The scripts' side fills the gate; the
// routines only read it and hand it calls.
#pragma once
#include <array>
#include <cstdint>

namespace engine {

struct SimContext;
struct HookGate;
struct HookCall;

using HookContinuation = void (*)(HookCall& call);
using DispatchHookFunction = void (*)(void* listener_context, HookCall& call);

// What a gate hands the dispatcher: the hook, its arguments record, the result (none for most
// hooks) and the continuation that runs the game's own code with the record as it then stands.
struct HookCall {
    HookGate* gate = nullptr;
    std::uint16_t hook = 0;
    void* arguments = nullptr;
    float* result = nullptr;
    HookContinuation continuation = nullptr;
    const SimContext* context = nullptr;
};

struct HookGate {
    std::array<std::uint8_t, 32> enabled{};  // hook n: bit n mod 8 of byte n / 8
    std::uint16_t continuation_hook = 0;
    std::uint8_t continuation_flag = 0;
    void* listener_context = nullptr;
    DispatchHookFunction dispatch_hook = nullptr;
};

namespace hook {
inline constexpr std::uint16_t object_damage = 0;
inline constexpr std::uint16_t object_armor_damage = 1;
inline constexpr std::uint16_t component_damage = 2;
inline constexpr std::uint16_t damage_by_difficulty = 3;
inline constexpr std::uint16_t object_destroyed = 4;
inline constexpr std::uint16_t radio_say = 6;
inline constexpr std::uint16_t missile_launch = 8;
inline constexpr std::uint16_t shot_at = 137;
inline constexpr std::uint16_t camera_reached = 141;
inline constexpr std::uint16_t object_added = 162;
inline constexpr std::uint16_t missile_added = 164;
inline constexpr std::uint16_t missile_removed = 165;
}  // namespace hook

inline bool hookEnabled(const HookGate* gate, std::uint16_t hook) {
    return gate && gate->dispatch_hook && hook / 8 < gate->enabled.size() && (gate->enabled[hook / 8] >> (hook % 8) & 1);
}

// Whether a routine should hand its call to the scripts: the hook is on and this is not the
// hook's own continuation running. Taking the continuation mark clears it, so a nested call of
// the same routine dispatches again.
inline bool takeHook(HookGate* gate, std::uint16_t hook) {
    if (!hookEnabled(gate, hook)) return false;
    if (gate->continuation_flag && gate->continuation_hook == hook) {
        gate->continuation_flag = 0;
        return false;
    }
    return true;
}

// Runs the call's continuation with the continuation mark set for its hook.
inline void runHookContinuation(HookCall& call) {
    if (!call.continuation) return;
    if (call.gate) {
        call.gate->continuation_hook = call.hook;
        call.gate->continuation_flag = 1;
    }
    call.continuation(call);
    if (call.gate) call.gate->continuation_flag = 0;
}

inline void dispatchHook(HookCall& call) { call.gate->dispatch_hook(call.gate->listener_context, call); }

}  // namespace engine
