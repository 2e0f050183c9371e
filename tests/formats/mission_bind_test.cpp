#include <gtest/gtest.h>

#include "formats/mission_bind.h"
#include "mission_fixture.h"

using namespace formats;
namespace mf = mission_fixture;

TEST(MissionBind, RefusesWhatIsNoMission) {
    EXPECT_EQ(bindMissionFile(core::Bytes(1, 0)).error(), Error::NotAMission);
    core::Bytes packed(300, 0);
    packed[0] = 0x10, packed[1] = 0xFB;
    EXPECT_EQ(bindMissionFile(packed).error(), Error::Compressed);
    EXPECT_EQ(bindMissionFile(core::Bytes(215, 0)).error(), Error::NotAMission);
    const core::Bytes good = mf::buildMission(mf::sampleMission());
    for (std::size_t section : {3u, 4u, 7u, 8u, 12u}) {
        SCOPED_TRACE(section);
        core::Bytes image = good;
        mf::setEntry(image, section, 0xFFFF, mf::entryOffset(image, section));
        EXPECT_EQ(bindMissionFile(image).error(), Error::Truncated);
    }
}

TEST(MissionBind, PartTablesFlightGroupsObjectsAndRoutes) {
    mf::Mission m = mf::sampleMission();
    m.ships[2].object = 0;  // a second claim on object 0: the first ship keeps it
    m.objects.push_back({0, 0, 0});  // object 4: no ship names it
    m.flight_groups.push_back({8, "Green"});
    m.flight_groups.push_back({9, "Empty"});
    for (std::uint8_t group : {1, 0, 1}) {
        mf::Ship route;
        route.type = 997, route.group = group;
        m.ships.push_back(route);
    }
    core::Bytes image = mf::buildMission(m);
    // A second part table: part 0 starts at halfword 3 of section 18.
    mf::setEntry(image, 18, 8, mf::entryOffset(image, 6));
    core::Bytes parts_b(28, 0);
    parts_b[10] = 3, parts_b[13] = 2;
    mf::setEntry(image, 17, 1, static_cast<std::uint32_t>(image.size()));
    image.insert(image.end(), parts_b.begin(), parts_b.end());
    // A flight group record whose stored counts are nonsense.
    image[mf::entryOffset(image, 4) + 40 + 9] = 77;
    auto bound = bindMissionFile(image);
    ASSERT_TRUE(bound);
    const std::uint32_t script = mf::entryOffset(image, 6);
    EXPECT_TRUE(bound->parts[0].exists);
    EXPECT_EQ(bound->parts[0].offset, script + 52);
    EXPECT_EQ(bound->parts[0].argument_count, 1);
    EXPECT_FALSE(bound->parts[2].exists);  // no code
    EXPECT_FALSE(bound->parts[5].exists);  // no record
    EXPECT_EQ(bound->parts_b[0].offset, script + 6);
    EXPECT_EQ(bound->parts_b[0].argument_count, 2);
    EXPECT_EQ(bound->flags_summary, 0x0F);

    const MissionFile view = bound->view();
    const SectionRecords groups = *sectionRecords(view, 4, 20);
    EXPECT_EQ(fieldU8(groups.record(2), 9), 0);
    EXPECT_EQ(fieldU32(groups.record(2), 12), 0xFFFFFFFFu);
    EXPECT_EQ(fieldU8(groups.record(0), 9), 3);  // Beta and two route ships
    EXPECT_EQ(fieldU8(groups.record(1), 9), 2);
    EXPECT_EQ(fieldU32(groups.record(1), 12), 3u);
    EXPECT_EQ(bound->flight_group_members, (std::vector<std::uint16_t>{1, 2, 4, 3, 5}));
    EXPECT_EQ(bound->objects[0].record, 0u);
    EXPECT_TRUE(bound->objects[0].valid);
    EXPECT_TRUE(bound->objects[2].valid);
    EXPECT_FALSE(bound->objects[3].valid);  // kind 7
    EXPECT_FALSE(bound->objects[4].valid);
    // Ship 2 of the sample is a route ship of group 0 too.
    EXPECT_EQ(bound->patrol_routes, (std::vector<std::uint32_t>{2, 4, 0x10003, 0x10005}));

    // The running fields start from the mission's values.
    const SectionRecords ships = *sectionRecords(view, 3, 76);
    EXPECT_EQ(fieldF32(ships.record(1), 8), 1234.6f);
    EXPECT_EQ(fieldI16(ships.record(1), 44), 90);
    EXPECT_EQ(fieldI16(ships.record(1), 56), -90);
    EXPECT_EQ(fieldI16(ships.record(1), 72), 180);
}

TEST(MissionBind, WithoutShipsEveryGroupIsEmpty) {
    mf::Mission m = mf::sampleMission();
    m.absent = {3};
    auto bound = bindMissionFile(mf::buildMission(m));
    ASSERT_TRUE(bound);
    EXPECT_TRUE(bound->flight_group_members.empty());
    EXPECT_EQ(fieldU32(sectionRecords(bound->view(), 4, 20)->record(0), 12), 0xFFFFFFFFu);
    EXPECT_EQ(readSectionIndex(bound->view())->size(), 6u);
}

TEST(MissionBind, APartHasNoPlaceWithoutItsScriptOrPast32Bits) {
    const core::Bytes good = mf::buildMission(mf::sampleMission());
    ASSERT_TRUE(bindMissionFile(good)->parts[0].exists);
    core::Bytes counted_out = good;
    mf::setEntry(counted_out, 6, 0, mf::entryOffset(good, 6));  // absent by its count
    EXPECT_FALSE(bindMissionFile(counted_out)->parts[0].exists);
    core::Bytes far = good;
    mf::setEntry(far, 6, 8, 0xFFFFFFF0u);  // part 0 starts 52 bytes on, past 32 bits
    const auto bound = bindMissionFile(far);
    ASSERT_TRUE(bound);
    EXPECT_FALSE(bound->parts[0].exists);
    EXPECT_EQ(bound->parts[0].offset, 0u);
}
