// Flying under orders: steering a ship toward a point, the player's own flying (Player Control
// and its power split), the player's engine sound, the ready and jumped-in events, patrol routes,
// curves, and the updates of Land, Eject and the Ripper's two orders. All of it runs on the tick
// thread; what it asks of areas built elsewhere goes through FlightServices.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "engine/game/ai/orders/orders.h"
#include "engine/game/gameobj/sim_context.h"
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct GameObject;
struct InputState;
struct ControlsConfig;
struct SampleCommand;
struct OrderRoutineTable;
struct TypeModelSource;

// steerToward's options.
namespace steer_option {
inline constexpr std::uint32_t slow_on_arrival = 1u << 0;  // the throttle falls off near the goal
}

// Sets the ship's throttle (to `speed`) and its roll, pitch and yaw inputs to turn it toward
// `goal`; gives true once the ship is within its radius of it.
bool steerToward(const SimContext& context, std::uint16_t slot, Vec3 goal, float speed, std::uint32_t options = 0);

// ---- what flying asks of the areas around it

// The Rippers' attachment records: the pincers' closing and hold, and the carry table of who
// holds what. The records' points belong to the starts that make them.
struct AttachmentRecord {
    float closing = 0;  // 0 to 1
    std::uint32_t serial = 0;
    std::uint8_t active = 0;  // 1 once the Ripper holds on
};
struct CarryEntry {
    std::uint16_t holder = 0;
    std::uint16_t carried = 0;
    std::uint8_t in_use = 0;
};
inline constexpr std::size_t attachment_slot_count = 150;
struct AttachmentSlots {
    std::array<std::optional<AttachmentRecord>, attachment_slot_count> records{};
    std::array<CarryEntry, attachment_slot_count> carry{};
    std::uint32_t serial = 0;
    std::uint8_t next = 0;
};

// Each may be left empty; the request is then dropped (or answered as noted).
struct FlightServices {
    // Holds or lets go of the ship's gun trigger.
    void (*pull_gun_trigger)(const SimContext& context, std::uint16_t slot, bool held) = nullptr;
    // The player's speed matching with the target, run once a tick under Player Control.
    void (*match_speed_with_target)(const SimContext& context, std::uint16_t slot) = nullptr;
    // Re-arms a ship that landed.
    void (*arm_ship)(const SimContext& context, std::uint16_t slot) = nullptr;
    // The position of a mission's ship record (none when empty).
    std::optional<Vec3> (*ship_record_position)(const SimContext& context, std::uint16_t record) = nullptr;
    // Moves a ship along its curve for the step.
    void (*follow_curve)(const SimContext& context, std::uint16_t slot) = nullptr;
    // Whether the mission's flying_tigers rule holds (no when empty), and an ejected pilot's line.
    bool (*flying_tigers)(const SimContext& context) = nullptr;
    void (*eject_line)(const SimContext& context, std::uint16_t slot, bool flying_tigers) = nullptr;
    // The Rippers' attachment records, when the run has them.
    AttachmentSlots* attachment_slots = nullptr;
    // The player's controls, which Player Control reads.
    ControlsConfig* controls = nullptr;
    // What creating an object needs of the ship types' models (the Zeruvu's landing bay).
    const TypeModelSource* type_models = nullptr;
    // Starts the named animation of an object's model node at a speed.
    void (*start_part_animation)(const SimContext& context, std::uint16_t slot, std::uint64_t node, const char* name,
                                 float speed) = nullptr;
    // The length of a mission's curve and of the curves chained after it (none: measured here).
    std::optional<float> (*evaluate_curve)(const SimContext& context, std::uint32_t curve) = nullptr;
    // Where on an object a target aims (none: at the object's own position).
    std::optional<Vec3> (*aim_point_on_object)(const SimContext& context, const Target& target) = nullptr;
};
const FlightServices& flightServices();
void setFlightServices(const FlightServices* services);

// ---- the player's flying

// Order 100's update: the player's ship flies by the held controls of the tick's input (turns,
// throttle, afterburner, trigger) and the pressed power keys, and matches speed once a tick.
void playerControls(const SimContext& context, std::uint16_t slot, const InputState& input, ControlsConfig& controls);
// Moves the power ball to (x, y), kept within the unit circle, and splits the power among guns,
// engines and shields by how near it lies to each one's pole (a third each at the centre).
void setPowerFromBall(GameObject& ship, float x, float y);
// The player's ship's looping engine sound by its ship type; none without a player's ship.
std::optional<SampleCommand> playerShipSound(const SimContext& context);

// ---- mission events

enum class PlayerReady : std::uint8_t { jump = 0, warp = 1 };
// player_ready_to_jump or player_ready_to_warp on the player's triggers.
void raisePlayerReady(const SimContext& context, PlayerReady ready);
// jumped_in on the ship's triggers.
void raiseJumpedIn(const SimContext& context, std::uint16_t slot);
// ship_reached on the triggers of the mission's ship `reached`, naming the ship that reached it.
void raiseShipReached(const SimContext& context, std::uint16_t reached, std::uint16_t by);
// A mission event without values (its condition's number) on the ship's own triggers.
void raiseShipEvent(const SimContext& context, std::uint16_t slot, std::uint8_t condition);
inline constexpr std::uint8_t condition_docked = 30;
inline constexpr std::uint8_t condition_undocked = 31;

// ---- routes and curves

// Where a patrol route's waypoint sends the ship (an object slot's live position, else its ship
// record's), moved by the ship's place in its formation; kept as the ship's goal.
std::optional<Vec3> patrolRouteStep(const SimContext& context, std::uint16_t slot, std::uint32_t waypoint);
inline constexpr std::size_t route_goal_word = 24;  // words 24 to 26 of order_work: the goal
// The step's curve following of one object, with the collisions' pushes applied first.
void followCurves(const SimContext& context, std::uint16_t slot);

// ---- order updates; each gives true when its order ends

// Puts the updates of Land (8), the Ripper's grab (12), Eject (30), Player Control (100), Fight
// (105) and the Ripper's delivery (112) into the order routines' table.
void registerFlightRoutines(OrderRoutineTable& table);

// Land (8): word 0 the landing kind (-1: no way to land), word 1 the end of the hold, word 3 the
// phase.
bool orderLand(const SimContext& context, std::uint16_t slot);
// Eject (30): the pilot drifts; its first update says its line.
bool orderEject(const SimContext& context, std::uint16_t slot);
// The Ripper's grab (12) and delivery (112): word 0 the phase's start, 1 the phase, 2 the
// attachment record (-1 none), 4's low byte the saved invulnerability, 5 the saved motion mode,
// 6 to 8 the grab or aim point.
bool orderRipperGrabsTargetObject(const SimContext& context, std::uint16_t slot);
bool orderRipperAttachCargoPodToMammoth(const SimContext& context, std::uint16_t slot);

}  // namespace engine
