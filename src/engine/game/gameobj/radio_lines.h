// What objects say and make heard: radio lines by a faces table row or the mission's speaker,
// a random line, the lines when a ship goes; bank samples; the cockpit's force-feedback
// effects; and the mission events of an object's end and of the camera reaching a ship.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/game/gameobj/world_services.h"

namespace engine {

struct SimContext;
struct ForceFeedbackState;

// That row of the faces table says the line through the radio; nothing without one.
void objectSaysLine(const SimContext& context, std::uint16_t row, std::string_view line, RadioMode mode, std::int32_t delay);
// The mission's radio speaker: row 2 in a flying tigers mission (from mission 14 on), else row 4.
std::uint16_t missionSpeaker(const SimContext& context);
void sayLine(const SimContext& context, std::string_view line);
// One of the lines, drawn from the context's first random state.
void sayRandomLine(const SimContext& context, std::span<const std::string_view> lines);

// The ticks that must pass between two lines when a ship goes.
inline constexpr std::int32_t dying_line_interval = 600;
// A random line of `lines` when a ship goes: at most once in 600 ticks and never over a busy radio.
void sayDyingLine(const SimContext& context, std::uint16_t slot, std::int32_t tick, std::span<const std::string_view> lines);

// Queues a bank 0 sample at full volume, centred, played once; nothing without a queue.
void pushSampleSound(const SimContext& context, std::uint16_t sound);

// Whether the player's force feedback plays, and whether effects from 13 on are held back.
struct ForceFeedbackGate {
    bool on = false;
    bool hold_upper_effects = false;
};
// Starts a cockpit effect unless it is still running; only while force feedback is on and the
// effect is loaded.
void startForceEffect(ForceFeedbackState& state, const ForceFeedbackGate& gate, std::uint32_t effect, std::uint32_t tick);

// The mission event destroyed for the object (an empty component name: the whole object).
void raiseDestroyed(const SimContext& context, std::uint16_t slot, std::string_view component);
// The camera_reached hook event, then the mission event, for a ship record.
void raiseCameraReached(const SimContext& context, std::uint16_t ship_record);

}  // namespace engine
