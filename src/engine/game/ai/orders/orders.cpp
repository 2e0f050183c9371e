#include "engine/game/ai/orders/orders.h"

#include "engine/game/gameobj/world.h"
#include "formats/script_opcodes.h"

namespace engine {
namespace {

constexpr std::size_t order_record_count = 70;

OrderFlags gameOrderFlags(Order order) {
    switch (order) {
    case 4: case 5: case 8: case 11: case 19: case 20: case 25: case 26: case 30: case 34: case 40: case 41:
        return order_flag::players;
    case 2: case 3: case 16:
        return order_flag::one_shot;
    default:
        return 0;
    }
}

std::uint32_t gameOrderPriority(Order order) {
    switch (order) {
    case 11: return 99;
    case 30: case 106: case 108: return 98;
    case 118: return 97;
    case 4: case 5: case 8: case 19: case 20: case 40: case 41: case 25: case 26: case 104: case 109: case 117:
        return 1;
    default:
        return 0;
    }
}

bool gameOrderHasExit(Order order) {
    switch (order) {
    case 12: case 17: case 107: case 109: case 110: case 114: case 119: case 121: return true;
    default: return false;
    }
}

bool gameOrderHasStart(Order order) {
    switch (order) {
    case 0: case 2: case 3: case 7: case 10: case 16: case 18: case 32: case 33: case 34:
    case 42: case 43: case 44: case 45: case 100: case 101: case 113: case 122: case 200:
        return false;
    default:
        return true;
    }
}

// Orders 34 and 101 keep their update hooks, so scripts' handlers run, but have no routine behind
// them; order 122 and the closing record have neither.
bool gameOrderHasUpdate(Order order) { return order != 34 && order != 101 && order != 122 && order != 200; }

std::array<OrderDefinition, order_record_count> buildOrderTable() {
    std::array<OrderDefinition, order_record_count> table{};
    auto fill = [&table](Order order) {
        const std::optional<formats::OrderDisplay> record = formats::orderDisplayName(order);
        if (!record || record->position >= table.size()) return;
        table[record->position] = OrderDefinition{
            order, record->name, gameOrderFlags(order), gameOrderPriority(order), gameOrderHasStart(order),
            gameOrderHasUpdate(order), gameOrderHasExit(order)};
    };
    for (Order order = 0; order <= 45; ++order) fill(order);
    for (Order order = 100; order <= 122; ++order) fill(order);
    fill(200);
    return table;
}

}  // namespace

std::span<const OrderDefinition> orderDefinitions() {
    static const std::array<OrderDefinition, order_record_count> table = buildOrderTable();
    return table;
}

const OrderDefinition* gameOrderDefinition(Order order) {
    for (const OrderDefinition& definition : orderDefinitions())
        if (definition.order == order) return &definition;
    return nullptr;
}

OrderHooks* orderHooks(const SimContext& context) { return context.world ? context.world->order_hooks : nullptr; }

std::uint32_t runGated(OrderHookCall& call) {
    OrderHooks* hooks = orderHooks(call.context);
    if (!hooks || !hooks->hookEnabled(call.hook)) return call.body(call);
    hooks->dispatchHook(call);
    return call.result;
}

void continueOrderHook(OrderHooks& hooks, OrderHookCall& call) {
    hooks.continuation_hook = call.hook;
    hooks.continuation_running = true;
    call.result = call.body(call);
    hooks.continuation_hook = 0;
    hooks.continuation_running = false;
}

}  // namespace engine
