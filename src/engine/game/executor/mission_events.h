// Mission events and triggers: the game raises an event on a ship, the event's values are kept on
// its subject, and when one of the subject's triggers waits for it the event is queued for the
// tick (at most 1000 a frame). The tick drains the queue, and each trigger that matches fires:
// it starts a thread on its code or wakes the one it started, then counts down its repeats.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "engine/game/executor/command_ships.h"

namespace engine {

inline constexpr std::size_t mission_event_limit = 1000;

struct MissionEventArgs {
    const std::uint32_t* values = nullptr;
    std::size_t count = 0;
    std::uint8_t condition = 0;
    std::uint8_t component = 255;  // 255: the whole ship
};

struct MissionEvent {
    std::array<std::uint32_t, 8> values{};
    std::uint16_t ship = 0;
    bool generic = false;
    std::uint8_t condition = 0;
    std::uint8_t component = 255;
    std::uint8_t count = 0;
    bool to_squads = false;  // the drain also raises it on the ship's flight groups and squads
};

struct MissionEventQueue {
    MissionVm* vm = nullptr;
    std::uint64_t count = 0;
    std::array<MissionEvent, mission_event_limit> events{};
    bool overflow_reported = false;  // cleared when a mission starts
};

// One pass over a subject's triggers for one event.
struct TriggerIterator {
    MissionVm* vm = nullptr;
    std::array<std::uint32_t, 8> values{};
    std::uint8_t count = 0;
    std::uint8_t condition = 0;
    std::uint8_t component = 255;
    std::uint32_t first_place = 0;  // image offset of the subject's first trigger
    std::uint32_t number = 0;
    std::uint32_t first_index = 0;
    std::uint32_t next = 0;
};

struct TriggerMatch {
    std::uint32_t record = 0;  // image offset of its TriggerRecord
    std::uint32_t index = 0;   // in section 5
    std::optional<std::uint8_t> slot;
};

void raiseEventOnShip(MissionEventQueue& queue, std::uint16_t ship, const MissionEventArgs& event);
void queueMissionEvent(MissionEventQueue& queue, bool generic, std::uint16_t ship, const MissionEventArgs& event);
TriggerIterator storeEventValues(MissionVm& vm, std::uint16_t subject, const MissionEventArgs& event);
std::optional<TriggerMatch> fireTriggers(TriggerIterator& iterator);
// Fires one matched trigger: tells the link and the scripts, starts its thread (or wakes the one it
// started) and counts down its repeats.
void fireTrigger(MissionVm& vm, const TriggerMatch& match);

// Fires every trigger of an event subject (an object record's index) that matches the event, in
// the normal pass.
void fireTriggersWithEvents(MissionVm& vm, std::uint16_t subject, const MissionEventArgs& event);

// The normal pass for one queued event: the triggers of its ship's subject, then, for an event
// marked for the ship's groups, those of each flight group and squad that holds the ship.
void fireEventTriggers(MissionVm& vm, const MissionEvent& event);

std::uint32_t commandSetTriggerState(const CommandCall& call);
std::uint32_t commandSetAnyTriggerState(const CommandCall& call);
std::uint32_t commandInterruptTriggerCode(const CommandCall& call);
std::uint32_t commandWhenPlayerLastJumped(const CommandCall& call);

}  // namespace engine
