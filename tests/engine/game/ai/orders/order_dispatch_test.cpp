#include "engine/game/ai/orders/order_dispatch.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world_services.h"
#include "engine/run/game_clock.h"
#include "engine/run/sound_queue.h"
#include "formats/shp.h"
#include "order_fixture.h"
#include "support/log_capture.h"

namespace {

using namespace engine;
using order_test::OrderWorld;
using order_test::RecordedEvent;

constexpr Order fly = 6, land = 8, explode = 11, toggle_cloak = 16, jump_in = 19, jump_out = 20, formation = 27,
                jump_in_spread = 40, fight = 105;

// What the recording routines saw, in order: "start 6 @7", "update 6 @7".
std::vector<std::string>* journal = nullptr;
bool end_updates = false;
Order push_on_start = 0;

void note(const char* what, Order order, std::uint16_t slot) {
    if (journal) journal->push_back(std::string(what) + " " + std::to_string(order) + " @" + std::to_string(slot));
}
void recordStart(const SimContext& context, std::uint16_t slot, const OrderDefinition& definition) {
    note("start", definition.order, slot);
    if (push_on_start) orderPush(context, slot, push_on_start, {});
}
bool recordUpdate(const SimContext&, std::uint16_t slot, const OrderDefinition& definition, const InputState*) {
    note("update", definition.order, slot);
    return end_updates;
}

struct DispatchWorld : OrderWorld {
    OrderRoutineTable routines;
    GameClock clock;
    std::vector<std::string> seen;
    DispatchWorld() {
        routines.start.fill(recordStart);
        routines.update.fill(recordUpdate);
        world->order_routines = &routines;
        context.clock = &clock;
        journal = &seen;
        end_updates = false;
        push_on_start = 0;
    }
    ~DispatchWorld() { journal = nullptr; }
    void tick(std::uint16_t slot) { objectOrders(context, nullptr, slot); }
};

TEST(OrderRoutineHooks, FollowTheHookCatalogueWithSharedRoutinesSharingHooks) {
    struct Case {
        Order order;
        std::optional<std::uint16_t> init, update, exit;
    };
    const Case cases[] = {
        {0, {}, 18, {}},        {12, 37, 38, 39},      {19, 51, 52, {}},  {40, 51, 52, {}},     {41, 53, 54, {}},
        {21, 133, 55, {}},      {115, 133, 119, {}},   {116, 133, 120, {}}, {22, 56, {}, {}},   {100, {}, 88, {}},
        {121, 130, 131, 132},   {122, {}, {}, {}},     {200, {}, {}, {}}, {201, {}, {}, {}},    {46, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.order);
        EXPECT_EQ(orderRoutineHook(c.order, OrderRoutineKind::init), c.init);
        EXPECT_EQ(orderRoutineHook(c.order, OrderRoutineKind::update), c.update);
        EXPECT_EQ(orderRoutineHook(c.order, OrderRoutineKind::exit), c.exit);
    }
}

TEST(ObjectOrders, StartAndUpdateRunInOneTickThenOnlyTheUpdate) {
    DispatchWorld w;
    orderPush(w.context, 7, fly, {});
    w.tick(7);
    w.tick(7);
    EXPECT_EQ(w.seen, (std::vector<std::string>{"start 6 @7", "update 6 @7", "update 6 @7"}));
    EXPECT_EQ(w.ship(7).order_starting, 0);
    EXPECT_EQ(w.hooks.events, (std::vector<RecordedEvent>{{OrderEvent::order_started, 7, fly}}));
}

TEST(ObjectOrders, AStartThatChangesTheStackLeavesTheUpdateToTheNextTick) {
    DispatchWorld w;
    orderPush(w.context, 7, fly, {});
    push_on_start = explode;
    w.tick(7);
    EXPECT_EQ(w.seen, (std::vector<std::string>{"start 6 @7"}));
    EXPECT_EQ(w.top(7), explode);
    EXPECT_EQ(w.ship(7).order_starting, 1);
    push_on_start = 0;
    w.tick(7);
    EXPECT_EQ(w.seen.back(), "update 11 @7");
}

TEST(ObjectOrders, OneShotOrdersArePoppedAfterTheirOneUpdate) {
    DispatchWorld w;
    w.pushStarted(7, fly);
    orderPush(w.context, 7, toggle_cloak, {});
    w.tick(7);
    EXPECT_EQ(w.seen, (std::vector<std::string>{"update 16 @7"}));
    EXPECT_EQ(w.top(7), fly);
    EXPECT_EQ(w.ship(7).order_count, 1);
}

TEST(ObjectOrders, AnUpdateThatAsksToEndPopsItsOrder) {
    DispatchWorld w;
    w.pushStarted(7, fly);
    w.pushStarted(7, land);
    w.hooks.events.clear();
    end_updates = true;
    w.tick(7);
    EXPECT_EQ(w.top(7), fly);
    EXPECT_EQ(w.hooks.events, (std::vector<RecordedEvent>{{OrderEvent::order_ended, 7, land}}));
}

PendingOrder pending(Order order, std::int32_t due, std::uint16_t state_word = 0) {
    PendingOrder p;
    p.words[0] = order;
    p.words[2] = 0xFFFF;
    p.words[3] = 0xFFFF;
    p.words[5] = state_word;
    p.due_tick = due;
    return p;
}

TEST(ObjectOrders, DuePendingOrdersArePushedByPriorityWithTheirState) {
    DispatchWorld w;
    w.clock.world_ticks = 100;
    GameObject& ship = w.ship(7);
    ship.pending_orders[0] = pending(fly, 50);
    ship.pending_orders[1] = pending(land, 100, 0x1234);
    ship.pending_orders[2] = pending(explode, 101);
    ship.pending_order_count = 3;
    applyPendingOrders(w.context, 7);
    // Land came first; Fly's priority is then below the current order's and it waits.
    EXPECT_EQ(w.top(7), land);
    EXPECT_EQ(ship.orders[0].words[5], 0x1234);
    ASSERT_EQ(ship.pending_order_count, 2);
    EXPECT_EQ(ship.pending_orders[0].words[0], fly);
    EXPECT_EQ(ship.pending_orders[1].words[0], explode);

    w.clock.world_ticks = 101;
    applyPendingOrders(w.context, 7);
    EXPECT_EQ(w.top(7), explode);
    EXPECT_EQ(ship.pending_order_count, 1);
}

TEST(ObjectOrders, APendingOrderInConflictIsDroppedWithTheWarning) {
    DispatchWorld w;
    test_support::LogCapture log;
    w.pushStarted(7, land);
    w.ship(7).pending_orders[0] = pending(land, 0);
    w.ship(7).pending_orders[0].words[2] = 3;
    w.ship(7).pending_order_count = 1;
    applyPendingOrders(w.context, 7);
    EXPECT_EQ(w.ship(7).pending_order_count, 0);
    EXPECT_EQ(w.ship(7).order_count, 1);
    EXPECT_TRUE(log.contains("Cannot set ai Land on ship 7: Still Land")) << log.text();
}

TEST(ObjectOrders, HandlersOfTheRoutineHooksDecideWhetherTheRoutinesRun) {
    DispatchWorld w;
    w.hooks.enabled = {27, 28};
    w.hooks.take_over = true;
    orderPush(w.context, 7, fly, {});
    w.tick(7);
    EXPECT_TRUE(w.seen.empty());
    EXPECT_EQ(w.hooks.dispatched, (std::vector<std::uint16_t>{27, 28}));
    // The start counts as done although a handler kept it from running.
    EXPECT_EQ(w.ship(7).order_starting, 0);

    w.hooks.take_over = false;
    w.tick(7);
    EXPECT_EQ(w.seen, (std::vector<std::string>{"update 6 @7"}));
    EXPECT_FALSE(w.hooks.continuation_running);
}

TEST(ObjectOrders, TheObjectOrdersHookCanKeepAnObjectsOrdersFromRunning) {
    DispatchWorld w;
    w.hooks.enabled = {hook_object_orders};
    w.hooks.take_over = true;
    orderPush(w.context, 7, fly, {});
    w.tick(7);
    EXPECT_TRUE(w.seen.empty());
    EXPECT_EQ(w.hooks.dispatched, (std::vector<std::uint16_t>{hook_object_orders}));
    w.hooks.take_over = false;
    w.tick(7);
    EXPECT_EQ(w.seen, (std::vector<std::string>{"start 6 @7", "update 6 @7"}));
}

// ---- the game's own starts

struct StartWorld : OrderWorld {
    GameClock clock;
    StartWorld() { context.clock = &clock; }
    // Pushes the order with the serial given and runs its start.
    void start(std::uint16_t slot, Order order, Target target, std::uint16_t serial) {
        world->order_serial = serial;
        orderPush(context, slot, order, target);
        world->order_serial.reset();
        runOrderInit(context, slot, *gameOrderDefinition(order));
    }
};

TEST(OrderStarts, FormationSerialsStandAlternatelyLeftAndRight) {
    StartWorld w;
    const float expected[] = {-3000, 3000, -6000, 6000, -9000};
    for (std::uint16_t serial = 0; serial < 5; ++serial) {
        w.start(serial, formation, {}, serial);
        EXPECT_EQ(workFloat(w.ship(serial), 0), expected[serial]) << serial;
    }
}

TEST(OrderStarts, JumpInArrivalsSpreadAlongTheTargetsRightAxis) {
    StartWorld w;
    w.ship(3).drawn.position = vec3(100, 200, 300);
    w.ship(3).drawn.axes.m[0][0] = 0, w.ship(3).drawn.axes.m[1][0] = 1;  // its right axis points down the world's y
    const float expected[] = {0, -3000, 3000, -6000};
    for (std::uint16_t serial = 0; serial < 4; ++serial) {
        const Order order = serial % 2 ? jump_in_spread : jump_in;
        w.ship(10 + serial).order_work[1] = 5;
        w.start(10 + serial, order, {0, 3, -1}, serial);
        const GameObject& ship = w.ship(10 + serial);
        EXPECT_EQ(workVec3(ship, 3).x, 100) << serial;
        EXPECT_EQ(workVec3(ship, 3).y, 200 + expected[serial]) << serial;
        EXPECT_EQ(ship.order_work[1], 0u);
        EXPECT_EQ(ship.flags & 0x200004u, 0x200004u);
    }
    // No object slot: the flags and word 1 only.
    w.start(20, jump_in, {0, 400, -1}, 1);
    EXPECT_EQ(w.ship(20).flags, 0x200004u);
    EXPECT_EQ(workVec3(w.ship(20), 3).y, 0);
}

TEST(OrderStarts, JumpOutFollowersStandInRowsBehindThePlayer) {
    StartWorld w;
    w.world->player_slot = 0;
    w.ship(0).current.position = vec3(0, 0, 1000);
    w.pushStarted(0, jump_out, {0, 0xFFFF, -1});
    // The aim lies straight ahead of the player, so the rows stand along -z.
    struct Case {
        std::uint16_t serial;
        float across, back;
    };
    for (const Case& c : {Case{0, 0, -3000}, Case{1, -3000, -6000}, Case{2, 3000, -6000}, Case{44, 8 * 3000, -9 * 3000}}) {
        SCOPED_TRACE(c.serial);
        const std::uint16_t slot = static_cast<std::uint16_t>(50 + c.serial);
        w.start(slot, jump_out, {0, 0xFFFF, -1}, c.serial);
        const GameObject& ship = w.ship(slot);
        EXPECT_NEAR(ship.current.position.x, c.across, 1e-2);
        EXPECT_NEAR(ship.current.position.z, 1000 + c.back, 1e-2);
        EXPECT_EQ(ship.drawn.position.z, ship.current.position.z);
        EXPECT_NEAR(ship.velocity.z, 150, 1e-3);
        EXPECT_EQ(ship.order_work[31] & 0xFF, 1u);
        EXPECT_NEAR(workVec3(ship, 3).z, 101000, 1e-1);
    }
    w.ship(95).current.position = vec3(7, 7, 7);
    w.start(95, jump_out, {0, 0xFFFF, -1}, 45);
    EXPECT_EQ(w.ship(95).current.position.x, 7);
    EXPECT_EQ(w.ship(95).order_work[31] & 0xFF, 1u);

    // A ship whose jump aims elsewhere does not follow: it aims at its target. Each jump is heard.
    SoundQueue sounds;
    w.context.sounds = &sounds;
    w.ship(9).current.position = vec3(1, 2, 3);
    w.start(96, jump_out, {0, 9, -1}, 0);
    EXPECT_EQ(w.ship(96).order_work[31] & 0xFF, 0u);
    EXPECT_EQ(workVec3(w.ship(96), 3).z, 3);
    ASSERT_EQ(sounds.commands.length, 1u);
    const auto& sound = std::get<PositionedSoundCommand>(sounds.commands.items[0]);
    EXPECT_EQ(sound.row, 29);
    EXPECT_EQ(sound.owner, 96);
    EXPECT_EQ(sound.emitter_class, 0);
}

// The services a Jump Out reaches: what each was asked, by slot.
std::vector<std::uint16_t>* hidden = nullptr;
std::vector<std::uint16_t>* uncloaked = nullptr;
std::vector<std::uint16_t>* viewed = nullptr;

TEST(OrderStarts, AFollowersJumpOutTakesWhatBlocksItsPathOutAndThePlayerGetsItsViewUncloaked) {
    StartWorld w;
    w.world->object_count = 100;
    w.world->player_slot = 0;
    w.world->player_ship_count = 2;
    w.ship(0).current.position = vec3(0, 0, 1000);
    w.pushStarted(0, jump_out, {0, 0xFFFF, -1});
    // Boxes 200 wide, centred 100 to the model's right.
    static const formats::ShpModel model{};
    const auto place = [&](std::uint16_t slot, Vec3 at) {
        GameObject& other = w.ship(slot);
        other.has_instance = 1;
        other.instance.model = &model;
        other.instance.bounds_min = vec3(0, -100, -100);
        other.instance.bounds_max = vec3(200, 100, 100);
        other.drawn.position = at;
    };
    // The first follower stands at (0, 0, -2000) and looks along +z.
    place(30, vec3(-100, 0, 400000));  // its box spans x -100 to 100: on the path
    place(31, vec3(600, 0, 400000));   // beside the path
    place(32, vec3(-100, 0, 600000));  // beyond the path's 500,000
    place(33, vec3(-100, 0, 5000));    // on the path but jumping out with the row
    w.pushStarted(33, jump_out, {0, 0xFFFF, -1});
    place(34, vec3(-100, 0, 7000));  // on the path but already gone
    w.ship(34).flags = 0x400;

    std::vector<std::uint16_t> hide_calls, cloak_calls, view_calls;
    hidden = &hide_calls, uncloaked = &cloak_calls, viewed = &view_calls;
    WorldServices services;
    services.hide_with_attached = [](const SimContext&, std::uint16_t slot) { hidden->push_back(slot); };
    services.set_cloaked = [](const SimContext&, std::uint16_t slot, bool on) {
        if (!on) uncloaked->push_back(slot);
    };
    services.start_jump_out_view = [](const SimContext&, std::uint16_t slot) { viewed->push_back(slot); };
    setWorldServices(&services);
    w.start(50, jump_out, {0, 0xFFFF, -1}, 0);
    EXPECT_EQ(hide_calls, (std::vector<std::uint16_t>{30}));
    EXPECT_TRUE(cloak_calls.empty());
    EXPECT_TRUE(view_calls.empty());

    // The player's own jump and a players' ship's: the view for the player alone, the cloak off
    // for both.
    w.ship(0).order_count = 0;
    w.start(0, jump_out, {0, 0xFFFF, -1}, 0);
    w.start(1, jump_out, {0, 0xFFFF, -1}, 1);
    setWorldServices(nullptr);
    EXPECT_EQ(view_calls, (std::vector<std::uint16_t>{0}));
    EXPECT_EQ(cloak_calls, (std::vector<std::uint16_t>{0, 1}));

    // Without the warp's service the blocking object alone is made absent.
    w.ship(30).flags = 0;
    w.start(51, jump_out, {0, 0xFFFF, -1}, 1);
    EXPECT_EQ(w.ship(30).flags & 0x200000u, 0u);  // serial 1 stands at x -3000, clear of it
    w.start(52, jump_out, {0, 0xFFFF, -1}, 0);
    EXPECT_EQ(w.ship(30).flags & 0x200000u, 0x200000u);
    EXPECT_EQ(w.ship(31).flags & 0x200000u, 0u);
}

TEST(OrderStarts, StartHooksAreSharedByTheSpreadOrdersAndCanReplaceTheStart) {
    StartWorld w;
    w.hooks.enabled = {51};
    w.hooks.take_over = true;
    w.start(10, jump_in, {}, 0);
    w.start(11, jump_in_spread, {}, 0);
    EXPECT_EQ(w.hooks.dispatched, (std::vector<std::uint16_t>{51, 51}));
    EXPECT_EQ(w.ship(10).flags, 0u);
}

TEST(OrderStarts, InlineStartsWriteTheirWords) {
    StartWorld w;
    w.clock.world_ticks = 1000;
    w.ship(1).current.axes = Mat3{};
    w.start(1, fly, {}, 0);
    EXPECT_EQ(workVec3(w.ship(1), 2).z, 1);
    w.start(2, 35, {}, 0);
    EXPECT_EQ(workInt(w.ship(2), 1), 1500);
    EXPECT_EQ(workInt(w.ship(2), 3), 5);
    EXPECT_EQ(workInt(w.ship(2), 4), 100);
    w.ship(3).throttle = 0.5f;
    w.start(3, 39, {}, 0);
    EXPECT_EQ(w.ship(3).throttle, 0);
    EXPECT_EQ(w.ship(3).motion_mode, 3);
    EXPECT_EQ(w.ship(3).flags & 0x400000u, 0x400000u);
    w.start(3, 111, {}, 0);
    EXPECT_EQ(w.ship(3).flags & 0x400000u, 0u);
    EXPECT_EQ(workInt(w.ship(3), 0), 1000);
    w.start(4, 102, {}, 0);
    EXPECT_EQ(workInt(w.ship(4), 1), 1050);
    w.start(5, 103, {}, 0);
    EXPECT_EQ(w.ship(5).throttle, 1.0f);
    w.start(6, 106, {}, 0);
    EXPECT_EQ(workInt(w.ship(6), 0), 1200);
}

// ---- retaliation

struct RetaliationWorld : OrderWorld {
    ShipTypeStats fighter_stats, capital_stats;
    RetaliationWorld() {
        fighter_stats.ship_class = 1;
        fighter_stats.armour_rating = 10;
        capital_stats.ship_class = 3;
        ship(7).type_stats = &fighter_stats;
        ship(7).side = 0;
        ship(7).recent_damage = 4.2f * 10;
        ship(7).last_attacker = 9;
        ship(9).type_stats = &fighter_stats;
        ship(9).side = 1;
        ship(9).flags = 0x200;
        pushStarted(7, fly);
    }
};

TEST(OrderRetaliate, AFighterHitForExactlyTheThresholdTurnsOnItsAttacker) {
    RetaliationWorld w;
    orderRetaliate(w.context, 7);
    EXPECT_EQ(w.top(7), fight);
    EXPECT_EQ(entryTarget(w.ship(7).orders[0]).index, 9);
}

TEST(OrderRetaliate, NoTurnOnACloakedFriendlyOrNonFighterAttackerOrBelowTheThreshold) {
    struct Case {
        const char* what;
        void (*change)(RetaliationWorld&);
    };
    const Case cases[] = {
        {"cloaked", [](RetaliationWorld& w) { w.ship(9).flags |= 0x100; }},
        {"same side", [](RetaliationWorld& w) { w.ship(9).side = 0; }},
        {"not a fighter", [](RetaliationWorld& w) { w.ship(9).type_stats = &w.capital_stats; }},
        {"the ship is no fighter", [](RetaliationWorld& w) { w.ship(7).type_stats = &w.capital_stats; }},
        {"below the threshold", [](RetaliationWorld& w) { w.ship(7).recent_damage = std::nextafter(4.2f * 10, 0.0f); }},
        {"do not disturb", [](RetaliationWorld& w) { w.ship(7).flags |= 0x80000; }},
        {"no attacker", [](RetaliationWorld& w) { w.ship(7).last_attacker = -1; }},
        {"attacker past the slots", [](RetaliationWorld& w) { w.ship(7).last_attacker = 400; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RetaliationWorld w;
        c.change(w);
        orderRetaliate(w.context, 7);
        EXPECT_EQ(w.top(7), fly);
    }
}

TEST(OrderRetaliate, GoesThroughTheOrderRetaliateHook) {
    RetaliationWorld w;
    w.hooks.enabled = {hook_order_retaliate};
    w.hooks.take_over = true;
    orderRetaliate(w.context, 7);
    EXPECT_EQ(w.hooks.dispatched, (std::vector<std::uint16_t>{17}));
    EXPECT_EQ(w.top(7), fly);
}

TEST(OrderCues, LaunchTrailAndNebula) {
    OrderWorld w;
    DrawingCueQueue queue;
    w.context.cues = &queue;
    pushLaunchTrailCue(w.context, 12, vec3(1, 2, 3));
    pushNebulaAsked(w.context, 4);
    ASSERT_EQ(queue.cues.length, 2u);
    const auto* trail = std::get_if<TrailStartedCue>(&queue.cues.items[0]);
    ASSERT_TRUE(trail);
    EXPECT_EQ(trail->trail_kind, 9);
    EXPECT_EQ(trail->slot, 12);
    EXPECT_TRUE(trail->slot_is_object);
    EXPECT_EQ(trail->start, (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(std::get<NebulaAskedCue>(queue.cues.items[1]).nebula, 4u);
    w.context.cues = nullptr;
    pushNebulaAsked(w.context, 5);  // no queue: nothing
}

}  // namespace
