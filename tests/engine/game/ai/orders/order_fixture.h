// A world with a recording stand-in for the scripts' side of the order gates.
#pragma once
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/orders.h"
#include "engine/game/gameobj/world.h"

namespace order_test {

struct RecordedEvent {
    engine::OrderEvent event;
    std::uint16_t slot;
    engine::Order order;
    bool operator==(const RecordedEvent&) const = default;
};

// Enables the hooks it is told to, records every call and event, and lets the game's own code run.
class RecordingHooks : public engine::OrderHooks {
public:
    std::set<std::uint16_t> enabled;
    std::vector<std::uint16_t> dispatched;
    std::vector<RecordedEvent> events;
    bool take_over = false;  // handlers replace the game's own code

    bool hookEnabled(std::uint16_t hook) const override { return enabled.count(hook) != 0; }
    void dispatchHook(engine::OrderHookCall& call) override {
        dispatched.push_back(call.hook);
        if (!take_over) continueOrderHook(*this, call);
    }
    void raiseEvent(engine::OrderEvent event, std::uint16_t slot, engine::Order order) override {
        events.push_back({event, slot, order});
    }
    std::optional<engine::CustomOrderInfo> customOrderInfo(engine::Order) const override { return std::nullopt; }
    void runCustomOrder(std::uint16_t, engine::Order, engine::CustomOrderCallback) override {}
};

struct OrderWorld {
    std::unique_ptr<engine::World> world = std::make_unique<engine::World>();
    RecordingHooks hooks;
    engine::SimContext context;
    OrderWorld() {
        world->order_hooks = &hooks;
        world->object_count = 20;
        context.world = world.get();
    }
    engine::GameObject& ship(std::uint16_t slot) { return world->objects[slot]; }
    engine::Order top(std::uint16_t slot) { return engine::entryOrder(world->objects[slot].orders[0]); }
    // Pushes and marks the order started, as a tick would.
    void pushStarted(std::uint16_t slot, engine::Order order, engine::Target target = {}) {
        engine::orderPush(context, slot, order, target);
        world->objects[slot].order_starting = 0;
    }
};

}  // namespace order_test
