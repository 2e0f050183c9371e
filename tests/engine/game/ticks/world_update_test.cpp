#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "engine/controls/force_feedback.h"
#include "engine/game/camera/camera_view.h"
#include "engine/game/executor/command_ships.h"
#include "engine/game/executor/mission_events.h"
#include "engine/game/ai/orders/orders.h"
#include "engine/game/gameobj/hook_gate.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/radio_lines.h"
#include "engine/game/gameobj/world.h"
#include "engine/game/ticks/target_cycling.h"
#include "engine/game/ticks/tick_world.h"
#include "engine/game/ticks/turrets.h"
#include "engine/game/ticks/world_ticks.h"
#include "engine/game/ticks/world_update.h"
#include "engine/run/frame_input.h"
#include "engine/run/game_clock.h"
#include "engine/run/run_clock.h"
#include "mission_vm_fixture.h"

using namespace engine;
using namespace vm_fixture;

namespace {

std::vector<std::string> calls;

void note(const char* what) { calls.emplace_back(what); }

ScriptsListener recordingListener() {
    ScriptsListener l;
    l.keep_mission_info = [](void*, const SimContext&, InputState*) { note("keep"); };
    l.run_scripts_tick = [](void*, float) { note("tick"); };
    return l;
}

struct Update {
    std::unique_ptr<World> world = std::make_unique<World>();
    GameClock clock;
    CameraState camera;
    SimContext context;
    WorldTickHooks hooks;
    ScriptsListener listener = recordingListener();
    HookGate gate;
    Update() {
        context.world = world.get();
        context.clock = &clock;
        context.camera = &camera;
        world->object_count = 0;
        world->player_slot = 0;
        world->objects[0].flags = 0x200;
        hooks.listener = &listener;
        hooks.passes.radio = [](const SimContext&, InputState*, const TickStep&) { note("radio"); };
        calls.clear();
        clock.world_ticks = clock.update_tick = 1;
        clock.ticks_since_update = 1;
    }
};

}  // namespace

TEST(WorldUpdate, AnEndedMissionReportsRightAfterTheScriptsCopy) {
    Update u;
    u.world->hook_gate = &u.gate;
    auto vm = std::make_unique<MissionVm>();
    vm->ended = true;
    EXPECT_EQ(updateWorld(u.context, nullptr, {}, vm.get(), u.hooks), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"keep"});
    // A view whose time ran out ends the mission for good.
    vm->ended = false;
    u.camera.view = 8;  // pull-back
    u.camera.view_time = 0;
    u.clock.world_ticks = 601;
    EXPECT_EQ(updateWorld(u.context, nullptr, {}, vm.get(), u.hooks), 1);
    u.camera.view = view_cockpit;
    EXPECT_EQ(updateWorld(u.context, nullptr, {}, vm.get(), u.hooks), 1);
}

TEST(WorldUpdate, WithoutAMachineARunOutViewStillRunsTheWholeUpdate) {
    Update u;
    u.camera.view = 28;  // pick-up
    u.clock.world_ticks = 1201;
    EXPECT_EQ(updateWorld(u.context, nullptr, {}, nullptr, u.hooks), 1);
    EXPECT_EQ(calls, std::vector<std::string>{"radio"});  // no hook gate: no listener call
    u.clock.world_ticks = 1200;
    calls.clear();
    EXPECT_EQ(updateWorld(u.context, nullptr, {}, nullptr, u.hooks), 0);
}

TEST(WorldUpdate, TheScriptsHearOfTheTickOnlyThroughAHookGate) {
    Update u;
    EXPECT_EQ(updateWorld(u.context, nullptr, {}, nullptr, u.hooks), 0);
    EXPECT_EQ(calls, std::vector<std::string>{"radio"});
    u.world->hook_gate = &u.gate;
    calls.clear();
    updateWorld(u.context, nullptr, {}, nullptr, u.hooks);
    EXPECT_EQ(calls, (std::vector<std::string>{"keep", "radio", "tick"}));
}

