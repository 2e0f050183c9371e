// Orders: the game's order table (`order_definitions`), what an order aims at, and the stated
// interface through which the order routines reach the scripts' hooks. The stack of orders
// (order_stack.h) and the per-tick runner (order_dispatch.h) build on these.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/game/gameobj/sim_context.h"
#include "formats/script_listing.h"

namespace engine {

// The game's orders are 0 to 45 and 100 to 122; 201 and up are orders that scripts registered.
using Order = std::uint16_t;
inline constexpr Order order_explode = 11;
inline constexpr Order order_fight = 105;
inline constexpr Order first_script_order = 201;

using OrderFlags = std::uint32_t;
namespace order_flag {
inline constexpr OrderFlags players = 1u << 0;    // a player's ship may take the order
inline constexpr OrderFlags one_shot = 1u << 5;   // runs once and ends, leaving the order below alone
inline constexpr OrderFlags retaliate = 1u << 6;
inline constexpr OrderFlags avoidance = 1u << 7;
inline constexpr OrderFlags send_flight = 1u << 10;
}  // namespace order_flag

struct Target {
    std::uint16_t kind = 0;        // 0 an object slot, 1 a flight group, 2 a squad
    std::uint16_t index = 0xFFFF;  // 0xFFFF: none
    std::int16_t component = -1;   // -1: the whole object
    bool operator==(const Target&) const = default;
};
inline constexpr std::uint16_t target_object = 0;
inline constexpr std::uint16_t target_flight_group = 1;
inline constexpr std::uint16_t target_squad = 2;

struct OrderDefinition {
    Order order = 0;
    std::string_view name;  // the game's display name; empty for orders 3 and 200
    OrderFlags flags = 0;
    std::uint32_t priority = 0;
    bool has_start = false;
    bool has_update = false;
    bool has_exit = false;
};

// The 70 records in table order: orders 0 to 45, 100 to 122, then the closing record 200.
std::span<const OrderDefinition> orderDefinitions();
// The record of a game's order, found by a linear search; none for numbers the table lacks.
const OrderDefinition* gameOrderDefinition(Order order);
// The order's snake_case name, or "order " and the number as a signed 16-bit value.
using formats::writeOrderName;

// ---- the scripts' side, as the order routines see it

// The hooks the order routines are gated by (numbers of the scripts' hook catalogue).
inline constexpr std::uint16_t hook_order_push = 10;
inline constexpr std::uint16_t hook_order_pop = 11;
inline constexpr std::uint16_t hook_order_retaliate = 17;

enum class OrderEvent : std::uint8_t { order_started, order_ended, object_removed };
enum class CustomOrderCallback : std::uint8_t { start = 0, update = 1, exit = 2 };

struct CustomOrderInfo {
    std::string_view name;
    OrderFlags flags = 0;
    std::uint32_t priority = 0;
};

struct InputState;

// A gated call: what the handlers see and may change, and the game's own code to run after them.
struct OrderHookCall {
    std::uint16_t hook = 0;
    SimContext context;
    std::uint16_t slot = 0;
    Order order = 0;
    Target target;
    OrderDefinition definition;
    std::uint32_t result = 0;
    std::uint32_t (*body)(OrderHookCall& call) = nullptr;  // the game's own code
    const InputState* input = nullptr;  // the tick's input, for the player's orders
};

// The script host's gate as the orders use it; the World holds none while no scripts run.
class OrderHooks {
public:
    virtual ~OrderHooks() = default;
    virtual bool hookEnabled(std::uint16_t hook) const = 0;
    // Runs the handlers, then continueOrderHook unless a handler took the call over.
    virtual void dispatchHook(OrderHookCall& call) = 0;
    virtual void raiseEvent(OrderEvent event, std::uint16_t slot, Order order) = 0;
    virtual std::optional<CustomOrderInfo> customOrderInfo(Order order) const = 0;
    virtual void runCustomOrder(std::uint16_t slot, Order order, CustomOrderCallback kind) = 0;
    // The continuation word: which hook's own code is running now.
    std::uint16_t continuation_hook = 0;
    bool continuation_running = false;
};

// Runs the call's body behind the gate of its hook: straight away without a gate or an enabled
// hook, otherwise through the handlers. Gives the call's result.
std::uint32_t runGated(OrderHookCall& call);
// The continuation: the game's own code with the arguments the handlers left, marked on the gate
// while it runs so that its own re-entries are told apart from a handler's calls.
void continueOrderHook(OrderHooks& hooks, OrderHookCall& call);
OrderHooks* orderHooks(const SimContext& context);

}  // namespace engine
