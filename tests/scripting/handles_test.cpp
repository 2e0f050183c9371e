#include <gtest/gtest.h>

#include "host_fixture.h"
#include "scripting/glue.h"
#include "scripting/plain_value.h"

namespace scripting::test {
namespace {

struct FakeWorld : WorldView {
    std::uint32_t generations[object_slot_count] = {};
    std::uint32_t missile_generations[256] = {};
    std::uint16_t player = 0;
    std::uint32_t objectGeneration(std::uint16_t slot) const override { return generations[slot]; }
    std::uint32_t missileGeneration(std::uint8_t slot) const override { return missile_generations[slot]; }
    std::uint16_t playerSlot() const override { return player; }
};

struct HandlesTest : ::testing::Test {
    FixtureMods fixture{{{"fixture", {}}}};
    FakeClock clock;
    HostPtr host{*createScriptHost(clock.interface(), fixture.mods(), gameHostOptions())};
    FakeWorld world;
    lua_State* L = host->lua;

    // Whether the two values on top are the same userdata; pops them.
    bool sameOnTop() {
        const bool same = lua_type(L, -1) == LUA_TUSERDATA && lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
        return same;
    }
};

TEST_F(HandlesTest, TheSameSlotGivesTheSameHandleUntilItsGenerationChanges) {
    pushObject(L, 7);
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);

    host->world = &world;
    world.generations[7] = 3;
    pushObject(L, 7);
    pushObject(L, 7);
    ASSERT_TRUE(sameOnTop());
    pushObject(L, 7);
    EXPECT_EQ(*static_cast<ObjectHandle*>(lua_touserdatatagged(L, -1, int(UserdataTag::object))), (ObjectHandle{3, 7}));
    world.generations[7] = 4;
    pushObject(L, 7);
    EXPECT_FALSE(sameOnTop());

    pushMissileHandle(L, 2);
    pushMissileHandle(L, 2);
    EXPECT_TRUE(sameOnTop());
    pushTurretHandle(L, 7, 1);
    pushTurretHandle(L, 7, 2);
    EXPECT_FALSE(sameOnTop());
}

TEST_F(HandlesTest, APlainObjectValueComesBackAsTheLiveHandle) {
    host->world = &world;
    world.generations[5] = 9;
    PlainValue value;
    value.tag = PlainValue::Tag::object;
    value.object = ObjectHandle{9, 5};
    pushObject(L, 5);
    pushPlainValue(L, value);
    EXPECT_TRUE(sameOnTop());
    value.object.generation = 8;
    pushObject(L, 5);
    pushPlainValue(L, value);
    EXPECT_EQ(*static_cast<ObjectHandle*>(lua_touserdatatagged(L, -1, int(UserdataTag::object))), (ObjectHandle{8, 5}));
    EXPECT_FALSE(sameOnTop());
}

TEST_F(HandlesTest, SelfIsTheOwnersHandleOrThePlayersShip) {
    ScriptOwner owner;
    owner.present = 1;
    owner.slot = 12;
    ScriptInstance& object = **makeScriptInstance(*host, 0, ScriptKind::object, owner);
    ScriptInstance& player = **makeScriptInstance(*host, 0, ScriptKind::player);
    EXPECT_EQ(runChunk(player, "return require('obrynth.self') == nil"), CallOutcome::truthy);

    host->world = &world;
    world.player = 30;
    world.generations[30] = 2;
    pushChunk(player, "return require('obrynth.self')");
    ASSERT_EQ(callProtected(*host, player, 0).status, 0);
    EXPECT_EQ(*static_cast<ObjectHandle*>(lua_touserdatatagged(player.thread, -1, int(UserdataTag::object))), (ObjectHandle{2, 30}));
    lua_pop(player.thread, 1);
    EXPECT_EQ(runChunk(player, "return rawequal(require('obrynth.self'), require('obrynth.self'))"), CallOutcome::truthy);

    world.generations[12] = 6;
    pushChunk(object, "return require('obrynth.self')");
    ASSERT_EQ(callProtected(*host, object, 0).status, 0);
    pushObject(object.thread, 12);
    EXPECT_TRUE(lua_rawequal(object.thread, -1, -2));
    lua_pop(object.thread, 2);
}

}  // namespace
}  // namespace scripting::test
