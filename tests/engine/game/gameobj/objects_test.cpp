#include <gtest/gtest.h>

#include <cstring>

#include "engine/game/gameobj/components.h"
#include "engine/game/gameobj/guns.h"
#include "object_world.h"

namespace {

using namespace engine;
using object_world::hardpoint;
using object_world::muzzle;
using object_world::TestWorld;

TEST(CreateObject, FillsTheLastSlotAndRefusesTheOneBeyondWithoutChangingTheWorld) {
    TestWorld t;
    auto last = t.create(300, {399, true});
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, 399);
    EXPECT_EQ(t.world->objects[399].live, 1);

    t.world->object_count = 400;
    std::vector<std::uint8_t> before(sizeof(World));
    std::memcpy(before.data(), static_cast<const void*>(t.world), sizeof(World));
    for (SlotRequest request : {SlotRequest{400, true}, SlotRequest{}}) {
        auto refused = t.create(12, request);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), Error::Overrun);
        EXPECT_EQ(std::memcmp(before.data(), static_cast<const void*>(t.world), sizeof(World)), 0);
    }
}

TEST(CreateObject, ALiveSlotIsCreatedTwice) {
    TestWorld t;
    ASSERT_TRUE(t.create(12, {5, true}));
    const std::uint32_t generation = t.world->object_generations[5];
    auto again = t.create(12, {5, true});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), Error::CreatedTwice);
    EXPECT_EQ(t.world->object_generations[5], generation);

    t.world->objects[0].live = 1;  // the next free slot is taken already
    auto taken = t.create(12);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error(), Error::CreatedTwice);
    EXPECT_EQ(t.world->object_count, 0);
}

TEST(CreateObject, AFailedModelInstanceLeavesTheSlotLiveSoTheNextCreationTakesTheNextSlot) {
    TestWorld t;
    t.allocator.fail_at = t.allocator.allocations;  // the instance's first block
    auto failed = t.create(12);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), Error::OutOfMemory);
    EXPECT_EQ(t.world->objects[0].live, 1);
    EXPECT_EQ(t.world->objects[0].has_instance, 0);
    EXPECT_EQ(t.world->object_count, 1);
    EXPECT_EQ(t.world->type_models[12].use_count, 1);
    auto next = t.create(12);
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, 1);
    EXPECT_EQ(t.world->objects[1].has_instance, 1);
}

TEST(CreateObject, AVariantTakesItsBaseStatsAndFliesAsItsBase) {
    TestWorld t;
    ShipTypeStats& base = t.tables->stats[120];
    base.shield_rating = 4;
    base.armour_rating = 7;
    base.side = 1;
    base.gun_pair_count = 3;
    base.own_value = 11;
    base.own_word = 12;
    t.tables->flight[120].top_speed = 900;
    ShipTypeStats& variant = t.tables->stats[53];
    variant.pairs_fixed = 1;
    variant.gun_pair_count = 5;
    variant.own_value = 21;
    variant.own_word = 22;
    base.pairs_fixed = 1;
    auto slot = t.create(53);
    ASSERT_TRUE(slot);
    const GameObject& object = t.world->objects[*slot];
    EXPECT_EQ(object.ship_type, 120u);
    EXPECT_EQ(object.type_stats, &t.tables->stats[53]);
    EXPECT_EQ(variant.shield_rating, 4);
    EXPECT_EQ(variant.side, 1);
    EXPECT_EQ(variant.gun_pair_count, 5);
    EXPECT_EQ(variant.own_value, 21u);
    EXPECT_EQ(variant.own_word, 22);
    EXPECT_EQ(t.tables->flight[53].top_speed, 900);
    EXPECT_EQ(object.shields.values[0], 23);
    EXPECT_EQ(object.armour.values[3], 41);
    EXPECT_EQ(object.pilot, 66);
}

TEST(CreateObject, AMarkerHasNoModelAndStillRaisesObjectAdded) {
    TestWorld t;
    t.enableHook(hook::object_added);
    auto slot = t.create(1000);
    ASSERT_TRUE(slot);
    const GameObject& object = t.world->objects[*slot];
    EXPECT_EQ(object.flags, 0x3Cu);
    EXPECT_EQ(object.radius, 4000.0f);
    EXPECT_EQ(object.has_instance, 0);
    EXPECT_EQ(t.world->type_models.size() > 999 ? t.world->type_models[999].use_count : 0, 0);
    ASSERT_EQ(t.calls.size(), 1u);
    EXPECT_EQ(t.calls[0].hook, hook::object_added);
    EXPECT_EQ(t.calls[0].arguments[0], *slot);
}