TEST(WorldUpdate, AViewShakingByMoreThanATenthRumblesThroughTheGate) {
    struct Case {
        const char* what;
        float shake;
        bool gate_given, on;
        bool rumbles;
    };
    const Case cases[] = {
        {"a shake over a tenth", 0.2f, true, true, true},
        {"a tenth", 0.1f, true, true, false},
        {"no gate", 0.2f, false, true, false},
        {"force feedback off", 0.2f, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Update u;
        ForceEffects effects;
        effects[rumble_effect].loaded = true;
        ForceFeedbackState state;
        state.effects = &effects;
        ForceFeedbackGate gate{c.on, false};
        float shake = c.shake;
        u.context.force_feedback = &state;
        u.context.view_shake = &shake;
        u.hooks.force_gate = c.gate_given ? &gate : nullptr;
        u.clock.ticks = 77;
        updateWorld(u.context, nullptr, {}, nullptr, u.hooks);
        EXPECT_EQ(state.starts[rumble_effect], c.rumbles ? std::optional<std::uint32_t>(77) : std::nullopt);
    }
}

TEST(WorldUpdate, AChaseViewOfARemovedShipReturnsToTheCockpitWithOneRequest) {
    Update u;
    u.world->object_count = 3;
    u.camera.view = 4;
    u.camera.view_object = {2, 1};
    u.world->objects[2].flags = 0x40;
    updateCameraViews(u.context);
    EXPECT_EQ(u.camera.view, view_cockpit);
    EXPECT_EQ(u.camera.request_count, 1u);
    EXPECT_EQ(u.camera.requests[0].previous_view, 4);
    EXPECT_EQ(u.camera.requests[0].previous_object, (CameraObject{2, 1}));
    EXPECT_EQ(u.camera.view_object, (CameraObject{0, 1}));
    updateCameraViews(u.context);
    EXPECT_EQ(u.camera.request_count, 1u);
}

TEST(WorldUpdate, AJumpInSecondTwelveCountsAsTheLastJump) {
    Machine m;
    m.build();
    GameClock& clock = m.clock;
    auto secondAt = [&](std::uint32_t second) {
        clock.world_ticks = second * 100;
        clock.ticks_since_update = 1;
        runMissionEvents(m.context, nullptr, *m.vm);
    };
    m.vm->start_tick = 0;
    secondAt(11);
    m.vm->game_variables[0] = 1;
    secondAt(12);
    m.vm->game_variables[0] = 0;
    CommandCall call;
    call.vm = m.vm.get();
    EXPECT_EQ(commandWhenPlayerLastJumped(call), 1u);
    secondAt(15);
    EXPECT_EQ(commandWhenPlayerLastJumped(call), 3u);
}

TEST(WorldUpdate, QueuedEventsWaitWhileTheMissionHasEnded) {
    Machine m;
    m.mission.globals = {{"g", 0}};
    Code c = storing();
    c.emit(O::push_byte, {1}).emit(O::add_assign).emit(O::return_);
    const std::uint16_t at = m.addBlock(c);
    m.mission.ships = {shipOf(0, 255), shipOf(1, 255)};
    m.mission.objects = {{0, 1, 0}, {0, 0, 0}};
    m.mission.triggers = {{1, 1, at}};
    m.build();
    CameraState camera;
    m.context.camera = &camera;
    const std::uint32_t values[2] = {m.ship(1), m.ship(0)};
    raiseEventOnShip(*m.events, 0, {values, 2, 1, 255});
    ASSERT_EQ(m.events->count, 1u);
    m.clock.ticks_since_update = 1;
    camera.ending = 1;
    runMissionEvents(m.context, nullptr, *m.vm);
    EXPECT_EQ(m.events->count, 1u);
    EXPECT_EQ(m.global(0), 0);
    camera.ending = 0;
    runMissionEvents(m.context, nullptr, *m.vm);
    EXPECT_EQ(m.events->count, 0u);
    EXPECT_EQ(m.global(0), 1);
}

namespace {

// A fixed clock for the tick thread's pass.
class StillClock final : public RunClock {
public:
    std::uint64_t t = 0;
    std::uint64_t now() override { return t; }
    bool sleepUntil(std::uint64_t) override { return false; }
    void delayPrecise(std::uint64_t) override {}
};

}  // namespace

TEST(WorldUpdate, TheTickThreadDrivesATestWorldThroughItsTickWorld) {
    Machine m;
    m.mission.globals = {{"g", 0}};
    Code c = storing();
    c.emit(O::push_byte, {1}).emit(O::add_assign).emit(O::return_);
    const std::uint16_t at = m.addBlock(c);
    m.mission.ships = {shipOf(0, 255), shipOf(1, 255)};
    m.mission.objects = {{0, 1, 0}, {0, 0, 0}};
    m.mission.triggers = {{1, 1, at}};
    m.build();
    m.world->object_count = 2;
    m.world->player_slot = 0;

    StillClock time;
    time.t = 1000 * tick_ns;
    m.clock = startGameClock(time.t);
    InputState input, frame;
    GameTickWorld world(m.context, input, &frame, {});
    TickShared shared;
    shared.time = &time;
    shared.clock = &m.clock;
    shared.world = &world;
    shared.running = true;

    const std::uint32_t values[2] = {m.ship(1), m.ship(0)};
    raiseEventOnShip(*m.events, 0, {values, 2, 1, 255});
    time.t += 6 * tick_ns;
    ASSERT_TRUE(runTickPass(shared).has_value());
    EXPECT_EQ(m.clock.world_ticks, 6u);
    EXPECT_EQ(m.clock.update_tick, 6u);
    EXPECT_TRUE(shared.ticked);
    EXPECT_FALSE(shared.ended);
    EXPECT_EQ(m.events->count, 0u);
    EXPECT_EQ(m.global(0), 1);  // the trigger fired
}

namespace {

// A turret object at the origin: one aimed gun mount on a one-node turret model.
struct TurretWorld {
    std::unique_ptr<World> world = std::make_unique<World>();
    GameClock clock;
    RandomState random{{1, 2, 3, 4}};
    SimContext context;
    WorldTickHooks hooks;
    ModelNode yaw;
    ModelInstance turret;
    GunMount gun;
    TurretWorld() {
        context.world = world.get();
        context.clock = &clock;
        context.random = &random;
        world->object_count = 2;
        world->player_slot = 1;
        turret.nodes = {&yaw, 1};
        yaw.part_vector_a = vec3(-360, -360, -360);
        yaw.part_vector_b = vec3(360, 360, 360);
        gun.mode = 1;
        gun.turret_instance = &turret;
        gun.turret_node = 0;
        gun.pitch_node = 0;
        gun.gun_type = 1;
        world->gun_table[1].shot_speed = 50;
        world->gun_table[1].shot_life = 400;
        GameObject& owner = world->objects[0];
        owner.guns = &gun;
        owner.guns_count = 1;
        owner.side = 1;
        owner.flags = 0x200;
        owner.live = 1;
        GameObject& target = world->objects[1];
        target.flags = 0x200;
        target.live = 1;
        target.side = 0;
        target.radius = 10;
        target.current.position = vec3(1000, 0, 0);  // off to the right: a quarter turn
        clock.ticks_since_update = 1;
    }
};

}  // namespace

TEST(Turrets, AnAimedTurretTurnsAtMostItsStepATick) {
    TurretWorld w;
    w.gun.target_slot = 1;
    w.gun.target_component = 0xFFFF;
    float last = w.yaw.aim_angles.y;
    for (std::int32_t tick = 1; tick <= 60; ++tick) {
        w.clock.update_tick = static_cast<std::uint32_t>(tick);
        runTurrets(w.context, 0, w.hooks);
        EXPECT_LE(std::fabs(w.yaw.aim_angles.y - last), turret_turn_per_tick + 1e-6f) << tick;
        last = w.yaw.aim_angles.y;
    }
    EXPECT_GT(std::fabs(last), 1.0f);  // it did turn toward the target
}

TEST(Turrets, ATargetOutOfReachIsDroppedAndSoughtAgainOnlyAtTheRetargetTick) {
    TurretWorld w;
    w.gun.target_slot = 1;
    w.gun.target_component = 0xFFFF;
    w.gun.next_retarget = 1000;
    w.world->objects[1].current.position = vec3(1'000'000, 0, 0);
    w.clock.update_tick = 10;
    runTurrets(w.context, 0, w.hooks);
    EXPECT_EQ(w.gun.target_slot, 0xFFFF);
    w.world->objects[1].current.position = vec3(1000, 0, 0);
    runTurrets(w.context, 0, w.hooks);
    EXPECT_EQ(w.gun.target_slot, 0xFFFF);
    w.clock.update_tick = 1001;
    runTurrets(w.context, 0, w.hooks);
    EXPECT_EQ(w.gun.target_slot, 1);
    EXPECT_GE(w.gun.next_retarget, 1101);
    EXPECT_LE(w.gun.next_retarget, 1200);
}

namespace {
int launches = 0;
}

TEST(Turrets, ALauncherFiresAtMostOnceInItsIntervalAndReloadsAfterSix) {
    for (const bool quick : {false, true}) {
        TurretWorld w;
        w.gun.mode = 3;
        w.gun.instance = &w.turret;
        w.gun.launcher_node = 0;
        w.world->objects[0].has_instance = 1;
        w.world->objects[0].instance = w.turret;
        w.gun.instance = &w.world->objects[0].instance;
        MissileTableRow row;
        row.range = 100000;
        w.world->missile_table = std::span<MissileTableRow>(&row, 1);
        w.world->objects[1].current.position = vec3(0, 0, 3000);  // straight ahead
        w.hooks.passes.launch_turret_missile = [](const SimContext&, std::uint16_t, std::uint16_t, std::int16_t, std::int16_t) {
            ++launches;
            return true;
        };
        if (quick) w.hooks.mission_rule_flags = [](const SimContext&) { return 1u; };
        const std::int32_t interval = quick ? 1000 : 2000;
        launches = 0;
        std::vector<std::int32_t> at;
        for (std::int32_t tick = 1; tick <= 14000; ++tick) {
            w.clock.update_tick = static_cast<std::uint32_t>(tick);
            const int before = launches;
            runTurrets(w.context, 0, w.hooks);
            if (launches > before) at.push_back(tick);
        }
        ASSERT_GE(at.size(), 7u) << quick;
        // Within a load of six the interval holds; the seventh waits for the reload.
        for (std::size_t i = 1; i < 6; ++i) EXPECT_GE(at[i] - at[i - 1], interval) << quick;
        EXPECT_GE(at[6] - at[5], 100 + 800 + 300) << quick;
    }
}

TEST(Turrets, ADockingShipsTurretsStayStill) {
    TurretWorld w;
    w.gun.target_slot = 1;
    w.gun.target_component = 0xFFFF;
    w.world->objects[0].order_count = 1;
    w.world->objects[0].orders[0].words[0] = 109;
    w.world->object_count = 2;
    w.clock.update_tick = 5;
    runOrdersAndTurrets(w.context, nullptr, w.hooks);
    EXPECT_EQ(w.yaw.aim_angles.y, 0.0f);
    EXPECT_EQ(w.gun.hold_until, 0);
}

namespace {

struct Targets {
    std::unique_ptr<World> world = std::make_unique<World>();
    Targets() {
        world->object_count = 5;
        world->player_slot = 0;
        for (GameObject& o : world->objects) o.flags = 0;
        world->objects[0].flags = 0x200;
    }
    GameObject& ship(std::uint16_t s, std::int32_t side, float x, std::uint32_t type = 1) {
        GameObject& o = world->objects[s];
        o.flags = 0x200;
        o.side = side;
        o.drawn.position = vec3(x, 0, 0);
        o.ship_type = type;
        return o;
    }
};

}  // namespace

TEST(TargetCycling, RangeEdgesAndFilters) {
    struct Case {
        const char* what;
        std::int32_t side;
        float distance;
        std::uint32_t type;
        std::uint32_t flags;
        std::uint8_t mode;
        bool found;
    };
    const Case cases[] = {
        {"a hostile at exactly the range", 1, 660000, 1, 0x200, 1, true},
        {"a hostile of type 48 at the range", 1, 660000, 48, 0x200, 3, true},
        {"a hostile just past the range", 1, 660001, 1, 0x200, 1, false},
        {"type 48 just past the range", 1, 660001, 48, 0x200, 3, false},
        {"a hostile of type 47", 1, 10, 47, 0x200, 3, false},
        {"a friendly in range", 0, 10, 1, 0x200, 2, true},
        {"a friendly for the hostile filter", 0, 10, 1, 0x200, 1, false},
        {"a cloaked hostile", 1, 10, 1, 0x300, 0, false},
        {"a cloaked friendly", 0, 10, 1, 0x300, 0, true},
        {"a gone ship", 1, 10, 1, 0x240, 0, false},
        {"not targetable", 1, 10, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        Targets t;
        t.ship(3, c.side, c.distance, c.type).flags = c.flags;
        TargetRef ref;
        EXPECT_EQ(cycleTarget(*t.world, ref, 0, c.mode), c.found) << c.what;
        if (c.found) {
            EXPECT_EQ(ref.slot, 3) << c.what;
        }
    }
}

TEST(TargetCycling, SteppingWrapsAndAnEmptyWorldLeavesTheReference) {
    Targets t;
    TargetRef ref{0, 2};
    t.world->object_count = 0;
    EXPECT_FALSE(cycleTarget(*t.world, ref, 0, 0));
    EXPECT_EQ(ref.slot, 0);
    EXPECT_EQ(ref.component, 2);
    t.world->object_count = 5;
    t.ship(4, 1, 10);
    t.ship(2, 1, 10);
    ref = {0, -1};
    ASSERT_TRUE(cycleTarget(*t.world, ref, 1, 0));  // back from 0 tries 4 first
    EXPECT_EQ(ref.slot, 4);
    ref = {0xFFFF, -1};
    ASSERT_TRUE(cycleTarget(*t.world, ref, 0, 0));  // none forward starts at 0
    EXPECT_EQ(ref.slot, 2);
    // Only friendly ships: the hostile filter tries every slot once and fails.
    t.world->objects[2].side = 0;
    t.world->objects[4].side = 0;
    EXPECT_FALSE(cycleTarget(*t.world, ref, 0, 1));
}

TEST(TargetCycling, ComponentsAllMasslessLeaveNone) {
    Targets t;
    GameObject& target = t.ship(2, 1, 10);
    target.flags |= 0x2;
    std::array<ModelNode, 3> nodes{};
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodes[i].other_state[1] = 1;
        nodes[i].massless = 1;
        target.components[i] = &nodes[i];
    }
    target.component_count = 3;
    GameObject& player = t.world->objects[0];
    player.order_count = 1;
    player.orders[0].words[0] = 100;
    player.orders[0].words[2] = 2;
    player.orders[0].words[3] = 0;
    cycleTargetComponent(*t.world, 0);
    EXPECT_EQ(static_cast<std::int16_t>(player.orders[0].words[3]), -1);
    nodes[1].massless = 0;
    player.orders[0].words[3] = 0;
    cycleTargetComponent(*t.world, 0);
    EXPECT_EQ(player.orders[0].words[3], 1);
    // A friendly capital ship's components are left alone.
    target.side = 0;
    cycleTargetComponent(*t.world, 0);
    EXPECT_EQ(player.orders[0].words[3], 1);
}

TEST(ObjectUpkeep, NeighbourListsFollowTheOrderAndCapAtTen) {
    Update u;
    u.world->object_count = 13;
    GameObject& fighter = u.world->objects[0];
    fighter.order_count = 1;
    fighter.radius = 500;
    for (std::uint16_t s = 1; s <= 12; ++s) {
        GameObject& c = u.world->objects[s];
        c.flags = 0x2;
        c.radius = 1000;
        c.current.position = vec3(9000, 0, 0);
    }
    // An order without the neighbour-list flag keeps the lists.
    fighter.orders[0].words[0] = 0;
    fighter.nearby_capitals.count = 1;
    fighter.nearby_capitals.slots[0] = 77;
    runObjectUpkeep(u.context, u.hooks);
    EXPECT_EQ(fighter.nearby_capitals.count, 1);
    EXPECT_EQ(fighter.nearby_capitals.slots[0], 77);
    // A script's order that wants them: listed, at most ten.
    struct ScriptOrders final : OrderHooks {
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
    } orders;
    u.world->order_hooks = &orders;
    for (GameObject& o : u.world->objects) o.linked_slots = {-1, -1};
    fighter.orders[0].words[0] = 250;
    runObjectUpkeep(u.context, u.hooks);
    EXPECT_EQ(fighter.nearby_capitals.count, 10);
    EXPECT_EQ(fighter.nearby_capitals.slots[0], 1);
}

TEST(ObjectUpkeep, ACloakGoingOffIsGoneAfter250Ticks) {
    Update u;
    u.world->object_count = 1;
    GameObject& o = u.world->objects[0];
    o.flags = 0x100;
    o.cloak.cloak_active = 1;
    o.cloak.cloak_direction = 1;
    o.cloak.cloak_start_ticks[1] = 100;
    u.clock.update_tick = 349;
    runObjectUpkeep(u.context, u.hooks);
    EXPECT_EQ(o.flags & 0x100, 0x100u);
    EXPECT_NEAR(o.cloak.cloak_level, 1.0f / 250.0f, 1e-6f);
    u.clock.update_tick = 350;
    runObjectUpkeep(u.context, u.hooks);
    EXPECT_EQ(o.flags & 0x100, 0u);
    EXPECT_EQ(o.cloak.cloak_active, 0);
}

TEST(ObjectUpkeep, APlayersTargetBeyondRangeStepsToTheNextNearOneOfItsSide) {
    Update u;
    u.world->object_count = 4;
    GameObject& player = u.world->objects[0];
    player.order_count = 1;
    player.orders[0].words[0] = 100;
    player.orders[0].words[2] = 1;
    player.orders[0].words[3] = 0xFFFF;
    for (std::uint16_t s : {1, 2, 3}) {
        u.world->objects[s].flags = 0x200;
        u.world->objects[s].side = 1;
    }
    u.world->objects[1].drawn.position = vec3(700000, 0, 0);
    u.world->objects[2].side = 0;
    u.world->objects[3].drawn.position = vec3(100, 0, 0);
    runObjectUpkeep(u.context, u.hooks);
    EXPECT_EQ(player.orders[0].words[2], 3);
}

TEST(WorldUpdate, AHeldScriptsClockStandsStillAndRunsOnAfterwards) {
    Machine m;
    m.build();
    InputState input;
    WorldTickHooks hooks;
    m.vm->stop_state = 1;
    m.clock.due_ticks = 300;
    EXPECT_EQ(runWorldTicks(m.clock, input, nullptr, m.context, 0, m.vm.get(), hooks), 2);
    EXPECT_EQ(m.clock.world_ticks, 300u);
    m.vm->stop_state = 0;
    m.clock.due_ticks += 150;
    EXPECT_EQ(runWorldTicks(m.clock, input, nullptr, m.context, 0, m.vm.get(), hooks), 0);
    EXPECT_EQ(m.vm->now, 1u);  // the 300 held ticks don't count
}
