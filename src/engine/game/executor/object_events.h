// The mission events an object raises: on the triggers of its ship record and, through the
// tick's drain, on those of every flight group and squad it belongs to. The walk of those groups
// yields them one a call, so the drain can tally each before firing its triggers.
#pragma once
#include <cstdint>

#include "engine/game/executor/mission_events.h"

namespace engine {

struct WorldServices;

// Where a walk of the groups of one ship (its record's index) stands.
struct SquadEventWalk {
    std::uint16_t ship = 0;
    bool group_done = false;
    std::uint32_t next_squad = 0;
};

// One group that holds the ship; `found` clear when the walk is over.
struct SquadEventGroup {
    bool found = false;
    bool flight_group = false;       // else a squad
    std::uint32_t record = 0;        // its record's offset in the mission image
    std::uint32_t member_count = 0;
    std::uint32_t first_member = 0;  // a flight group's in the ships list, a squad's in the members section
    std::uint32_t index = 0;         // in its section
};

// The next flight group or squad that holds the ship: its own flight group first, then the squads
// in order. A squad whose members can't be read is passed over with a warning.
SquadEventGroup raiseSquadEvents(MissionVm& vm, SquadEventWalk& walk);

// The tally that a condition's events take on the groups: damage for shot_at, all flagged for
// destroyed, none (but active) for cloaked and decloaked; inactive for every other condition.
SquadTally squadTallyFor(std::uint8_t condition);

// The groups' part of the tick's drain for an event marked for them: for each flight group and
// squad that holds the event's ship, in the walk's order, its members are tallied, the machine's
// squad-condition-holds flag set from the tally (a damage tally instead puts the members' average
// damage in the event's value words), and the group's triggers fire.
void fireGroupTriggers(MissionVm& vm, const MissionEvent& event);

// Raises the event on the ship record's triggers and marks it for its groups': it is queued for
// the tick when one of the ship's triggers waits for it or the ship belongs to a group.
void raiseObjectEvent(MissionVm& vm, std::uint16_t ship, const MissionEventArgs& event);

// The World's trigger services over the running mission's machine and its event queue: an
// object's shot_at and destroyed events on its triggers and its groups', the camera reaching a
// ship, and the machine's muting of shot_at. Without a mission they raise nothing.
void fillTriggerServices(WorldServices& services);

}  // namespace engine
