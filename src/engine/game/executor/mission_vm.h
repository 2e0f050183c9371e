// The mission script machine: the mission's compiled script runs here as bytecode in up to 31
// threads of a small stack machine over the bound mission image. Script values that name ships,
// flight groups, squads and curves are offsets into that image, and every read of it is checked:
// a thread that reaches outside the image, overflows its stack or runs too long ends with a
// logged error and the others run on. Everything here runs on the tick thread under the tick
// lock; nothing allocates once the mission has started.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/result.h"
#include "engine/game/gameobj/sim_context.h"

namespace formats {
struct BoundMission;
struct BoundPart;
}

namespace engine {

class MissionHooks;
class MissionLinkNotices;
class MissionRadio;
struct LinkedMission;
struct MissionEventQueue;

inline constexpr std::size_t script_thread_count = 32;
inline constexpr std::uint8_t running_thread_limit = 31;
inline constexpr std::size_t script_stack_size = 32;
inline constexpr std::size_t script_timer_count = 16;
inline constexpr std::uint32_t instructions_per_run = 1'000'000;
inline constexpr std::size_t squad_walk_limit = 4096;

// What a command's handler returns: wait, run on, hold, or any other word as the command's value.
namespace command_result {
inline constexpr std::uint32_t wait = 0;
inline constexpr std::uint32_t run_on = 1;
inline constexpr std::uint32_t hold = 0xFFFFFFFF;
}  // namespace command_result

struct ScriptTimer {
    std::uint32_t part = 0xFFFFFFFF;  // 0xFFFFFFFF: free
    std::uint16_t period = 0;         // seconds between runs
    std::uint16_t repeats = 0;        // runs left; 0 runs for ever
    std::uint16_t countdown = 0;
    std::uint16_t function = 0;       // the script's key; several timers may share one
    std::uint32_t last = 0;           // the second of its last run
};

// The trigger that started a thread, if one did.
struct StartContext {
    std::uint64_t trigger = 0;
    bool present = false;
};

struct ScriptThread {
    StartContext start_context;
    std::uint32_t wake = 0;  // the second after which it may run again; 0: not waiting
    std::array<std::int32_t, 5> locals{};
    std::array<std::int32_t, script_stack_size> stack{};
    std::uint8_t call_depth = 0;
    bool interrupted = false;
    std::uint8_t trigger = 255;
    std::int32_t result = 0;
    std::uint32_t pc = 0;
    bool running = false;
    std::uint32_t constants = 0;
    std::uint32_t step_constants = 0;
    std::optional<std::uint8_t> frame;
    std::uint8_t depth = 0;
};

struct ComponentMark {
    std::uint8_t stack_index = 0;
    std::uint8_t component = 0;
};

// One entry of the mission start's lists of distance-tested triggers.
struct ProximityEntry {
    std::uint16_t owner = 0;  // the trigger's object
    bool owner_valid = false;
    std::uint16_t trigger = 0;
    std::uint8_t enabled = 0;
};

// One squad entered by a walk of a squad's members, kept on the machine's own stack.
struct SquadWalkFrame {
    std::uint16_t squad = 0;
    std::uint32_t next_member = 0;  // in section 13
};

// What an order is aimed at, as the commands give it: kind 0 an object slot, 1 a flight group,
// 2 a squad; index 0xFFFF none; component -1 the whole object.
struct CommandTarget {
    std::uint16_t kind = 0;
    std::uint16_t index = 0xFFFF;
    std::int16_t component = -1;
    bool operator==(const CommandTarget&) const = default;
};

// How a push of an order came out.
namespace order_push {
inline constexpr std::uint32_t refused = 0;
inline constexpr std::uint32_t taken = 1;
inline constexpr std::uint32_t conflict = 2;
}  // namespace order_push

// What the commands ask of the areas above the machine (the mission's ships, the order stack);
// the mission's start fills it. An empty entry does nothing.
struct MissionCommandServices {
    void* context = nullptr;  // handed to create_mission_ship
    // Makes the mission's ship record `index` into the object of the same slot.
    void (*create_mission_ship)(void* context, const SimContext& sim, const formats::BoundMission& mission,
                                std::uint16_t index) = nullptr;
    // Takes an object out of the world with all its orders.
    void (*remove_object)(const SimContext& sim, std::uint16_t slot) = nullptr;
    // Pushes an order on the object's stack; a conflict is warned of. Gives an order_push value.
    std::uint32_t (*push_order)(const SimContext& sim, std::uint16_t slot, std::uint16_t order, CommandTarget target) = nullptr;
    // Lets the object's current order give way for none: true when it did (the top order's exit
    // ran), false when the object takes no orders, OrderConflict when the order holds.
    Result<bool> (*make_way)(const SimContext& sim, std::uint16_t slot) = nullptr;
};

namespace link_event_kind {
inline constexpr std::uint8_t trigger = 0;
inline constexpr std::uint8_t command = 1;
}  // namespace link_event_kind

struct MissionVm {
    SimContext context;  // this tick's copy
    bool context_valid = false;
    bool mission_runs = false;
    std::vector<std::uint32_t> event_values;  // 10 words per event subject
    std::size_t subject_count = 0;
    RandomState* random = nullptr;
    std::array<ScriptThread, script_thread_count> threads{};
    std::array<std::uint64_t, 2> not_ported_reported{};  // one bit per command
    formats::BoundMission* mission = nullptr;
    MissionLinkNotices* link = nullptr;
    bool link_wanted = false;
    bool debugging = false;
    std::uint8_t stop_state = 0;   // 255 resumed, 0 running, 1 stopped
    std::uint8_t step_mode = 255;  // 255 none, 1 continue, 3 step over, others step into
    bool returned = false;
    std::uint32_t store_address = 0;
    std::uint8_t store_kind = 0;   // 0 none, 1 global, 2 argument, 3 game variable
    std::uint32_t now = 0;         // whole seconds since the mission's start
    std::array<std::int32_t, 256> game_variables{};
    std::array<ScriptTimer, script_timer_count> timers{};
    std::uint32_t last_jump = 0;
    std::uint16_t timer_count = 0;
    std::int16_t walk_first = 0;
    bool walk_has_first = false;
    std::uint8_t stopped_thread = 0;
    bool has_stopped_thread = false;
    std::array<ComponentMark, 8> component_marks{};
    std::uint8_t component_mark_count = 0;
    bool first_thread_ended = false;
    bool second_ticked = false;
    std::uint8_t running_count = 0;
    bool command_flag = false;
    std::uint8_t walk_count = 0;
    bool returned_at_top = false;
    bool mission_started = false;
    bool still_moving = false;
    bool all_triggers = true;
    bool squad_condition_holds = true;  // the tally of the group whose triggers fire now
    bool ended = false;  // the mission is over; every later update reports it
    std::uint8_t mute_shot_at = 0;  // 1: damage raises no shot_at (between a model contact's tries)
    std::uint8_t reported = 0;  // once-per-mission warnings: bit 0 trigger operand, 3 script block

