// The world passes that the tick loop calls but other areas build: collisions, guns, missiles,
// shots and effects, and the radio's passes. The tick loop runs them through this one record so
// that it stands below none of them; the area that builds a pass fills its entry, and an entry
// left empty is a pass not built yet, which the tick loop passes over.
#pragma once
#include <cstdint>

#include "engine/game/gameobj/sim_context.h"

namespace engine {

struct InputState;
struct ModelInstance;

// What updateWorld is given of the tick's place in the simulation step.
struct TickStep {
    float phase = 0.0f;          // 0 on the tick that ran the step, then 0.25, 0.5, 0.75
    std::uint32_t zero = 0;
    std::uint8_t flag = 0;       // bit 0 clear: ships that are launching are re-placed
};

// A gun attachment on a node of a model instance, as an animation key event names it.
struct NodeAttachmentRef {
    ModelInstance* instance = nullptr;
    std::uint16_t node = 0;
    std::uint16_t attachment = 0;
};

// A pass of the world update: the tick's context and input, and the step it stands at.
using WorldUpdatePass = void (*)(const SimContext& context, InputState* input, const TickStep& step);

struct WorldPasses {
    // The simulation step.
    // The guns pass over one object's gun entries, after its gun energy recharged.
    void (*fire_due_guns)(const SimContext& context, InputState* input, std::uint16_t slot) = nullptr;
    // An animation key event that fires a node's gun attachment: the gun kind, and the count 1.
    void (*fire_guns)(const SimContext& context, std::uint16_t slot, const NodeAttachmentRef& at,
                      std::uint32_t gun_kind, std::uint32_t count) = nullptr;
    // An animation key event that throws out spent cases at a node's ejectors.
    void (*update_node_emitters)(const SimContext& context, std::uint16_t slot, ModelInstance& instance,
                                 std::uint16_t node) = nullptr;
    // Collisions between objects over the World's broad-phase list, once it is built.
    void (*collide_objects)(const SimContext& context, InputState* input) = nullptr;

    // The world update, in the order it runs them.
    WorldUpdatePass update_player_comms = nullptr;       // the player's communications
    WorldUpdatePass radio = nullptr;                     // the radio's lines and the face film
    WorldUpdatePass prompts = nullptr;                   // landing call, jump answers, warnings
    WorldUpdatePass friendly_fire_and_beacon = nullptr;  // after the scripts' tick
    WorldUpdatePass warp_stretch = nullptr;              // ships leaving through a warp tunnel
    WorldUpdatePass missiles = nullptr;                  // each live missile's states and hits
    WorldUpdatePass shots = nullptr;                     // each live shot's look, hits and end
    WorldUpdatePass effects = nullptr;                   // flashes, sparks, particles, smoke
    WorldUpdatePass late_effects = nullptr;              // after the upkeep: jolts, tunnels, shock waves
    WorldUpdatePass cockpit_lights = nullptr;            // the cockpit's lights and clicks
    // The warp tunnels' update, which also runs while the debugger holds the script.
    void (*update_tunnels)(const SimContext& context) = nullptr;

    // A missile turret's launch of one Vovivoru at a target (component -1 for the whole ship);
    // false when none was launched.
    bool (*launch_turret_missile)(const SimContext& context, std::uint16_t owner, std::uint16_t mount,
                                  std::int16_t target_slot, std::int16_t target_component) = nullptr;
};

} // namespace engine
