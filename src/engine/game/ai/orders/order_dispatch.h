// The order dispatch: each tick an object's pending orders are pushed when due, the order that has
// come to the top of its stack is started, and the top order runs its update; one-shot orders and
// orders whose update asks to end are popped. Every start and update reaches the scripts first
// through its hook (`order_routine_hooks`); the game's own routines are found in one table that
// each area of the orders fills (`OrderRoutineTable`). Runs on the tick thread under the TickLock.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

#include "engine/game/ai/orders/orders.h"
#include "engine/kelvane/kvcore/kvcore.h"

namespace engine {

struct InputState;

// An order's start: run once as the order comes to the top of the object's stack.
using OrderStartRoutine = void (*)(const SimContext& context, std::uint16_t slot, const OrderDefinition& definition);
// An order's update, run each tick while it stays on top: true asks for the order to end. `input`
// is the tick's input state (none in ticks without one); only the player's orders read it.
using OrderUpdateRoutine = bool (*)(const SimContext& context, std::uint16_t slot, const OrderDefinition& definition,
                                    const InputState* input);

inline constexpr std::size_t order_routine_numbers = 201;  // orders 0 to 200

// The game's order routines by order number. Orders that share a routine (19 and 40, 20 and 41;
// the starts of 21, 115 and 116) hold it in each of their entries.
struct OrderRoutineTable {
    std::array<OrderStartRoutine, order_routine_numbers> start{};
    std::array<OrderUpdateRoutine, order_routine_numbers> update{};
};

// The game's own table: the starts the dispatcher carries out itself and the routines each area
// registers (registerOrderRoutines below). Built once, then only read.
const OrderRoutineTable& gameOrderRoutines();
// The World's table when one is set (tests set their own), else the game's.
const OrderRoutineTable& orderRoutines(const SimContext& context);

// Each area's registration into the game's table; gameOrderRoutines calls every one of them.
void registerDispatchStarts(OrderRoutineTable& table);
// Puts order 38's update, the effects' warp projection, into the orders' routines table; the
// projection never ends the order itself.
void registerWarpProjectionRoutines(OrderRoutineTable& table);

// ---- the routines' hooks

// An entry of order_routine_hooks: bit 8 set gives the hook's number in the low byte.
struct OrderRoutineHooks {
    std::uint16_t init = 0;
    std::uint16_t update = 0;
    std::uint16_t exit = 0;
};
inline constexpr std::uint16_t routine_hook_present = 0x100;
extern const std::array<OrderRoutineHooks, order_routine_numbers> order_routine_hooks;

enum class OrderRoutineKind : std::uint8_t { init, update, exit };
// The hook of an order's routine; none for numbers from 201 and routines without a hook.
std::optional<std::uint16_t> orderRoutineHook(Order order, OrderRoutineKind kind);

inline constexpr std::uint16_t hook_object_orders = 14;

// ---- the runner

// Runs an object's orders for one tick behind the object_orders hook: the retaliation check, due
// pending orders, the top order's start, its update and its end.
void objectOrders(const SimContext& context, const InputState* input, std::uint16_t slot);
// The game's own part of objectOrders, which the hook's continuation runs.
void runObjectOrders(const SimContext& context, const InputState* input, std::uint16_t slot);
// Pushes the pending orders that are due, highest priority first.
void applyPendingOrders(const SimContext& context, std::uint16_t slot);
// Starts the order behind its start hook.
void runOrderInit(const SimContext& context, std::uint16_t slot, const OrderDefinition& definition);
// Runs the order's update behind its update hook; true when the update asks the order to end.
bool runOrderUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition& definition,
                    const InputState* input = nullptr);
// A fighter that took enough damage in the window turns on its last attacker (pushes Fight).
void orderRetaliate(const SimContext& context, std::uint16_t slot);

// The world's tick count, 0 without a clock.
std::uint32_t orderNow(const SimContext& context);

// ---- the drawing cues of the orders

// A ship leaving a carrier starts a trail of look 9 at `start`.
void pushLaunchTrailCue(const SimContext& context, std::uint16_t slot, Vec3 start);
// The scene is to show `nebula`.
void pushNebulaAsked(const SimContext& context, std::uint32_t nebula);

}  // namespace engine
