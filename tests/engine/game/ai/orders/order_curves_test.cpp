// Following the mission's curves: the segments' shares of the chain's time, the walks along a
// chain, the markers, and a ship flying a chain through its orders to the end.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/game/ai/orders/order_curves.h"
#include "engine/game/ai/orders/order_dispatch.h"
#include "engine/game/ai/orders/order_flight.h"
#include "engine/game/ai/orders/order_motion.h"
#include "engine/game/ai/orders/order_stack.h"
#include "engine/game/ai/orders/order_work.h"
#include "engine/game/gameobj/objects.h"
#include "mission_vm_fixture.h"

namespace {

using namespace engine;
using vm_fixture::Machine;

struct Straight {
    Vec3 from, to;
    std::int16_t start, finish;
};

core::Bytes curveRecords(const std::vector<Straight>& curves) {
    core::Bytes out;
    for (const Straight& c : curves) {
        core::Bytes r(68, 0);
        std::memcpy(r.data(), &c.start, 2);
        std::memcpy(r.data() + 4, &c.finish, 2);
        // Tangents a tenth of the chord (the arriving one stored the other way): the curve runs
        // straight at an even pace.
        const Vec3 tangent = (c.to - c.from) * 0.1f;
        for (const auto& [at, v] :
             {std::pair{8, c.from}, std::pair{20, c.to}, std::pair{40, tangent}, std::pair{52, tangent * -1.0f}}) {
            const float xyz[3] = {v.x, v.y, v.z};
            std::memcpy(r.data() + at, xyz, 12);
        }
        out.insert(out.end(), r.begin(), r.end());
    }
    return out;
}

// Curves 0 -> 1 -> 2 along z, 1000, 2000 and 1000 long; ship records 1 to 3 mark curve 0.
struct CurveMission : Machine {
    explicit CurveMission(std::vector<Straight> curves = {{vec3(0, 0, 0), vec3(0, 0, 1000), 10, 11},
                                                          {vec3(0, 0, 1000), vec3(0, 0, 3000), 11, 12},
                                                          {vec3(0, 0, 3000), vec3(0, 0, 4000), 12, 13}},
                          std::vector<float> markers = {}, std::function<void(CurveMission&)> more = {}) {
        mission.ships.resize(1 + markers.size());
        for (std::size_t i = 1; i <= markers.size(); ++i) mission.ships[i].type = 995;
        extra_sections = {{16, curveRecords(curves), static_cast<std::uint16_t>(curves.size())}};
        patch_image = [markers](core::Bytes& image) {
            const std::uint32_t ships = mission_fixture::entryOffset(image, 3);
            for (std::size_t i = 0; i < markers.size(); ++i) {
                const std::int16_t curve = 0;
                std::memcpy(image.data() + ships + 76 * (i + 1) + 64, &curve, 2);
                std::memcpy(image.data() + ships + 76 * (i + 1) + 68, &markers[i], 4);
            }
        };
        if (more) more(*this);
        build();
        world->object_count = 10;
    }
    GameObject& ship() { return world->objects[ship_slot]; }
    void give(Order order, std::uint32_t curve, std::int32_t seconds, std::uint32_t mover = 0xFFFFFFFF) {
        GameObject& s = ship();
        setEntry(s.orders[0], order, {}, 0);
        const std::uint32_t words[3] = {curve, static_cast<std::uint32_t>(seconds), mover};
        for (int k = 0; k < 3; ++k) {
            s.orders[0].words[5 + 2 * k] = static_cast<std::uint16_t>(words[k]);
            s.orders[0].words[6 + 2 * k] = static_cast<std::uint16_t>(words[k] >> 16);
        }
        s.order_count = 1;
        s.order_starting = 1;
        s.order_work = {};
    }
    std::uint32_t ticks() { return ship().order_work[curve_word::ticks] & 0xFFFF; }
    std::int32_t segment() { return workInt(ship(), curve_word::segment); }
    static constexpr std::uint16_t ship_slot = 5;
};

TEST(CurveStarts, EachSegmentTakesItsShareOfTheChainsTime) {
    CurveMission m;
    m.give(17, 0, 40);
    orderShipFollowCurveInit(m.context, CurveMission::ship_slot);
    EXPECT_NEAR(workFloat(m.ship(), curve_word::length), 4000.0f, 0.5f);
    EXPECT_EQ(workInt(m.ship(), curve_word::direction), 1);
    EXPECT_EQ(m.ticks(), 1000u);
    curveStartShip(m.context, CurveMission::ship_slot, 1);
    EXPECT_EQ(m.ticks(), 2000u);

    CurveMission single({{vec3(0, 0, 0), vec3(0, 0, 1000), 10, 11}});
    single.give(17, 0, 700);
    orderShipFollowCurveInit(single.context, CurveMission::ship_slot);
    EXPECT_EQ(single.ticks(), 65535u);
}

TEST(CurveStarts, TheChainIsWalkedToItsEndOrToTheCurveBeforeTheStop) {
    CurveMission m;
    m.give(119, 0, 40);
    orderShipFollowCurveBackwardsInit(m.context, CurveMission::ship_slot);
    EXPECT_EQ(m.segment(), 2);
    EXPECT_EQ(workInt(m.ship(), curve_word::direction), 2);
    startChainSegment(m.context, CurveMission::ship_slot, 2, true);
    EXPECT_EQ(m.segment(), 1);

    // A loop back to the first curve stops after two steps of three curves.
    CurveMission loop({{vec3(0, 0, 0), vec3(0, 0, 1000), 10, 11},
                       {vec3(0, 0, 1000), vec3(0, 0, 2000), 11, 12},
                       {vec3(0, 0, 2000), vec3(0, 0, 0), 12, 10}});
    loop.give(119, 0, 40);
    startChainSegment(loop.context, CurveMission::ship_slot, 0, false);
    EXPECT_EQ(loop.segment(), 2);
}

TEST(CurveStarts, TheFirstMarkerAboveZeroAndTheMoversPlace) {
    CurveMission marked({{vec3(0, 0, 0), vec3(0, 0, 1000), 10, 11}}, {0.0f, 0.75f, 0.5f});
    marked.world->objects[3].previous.position = vec3(7, 8, 9);
    marked.give(17, 0, 10, 3);
    orderShipFollowCurveInit(marked.context, CurveMission::ship_slot);
    EXPECT_FLOAT_EQ(workFloat(marked.ship(), curve_word::marker), 0.5f);
    EXPECT_EQ(workVec3(marked.ship(), curve_word::mover), vec3(7, 8, 9));

    CurveMission bare;
    for (std::uint32_t mover : {0xFFFFFFFFu, 70000u}) {
        bare.give(17, 0, 10, mover);
        orderShipFollowCurveInit(bare.context, CurveMission::ship_slot);
        EXPECT_EQ(workFloat(bare.ship(), curve_word::marker), 0.0f);
        EXPECT_EQ(workVec3(bare.ship(), curve_word::mover), Vec3{});
    }
}

// The run's step: the orders each tick, the motion every fourth.
void runTicks(CurveMission& m, int ticks) {
    for (int t = 0; t < ticks && m.ship().order_count > 0; ++t) {
        objectOrders(m.context, nullptr, CurveMission::ship_slot);
        if (m.clock.world_ticks % 4 == 0) {
            m.ship().pose_flags = 0;
            moveShip(m.context, CurveMission::ship_slot);
        }
        ++m.clock.world_ticks;
    }
}

TEST(CurveFollow, AShipGivenTheOrderFliesTheChainAndEndsAtItsEnd) {
    for (const Order order : {Order{17}, Order{119}}) {
        SCOPED_TRACE(order);
        CurveMission m;
        FlightStats stats;
        m.ship().flight_stats = &stats;
        m.ship().live = 1;
        ASSERT_EQ(orderPush(m.context, CurveMission::ship_slot, order, {}), OrderPushed::taken);
        m.give(order, 0, 10);  // 10 s over 4000 units: 250, 500 and 250 ticks
        runTicks(m, 300);
        EXPECT_EQ(m.segment(), 1);
        const float z = m.ship().current.position.z;
        EXPECT_GT(z, 1000.0f);
        EXPECT_LT(z, 3000.0f);
        EXPECT_EQ(m.ship().motion_mode, std::optional<std::uint8_t>(9));
        runTicks(m, 2000);
        EXPECT_EQ(m.ship().order_count, 0);
        EXPECT_NEAR(m.ship().current.position.z, order == 17 ? 4000.0f : 0.0f, 1e-2f);
    }
}

TEST(CurveFollow, TheMarkersPassedAndTheShipAtTheEndAreReached) {
    // Curve 0 ends at ship 0; ships 1 and 2 mark it at 0.75 and 0.25; each has a ship_reached
    // trigger. The follower is ship 5.
    CurveMission m({{vec3(0, 0, 0), vec3(0, 0, 1000), -1, 0}}, {0.75f, 0.25f}, [](CurveMission& c) {
        c.mission.globals = {{"g", 0}};
        vm_fixture::Code code = vm_fixture::storing();
        code.emit(vm_fixture::O::return_);
        const std::uint16_t at = c.addBlock(code);
        c.mission.ships.resize(6);
        for (std::uint32_t i = 0; i < 3; ++i) {
            c.mission.ships[i].object = i;
            c.mission.triggers.push_back({4, 0, at});
            c.mission.objects.push_back({0, 1, static_cast<std::uint16_t>(i)});
        }
    });
    FlightStats stats;
    m.ship().flight_stats = &stats;
    m.ship().live = 1;
    ASSERT_EQ(orderPush(m.context, CurveMission::ship_slot, 17, {}), OrderPushed::taken);
    m.give(17, 0, 4);
    runTicks(m, 600);
    EXPECT_EQ(m.ship().order_count, 0);
    std::vector<std::uint16_t> reached;
    for (std::uint64_t i = 0; i < m.events->count; ++i) {
        EXPECT_EQ(m.events->events[i].condition, 4);
        EXPECT_EQ(m.events->events[i].values[0], m.Machine::ship(CurveMission::ship_slot));
        reached.push_back(m.events->events[i].ship);
    }
    EXPECT_EQ(reached, (std::vector<std::uint16_t>{2, 1, 0}));
}

}  // namespace
