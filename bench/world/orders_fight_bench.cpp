// One tick of the orders for a full world: 400 ships in two sides, each under Fight against a
// ship of the other, flying maneuvers shaped like the game's (dodges with mirrored turns and
// waits, pursuits, attack runs), with no scripts' hooks: the per-tick runner over every ship, and
// the Fight update alone. Aim: under 1 ms on one core. The ships also move by their inputs
// between ticks (outside the timing), so the maneuvers go through their choices, starts, waits,
// behaviours and ends as a fight would.
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_fight.h"
#include "engine/game/ai/orders/order_flight.h"
#include "flight_fixture.h"

using namespace engine;

namespace {

using Op = ManeuverOp;
constexpr ManeuverInstruction set(Op op, float a, float b) { return {.op = op, .a = a, .b = b}; }
constexpr ManeuverInstruction ticks(Op op, std::uint16_t lo, std::uint16_t hi) { return {.op = op, .lo = lo, .hi = hi}; }
constexpr ManeuverInstruction bare(Op op) { return {.op = op}; }
constexpr ManeuverInstruction jump(Op op, std::uint8_t target) { return {.op = op, .target = target}; }
constexpr ManeuverInstruction flag(Op op, std::uint8_t value) { return {.op = op, .flag = value}; }

constexpr ManeuverInstruction dodge[] = {
    flag(Op::cloak, 1),         flag(Op::set_afterburner, 0), bare(Op::label),           bare(Op::set_mirror),
    flag(Op::set_afterburner, 1), ticks(Op::run_away, 50, 100), set(Op::set_pitch, 1, 1), set(Op::set_roll, 1, 1),
    set(Op::set_yaw, 0, 0),     set(Op::set_speed, 1, 1),     flag(Op::set_afterburner, 1), ticks(Op::wait, 40, 80),
    set(Op::set_roll, -1, -1),  set(Op::set_pitch, 0, 0),     flag(Op::set_afterburner, 1), ticks(Op::wait, 100, 200),
    jump(Op::go_to, 2)};
constexpr ManeuverInstruction pursue[] = {
    bare(Op::label), ticks(Op::attack, 100, 200), ticks(Op::avoid, 10, 20), set(Op::set_speed, 0.5f, 1.0f),
    ticks(Op::attack_medium_fighter, 50, 100), flag(Op::new_attack_run, 0), ticks(Op::out_of_action_sphere, 10, 20),
    jump(Op::go_to, 0)};
constexpr ManeuverInstruction loop[] = {
    set(Op::set_speed, 1, 1), set(Op::set_pitch, 1, 1), set(Op::set_yaw, -0.2f, 0.2f), ticks(Op::wait, 60, 120),
    set(Op::set_pitch, 0, 0), bare(Op::attack_massive), bare(Op::end_script)};

struct FightingWorld : flight_test::FlightWorld {
    std::vector<CombatManeuver> maneuvers;
    OrderRoutineTable routines;
    FightingWorld() {
        registerDispatchStarts(routines);
        registerFlightRoutines(routines);
        world->order_routines = &routines;
        // The game's ten numbers, with the shapes above in their places.
        for (int i = 0; i < 10; ++i) {
            const std::span<const ManeuverInstruction> lines = i < 3 ? std::span<const ManeuverInstruction>(dodge)
                                                           : i == 8 ? std::span<const ManeuverInstruction>(loop)
                                                                    : std::span<const ManeuverInstruction>(pursue);
            maneuvers.push_back({"maneuver", static_cast<std::uint8_t>(i < 3 ? 5 : 0), 200, 1000, lines});
        }
        setManeuverList(maneuvers);
        world->object_count = object_slot_count;
        for (std::uint16_t slot = 0; slot < object_slot_count; ++slot) {
            const float x = static_cast<float>(slot % 20) * 1500.0f, y = static_cast<float>(slot / 20) * 1500.0f;
            GameObject& ship = place(slot, vec3(x, y, (slot & 1) ? 4000.0f : -4000.0f), 50.0f, slot & 1);
            ship.recent_damage = (slot % 3 == 0) ? 1.0f : 0.0f;
            give(slot, order_fight, {target_object, static_cast<std::uint16_t>(slot ^ 1), -1});
        }
    }
    ~FightingWorld() { setManeuverList({}); }
};

template <typename RunShip>
void tickAll(benchmark::State& state, RunShip run) {
    FightingWorld w;
    for (auto _ : state) {
        for (std::uint16_t slot = 0; slot < object_slot_count; ++slot) run(w.context, slot);
        state.PauseTiming();
        for (std::uint16_t slot = 0; slot < object_slot_count; ++slot) flight_test::flyTick(w.ship(slot));
        ++w.clock.world_ticks;
        state.ResumeTiming();
    }
}

void ordersTick(benchmark::State& state) {
    tickAll(state, [](const SimContext& context, std::uint16_t slot) { objectOrders(context, nullptr, slot); });
}
void fightUpdateTick(benchmark::State& state) {
    tickAll(state, [](const SimContext& context, std::uint16_t slot) { orderFight(context, slot); });
}
BENCHMARK(ordersTick)->Unit(benchmark::kMicrosecond);
BENCHMARK(fightUpdateTick)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