TEST(CreateObject, DrawsItsRandomSeedAndSetsItsCreationValues) {
    TestWorld t;
    RandomState copy = t.random;
    auto slot = t.create(12);
    ASSERT_TRUE(slot);
    const GameObject& object = t.world->objects[*slot];
    const auto r = static_cast<std::uint32_t>(nextRandom(copy) & 0x7FFF);
    EXPECT_EQ(object.random_seed, r * 214013u + 2531011u);
    EXPECT_EQ(object.random_percent, static_cast<std::int32_t>(((object.random_seed >> 16) & 0x7FFF) % 100));
    EXPECT_EQ(object.last_attacker, -1);
    EXPECT_EQ(object.gun_charge_rate, 1.0f);
    EXPECT_EQ(object.flags & (1u << 26), 1u << 26);  // a model without components, not a player's ship
    EXPECT_NE(object.shield_hits, nullptr);
}

TEST(CreateObject, PairsMirroredGunsOfOneTypeLeftGunFirst) {
    TestWorld t;
    t.model.parts[0].attachments = {muzzle(3, 5), muzzle(3, -5)};
    auto slot = t.create(12);
    ASSERT_TRUE(slot);
    const GameObject& object = t.world->objects[*slot];
    ASSERT_EQ(object.gun_count, 2);
    EXPECT_EQ(t.tables->stats[12].gun_pair_count, 1);
    EXPECT_EQ(object.gun_pairs[0], 0u << 16 | 1u);
    EXPECT_EQ(object.guns[1].pair_side, 0);
    EXPECT_EQ(object.guns[0].pair_side, 1);
    EXPECT_EQ(object.trigger_word, 0x20);

    TestWorld three;
    three.model.parts[0].attachments = {muzzle(3, 5), muzzle(3, -5), muzzle(7, 0, 0, 4)};
    auto other = three.create(12);
    ASSERT_TRUE(other);
    EXPECT_EQ(three.tables->stats[12].gun_pair_count, 2);
    EXPECT_EQ(three.world->objects[*other].trigger_word, 0x30);
    EXPECT_EQ(three.world->objects[*other].gun_pairs[1], 0xFFFF0000u | 2u);
}

TEST(CreateObject, AsteroidsAreInvulnerableAndDebrisWeighsATenth) {
    TestWorld t;
    auto asteroid = t.create(121);
    ASSERT_TRUE(asteroid);
    EXPECT_EQ(t.world->objects[*asteroid].invulnerability, 2);
    EXPECT_EQ(t.world->objects[*asteroid].flags & (1u << 22), 1u << 22);
    const float mass = t.world->objects[*asteroid].mass;
    t.tables->stats[30].ship_class = 6;
    auto debris = t.create(30);
    ASSERT_TRUE(debris);
    EXPECT_FLOAT_EQ(t.world->objects[*debris].mass, mass / 10);
    EXPECT_EQ(t.world->objects[*debris].shield_hits, nullptr);
    t.tables->stats[31].ship_class = 7;
    auto mine = t.create(31);
    ASSERT_TRUE(mine);
    EXPECT_EQ(t.world->objects[*mine].radius, 2000.0f);
}

TEST(ArmShip, TwentyFourHardpointsGiveTwentyRacks) {
    TestWorld t;
    for (int i = 0; i < 24; ++i) t.model.parts[0].attachments.push_back(hardpoint(1));
    auto slot = t.create(12);
    ASSERT_TRUE(slot);
    const GameObject& object = t.world->objects[*slot];
    EXPECT_EQ(object.rack_count, 20);
    for (const MissileRack& rack : object.racks) EXPECT_EQ(rack.missile_type, 1);
}

TEST(ArmShip, AnEmptyVariantBetweenTwoLeavesTheRacksConsecutive) {
    TestWorld t;
    t.model.parts[0].attachments = {hardpoint(1), hardpoint(-1), hardpoint(3)};
    auto slot = t.create(12);
    ASSERT_TRUE(slot);
    GameObject& object = t.world->objects[*slot];
    InstanceBuildOptions options;
    options.loader = &t.any_model;
    options.build_sub_models = 1;
    ArmRequest request;
    ASSERT_TRUE(armShip(t.allocator, object, request, *t.tables, &options));
    ASSERT_EQ(object.rack_count, 2);
    EXPECT_EQ(object.racks[0].missile_type, 1);
    EXPECT_EQ(object.racks[1].missile_type, 3);
    EXPECT_EQ(object.racks[2].missile_type, -1);
    ASSERT_EQ(object.instance.carried.count, carried_capacity);
    EXPECT_EQ(object.instance.carried[0].live, 1);
    EXPECT_EQ(object.instance.carried[0].attachment_index, 0u);
    EXPECT_EQ(object.instance.carried[1].live, 1);
    EXPECT_EQ(object.instance.carried[1].attachment_index, 2u);
    EXPECT_EQ(object.instance.carried[2].live, 0);
}

