#include "engine/game/ai/orders/order_dispatch.h"

#include <cmath>

#include "engine/game/ai/orders/order_curves.h"
#include "engine/game/ai/orders/order_dock.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_flight_starts.h"
#include "engine/game/ai/orders/order_launch.h"
#include "engine/game/ai/orders/order_motion.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/game/effects/warp_projection.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world.h"
#include "engine/run/game_clock.h"
#include "engine/run/sound_queue.h"

namespace engine {
namespace {

// ---- the routines' hooks, as the scripts' hook catalogue numbers them

struct HookRow {
    Order order;
    std::uint8_t init, update, exit;  // 0: none
};
constexpr HookRow hook_rows[] = {
    {0, 0, 18, 0},      {1, 19, 20, 0},     {2, 0, 21, 0},      {3, 0, 22, 0},      {4, 23, 24, 0},
    {5, 25, 26, 0},     {6, 27, 28, 0},     {7, 0, 29, 0},      {8, 30, 31, 0},     {9, 32, 33, 0},
    {10, 0, 34, 0},     {11, 35, 36, 0},    {12, 37, 38, 39},   {13, 40, 41, 0},    {14, 42, 43, 0},
    {15, 44, 45, 0},    {16, 0, 46, 0},     {17, 47, 48, 49},   {18, 0, 50, 0},     {19, 51, 52, 0},
    {20, 53, 54, 0},    {21, 133, 55, 0},   {22, 56, 0, 0},     {23, 57, 0, 0},     {24, 58, 0, 0},
    {25, 59, 60, 0},    {26, 61, 62, 0},    {27, 63, 64, 0},    {28, 65, 66, 0},    {29, 67, 68, 0},
    {30, 69, 70, 0},    {31, 71, 72, 0},    {32, 0, 73, 0},     {33, 0, 74, 0},     {34, 0, 75, 0},
    {35, 76, 77, 0},    {36, 78, 0, 0},     {37, 79, 0, 0},     {38, 80, 81, 0},    {39, 82, 83, 0},
    {40, 51, 52, 0},    {41, 53, 54, 0},    {42, 0, 84, 0},     {43, 0, 85, 0},     {44, 0, 86, 0},
    {45, 0, 87, 0},     {100, 0, 88, 0},    {101, 0, 89, 0},    {102, 90, 91, 0},   {103, 92, 93, 0},
    {104, 94, 95, 0},   {105, 96, 97, 0},   {106, 98, 99, 0},   {107, 100, 101, 102}, {108, 103, 104, 0},
    {109, 105, 106, 107}, {110, 108, 109, 110}, {111, 111, 112, 0}, {112, 113, 114, 0}, {113, 0, 115, 0},
    {114, 116, 117, 118}, {115, 133, 119, 0}, {116, 133, 120, 0}, {117, 121, 122, 0}, {118, 123, 124, 0},
    {119, 125, 126, 127}, {120, 128, 129, 0}, {121, 130, 131, 132},
};

constexpr std::uint16_t hookWord(std::uint8_t hook) { return hook ? static_cast<std::uint16_t>(routine_hook_present | hook) : 0; }

constexpr std::array<OrderRoutineHooks, order_routine_numbers> buildRoutineHooks() {
    std::array<OrderRoutineHooks, order_routine_numbers> table{};
    for (const HookRow& row : hook_rows) table[row.order] = {hookWord(row.init), hookWord(row.update), hookWord(row.exit)};
    return table;
}

GameObject& objectAt(const SimContext& context, std::uint16_t slot) { return context.world->objects[slot]; }

void raiseOrderEvent(const SimContext& context, OrderEvent event, std::uint16_t slot, Order order) {
    if (OrderHooks* hooks = orderHooks(context)) hooks->raiseEvent(event, slot, order);
}

std::uint32_t initBody(OrderHookCall& call) {
    const Order order = call.definition.order;
    // Orders 0, 121, 122 and the scripts' orders have no start of the game's.
    if (order < 1 || order > 120) return 0;
    if (OrderStartRoutine start = orderRoutines(call.context).start[order]) start(call.context, call.slot, call.definition);
    return 0;
}

std::uint32_t updateBody(OrderHookCall& call) {
    const Order order = call.definition.order;
    if (order >= order_routine_numbers) return 0;
    OrderUpdateRoutine update = orderRoutines(call.context).update[order];
    return update && update(call.context, call.slot, call.definition, call.input) ? 1 : 0;
}

std::uint32_t objectOrdersBody(OrderHookCall& call) {
    runObjectOrders(call.context, call.input, call.slot);
    return 0;
}

bool isFighter(const GameObject& object) { return object.type_stats && object.type_stats->ship_class == 1; }

std::uint32_t retaliateBody(OrderHookCall& call) {
    const SimContext& context = call.context;
    World& world = *context.world;
    GameObject& ship = world.objects[call.slot];
    if (!isFighter(ship)) return 0;
    const float threshold = 4.2f * static_cast<float>(ship.type_stats->armour_rating);
    if (ship.recent_damage < threshold || (ship.flags & 0x80000)) return 0;
    const std::int32_t attacker_slot = ship.last_attacker;
    if (attacker_slot < 0 || attacker_slot >= static_cast<std::int32_t>(object_slot_count)) return 0;
    const GameObject& attacker = world.objects[static_cast<std::size_t>(attacker_slot)];
    // Targetable, and neither exploding, cloaked, disabled nor ejected.
    if ((attacker.flags & 0x10000F40u) != 0x200u) return 0;
    if (ship.order_count > 0 && entryTarget(ship.orders[0]).index == attacker_slot) return 0;
    if (attacker.side == ship.side || !isFighter(attacker)) return 0;
    pushOrderAt(context, call.slot, order_fight, static_cast<std::uint16_t>(attacker_slot));
    return 0;
}

std::uint32_t definitionPriority(const SimContext& context, Order order) {
    const std::optional<OrderDefinition> definition = findOrderDefinition(context, order);
    return definition ? definition->priority : 0;
}

void removePending(GameObject& object, std::size_t index) {
    for (std::size_t i = index + 1; i < object.pending_order_count; ++i) object.pending_orders[i - 1] = object.pending_orders[i];
    --object.pending_order_count;
}

}  // namespace

const std::array<OrderRoutineHooks, order_routine_numbers> order_routine_hooks = buildRoutineHooks();

std::optional<std::uint16_t> orderRoutineHook(Order order, OrderRoutineKind kind) {
    if (order >= order_routine_numbers) return std::nullopt;
    const OrderRoutineHooks& hooks = order_routine_hooks[order];
    const std::uint16_t word = kind == OrderRoutineKind::init ? hooks.init : kind == OrderRoutineKind::update ? hooks.update : hooks.exit;
    if (!(word & routine_hook_present)) return std::nullopt;
    return static_cast<std::uint16_t>(word & 0xFF);
}

void registerWarpProjectionRoutines(OrderRoutineTable& table) {
    table.update[38] = [](const SimContext& context, std::uint16_t slot, const OrderDefinition&, const InputState*) {
        orderStartWarpProjectionFromBoridin(context, slot);
        return false;
    };
}

const OrderRoutineTable& gameOrderRoutines() {
    static const OrderRoutineTable table = [] {
        OrderRoutineTable t;
        registerDispatchStarts(t);
        registerLaunchRoutines(t);
        registerFlightRoutines(t);
        registerFlightStarts(t);
        registerDockRoutines(t);
        registerCurveRoutines(t);
        registerMotionRoutines(t);
        registerWarpProjectionRoutines(t);
        return t;
    }();
    return table;
}

const OrderRoutineTable& orderRoutines(const SimContext& context) {
    if (context.world && context.world->order_routines) return *context.world->order_routines;
    return gameOrderRoutines();
}

std::uint32_t orderNow(const SimContext& context) { return context.clock ? context.clock->world_ticks : 0; }

void runOrderInit(const SimContext& context, std::uint16_t slot, const OrderDefinition& definition) {
    const std::optional<std::uint16_t> hook = orderRoutineHook(definition.order, OrderRoutineKind::init);
    OrderHookCall call{hook.value_or(0), context, slot, definition.order, {}, definition, 0, initBody};
    if (hook) runGated(call);
    else initBody(call);
}

bool runOrderUpdate(const SimContext& context, std::uint16_t slot, const OrderDefinition& definition, const InputState* input) {
    const std::optional<std::uint16_t> hook = orderRoutineHook(definition.order, OrderRoutineKind::update);
    OrderHookCall call{hook.value_or(0), context, slot, definition.order, {}, definition, 0, updateBody, input};
    return (hook ? runGated(call) : updateBody(call)) != 0;
}

void orderRetaliate(const SimContext& context, std::uint16_t slot) {
    OrderHookCall call{hook_order_retaliate, context, slot, 0, {}, {}, 0, retaliateBody};
    runGated(call);
}

void applyPendingOrders(const SimContext& context, std::uint16_t slot) {
    GameObject& object = objectAt(context, slot);
    const std::int32_t now = static_cast<std::int32_t>(orderNow(context));
    if (object.pending_order_count > object.pending_orders.size()) object.pending_order_count = object.pending_orders.size();
    // Each push may change the current order, so the next pending order is chosen afresh each time.
    for (std::size_t round = object.pending_order_count; round > 0; --round) {
        const std::uint32_t current = object.order_count > 0 ? definitionPriority(context, entryOrder(object.orders[0])) : 0;
        std::optional<std::size_t> best;
        std::uint32_t best_priority = 0;
        for (std::size_t i = 0; i < object.pending_order_count; ++i) {
            const PendingOrder& pending = object.pending_orders[i];
            if (pending.due_tick > now) continue;
            const std::uint32_t priority = definitionPriority(context, pending.words[0]);
            if (priority < current) continue;
            if (!best || priority > best_priority) best = i, best_priority = priority;
        }
        if (!best) return;
        const PendingOrder pending = object.pending_orders[*best];
        removePending(object, *best);
        const Order order = pending.words[0];
        const Target target{pending.words[1], pending.words[2], static_cast<std::int16_t>(pending.words[3])};
        const OrderPushed pushed = orderPush(context, slot, order, target);
        if (pushed == OrderPushed::conflict) warnOrderRefused(*context.world, slot, order);
        if (pushed == OrderPushed::taken && object.order_count > 0 && entryOrder(object.orders[0]) == order)
            std::copy(pending.words.begin() + 5, pending.words.end(), object.orders[0].words.begin() + 5);
    }
}

void objectOrders(const SimContext& context, const InputState* input, std::uint16_t slot) {
    if (!context.world || slot >= object_slot_count) return;
    OrderHookCall call{hook_object_orders, context, slot, 0, {}, {}, 0, objectOrdersBody, input};
    runGated(call);
}

void runObjectOrders(const SimContext& context, const InputState* input, std::uint16_t slot) {
    if (!context.world || slot >= object_slot_count) return;
    GameObject& object = objectAt(context, slot);
    applyPendingOrders(context, slot);
    if (object.order_count <= 0) return;
    std::optional<OrderDefinition> definition = findOrderDefinition(context, entryOrder(object.orders[0]));
    if (definition && (definition->flags & order_flag::retaliate)) {
        orderRetaliate(context, slot);
        if (object.order_count <= 0) return;
        definition = findOrderDefinition(context, entryOrder(object.orders[0]));
    }
    if (!definition) return;
    const Order order = definition->order;
    OrderHooks* hooks = orderHooks(context);
    if (object.order_starting) {
        const std::int16_t count = object.order_count;
        if (order >= first_script_order) {
            if (hooks) hooks->runCustomOrder(slot, order, CustomOrderCallback::start);
        } else {
            runOrderInit(context, slot, *definition);
        }
        // A start that changed the stack leaves the new top order to start in the next tick.
        if (object.order_count != count || entryOrder(object.orders[0]) != order) return;
        object.order_starting = 0;
        raiseOrderEvent(context, OrderEvent::order_started, slot, order);
    }
    bool ended = false;
    if (order >= first_script_order) {
        if (hooks) hooks->runCustomOrder(slot, order, CustomOrderCallback::update);
    } else {
        ended = runOrderUpdate(context, slot, *definition, input);
    }
    if ((ended || (definition->flags & order_flag::one_shot)) && object.order_count > 0 && entryOrder(object.orders[0]) == order)
        orderPop(context, slot);
}

void pushLaunchTrailCue(const SimContext& context, std::uint16_t slot, Vec3 start) {
    TrailStartedCue cue;
    cue.start = std::array<float, 3>{start.x, start.y, start.z};
    cue.start_tick = orderNow(context);
    cue.trail_kind = 9;
    cue.slot = slot;
    cue.slot_is_object = true;
    pushDrawingCue(context.cues, cue);
}

void pushNebulaAsked(const SimContext& context, std::uint32_t nebula) {
    pushDrawingCue(context.cues, NebulaAskedCue{nebula});
}

}  // namespace engine
