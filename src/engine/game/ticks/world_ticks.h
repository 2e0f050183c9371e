// The world's tick loop: every 10 ms tick the player's input is handed over and the world update
// runs; every fourth tick the simulation step moves the world first (poses, node animation,
// shield and gun-energy recharge, guns, the player's order, the broad-phase list and collisions,
// missiles and shots). It runs on the tick thread under the tick lock and allocates nothing.
#pragma once
#include <cstdint>

#include "engine/game/gameobj/sim_context.h"
#include "engine/game/gameobj/world_passes.h"
#include "engine/game/ticks/world_update.h"

namespace engine {

struct GameClock;
struct InputState;
struct ControlsConfig;
struct MissionVm;
struct GameObject;
struct World;
struct ModelInstance;
struct Mat3;

// Runs every due tick: 0 when none ran, else the last world update's result (1 the mission is
// over, which stops the call at once; 2 the script is held by its debugger).
std::uint8_t runWorldTicks(GameClock& clock, InputState& input, InputState* frame_input, const SimContext& context,
                           std::uint8_t flag, MissionVm* mission, const WorldTickHooks& hooks);

// The once-a-step refresh of held input: frees the presses of keys that are up and the modifier
// marks of modifiers that are up, moves whole mouse steps out and takes the buttons. Returns the
// mouse buttons now in force.
std::uint8_t refreshHeldActions(InputState& input, ControlsConfig* controls = nullptr);

// Takes a press (or, with `press` clear, takes back a release) of one held key under a modifier
// rule: 0 none held, 1 Shift, 2 Ctrl, 3 Alt.
bool takeKeyPress(InputState& input, std::uint8_t key, std::uint16_t modifier, bool press);

// The main thread's input into the tick's: keys, presses, modifier latches, mouse motion (the
// main thread's sum is emptied) and buttons.
void handOverInput(InputState& tick, InputState& frame);

// One simulation step, as the fourth tick runs it.
void runSimulationStep(GameClock& clock, InputState& input, const SimContext& context, const WorldTickHooks& hooks);

// Re-orthonormalises a frame's axes (z kept, then y, then x); a zero vector becomes (0, 0, 2^-120).
void orthonormaliseAxes(Mat3& axes);

// Shields and gun energy of one object for one step.
void rechargeShields(const SimContext& context, std::uint16_t slot);
void rechargeGunEnergy(GameObject& object);

// Whether any node of the instance animates or carries an animated instance.
bool hasAnimatedNodes(const ModelInstance& instance);

// The animation driver for one object: true when any node animates.
bool animateObjectNodes(const SimContext& context, const WorldPasses& passes, std::uint16_t slot);

// Missiles in flight move by their flight commands.
void moveMissiles(const SimContext& context);
// Every live shot moves by its velocity, which is per step.
void moveShots(World& world);

}  // namespace engine
