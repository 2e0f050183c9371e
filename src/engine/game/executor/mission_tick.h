// The machine's driver for one tick of the world and its record for the editor link: the due
// threads run, the ships' places go back into the mission image for the script to read, and once
// a second the timers count down and the proximity triggers are tested.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "engine/game/executor/mission_vm.h"

namespace engine {

struct World;

// Sets the machine's whole seconds from the world's tick; a new second marks the second ticked.
void advanceMissionSeconds(MissionVm& vm, std::uint32_t world_tick);

// Writes at most 400 ship records' position, heading and pitch from their objects.
void writeShipPositionsToMission(const World& world, std::span<std::uint8_t> ship_records, std::size_t count);

// Raises `condition` (4, 5 or 6) on ship s for every other ship within the squared distance.
void raiseProximity(MissionVm& vm, const SimContext& context, std::uint16_t s, float distance2, std::uint8_t condition);

// ---- the editor link's record of the mission it is attached to

inline constexpr std::size_t link_event_log_size = 512;

struct LinkEvent {
    std::uint32_t value = 0;  // a trigger index or a command
    std::uint32_t time = 0;   // milliseconds since the mission's start; 0xFFFFFFFF when too far
    std::uint8_t kind = 0;    // link_event_kind
};

struct LinkedMission {
    MissionVm* vm = nullptr;
    std::array<LinkEvent, link_event_log_size> events{};
    std::size_t event_count = 0;
    std::uint32_t dropped = 0;  // saturating
    std::uint16_t mission = 0;
    std::array<char, 32> file_name{};
    std::uint8_t file_name_length = 0;
};

// Appends an event to the log, dropping the oldest when it holds 512.
void recordLinkEvent(LinkedMission& linked, std::uint32_t value, std::uint8_t kind);

// The routines through which the machine reaches an attached editor; the ones the link's
// transport serves stay empty until it is there.
struct MissionDebugHooks {
    void (*send_link_value)(LinkedMission&, std::uint32_t) = nullptr;
    void (*service_mission_link)(LinkedMission&) = nullptr;
    void (*link_sleep_ms)(LinkedMission&, std::uint32_t) = nullptr;
    std::uint64_t (*link_now_ms)(LinkedMission&) = nullptr;
    void (*record_link_event)(LinkedMission&, std::uint32_t, std::uint8_t) = &recordLinkEvent;
};

}  // namespace engine
