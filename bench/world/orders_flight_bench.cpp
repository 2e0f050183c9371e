// One tick of the flying orders for a full world of 400 ships, with no scripts' hooks: leaders
// flying on, escorts and formations holding their stations by them, patrols on their way to
// their waypoints, and ships docking with capital ships and held on their points; each ship's
// orders and its motion step. Aim: under 0.5 ms on one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_motion.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world.h"
#include "engine/run/game_clock.h"
#include "model_fixture.h"

using namespace engine;

namespace {

constexpr std::uint16_t leaders = 40, escorts_end = 140, formations_end = 240, patrols_end = 340, docking_end = 380;

struct FlyingWorld {
    std::vector<model_fixture::PartSpec> specs{{"hull", -1, 0, 0, 0, 1}, {"dock", 0, 0, 0, 50, 1}};
    formats::ShpModel model = model_fixture::makeModel(specs);
    std::unique_ptr<ModelRenderData> data = model_fixture::makeRenderData(specs, core::heapAllocator());
    std::unique_ptr<World> world = std::make_unique<World>();
    FlightStats stats{200.0f};
    GameClock clock;
    SimContext context;

    FlyingWorld() {
        model.parts[1].attachments = {model_fixture::attachment(formats::AttachmentKind::dock_point, 0, 0, 0, 0),
                                      model_fixture::attachment(formats::AttachmentKind::dock_point, 0, 20, 0, 0)};
        context.world = world.get();
        context.clock = &clock;
        world->object_count = object_slot_count;
        for (std::uint16_t slot = 0; slot < object_slot_count; ++slot) {
            GameObject& ship = world->objects[slot];
            ship.instance = *buildModelInstance(core::heapAllocator(), model, *data, {}, 0);
            ship.has_instance = 1;
            ship.live = 1;
            ship.flags = 0x200;
            ship.radius = 50;
            ship.speed_scale = 1;
            ship.flight_stats = &stats;
            ship.linked_slots = {-1, -1};
            ship.current.position = vec3(float(slot % 20) * 3000, float(slot / 20) * 3000, slot < patrols_end ? 0.0f : 20000.0f);
            ship.previous = ship.current;
            ship.drawn = {ship.current.position, ship.current.axes};
        }
        for (std::uint16_t slot = 0; slot < leaders; ++slot) orderPush(context, slot, 6, {});
        for (std::uint16_t slot = leaders; slot < escorts_end; ++slot)
            orderPush(context, slot, 9, {target_object, static_cast<std::uint16_t>(slot % leaders), -1});
        world->order_serial = 0;
        for (std::uint16_t slot = escorts_end; slot < formations_end; ++slot)
            orderPush(context, slot, 27, {target_object, static_cast<std::uint16_t>(slot % leaders), -1});
        world->order_serial.reset();
        for (std::uint16_t slot = formations_end; slot < patrols_end; ++slot) {
            world->objects[slot].current.position = world->objects[slot].current.position - vec3(0, 0, 1e7f);
            orderPush(context, slot, 15, {target_object, static_cast<std::uint16_t>(slot % leaders), -1});
        }
        for (std::uint16_t slot = patrols_end; slot < docking_end; ++slot)
            orderPush(context, slot, 109, {target_object, static_cast<std::uint16_t>(docking_end + slot % 20), -1});
        // Long enough for the stations to be reached and the first docks held.
        for (int t = 0; t < 2000; ++t) tick();
    }
    ~FlyingWorld() {
        for (GameObject& ship : world->objects) releaseModelInstance(ship.instance, core::heapAllocator());
    }
    void tick() {
        for (std::uint16_t slot = 0; slot < object_slot_count; ++slot) objectOrders(context, nullptr, slot);
        for (std::uint16_t slot = 0; slot < object_slot_count; ++slot) {
            world->objects[slot].pose_flags = 0;
            moveShip(context, slot);
        }
        ++clock.world_ticks;
    }
};

void BM_FlyingOrdersTick(benchmark::State& state) {
    FlyingWorld w;
    for (auto _ : state) {
        w.tick();
        benchmark::DoNotOptimize(w.world->objects[0].current.position);
    }
}
BENCHMARK(BM_FlyingOrdersTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
