#include <gtest/gtest.h>

#include <string>

#include "engine/game/gameobj/missiles.h"
#include "engine/game/gameobj/world_services.h"
#include "object_world.h"

namespace {

using namespace engine;
using object_world::TestWorld;

std::vector<std::string> steps;
bool slot_free = true;

struct MissileDoubles {
    WorldServices services;
    MissileDoubles() {
        steps.clear();
        slot_free = true;
        services.create_missile = [](const SimContext& c, std::uint16_t, std::int16_t type, std::uint64_t) -> std::optional<std::uint8_t> {
            if (!slot_free) return std::nullopt;
            steps.push_back("create " + std::to_string(type));
            c.world->missiles[7].live = 1;
            return 7;
        };
        services.build_missile_model = [](const SimContext&, std::uint8_t m) { steps.push_back("model " + std::to_string(m)); };
        services.push_missile_trail_cue = [](const SimContext&, std::uint8_t) { steps.push_back("trail"); };
        services.set_missile_state = [](const SimContext&, std::uint8_t, std::int32_t s) { steps.push_back("state " + std::to_string(s)); };
        services.raise_missile_added = [](const SimContext& c, std::uint8_t m) {
            steps.push_back("added target " + std::to_string(c.world->missiles[m].target_slot));
        };
        setWorldServices(&services);
    }
    ~MissileDoubles() { setWorldServices(nullptr); }
};

struct LaunchWorld : TestWorld {
    MissileDoubles doubles;
    LaunchWorld() {
        world->objects[3].live = 1;
        world->objects[3].rack_count = 2;
        world->objects[3].racks[0] = {4, 0, 0, 2};
        world->objects[3].racks[1] = {5, 0, 0, 0};
    }
};

TEST(MissileLaunch, RunsTheLaunchStepsInOrder) {
    LaunchWorld t;
    missileLaunch(t.context, 3, 0, {0, 9, 0xFFFF});
    const std::vector<std::string> expected{"create 4", "model 7", "trail", "state 0", "added target 9"};
    EXPECT_EQ(steps, expected);
    EXPECT_EQ(t.world->objects[3].racks[0].missile_count, 1u);
}

TEST(MissileLaunch, RefusesWithoutAFreeSlotAMissileOrALiveLauncher) {
    LaunchWorld t;
    slot_free = false;
    missileLaunch(t.context, 3, 0, {});
    EXPECT_EQ(t.world->objects[3].racks[0].missile_count, 2u);
    slot_free = true;
    missileLaunch(t.context, 3, 1, {});   // an empty rack
    missileLaunch(t.context, 3, 2, {});   // no such rack
    missileLaunch(t.context, 4, 0, {});   // no launcher there
    missileLaunch(t.context, 400, 0, {});
    EXPECT_TRUE(steps.empty());
}

TEST(MissileLaunch, TheContinuationLaunchesAtTheTargetAHandlerLeft) {
    LaunchWorld t;
    t.enableHook(hook::missile_launch);
    t.handler = [](HookCall& call) {
        static_cast<MissileLaunchRecord*>(call.arguments)->target.slot = 12;
        runHookContinuation(call);
    };
    missileLaunch(t.context, 3, 0, {0, 9, 0xFFFF});
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "added target 12");
}

TEST(TrackPlayersMissile, FindsTheLivePlayersMissileAtTheTarget) {
    TestWorld t;
    t.world->player_slot = 2;
    auto& other = t.world->missiles[1];
    other.live = 1, other.launcher_slot = 5, other.target_slot = 8;
    auto& decoy = t.world->missiles[2];
    decoy.live = 1, decoy.launcher_slot = 2, decoy.target_slot = 8, decoy.missile_type = 6;
    EXPECT_FALSE(trackPlayersMissile(*t.world, 8));
    auto& mine = t.world->missiles[4];
    mine.live = 1, mine.launcher_slot = 2, mine.target_slot = 8, mine.missile_type = 3;
    t.world->missile_generations[4] = 17;
    auto found = trackPlayersMissile(*t.world, 8);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->slot, 4);
    EXPECT_EQ(found->generation, 17u);
}

TEST(OnCollisionCourse, ComparesTheClosestApproachWithinTheTimeWithTheRadii) {
    TestWorld t;
    GameObject& a = t.world->objects[0];
    GameObject& b = t.world->objects[1];
    a.radius = b.radius = 10;
    b.current.position = vec3(100, 0, 0);
    b.velocity = vec3(-10, 0, 0);
    EXPECT_TRUE(onCollisionCourse(t.context, 0, 1, 9, 0));
    EXPECT_FALSE(onCollisionCourse(t.context, 0, 1, 5, 0));
    EXPECT_TRUE(onCollisionCourse(t.context, 0, 1, 5, 30));
    b.velocity = vec3(0, 0, 5);
    EXPECT_FALSE(onCollisionCourse(t.context, 0, 1, 100, 0));
    EXPECT_FALSE(onCollisionCourse(t.context, 0, 400, 100, 0));
}

TEST(InsideBeamCylinder, AheadAndWithinTheRadius) {
    Pose frame;
    EXPECT_TRUE(insideBeamCylinder(frame, vec3(1, 0, 50), 2));
    EXPECT_FALSE(insideBeamCylinder(frame, vec3(3, 0, 50), 2));
    EXPECT_FALSE(insideBeamCylinder(frame, vec3(0, 0, -5), 2));
}

TEST(AimTurretAt, GivesYawAndPitchAndKeepsToTheSectors) {
    TestWorld t;
    auto built = buildModelInstance(t.allocator, t.model, *model_fixture::makeRenderData(t.specs, t.render_allocator), {}, 0);
    ASSERT_TRUE(built);
    ModelInstance instance = *built;
    instance.nodes[0].part_vector_a = vec3(-30, -90, 0);
    instance.nodes[0].part_vector_b = vec3(30, 90, 0);
    GunMount gun;
    gun.mode = 1;
    gun.turret_instance = &instance;
    Pose frame;
    const TurretAim right = aimTurretAt(gun, frame, vec3(10, 0, 10), false);
    EXPECT_EQ(right.success, 1);
    EXPECT_NEAR(right.yaw, 0.785398f, 1e-5f);
    EXPECT_NEAR(right.pitch, 0, 1e-6f);
    const TurretAim behind = aimTurretAt(gun, frame, vec3(0, 0, -10), false);
    EXPECT_EQ(behind.success, 0);
    EXPECT_EQ(behind.yaw, 0);
    EXPECT_EQ(aimTurretAt(gun, frame, vec3(0, 0, -10), true).success, 1);

    t.world->objects[6].live = 1;
    t.world->objects[6].current.position = vec3(0, 0, 100);
    gun.target_slot = 6;
    EXPECT_TRUE(turretCanFireAt(*t.world, gun, frame, 200, false));
    EXPECT_FALSE(turretCanFireAt(*t.world, gun, frame, 50, false));
    t.world->objects[6].current.position = vec3(0, 0, -100);
    EXPECT_FALSE(turretCanFireAt(*t.world, gun, frame, 200, false));
    releaseModelInstance(instance, t.allocator);
}

}  // namespace
