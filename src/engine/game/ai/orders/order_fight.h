// The Fight order (105): a ship under it flies one combat maneuver after another at its target.
// A maneuver is a short compiled script of steering inputs, waits and behaviours; the Fight update
// chooses the next maneuver when none runs (behind the fight_choose_maneuver hook), starts it
// (mirror flags, end tick) and runs its script for the tick (behind the maneuver_run hook). All
// of it runs on the tick thread; the ship's maneuver state lives in its order_work words.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/game/ai/orders/orders.h"
#include "engine/game/gameobj/sim_context.h"

namespace engine {

struct GameObject;

// The game's maneuvers; those a mod adds follow by number, up to 254. 255 is none.
enum class Maneuver : std::uint16_t {
    defend_dodge1 = 0,
    defend_dodge2 = 1,
    defend_dodge3 = 2,
    out_of_action_sphere = 3,
    defend_runaway = 4,
    attack_pursue = 5,
    attack_massive_object = 6,
    attack_medium_fighter = 7,
    loop_the_loop = 8,
    run_to_ship = 9,
};
inline constexpr std::uint16_t no_maneuver = 255;

enum class ManeuverOp : std::uint8_t {
    set_yaw = 0,
    set_pitch = 1,
    set_roll = 2,
    set_speed = 3,
    wait = 4,
    go_to = 5,
    label = 6,
    set_afterburner = 7,
    run_away = 8,
    attack = 9,
    attack_massive = 10,
    out_of_action_sphere = 11,
    set_mirror = 12,
    if_going_to_crash = 13,
    else_jump = 14,
    end_if = 15,
    avoid = 16,
    cloak = 17,
    attack_medium_fighter = 18,
    new_attack_run = 19,
    run_to_ship = 20,
    end_script = 21,
};

// One compiled line of a maneuver's script; the op picks which of the payload fields mean
// anything: a and b for the inputs (ops 0 to 3), lo and hi for the tick ranges (4, 8, 9, 11, 16,
// 18), target for the jumps (5, 14, 13 after its condition), flag for 7, 17 and 19.
struct ManeuverInstruction {
    ManeuverOp op = ManeuverOp::label;
    float a = 0;
    float b = 0;
    std::uint16_t lo = 0;
    std::uint16_t hi = 0;
    std::uint8_t target = 0;
    std::uint8_t condition = 0;  // op 13: 0 goingtocrash; anything else jumps always
    std::uint8_t flag = 0;
};

// A combat maneuver as the AI flies it: the inputs it may mirror (bit 0 yaw, 1 pitch, 2 roll),
// the range its length is drawn from, and its instructions.
struct CombatManeuver {
    std::string_view name;
    std::uint8_t mirror = 0;
    std::uint16_t min_ticks = 0;
    std::uint16_t max_ticks = 0;
    std::span<const ManeuverInstruction> instructions;
};

// The maneuvers in use, held by reference; none until the run hands the records to the AI.
void setManeuverList(std::span<const CombatManeuver> maneuvers);
std::span<const CombatManeuver> maneuverList();

// Fight's words of order_work.
namespace fight_word {
inline constexpr std::size_t state = 0;           // 0 choose, 1 chosen, 2 flying
inline constexpr std::size_t maneuver = 1;        // the current maneuver, 255 none
inline constexpr std::size_t length = 2;          // its length in ticks
inline constexpr std::size_t length_chosen = 3;   // 1 when the choice set the length itself
inline constexpr std::size_t end_tick = 4;
inline constexpr std::size_t mirror = 5;          // bit 0 yaw, 1 pitch, 2 roll
inline constexpr std::size_t position = 6;        // the line last run; all ones before the first
inline constexpr std::size_t wait_until = 7;      // op 4's wait, and a timed behaviour's end
inline constexpr std::size_t behaviour = 8;       // the op of the behaviour flying now, 255 none
inline constexpr std::size_t run_out = 9;         // op 19's distance from the target
inline constexpr std::size_t run_to_ship = 10;    // maneuver 9's ship, 0xFFFF none
inline constexpr std::size_t afterburner = 11;    // 1 while the maneuver burns
}  // namespace fight_word
inline constexpr std::uint32_t fight_choose = 0;
inline constexpr std::uint32_t fight_chosen = 1;
inline constexpr std::uint32_t fight_flying = 2;

// The hooks of the scripts' catalogue that gate the Fight routines; both hand the scripts the
// ship's slot, and fight_choose_maneuver's result starts at no maneuver.
inline constexpr std::uint16_t hook_fight_choose_maneuver = 12;
inline constexpr std::uint16_t hook_maneuver_run = 13;

// What Fight asks of areas that stand apart from it; each may be left empty.
struct FightServices {
    // The pilot's factor on the turn inputs (1 when empty).
    float (*input_scale)(const SimContext& context, std::uint16_t slot) = nullptr;
    // Whether the ship's pilot and surroundings let it burn (yes when empty).
    bool (*afterburner_allowed)(const SimContext& context, std::uint16_t slot) = nullptr;
    // Whether the ship is about to crash (no when empty).
    bool (*about_to_crash)(const SimContext& context, std::uint16_t slot) = nullptr;
    // Cloaks or uncloaks the ship.
    void (*set_cloak)(const SimContext& context, std::uint16_t slot, bool on) = nullptr;
};
const FightServices& fightServices();
void setFightServices(const FightServices* services);


// The game's own choice of the ship's next maneuver; may set its length itself.
std::uint16_t fightChooseManeuver(const SimContext& context, std::uint16_t slot);
// Picks the next maneuver behind the fight_choose_maneuver hook and sets its number and length;
// none when the choice is past the list or there is no list.
void chooseManeuver(const SimContext& context, GameObject& ship, std::span<std::uint32_t, 36> order_work,
                    std::uint16_t slot, Target target);
// Order 105's update: chooses when no maneuver runs, starts a chosen one, ends one whose time is
// up, runs it for the tick. Gives true when the order should end (its target is gone).
bool orderFight(const SimContext& context, std::uint16_t slot);
// Runs the maneuver's script for one tick behind the maneuver_run hook.
void maneuverRun(const SimContext& context, std::uint16_t slot);

}  // namespace engine
