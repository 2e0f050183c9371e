// The order stack of an object: pushing an order under the rules of priority and capacity,
// making way for it, ending orders with their exits, removing an object with all its orders, and
// the conversions of what scripts and commands aim at into a Target. All of it runs on the tick
// thread under the TickLock; every outcome is a value, nothing stops the tick.
#pragma once
#include <cstdint>
#include <optional>

#include "core/result.h"
#include "engine/game/ai/orders/orders.h"

namespace engine {

struct GameObject;
struct OrderStackEntry;
struct World;

inline constexpr std::size_t order_stack_capacity = 20;

// The named words of a stack entry.
Order entryOrder(const OrderStackEntry& entry);
Target entryTarget(const OrderStackEntry& entry);
std::uint16_t entryPushSerial(const OrderStackEntry& entry);
void setEntry(OrderStackEntry& entry, Order order, Target target, std::uint16_t push_serial);

enum class OrderPushed : std::uint32_t { refused = 0, taken = 1, conflict = 2 };

// The game's definition of the order, else the scripts' one, else none.
std::optional<OrderDefinition> findOrderDefinition(const SimContext& context, Order order);

// The next tick starts the top order afresh.
void rearmOrders(GameObject& object);

OrderPushed orderPush(const SimContext& context, std::uint16_t slot, Order order, Target target);
void pushOrderOrWarn(const SimContext& context, std::uint16_t slot, Order order, Target target);
void pushOrderAt(const SimContext& context, std::uint16_t slot, Order order, std::uint16_t target_slot,
                 std::int16_t component = -1);
// "Cannot set ai <order> on ship <slot>: Still <current order>".
void warnOrderRefused(const World& world, std::uint16_t slot, Order order);
// true: the way is clear; false: the object takes no orders at all; OrderConflict: the current
// order does not give way.
core::Result<bool> makeWayForOrder(const SimContext& context, std::uint16_t slot, Order order, bool has_order);
void exitCurrentOrder(const SimContext& context, std::uint16_t slot, const OrderDefinition& definition);
void runOrderExit(const SimContext& context, std::uint16_t slot, const OrderDefinition& definition);
bool popOrderStack(const SimContext& context, std::uint16_t slot);
bool orderPop(const SimContext& context, std::uint16_t slot);
void removeObject(const SimContext& context, std::uint16_t slot);

// How scripts see a target: the parts they may change, beside the Target it was made from.
struct TargetView {
    std::optional<std::uint16_t> object;
    std::optional<std::int16_t> component;
    std::optional<std::uint16_t> flight_group;
    std::optional<std::uint16_t> squad;
    Target made_from;
};
// What the mission names: its flight groups and squads, for the safe form of a target.
struct MissionSections {
    std::uint32_t flight_group_count = 0;
    std::uint32_t squad_count = 0;
};
Target resolveOrderTarget(const TargetView& view, const MissionSections& sections);

}  // namespace engine
