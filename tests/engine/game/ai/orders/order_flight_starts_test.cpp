// The starts of the plain flight orders, of Land and of Friendly Fire, and Friendly Fire's steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "carrier_fixture.h"
#include "engine/controls/controls_config.h"
#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_flight_starts.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/game/camera/camera_view.h"
#include "engine/game/gameobj/objects.h"
#include "engine/game/gameobj/world_services.h"
#include "engine/run/frame_input.h"
#include "flight_fixture.h"
#include "mission_vm_fixture.h"
#include "support/log_capture.h"

namespace {

using namespace engine;
using vm_fixture::Machine;
using vm_fixture::shipOf;

void give(World& world, std::uint16_t slot, Order order, Target target, std::uint16_t serial = 0) {
    GameObject& ship = world.objects[slot];
    setEntry(ship.orders[0], order, target, serial);
    ship.order_count = 1;
    ship.order_work = {};
}

void putI16(core::Bytes& image, std::size_t at, std::int16_t v) { std::memcpy(image.data() + at, &v, 2); }
std::uint32_t sectionAt(const core::Bytes& image, std::size_t s) { return mission_fixture::entryOffset(image, s); }

// ---- Escort

TEST(EscortStart, PicksTheShipAtItsSerialRoundAFlightGroupOrASquad) {
    Machine m;
    // Flight group 0 lists ships 0, 1 and 2; squad 0 holds ship 3, then the flight group.
    m.mission.ships = {shipOf(0xFFFF, 0), shipOf(0xFFFF, 0), shipOf(0xFFFF, 0), shipOf(0, 255)};
    m.mission.flight_groups = {{1, "wing"}};
    m.mission.squads = {{2, "squad"}};
    m.mission.objects = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    m.squad_members = {{0, 0}, {1, 0}};
    m.squad_first = {0};
    m.build();
    constexpr std::uint16_t escort = 10;
    struct Case {
        Target target;
        std::vector<std::int32_t> picks;  // by serial from 0
    };
    const Case cases[] = {{{target_flight_group, 0, -1}, {0, 1, 2, 0, 1}}, {{target_squad, 0, -1}, {3, 0, 1, 2, 3, 0}}};
    for (const Case& c : cases) {
        for (std::uint16_t serial = 0; serial < c.picks.size(); ++serial) {
            SCOPED_TRACE(testing::Message() << "kind " << c.target.kind << " serial " << serial);
            give(*m.world, escort, 9, c.target, serial);
            orderEscortInit(m.context, escort);
            EXPECT_EQ(workInt(m.world->objects[escort], 1), c.picks[serial]);
            EXPECT_EQ(workInt(m.world->objects[escort], 0), -1);
        }
    }
}

TEST(EscortStart, AShipTargetIsTakenAsItIsAndAnEmptyGroupPicksNone) {
    Machine m;
    m.mission.ships = {shipOf(0xFFFF, 255)};
    m.mission.flight_groups = {{0, "empty"}};
    m.mission.objects = {{1, 0, 0}};
    m.build();
    give(*m.world, 5, 9, {target_object, 0xFFFF, -1}, 3);
    orderEscortInit(m.context, 5);
    EXPECT_EQ(workInt(m.world->objects[5], 1), -1);
    EXPECT_EQ(workInt(m.world->objects[5], 0), 0);
    give(*m.world, 5, 9, {target_flight_group, 0, -1}, 3);
    orderEscortInit(m.context, 5);
    EXPECT_EQ(workInt(m.world->objects[5], 1), -1);
    EXPECT_EQ(workInt(m.world->objects[5], 0), 3);
}

// ---- wandering, spins, attach

// A seed whose next draw is `draw`.
std::uint32_t seedDrawing(std::uint32_t draw) {
    for (std::uint32_t seed = 0;; ++seed) {
        GameObject probe;
        probe.random_seed = seed;
        if (drawShipRandom(probe) == draw) return seed;
    }
}

TEST(FlyAimlesslyStart, TakesItsRateFromTheDrawAndItsFrameFromThePose) {
    Machine m;
    m.build();
    GameObject& ship = m.world->objects[3];
    ship.current.position = vec3(1, 2, 3);
    ship.current.axes = matrixFromAngles(0.1f, 0.2f, 0.3f);
    ship.random_seed = seedDrawing(32767);
    give(*m.world, 3, 1, {});
    orderFlyAimlesslyInit(m.context, 3);
    EXPECT_EQ(workInt(ship, 0), 2);
    EXPECT_EQ(workInt(ship, 1), 1);
    EXPECT_EQ(workVec3(ship, 2), vec3(1, 2, 3));
    const Mat3 kept = workMat3(ship, 5);
    const float flip = (ship.random_seed & 0x10000) ? -1.0f : 1.0f;
    for (int r = 0; r < 3; ++r) {
        EXPECT_FLOAT_EQ(kept.m[r][0], flip * ship.current.axes.m[r][0]);
        EXPECT_FLOAT_EQ(kept.m[r][2], ship.current.axes.m[r][2]);
    }
    EXPECT_GE(ship.throttle, 0.4f);
    EXPECT_LE(ship.throttle, 0.7f);
}

TEST(RandomSpinStart, InputsLieBetweenATenthAndATenthPlusTheRate) {
    Machine m;
    m.build();
    const float rates[] = {0.3f, 0.5f, 0.9f};
    for (int rate = 0; rate < 3; ++rate)
        for (std::uint32_t draw : {0u, 16000u, 32767u}) {
            SCOPED_TRACE(testing::Message() << "rate " << rate << " draw " << draw);
            GameObject& ship = m.world->objects[2];
            ship.random_seed = seedDrawing(draw);
            ship.throttle = 1;
            orderRandomSpinInit(m.context, 2, rate);
            EXPECT_EQ(ship.throttle, 0.0f);
            EXPECT_NEAR(ship.turn_command_x, 0.1f + rates[rate] * static_cast<float>(draw) / 32767.0f, 1e-6f);
            for (float input : {ship.roll_command, ship.turn_command_y}) {
                EXPECT_GE(input, 0.1f);
                EXPECT_LE(input, 0.1f + rates[rate] + 1e-6f);
            }
        }
}

TEST(ObjectAttachStart, KeepsTheOffsetInTheTargetsAxesAndNothingWithoutAnObject) {
    Machine m;
    m.build();
    GameObject& ship = m.world->objects[1];
    ship.current.position = vec3(10, 20, 30);
    GameObject& target = m.world->objects[2];
    target.current.position = vec3(10, 0, 0);
    target.current.axes = matrixFromAngles(0, 1.5707964f, 0);  // its forward along +x
    for (std::uint16_t index : {std::uint16_t{400}, std::uint16_t{0xFFFF}}) {
        give(*m.world, 1, 13, {target_object, index, -1});
        orderObjectAttachInit(m.context, 1);
        EXPECT_EQ(ship.order_work, (std::array<std::uint32_t, 36>{}));
    }
    give(*m.world, 1, 13, {target_object, 2, -1});
    orderObjectAttachInit(m.context, 1);
    const Vec3 offset = workVec3(ship, 0);
    const Vec3 back = frameToWorld(Pose{target.current.position, target.current.axes}, offset);
    EXPECT_NEAR(back.x, 10, 1e-3f);
    EXPECT_NEAR(back.y, 20, 1e-3f);
    EXPECT_NEAR(back.z, 30, 1e-3f);
}

// ---- Formation Regroup and Patrol Route

// Ships 0 to 2 in flight group 0 at x = 0, 100, 400 with formation points 2, 1 and 0 of formation
// 0, whose points lie 500, 50 and 300 from its origin; ship 3 has no formation index.
struct FormationMission : Machine {
    FlightStats stats{100.0f};
    FormationMission() {
        for (float x : {0.0f, 100.0f, 400.0f}) {
            mission_fixture::Ship s = shipOf(0xFFFF, 0);
            s.x = x;
            s.z = 1000;
            mission.ships.push_back(s);
        }
        mission.ships.push_back(shipOf(0xFFFF, 0));
        mission.flight_groups = {{0, "wing"}};
        mission.objects = {{1, 0, 0}};
        core::Bytes formation(8, 0);
        core::Bytes points;
        for (float offset : {500.0f, 50.0f, 300.0f}) {
            core::Bytes p(16, 0);
            std::memcpy(p.data() + 4, &offset, 4);
            points.insert(points.end(), p.begin(), p.end());
        }
        extra_sections = {{14, formation, 1}, {15, points, 3}};
        patch_image = [](core::Bytes& image) {
            const std::uint32_t ships = sectionAt(image, 3);
            for (int i = 0; i < 3; ++i) putI16(image, ships + 76 * i + 52, static_cast<std::int16_t>(2 - i));
        };
        build();
        for (std::uint16_t s = 0; s < 4; ++s) world->objects[s].flight_stats = &stats;
    }
};

TEST(FormationRegroupStart, AimsShortOfTheGroupsCentrePlusItsPointAndNamesTheLeader) {
    FormationMission m;
    GameObject& ship = m.world->objects[2];
    ship.throttle = 0.8f;
    give(*m.world, 2, 14, {});
    orderFormationRegroupInit(m.context, 2);
    // The centre is (200, 0, 500) (ship 3 stands at the origin); ship 2 flies point 0, 500 along x.
    EXPECT_EQ(workVec3(ship, 3), vec3(700, 0, 500));
    EXPECT_EQ(workVec3(ship, 0), vec3(700, 0, -9500));
    EXPECT_EQ(workInt(ship, 6), 1);  // point 1 lies nearest the origin
    EXPECT_EQ(ship.throttle, 0.0f);
}

TEST(FormationRegroupStart, AShipWithoutFormationIndexKeepsEverythingButTheLeader) {
    FormationMission m;
    GameObject& ship = m.world->objects[3];
    ship.throttle = 0.8f;
    give(*m.world, 3, 14, {});
    orderFormationRegroupInit(m.context, 3);
    EXPECT_EQ(workInt(ship, 6), -1);
    EXPECT_EQ(workVec3(ship, 3), Vec3{});
    EXPECT_EQ(ship.throttle, 0.8f);
}

TEST(PatrolRouteStart, ThrottleForASpeedOfSixtyAndTheFirstWaypoint) {
    FormationMission m;
    struct Case {
        float top_speed;
        float throttle;
    };
    for (const Case& c : {Case{120.0f, 0.5f}, Case{0.0f, 0.0f}, Case{NAN, 0.0f}}) {
        SCOPED_TRACE(c.top_speed);
        m.stats.top_speed = c.top_speed;
        GameObject& ship = m.world->objects[0];
        give(*m.world, 0, 15, {target_object, 1, -1});
        ship.order_work[21] = 0xAB000000u;
        orderPatrolRouteInit(m.context, 0);
        EXPECT_NEAR(ship.throttle, c.throttle, 1e-6f);
        EXPECT_EQ(workInt(ship, 18), -1);
        EXPECT_EQ(ship.order_work[21], 2u);  // its formation index, the top byte cleared
    }
    // A waypoint past the ship records sets no goal and still clears the top byte.
    GameObject& ship = m.world->objects[0];
    give(*m.world, 0, 15, {target_object, 9, -1});
    ship.order_work[21] = 0xAB000000u;
    orderPatrolRouteInit(m.context, 0);
    EXPECT_EQ(ship.order_work[21], 2u);
    EXPECT_EQ(workVec3(ship, route_goal_word), Vec3{});
}

// ---- Mill

TEST(MillStart, StartsAtACloakedTargetAndNotAtADisabledOne) {
    Machine m;
    m.build();
    GameObject& ship = m.world->objects[1];
    ship.current.position = vec3(0, 0, -1000);
    GameObject& target = m.world->objects[2];
    m.clock.world_ticks = 77;
    struct Case {
        std::uint32_t flags;
        bool starts;
    };
    for (const Case& c : {Case{0x200 | 0x400, false}, Case{0, false}, Case{0x200 | 0x100, true}}) {
        SCOPED_TRACE(c.flags);
        target.flags = c.flags;
        give(*m.world, 1, 120, {target_object, 2, -1});
        orderMillInit(m.context, 1);
        EXPECT_EQ(workInt(ship, 0), c.starts ? 77 : 0);
    }
    // The frame looks from the target to the ship: its forward is (0, 0, -1).
    const Mat3 frame = workMat3(ship, 1);
    EXPECT_NEAR(frame.column(2).z, -1.0f, 1e-6f);
    EXPECT_NEAR(frame.column(1).y, 1.0f, 1e-6f);
}

// ---- Land

struct LandCarrier : carrier_fixture::Carrier {
    GameClock clock;
    CameraState camera;
    std::uint16_t lander = 0;
    explicit LandCarrier(std::function<void(formats::ShpModel&)> shape, std::optional<std::uint32_t> landing)
        : Carrier(std::move(shape)) {
        t.tables->stats[12].landing = landing;
        lander = *t.create(1);
        clock.world_ticks = 1000;
        t.context.clock = &clock;
        t.context.camera = &camera;
        t.context.ship_tables = t.tables.get();
        t.context.random = &t.random;
    }
    void land(std::int16_t component) {
        give(*t.world, lander, 8, {target_object, slot, component});
        orderLandInit(t.context, lander);
    }
    GameObject& ship() { return t.world->objects[lander]; }
};

TEST(LandStart, WordsByKindComponentAndEndingWithTheirWarnings) {
    using carrier_fixture::box;
    using model_fixture::attachment;
    const auto tubes = [](formats::ShpModel& m) { m.parts[0].tree_nodes = {box(0, 0, 0)}, m.parts[6].tree_nodes = {box(0, 0, 0)}; };
    const auto two_points = [](formats::ShpModel& m) {
        m.parts[1].attachments = {attachment(formats::AttachmentKind::launch_point, 0),
                                  attachment(formats::AttachmentKind::launch_point, 0)};
    };
    const auto bay = [](formats::ShpModel& m) { m.parts[4].tree_nodes = {box(0, 0, 0)}; };
    const auto bare = [](formats::ShpModel&) {};
    struct Case {
        const char* what;
        std::function<void(formats::ShpModel&)> shape;
        std::optional<std::uint32_t> landing;
        std::int16_t component;
        std::uint8_t ending;
        std::int32_t word0, word1;
        const char* warning;  // empty: none
    };
    const std::string cannot = "cannot land on what its order aims at";
    const Case cases[] = {
        {"no landing", bare, std::nullopt, -1, 0, -1, 0, ""},
        {"corvell", tubes, 1, -1, 0, 1, 1700, ""},
        {"corvell, friendly fire ending", tubes, 1, -1, 6, 1, 1000, ""},
        {"corvell without its tube", bare, 1, -1, 0, -1, 0, ": it has no launch tube 0"},
        {"bay, point 1", two_points, 2, 1, 0, 2, 1000, ""},
        {"bay, point 2", two_points, 2, 2, 0, -1, 0, ": it has no launch point 2"},
        {"bay, none given, ending 7", two_points, 2, -1, 7, 2, 1000, ""},
        {"badanov, none given", bay, 3, -1, 0, 3, 1700, ""},
        {"badanov, bay 1", bay, 3, 1, 0, 3, 1000, ""},
        {"badanov without a bay", bare, 3, -1, 0, -1, 0, ": it has no bay"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LandCarrier w(c.shape, c.landing);
        w.camera.ending = c.ending;
        test_support::LogCapture log;
        w.land(c.component);
        EXPECT_EQ(workInt(w.ship(), 0), c.word0);
        EXPECT_EQ(workInt(w.ship(), 1), c.word1);
        EXPECT_EQ(workInt(w.ship(), 3), 0);
        const std::string expected = "object " + std::to_string(w.lander) + " " + cannot + c.warning;
        EXPECT_EQ(log.contains(expected), c.word0 == -1) << log.text();
    }
}

TEST(LandStart, ThePlayersLandingOnTheZeruvuPutsItsBayInTheLastSlotOnce) {
    LandCarrier w([](formats::ShpModel&) {}, 0);
    FlightServices services;
    services.type_models = &w.t.source;
    setFlightServices(&services);
    test_support::LogCapture log;
    w.land(3);  // an AI ship makes nothing
    EXPECT_EQ(workInt(w.ship(), 1), 1700);
    EXPECT_EQ(w.t.world->objects[399].live, 0);
    w.t.world->player_slot = w.lander;
    w.land(3);
    EXPECT_EQ(w.t.world->objects[399].live, 1);
    EXPECT_EQ(w.t.world->objects[399].ship_type, 213u);
    EXPECT_NE(w.t.world->objects[399].flags & 0x4, 0u);
    EXPECT_EQ(log.text(), "");
    w.land(3);
    EXPECT_TRUE(log.contains("the Zeruvu's landing bay is left out: CreatedTwice")) << log.text();
    EXPECT_EQ(workInt(w.ship(), 0), 0);
    setFlightServices(nullptr);
}

// ---- Friendly Fire

std::vector<std::string> said;

struct FriendlyFireWorld : flight_test::FlightWorld {
    CameraState camera;
    RandomState random{{5, 6, 7, 8}};
    WorldServices world_services;
    FlightServices services;
    ControlsConfig controls;
    OrderRoutineTable routines;
    static constexpr std::uint16_t player = 0, carrier = 6;
    FriendlyFireWorld() {
        said.clear();
        world_services.radio_say = [](const SimContext&, const RadioRequest& r) { said.emplace_back(r.speech.data()); };
        setWorldServices(&world_services);
        controls.bindings[25].key = 13;  // accelerate
        services.controls = &controls;
        setFlightServices(&services);
        registerDispatchStarts(routines);
        registerFlightRoutines(routines);
        registerFlightStarts(routines);
        world->order_routines = &routines;
        context.camera = &camera;
        context.random = &random;
        world->player_slot = player;
        world->player_ship_count = 1;
        place(player, vec3(0, 0, 0));
        place(carrier, vec3(0, 0, 20000), 500.0f).ship_type = 12;
        camera.home_ship = carrier;
        camera.home_ship_known = 1;
        pushStarted(player, 100);
    }
    ~FriendlyFireWorld() {
        setWorldServices(nullptr);
        setFlightServices(nullptr);
    }
};

TEST(FriendlyFire, FreeFlightThenPulledHomeThenSentToLand) {
    FriendlyFireWorld w;
    w.ship(FriendlyFireWorld::player).friendly_fire_state = 1;
    w.clock.world_ticks = 100;
    ASSERT_EQ(orderPush(w.context, FriendlyFireWorld::player, 117, {}), OrderPushed::taken);
    w.ship(FriendlyFireWorld::player).flags |= 0x10000000;  // as the world update gives the order
    InputState input;
    input.keys[13] = 1;
    GameObject& ship = w.ship(FriendlyFireWorld::player);
    const auto tick = [&] {
        objectOrders(w.context, &input, FriendlyFireWorld::player);
        ++w.clock.world_ticks;
    };
    tick();  // the start at tick 100, and a first tick of free flight
    ASSERT_EQ(said.size(), 1u);
    EXPECT_EQ(said[0].substr(0, 3), "ff_");
    while (w.clock.world_ticks <= 400) tick();
    EXPECT_FLOAT_EQ(ship.throttle, 1.0f);  // the player's own throttle all along
    tick();  // tick 401 takes step 1 without reading the controls
    EXPECT_EQ(workInt(ship, 0), 1);
    EXPECT_EQ(workInt(ship, 1), 1101);
    tick();  // 402: blended toward the carrier
    EXPECT_NEAR(ship.throttle, 0.7f * 1.0f, 1e-5f);
    while (w.clock.world_ticks <= 1101) tick();
    EXPECT_EQ(w.top(FriendlyFireWorld::player), 117);
    tick();  // 1102: step 2
    tick();  // 1103: home
    EXPECT_EQ(w.top(FriendlyFireWorld::player), 8);
    EXPECT_EQ(entryTarget(ship.orders[0]).index, FriendlyFireWorld::carrier);
    EXPECT_NE(ship.flags & 0x10000000, 0u);
}

TEST(FriendlyFire, AFarCarrierGetsAJumpOnTopAndNoCarrierLeavesTheShipFree) {
    for (const bool far : {false, true}) {
        SCOPED_TRACE(far);
        FriendlyFireWorld w;
        if (far) w.ship(FriendlyFireWorld::carrier).current.position = vec3(0, 0, 1000001);
        GameObject& ship = w.ship(FriendlyFireWorld::player);
        give(*w.world, FriendlyFireWorld::player, 117, {});
        setWorkInt(ship, 0, 2);
        ship.flags |= 0x10000000;
        EXPECT_FALSE(orderFriendlyFire(w.context, FriendlyFireWorld::player, nullptr));
        ASSERT_GE(ship.order_count, far ? 2 : 1);
        EXPECT_EQ(w.top(FriendlyFireWorld::player), far ? 20 : 8);
        if (far) {
            EXPECT_EQ(entryOrder(ship.orders[1]), 8);
        }
    }
    FriendlyFireWorld w;
    w.camera.home_ship_known = 0;
    GameObject& ship = w.ship(FriendlyFireWorld::player);
    give(*w.world, FriendlyFireWorld::player, 117, {});
    setWorkInt(ship, 0, 2);
    ship.flags |= 0x10000000;
    orderFriendlyFire(w.context, FriendlyFireWorld::player, nullptr);
    EXPECT_EQ(ship.order_count, 0);
    EXPECT_EQ(ship.flags & 0x10000000, 0u);
}

TEST(FriendlyFire, TheAbortLineComesFromTheCarriersBridgeInStatesTwoAndThree) {
    struct Case {
        std::int32_t state;
        std::uint32_t carrier_type;
        std::uint32_t speaker;
    };
    static std::vector<std::uint32_t> speakers;
    for (const Case& c : {Case{2, 12, 0xFFFF + 27}, Case{3, 12, 0xFFFF + 27}, Case{3, 13, 0xFFFF + 28}}) {
        FriendlyFireWorld w;
        speakers.clear();
        w.world_services.radio_say = [](const SimContext&, const RadioRequest& r) {
            said.emplace_back(r.speech.data());
            speakers.push_back(r.speaker);
        };
        w.ship(FriendlyFireWorld::carrier).ship_type = c.carrier_type;
        w.ship(FriendlyFireWorld::player).friendly_fire_state = c.state;
        give(*w.world, FriendlyFireWorld::player, 117, {});
        orderFriendlyFireInit(w.context, FriendlyFireWorld::player);
        EXPECT_EQ(said, std::vector<std::string>{"abrt_001.ut"});
        EXPECT_EQ(speakers, std::vector<std::uint32_t>{c.speaker});
    }
}

}  // namespace
