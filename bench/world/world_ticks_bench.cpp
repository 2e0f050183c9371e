// Four ticks of the world (one simulation step and four updates) for a full world: 400 ships with
// 20-node animated instances, every ship flying an order that wants the neighbour lists, and 40
// aimed turrets tracking targets. Aim: under 4 ms on one core.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "engine/game/ai/orders/orders.h"
#include "engine/game/gameobj/node_animation.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/ticks/world_ticks.h"
#include "engine/run/frame_input.h"
#include "engine/run/game_clock.h"
#include "model_fixture.h"

using namespace engine;

namespace {

// A script order (250) that wants the neighbour lists and does nothing else.
struct ListingOrders final : OrderHooks {
    bool hookEnabled(std::uint16_t) const override { return false; }
    void dispatchHook(OrderHookCall&) override {}
    void raiseEvent(OrderEvent, std::uint16_t, Order) override {}
    std::optional<CustomOrderInfo> customOrderInfo(Order order) const override {
        if (order != 250) return std::nullopt;
        CustomOrderInfo info;
        info.flags = order_flag::avoidance;
        return info;
    }
    void runCustomOrder(std::uint16_t, Order, CustomOrderCallback) override {}
};

struct FullWorld {
    std::vector<model_fixture::PartSpec> specs;
    formats::ShpModel model;
    std::unique_ptr<ModelRenderData> data;
    std::unique_ptr<World> world = std::make_unique<World>();
    formats::AnimationClip clip;
    ShipTypeStats stats;
    ListingOrders orders;
    std::vector<GunMount> guns = std::vector<GunMount>(40);
    GameClock clock;
    InputState input;
    RandomState random{{1, 2, 3, 4}};
    SimContext context;
    WorldTickHooks hooks;

    FullWorld() {
        for (int i = 0; i < 20; ++i) specs.push_back({"part", i == 0 ? -1 : (i - 1) / 2, float(i), float(-i), float(2 * i), 1});
        model = model_fixture::makeModel(specs);
        data = model_fixture::makeRenderData(specs, core::heapAllocator());
        const std::uint32_t length = 40;
        std::memcpy(clip.clip.bytes.data(), &length, 4);
        stats.shield_rating = 50;
        stats.shield_recharge_time = 10;
        stats.gun_energy = 100;
        stats.gun_recharge_time = 5;
        world->order_hooks = &orders;
        world->object_count = object_slot_count;
        world->player_slot = 0;
        world->gun_table[1].shot_speed = 50;
        world->gun_table[1].shot_life = 400;
        for (std::size_t slot = 0; slot < object_slot_count; ++slot) {
            GameObject& object = world->objects[slot];
            object.instance = *buildModelInstance(core::heapAllocator(), model, *data, {}, 0);
            object.has_instance = 1;
            object.type_stats = &stats;
            object.flags = 0x200;
            object.live = 1;
            object.side = static_cast<std::int32_t>(slot % 2);
            object.radius = 50;
            object.radius_scale = 1;
            object.shield_charge_rate = object.shield_condition = 1;
            object.gun_charge_rate = object.gun_condition = 1;
            object.linked_slots = {-1, -1};
            object.current.position = vec3(float(slot % 20) * 400, float(slot / 20) * 400, 0);
            object.previous = object.current;
            object.order_count = 1;
            object.orders[0].words[0] = 250;
            for (ModelNode& node : object.instance.nodes) {
                node.animations = std::span<const formats::AnimationClip>(&clip, 1);
                node.animated = 1;
                node.play_mode = 2;
                node.play_speed = 1;
            }
        }
        for (std::size_t i = 0; i < guns.size(); ++i) {
            GunMount& gun = guns[i];
            GameObject& owner = world->objects[i * 10 + 1];
            gun.mode = 1;
            gun.gun_type = 1;
            gun.turret_instance = &owner.instance;
            gun.turret_node = 1;
            gun.pitch_node = 2;
            gun.target_slot = static_cast<std::uint16_t>(i * 10 + 2);
            owner.guns = &gun;
            owner.guns_count = 1;
        }
        context.world = world.get();
        context.clock = &clock;
        context.random = &random;
    }
    ~FullWorld() {
        for (GameObject& object : world->objects) releaseModelInstance(object.instance, core::heapAllocator());
    }
};

void FourWorldTicks(benchmark::State& state) {
    auto full = std::make_unique<FullWorld>();
    for (auto _ : state) {
        full->clock.due_ticks += 4;
        benchmark::DoNotOptimize(runWorldTicks(full->clock, full->input, nullptr, full->context, 0, nullptr, full->hooks));
    }
}
BENCHMARK(FourWorldTicks)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
