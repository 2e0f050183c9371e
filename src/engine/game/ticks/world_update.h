// The per-tick world update: every pass that is not motion, collisions or guns, in one fixed
// order (the radio, mission events and the script, orders and turrets, the scripts' tick,
// poses, missiles and shots, effects, upkeep, camera views). Passes other areas build come
// through WorldPasses; an empty entry is passed over.
#pragma once
#include <cstdint>

#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world_passes.h"

namespace engine {

struct InputState;
struct ControlsConfig;
struct MissionVm;
struct World;
struct HookGate;
struct ForceFeedbackGate;

// The scripts' side of the ticks: their copy of the mission info, their per-tick and per-step
// calls. Empty entries do nothing. (A script order's flags come through the World's order hooks.)
struct ScriptsListener {
    void* context = nullptr;
    void (*keep_mission_info)(void* context, const SimContext& sim, InputState* input) = nullptr;
    void (*run_scripts_tick)(void* context, float seconds) = nullptr;
    void (*run_scripts_step)(void* context) = nullptr;
};

// What the tick loop is given besides the context: the passes, the scripts' listener (only
// while the World has a hook gate) and the controls whose button presses the step frees.
struct WorldTickHooks {
    WorldPasses passes;
    const ScriptsListener* listener = nullptr;
    ControlsConfig* controls = nullptr;
    // The mission's rule flags; bit 0 quick-launching turrets. None: 0.
    std::uint32_t (*mission_rule_flags)(const SimContext& context) = nullptr;
    // Whether the player's force feedback plays; none: the view's shake doesn't rumble.
    const ForceFeedbackGate* force_gate = nullptr;
};

// One world update; 1 when the mission is over, 2 when the script is held by its debugger.
std::uint8_t updateWorld(const SimContext& context, InputState* input, const TickStep& step, MissionVm* mission,
                         const WorldTickHooks& hooks);

// The mission's events and script for the tick (gate, clock, events, script).
void runMissionEvents(const SimContext& context, InputState* input, MissionVm& mission);

// Every object's orders, then its turrets.
void runOrdersAndTurrets(const SimContext& context, InputState* input, const WorldTickHooks& hooks);

// The view's end timer: true when the view says the mission is over.
bool viewTimerRanOut(const SimContext& context);

// The camera's views after the passes: timed ends and returns to the cockpit.
void updateCameraViews(const SimContext& context);

// A view shaking by more than 0.1 rumbles the cockpit (force-feedback effect 12).
inline constexpr float rumble_shake = 0.1f;
inline constexpr std::uint32_t rumble_effect = 12;
void rumbleViewShake(const SimContext& context, const WorldTickHooks& hooks);

// Per-object upkeep: attack check, cloak fades, neighbour lists, the player's targets, home ship.
void runObjectUpkeep(const SimContext& context, const WorldTickHooks& hooks);

// The slots an object pass visits: below the count (at most 400), then 399 once more.
template <typename F>
void forEachWorldSlot(std::uint16_t object_count, F&& visit) {
    const std::uint16_t count = object_count < 400 ? object_count : 400;
    for (std::uint16_t s = 0; s < count; ++s) visit(s);
    if (count < 400) visit(static_cast<std::uint16_t>(399));
}

}  // namespace engine