TEST(ArmShip, FuelPodsAddToTheAfterburnerFuel) {
    TestWorld t;
    t.model.parts[0].attachments = {hardpoint(10), hardpoint(1), hardpoint(10)};
    t.tables->stats[12].afterburner_fuel = 30;
    t.tables->stats[12].gun_energy = 7.5f;
    t.tables->stats[12].ammunition = 400;
    auto slot = t.create(12);
    ASSERT_TRUE(slot);
    const GameObject& object = t.world->objects[*slot];
    EXPECT_EQ(object.afterburner_fuel, 13000);
    EXPECT_EQ(object.countermeasures, 29);
    EXPECT_EQ(object.gun_energy, 7.5f);
    EXPECT_EQ(object.rounds, 400);
}

TEST(PullGunTrigger, ThePhoenixChargesItsChargingGun) {
    TestWorld t;
    t.model.parts[0].attachments = {muzzle(11, 0)};
    auto slot = t.create(11);
    ASSERT_TRUE(slot);
    GameObject& object = t.world->objects[*slot];
    object.gun_charge_rate = 10;
    object.trigger_word = 0;
    struct Case {
        float before;
        float after;
        float signal;  // -1: none reported
    };
    const Case cases[] = {{0.0f, 0.025f, -1}, {0.5f, 0.525f, 0.3f}, {0.99f, 1.0f, 0.6f}, {1.0f, 1.0f, 0.6f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        object.gun_charge_hold = c.before;
        float signal = -1;
        TriggerRequest request{object.guns, object.gun_count, object.gun_pairs, &signal, 100};
        pullGunTrigger(object, request, 5, *t.tables);
        EXPECT_FLOAT_EQ(object.gun_charge_hold, c.after);
        EXPECT_EQ(signal, c.signal);
        EXPECT_EQ(object.guns[0].hold_until, 0);  // the charging gun is not held
    }
}

TEST(PullGunTrigger, AllGunsHoldFixedAndSpinningGunsOnly) {
    TestWorld t;
    t.model.parts[0].attachments = {muzzle(3, 5), muzzle(3, -5), muzzle(3, 0, 0, 3)};
    auto slot = t.create(12);
    ASSERT_TRUE(slot);
    GameObject& object = t.world->objects[*slot];
    object.guns[1].mode = 1;
    object.guns[2].mode = 2;
    object.trigger_word = 0x10;
    TriggerRequest request{object.guns, object.gun_count, object.gun_pairs, nullptr, 40};
    pullGunTrigger(object, request, 10, *t.tables);
    EXPECT_EQ(object.guns[0].hold_until, 50);
    EXPECT_EQ(object.guns[1].hold_until, 0);
    EXPECT_EQ(object.guns[2].hold_until, 50);

    object.trigger_word = 0;
    const std::uint32_t second_only = 2u << 16 | 0x8000u;
    request.gun_pairs = &second_only;
    request.tick = 100;
    pullGunTrigger(object, request, 10, *t.tables);
    EXPECT_EQ(object.guns[0].hold_until, 50);
    EXPECT_EQ(object.guns[2].hold_until, 110);
}

TEST(TurretSetTargetOnShip, AimsTheAimedTurretsOnTheComponentOnly) {
    ModelInstance instance;
    ASSERT_TRUE(allocateSlice(core::heapAllocator(), instance.nodes, 2));
    std::array<GunMount, 4> guns{};
    for (GunMount& gun : guns) {
        gun = GunMount{};
        gun.mode = 1;
        gun.turret_instance = &instance;
        gun.turret_node = 1;
        gun.target_slot = 7;
        gun.target_component = 3;
    }
    guns[1].mode = 0;         // fixed: not a turret
    guns[2].turret_node = 0;  // on another node
    GameObject ship;
    ship.guns = guns.data();
    ship.gun_count = 4;
    ship.components[2] = &instance.nodes[1];
    ship.component_count = 3;
    struct Case {
        std::uint32_t component;
        std::uint16_t target;
        std::array<std::uint16_t, 4> slots;
    };
    for (const Case& c : {Case{2, 40, {40, 7, 7, 40}}, Case{2, 0xFFFF, {0xFFFF, 7, 7, 0xFFFF}}, Case{1, 9, {7, 7, 7, 7}},
                          Case{3, 9, {7, 7, 7, 7}}}) {
        SCOPED_TRACE(c.component);
        for (GunMount& gun : guns) gun.target_slot = 7, gun.target_component = 3;
        turretSetTargetOnShip(ship, c.component, c.target);
        for (std::size_t g = 0; g < 4; ++g) {
            EXPECT_EQ(guns[g].target_slot, c.slots[g]) << g;
            EXPECT_EQ(guns[g].target_component, c.slots[g] == 7 ? 3 : 0xFFFF) << g;
        }
    }
    freeSlice(core::heapAllocator(), instance.nodes);
}

TEST(SummariseMissileRacks, AddsRacksOfOneTypeAndTurnsTheWheel) {
    GameObject object;
    object.rack_count = 4;
    object.racks[0] = {1, 0, 0, 2};
    object.racks[1] = {1, 0, 0, 2};
    object.racks[2] = {3, 0, 0, 4};
    object.racks[3] = {10, 0, 0, 6};  // fuel pods are not counted
    MissileSummary summary;
    EXPECT_EQ(summariseMissileRacks(summary, object), 8);
    EXPECT_EQ(summary.total, 8);
    EXPECT_EQ(summary.half, 1);
    EXPECT_EQ(summary.entries[0].missile_type, 1);
    EXPECT_EQ(summary.entries[0].count, 4);
    EXPECT_EQ(summary.entries[0].wheel, 1);
    EXPECT_EQ(summary.entries[0].icon, 76);
    EXPECT_EQ(summary.entries[0].label, 291);
    EXPECT_EQ(summary.entries[1].missile_type, 3);
    EXPECT_EQ(summary.entries[1].wheel, 0);
    EXPECT_EQ(summary.entries[2].count, -1);
}

TEST(BaseShipType, GivesTheVariantsTheirBases) {
    const std::pair<std::uint32_t, std::optional<std::uint32_t>> cases[] = {
        {53, 120}, {219, 120}, {220, 120}, {54, 194}, {64, 194}, {221, 194}, {222, 194}, {160, 19}, {161, 176},
        {162, 176}, {226, 176}, {218, 15}, {227, 33}, {239, 33}, {240, std::nullopt}, {120, std::nullopt}, {0, std::nullopt}};
    for (const auto& [type, base] : cases) EXPECT_EQ(baseShipType(type), base) << type;
}

TEST(WingShipType, KamovAndTwinRules) {
    TestWorld t;
    t.world->player_ship_count = 4;
    t.world->mission_number = 25;
    EXPECT_EQ(wingShipType(*t.world, 1, 3), 45u);
    EXPECT_EQ(wingShipType(*t.world, 8, 3), 3u);
    t.world->second_part = 1;
    EXPECT_EQ(wingShipType(*t.world, 1, 3), 3u);
    t.world->mission_number = 14;
    t.world->loadout_ships[1] = {3, 1};
    EXPECT_EQ(wingShipType(*t.world, 1, 7), 247u);
    EXPECT_EQ(wingShipType(*t.world, 2, 7), 7u);
}

TEST(ShipTypeModelInfo, TwinTypesShareTheirRows) {
    ASSERT_TRUE(shipTypeModelInfo(250));
    EXPECT_EQ(shipTypeModelInfo(250)->model, "temg_frm.shp");
    EXPECT_EQ(shipTypeModelInfo(250)->value, 256);
    EXPECT_FALSE(shipTypeModelInfo(12));
}

TEST(ShipTypeModelInfo, AModsTypeTakesItsBasesRowWithItsOwnCockpit) {
    std::vector<ModShipRules> mods(4);
    mods[0].base = 6;  // temg_frm.shp, flags 1 and 0
    mods[0].cockpit_model = "mine_frm.shp";
    mods[0].cockpit_flags[1] = 1;
    mods[1].base = 250;  // the twin of 6
    mods[1].takes_base_cockpit_flags = true;
    mods[2].base = 40;
    mods[2].cockpit_model = "own_frm.shp";
    mods[2].cockpit_options = {true, true};
    mods[2].cockpit_flags[0] = 1;
    mods[3].base = 40;
    struct Case {
        std::uint32_t type;
        std::optional<CockpitEntry> expected;
    };
    const Case cases[] = {
        {256, CockpitEntry{"mine_frm.shp", 0x1011B, 256, 0, 1}},
        {257, CockpitEntry{"temg_frm.shp", 0x1011B, 256, 1, 0}},
        {258, CockpitEntry{"own_frm.shp", 0x10116, 252, 1, 0}},
        {259, std::nullopt},
        {260, std::nullopt},  // beyond the mods' types
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const auto entry = shipTypeModelInfo(c.type, mods);
        ASSERT_EQ(entry.has_value(), c.expected.has_value());
        if (!entry) continue;
        EXPECT_EQ(entry->model, c.expected->model);
        EXPECT_EQ(entry->options, c.expected->options);
        EXPECT_EQ(entry->value, c.expected->value);
        EXPECT_EQ(entry->first_flag, c.expected->first_flag);
        EXPECT_EQ(entry->second_flag, c.expected->second_flag);
    }
}

}  // namespace