    // The tick's driver and the editor link.
    std::uint32_t start_tick = 0;  // the clock's world tick at the mission's start
    std::uint32_t last_tick = 0;   // the last world tick the machine saw
    MissionEventQueue* events = nullptr;  // the frame's event queue, next to the machine
    LinkedMission* linked = nullptr;
    bool attached = false;
    std::array<std::vector<ProximityEntry>, 3> proximity;  // CloseProximity, Proximity, ShipReached

    // Neighbours reached through stated interfaces; none while they are not there.
    MissionHooks* hooks = nullptr;
    MissionRadio* radio = nullptr;
    MissionCommandServices services;

    // The commands' walks: each ship's walk-group word, and the squads a walk has entered.
    std::array<std::uint32_t, 400> walk_groups{};
    std::array<SquadWalkFrame, squad_walk_limit + 1> squad_walk{};
    bool squad_walk_reported = false;
};

// Makes the machine ready for a bound mission: every thread, timer and once-per-mission mark
// cleared, one event-value record per object of the mission.
void prepareMissionVm(MissionVm& vm, formats::BoundMission& mission, RandomState* random);

// Starts a thread on the block at `offset`: none when the block doesn't exist, 31 threads run,
// no slot is free or the block lies outside the image. Unless deferred, runs it at once.
std::optional<std::uint8_t> startScriptThread(MissionVm& vm, std::uint32_t offset, bool exists,
                                              std::optional<std::uint8_t> slot, bool deferred,
                                              std::optional<std::uint8_t> frame, StartContext start);
// Runs a thread until it waits, is held, ends or fails; true when it ended.
bool runScriptThread(MissionVm& vm, std::uint8_t slot);
// The lowest free slot, its depth reset.
std::optional<std::uint8_t> freeThreadSlot(MissionVm& vm);
// Enters a part as a call: its argument count, the return place, the frame and the constants go
// on the stack, and the part's first argument becomes the frame.
Result<void> callPart(MissionVm& vm, std::uint8_t slot, const formats::BoundPart& part);
// Clears a thread that ended and counts it out.
void endScriptThread(MissionVm& vm, std::uint8_t slot);

// Whether the part record says the part runs at the mission's start (bit 0 of its flags byte).
bool partRunsAtStart(const formats::BoundMission& mission, std::size_t part);
// The mission's start for the machine: a thread, run at once, on every part marked to run then.
void startMissionScripts(MissionVm& vm);

// The tick's driver: runs the due threads, writes the ships back into the image, counts the
// timers and tests proximity once a second.
void runMissionScript(MissionVm& vm, const SimContext& context);
// Counts the timers down once a second and starts the parts of those that ran out.
void serviceScriptTimers(MissionVm& vm);

// Runs one command, behind the vm_command hook gate when scripts watch it.
std::uint32_t vmCommand(MissionVm& vm, std::uint8_t slot, std::uint8_t command,
                        const std::array<std::uint32_t, 5>& operands);

// ---- the hook gate (owned by the script host; a stated interface until it arrives)

inline constexpr std::uint8_t vm_command_hook = 15;
inline constexpr std::uint8_t trigger_fired_hook = 168;
inline constexpr std::uint8_t proximity_close_hook = 142;
inline constexpr std::uint8_t proximity_general_hook = 143;

// What the proximity events hand their handlers: how far the other ship stands, in the subject
// ship's radii, and the two ships by their records' indices.
struct ProximityArguments {
    float distance = 0;
    std::uint16_t ship = 0;
    std::uint16_t other = 0;
};

struct VmCommandArguments {
    std::uint32_t command = 0;
    std::array<std::uint32_t, 5> arguments{};
};

struct MissionHookCall {
    MissionHooks* gate = nullptr;
    VmCommandArguments* arguments = nullptr;  // the handlers may change them
    std::uint32_t* result = nullptr;
    std::uint32_t (*continuation)(MissionHookCall& call) = nullptr;  // none for events
    std::uint8_t hook = 0;
    MissionVm* vm = nullptr;
    std::uint8_t slot = 0;
    const ProximityArguments* proximity = nullptr;  // the proximity events' own
};

class MissionHooks {
public:
    virtual ~MissionHooks() = default;
    virtual bool hookEnabled(std::uint8_t hook) const = 0;
    // The continuation word: which hook's own code the dispatcher is running.
    std::uint8_t continuation_hook = 0;
    bool continuation_running = false;
    // Runs the handlers, then the continuation unless a handler stopped it.
    virtual void dispatchHook(MissionHookCall& call) = 0;
};

// The game's own side of hook vm_command: runs the command the call holds now.
std::uint32_t vmCommandContinue(MissionHookCall& call);

// ---- the editor link's notices

class MissionLinkNotices {
public:
    virtual ~MissionLinkNotices() = default;
    virtual void threadStopped(std::uint8_t slot) = 0;
    virtual void eventNotice(std::uint32_t number, std::uint8_t kind) = 0;
};

// ---- the radio, as the wait commands ask it

class MissionRadio {
public:
    virtual ~MissionRadio() = default;
    virtual bool speechPlaying(std::uint32_t tick) const = 0;  // a line plays and hasn't reached its end tick
    virtual bool filmPlaying(std::uint32_t tick) const = 0;
};

}  // namespace engine
