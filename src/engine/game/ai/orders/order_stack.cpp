#include "engine/game/ai/orders/order_stack.h"

#include <algorithm>
#include <string>

#include "core/log.h"
#include "engine/game/gameobj/world.h"

namespace engine {
namespace {

constexpr std::uint32_t flags_take_no_orders = 0x40 | 0x800 | 0x10000000;

GameObject& objectAt(const SimContext& context, std::uint16_t slot) { return context.world->objects[slot]; }

std::size_t stackCount(const GameObject& object) {
    return static_cast<std::size_t>(std::clamp<int>(object.order_count, 0, order_stack_capacity));
}

void raiseEvent(const SimContext& context, OrderEvent event, std::uint16_t slot, Order order) {
    if (OrderHooks* hooks = orderHooks(context)) hooks->raiseEvent(event, slot, order);
}

bool isPlayersShip(const World& world, std::uint16_t slot) { return slot < world.player_ship_count; }

// The name the warning gives an order: its display name, else what writeOrderName writes.
void writeWarningName(std::string& out, Order order) {
    const OrderDefinition* definition = gameOrderDefinition(order);
    if (definition && !definition->name.empty()) out += definition->name;
    else writeOrderName(out, order);
}

void removeEntry(GameObject& object, std::size_t index) {
    const std::size_t count = stackCount(object);
    std::move(object.orders.begin() + static_cast<std::ptrdiff_t>(index) + 1,
              object.orders.begin() + static_cast<std::ptrdiff_t>(count), object.orders.begin() + static_cast<std::ptrdiff_t>(index));
    --object.order_count;
}

std::uint16_t exitHook(Order order) {
    switch (order) {
    case 12: return 39;
    case 17: return 49;
    case 107: return 102;
    case 109: return 107;
    case 110: return 110;
    case 114: return 118;
    case 119: return 127;
    case 121: return 132;
    default: return 0;
    }
}

// The built-in exits that touch only what the object record holds; the others belong to the
// areas that own the state they release.
std::uint32_t builtInExit(OrderHookCall& call) {
    GameObject& object = objectAt(call.context, call.slot);
    if (call.definition.order == 12) object.flags &= ~0x400000u;
    if (call.definition.order == 114) object.flags &= ~0x8u;
    return 0;
}

std::uint32_t pushBody(OrderHookCall& call);
std::uint32_t popBody(OrderHookCall& call) { return popOrderStack(call.context, call.slot) ? 1 : 0; }

}  // namespace

Order entryOrder(const OrderStackEntry& entry) { return entry.words[0]; }
Target entryTarget(const OrderStackEntry& entry) {
    return Target{entry.words[1], entry.words[2], static_cast<std::int16_t>(entry.words[3])};
}
std::uint16_t entryPushSerial(const OrderStackEntry& entry) { return entry.words[4]; }
void setEntry(OrderStackEntry& entry, Order order, Target target, std::uint16_t push_serial) {
    entry.words = {};
    entry.words[0] = order;
    entry.words[1] = target.kind;
    entry.words[2] = target.index;
    entry.words[3] = static_cast<std::uint16_t>(target.component);
    entry.words[4] = push_serial;
}

std::optional<OrderDefinition> findOrderDefinition(const SimContext& context, Order order) {
    if (const OrderDefinition* definition = gameOrderDefinition(order)) return *definition;
    OrderHooks* hooks = orderHooks(context);
    if (!hooks) return std::nullopt;
    const std::optional<CustomOrderInfo> info = hooks->customOrderInfo(order);
    if (!info) return std::nullopt;
    return OrderDefinition{order, info->name, info->flags, info->priority, true, true, true};
}

void rearmOrders(GameObject& object) {
    object.order_starting = 1;
    object.combat_target = -1;
    object.order_work = {};
}

core::Result<bool> makeWayForOrder(const SimContext& context, std::uint16_t slot, Order order, bool has_order) {
    GameObject& object = objectAt(context, slot);
    if (object.flags & flags_take_no_orders) return false;
    if (object.order_count <= 0 || object.order_starting) return true;
    std::optional<OrderDefinition> incoming;
    if (has_order) {
        incoming = findOrderDefinition(context, order);
        if (incoming && (incoming->flags & order_flag::one_shot)) return true;
    }
    const std::optional<OrderDefinition> current = findOrderDefinition(context, entryOrder(object.orders[0]));
    if (!current) return true;
    const bool gives_way = (has_order && order == order_explode) || current->priority == 0 ||
                           (incoming && static_cast<std::int32_t>(incoming->priority) > static_cast<std::int32_t>(current->priority));
    if (!gives_way) return Error::OrderConflict;
    exitCurrentOrder(context, slot, *current);
    return true;
}

namespace {

std::uint32_t pushBody(OrderHookCall& call) {
    const SimContext& context = call.context;
    World& world = *context.world;
    GameObject& object = world.objects[call.slot];
    const Order order = call.order;
    const Target target = call.target;
    const std::optional<OrderDefinition> definition = findOrderDefinition(context, order);
    if (isPlayersShip(world, call.slot)) {
        const bool game_order = gameOrderDefinition(order) != nullptr;
        if (definition && (game_order ? order <= 99 : true) && !(definition->flags & order_flag::players))
            return static_cast<std::uint32_t>(OrderPushed::refused);
        if (!definition && order <= 99) return static_cast<std::uint32_t>(OrderPushed::refused);
    }
    if (object.order_count > 0 && entryOrder(object.orders[0]) == order && entryTarget(object.orders[0]) == target)
        return static_cast<std::uint32_t>(OrderPushed::taken);
    const core::Result<bool> way = makeWayForOrder(context, call.slot, order, true);
    if (!way) return static_cast<std::uint32_t>(OrderPushed::conflict);
    if (!*way) return static_cast<std::uint32_t>(OrderPushed::refused);
    for (std::size_t i = 1; i < stackCount(object); ++i) {
        if (entryOrder(object.orders[i]) == order && entryTarget(object.orders[i]) == target) {
            removeEntry(object, i);
            break;
        }
    }
    if (object.order_count > static_cast<std::int16_t>(order_stack_capacity - 1)) return static_cast<std::uint32_t>(OrderPushed::refused);
    std::uint16_t serial = 0;
    if (world.order_serial) serial = static_cast<std::uint16_t>((*world.order_serial)++);
    const std::size_t count = stackCount(object);
    std::move_backward(object.orders.begin(), object.orders.begin() + static_cast<std::ptrdiff_t>(count),
                       object.orders.begin() + static_cast<std::ptrdiff_t>(count) + 1);
    setEntry(object.orders[0], order, target, serial);
    if (definition && !(definition->flags & order_flag::one_shot)) rearmOrders(object);
    ++object.order_count;
    return static_cast<std::uint32_t>(OrderPushed::taken);
}

}  // namespace

OrderPushed orderPush(const SimContext& context, std::uint16_t slot, Order order, Target target) {
    OrderHookCall call{hook_order_push, context, slot, order, target, {}, static_cast<std::uint32_t>(OrderPushed::refused), pushBody};
    return static_cast<OrderPushed>(runGated(call));
}

void warnOrderRefused(const World& world, std::uint16_t slot, Order order) {
    std::string text = "Cannot set ai ";
    writeWarningName(text, order);
    text += " on ship " + std::to_string(slot) + ": Still ";
    const GameObject& object = world.objects[slot];
    writeWarningName(text, object.order_count > 0 ? entryOrder(object.orders[0]) : Order{0});
    core::logMessage(core::LogLevel::warning, "orders", text);
}

void pushOrderOrWarn(const SimContext& context, std::uint16_t slot, Order order, Target target) {
    if (orderPush(context, slot, order, target) == OrderPushed::conflict) warnOrderRefused(*context.world, slot, order);
}

void pushOrderAt(const SimContext& context, std::uint16_t slot, Order order, std::uint16_t target_slot, std::int16_t component) {
    pushOrderOrWarn(context, slot, order, Target{target_object, target_slot, component});
}

void runOrderExit(const SimContext& context, std::uint16_t slot, const OrderDefinition& definition) {
    if (!gameOrderDefinition(definition.order)) {
        if (definition.flags & order_flag::one_shot) return;
        if (OrderHooks* hooks = orderHooks(context)) hooks->runCustomOrder(slot, definition.order, CustomOrderCallback::exit);
        return;
    }
    const std::uint16_t hook = exitHook(definition.order);
    OrderHookCall call{hook, context, slot, definition.order, {}, definition, 0, builtInExit};
    if (hook == 0) builtInExit(call);
    else runGated(call);
}

void exitCurrentOrder(const SimContext& context, std::uint16_t slot, const OrderDefinition& definition) {
    runOrderExit(context, slot, definition);
    raiseEvent(context, OrderEvent::order_ended, slot, definition.order);
}

bool popOrderStack(const SimContext& context, std::uint16_t slot) {
    GameObject& object = objectAt(context, slot);
    if (object.order_count <= 0) return false;
    const std::optional<OrderDefinition> definition = findOrderDefinition(context, entryOrder(object.orders[0]));
    if (definition && !object.order_starting) exitCurrentOrder(context, slot, *definition);
    removeEntry(object, 0);
    if (definition && !(definition->flags & order_flag::one_shot)) rearmOrders(object);
    return true;
}

bool orderPop(const SimContext& context, std::uint16_t slot) {
    OrderHookCall call{hook_order_pop, context, slot, 0, {}, {}, 0, popBody};
    return runGated(call) != 0;
}

void removeObject(const SimContext& context, std::uint16_t slot) {
    World& world = *context.world;
    GameObject& object = world.objects[slot];
    if (object.ship_type != empty_ship_type) raiseEvent(context, OrderEvent::object_removed, slot, 0);
    object.ship_type = empty_ship_type;
    object.flags = (object.flags | 0x7Cu) & ~0x200u;
    while (object.order_count > 0) {
        const std::int16_t before = object.order_count;
        orderPop(context, slot);
        if (object.order_count == before) break;
    }
    ++world.object_generations[slot];
}

Target resolveOrderTarget(const TargetView& view, const MissionSections& sections) {
    const Target& made = view.made_from;
    bool unchanged = false;
    if (made.index == 0xFFFF || made.kind > target_squad) {
        unchanged = !view.object && !view.component && !view.flight_group && !view.squad;
    } else if (made.kind == target_object) {
        const bool component_same = view.component ? *view.component == made.component : made.component == -1;
        unchanged = view.object == made.index && component_same && !view.flight_group && !view.squad;
    } else if (made.kind == target_flight_group) {
        unchanged = view.flight_group == made.index && !view.object && !view.component && !view.squad;
    } else {
        unchanged = view.squad == made.index && !view.object && !view.component && !view.flight_group;
    }
    Target result;
    if (unchanged) result = made;
    else if (view.object) result = Target{target_object, *view.object, view.component.value_or(-1)};
    else if (view.flight_group) result = Target{target_flight_group, *view.flight_group, -1};
    else if (view.squad) result = Target{target_squad, *view.squad, -1};
    // Safe form: a target that names nothing in this world or mission names nothing at all.
    const bool outside = (result.kind == target_object && result.index != 0xFFFF && result.index >= object_slot_count) ||
                         (result.kind == target_flight_group && result.index != 0xFFFF && result.index >= sections.flight_group_count) ||
                         (result.kind == target_squad && result.index != 0xFFFF && result.index >= sections.squad_count);
    if (outside) result.index = 0xFFFF;
    return result;
}

}  // namespace engine
