#include <gtest/gtest.h>

#include "formats/mission_file.h"
#include "mission_fixture.h"

using namespace formats;
namespace mf = mission_fixture;

namespace {

MissionFile view(const core::Bytes& image) { return *viewMissionFile(image); }

// Script bytes of `halfwords` zeros, with a part or trigger pointing at chosen halfwords.
mf::Mission scriptOnly(std::size_t bytes) {
    mf::Mission m;
    m.script.assign(bytes, 0);
    return m;
}

}  // namespace

TEST(MissionFile, ViewRefusesShortAndCompressedImages) {
    EXPECT_EQ(viewMissionFile(core::Bytes(1, 0)).error(), Error::NotAMission);
    core::Bytes packed(100, 0);
    packed[0] = 0x10, packed[1] = 0xFB;
    EXPECT_EQ(viewMissionFile(packed).error(), Error::Compressed);
    packed.resize(4000);
    EXPECT_EQ(viewMissionFile(packed).error(), Error::Compressed);
    EXPECT_EQ(viewMissionFile(core::Bytes(215, 0)).error(), Error::NotAMission);
    const core::Bytes image(216, 0);
    EXPECT_EQ(viewMissionFile(image)->directory_count, 27u);
}

TEST(MissionFile, AbsentEntriesReadEmpty) {
    core::Bytes image(300, 0);
    for (std::size_t i = 0; i < 27; ++i) mf::setEntry(image, i, 0, 0xFFFF);
    mf::setEntry(image, 3, 2, 0xFFFF);  // a count with offset 0xFFFF
    mf::setEntry(image, 5, 0, 216);     // an offset with count 0
    const MissionFile m = view(image);
    EXPECT_TRUE(sectionRecords(m, 3, 76)->empty());
    EXPECT_TRUE(sectionRecords(m, 5, 48)->empty());
    MissionFile short_directory = m;
    short_directory.directory_count = 2;
    mf::setEntry(image, 3, 1, 216);
    EXPECT_EQ(sectionRecords(m, 3, 76)->count, 1u);
    EXPECT_TRUE(sectionRecords(short_directory, 3, 76)->empty());
}

TEST(MissionFile, SectionReachingTheEndFitsAndOneByteLessIsTruncated) {
    core::Bytes image(216 + 76 * 2, 0);
    for (std::size_t i = 0; i < 27; ++i) mf::setEntry(image, i, 0, 0xFFFF);
    mf::setEntry(image, 3, 2, 216);
    EXPECT_EQ(sectionRecords(view(image), 3, 76)->count, 2u);
    image.pop_back();
    EXPECT_EQ(sectionRecords(view(image), 3, 76).error(), Error::Truncated);
    mf::setEntry(image, 3, 1, 0x7FFFFFFF);
    EXPECT_EQ(sectionRecords(view(image), 3, 76).error(), Error::Truncated);
}

TEST(MissionFile, NamesAndOwnName) {
    const core::Bytes image = mf::buildMission(mf::sampleMission());
    const MissionFile m = view(image);
    EXPECT_EQ(missionText(m, 13), "Alpha");
    EXPECT_EQ(missionText(m, 0xFFFF), "");
    EXPECT_EQ(missionOwnName(m), "Sample");
    EXPECT_EQ(missionSectionName(21), "obrynth_name");
    EXPECT_FALSE(missionSectionName(27));
    EXPECT_FALSE(sectionUnitSize(20));
    EXPECT_EQ(sectionUnitSize(16), 68u);

    struct Case {
        const char* what;
        std::size_t byte;  // within the section
        std::uint8_t value;
        std::size_t cut = 0;
    };
    const std::uint32_t at = mf::entryOffset(image, 21);
    for (const Case& c : {Case{"tag", 0, 'X'}, Case{"version", 4, 2}, Case{"length", 6, 200}}) {
        SCOPED_TRACE(c.what);
        core::Bytes broken = image;
        broken[at + c.byte] = c.value;
        EXPECT_EQ(missionOwnName(view(broken)), "-");
    }
    core::Bytes short_section = image;
    mf::setEntry(short_section, 21, 7, at);
    EXPECT_EQ(missionOwnName(view(short_section)), "-");
    mf::setEntry(short_section, 21, 0, 0xFFFF);
    EXPECT_EQ(missionOwnName(view(short_section)), "-");
}

TEST(MissionFile, RoutineIndexGroupsTriggersAndCutsAtTheFirstPart) {
    mf::Mission m = scriptOnly(40);
    m.objects = {{0, 4, 0}};
    mf::Trigger t;
    t.code = 4;  // byte 8
    mf::Trigger same = t;
    mf::Trigger first;
    first.code = 0;
    mf::Trigger at_part;
    at_part.code = 10;  // byte 20, the first part's start
    m.triggers = {t, first, same, at_part};
    m.parts = {{"late", 12, 0, 0, 4}, {"none", 0xFFFF, 0, 0, 0}, {"first", 10, 0, 0, 2}};
    const core::Bytes image = mf::buildMission(m);
    auto routines = indexMissionSections(view(image));
    ASSERT_TRUE(routines);
    ASSERT_EQ(routines->size(), 4u);
    const auto& r = *routines;
    EXPECT_EQ(r[0].start, 0u);
    EXPECT_EQ(r[0].length, 8u);
    EXPECT_EQ(r[0].triggers, std::vector<std::uint16_t>{1});
    EXPECT_EQ(r[1].start, 8u);
    EXPECT_EQ(r[1].length, 12u);  // to the first part
    EXPECT_EQ(r[1].triggers, (std::vector<std::uint16_t>{0, 2}));
    EXPECT_EQ(r[2].owner, ScriptRoutine::Owner::part);
    EXPECT_EQ(r[2].part, 2u);
    EXPECT_EQ(r[2].start, 20u);
    EXPECT_EQ(r[2].length, 4u);
    EXPECT_EQ(r[3].part, 0u);
    EXPECT_EQ(r[3].length, 8u);
}

TEST(MissionFile, RoutineIndexWithoutScriptOrPartsOrOwners) {
    mf::Mission m = scriptOnly(16);
    m.objects = {{0, 1, 0}};
    mf::Trigger a, b, unowned;
    a.code = 0, b.code = 4, unowned.code = 2;
    m.triggers = {a, b, unowned};
    // Without parts the last trigger routine runs to the script's end.
    auto routines = indexMissionSections(view(mf::buildMission(m)));
    ASSERT_TRUE(routines);
    ASSERT_EQ(routines->size(), 1u);  // only trigger 0 has an owner
    EXPECT_EQ((*routines)[0].length, 16u);
    m.objects = {{0, 3, 0}};
    routines = indexMissionSections(view(mf::buildMission(m)));
    ASSERT_EQ(routines->size(), 3u);
    EXPECT_EQ((*routines)[2].start, 8u);
    EXPECT_EQ((*routines)[2].length, 8u);
    // Without a script section there is no trigger routine, only parts.
    m.absent = {6};
    m.parts = {{"p", 0, 0, 0, 2}};
    routines = indexMissionSections(view(mf::buildMission(m)));
    ASSERT_EQ(routines->size(), 1u);
    EXPECT_EQ((*routines)[0].owner, ScriptRoutine::Owner::part);
}

TEST(MissionFile, ReadersReportTruncatedSections) {
    const core::Bytes good = mf::buildMission(mf::sampleMission());
    for (std::size_t section : {5u, 6u, 7u, 8u}) {
        SCOPED_TRACE(section);
        core::Bytes image = good;
        mf::setEntry(image, section, 0xFFFF, mf::entryOffset(image, section));
        EXPECT_EQ(indexMissionSections(view(image)).error(), Error::Truncated);
    }
    core::Bytes image = good;
    mf::setEntry(image, 3, 0xFFFF, mf::entryOffset(image, 3));
    EXPECT_EQ(readMissionObjects(view(image)).error(), Error::Truncated);
}

TEST(MissionFile, ObjectsFindTheirFirstRecord) {
    mf::Mission m = mf::sampleMission();
    m.ships[0].object = 9;  // ships 1 and 2 both claim object 0: the first of them wins
    m.ships[1].object = 0;
    m.ships[2].object = 0;
    m.objects.push_back({0, 0, 0});  // object 4: no ship names it
    const core::Bytes image = mf::buildMission(m);
    auto objects = readMissionObjects(view(image));
    ASSERT_TRUE(objects);
    ASSERT_EQ(objects->size(), 5u);
    EXPECT_EQ((*objects)[0]->index, 1u);
    EXPECT_EQ((*objects)[0]->kind, 0u);
    EXPECT_EQ((*objects)[1]->kind, 1u);
    EXPECT_EQ((*objects)[2]->kind, 2u);
    EXPECT_FALSE((*objects)[3]);  // kind 7
    EXPECT_FALSE((*objects)[4]);
    MissionFile few = view(image);
    few.directory_count = 12;
    EXPECT_FALSE((*readMissionObjects(few))[2]);  // squads lie beyond the directory
}

TEST(MissionFile, FormationPointsFromTheFirstPoint) {
    core::ByteWriter w;
    for (int i = 0; i < 27; ++i) w.u16(0), w.u8(0), w.u8(0), w.u32(0xFFFF);
    core::Bytes image = w.take();
    const std::uint32_t formations = static_cast<std::uint32_t>(image.size());
    for (std::uint16_t first : {1, 9}) {
        core::ByteWriter r;
        r.u16(0), r.u16(0), r.u16(first), r.u16(0);
        image.insert(image.end(), r.data().begin(), r.data().end());
    }
    const std::uint32_t points = static_cast<std::uint32_t>(image.size());
    for (std::uint16_t owner : {0, 0, 1, 0, 0}) {
        core::ByteWriter r;
        r.u16(owner), r.u16(0xFF1A), r.fill(0, 12);
        image.insert(image.end(), r.data().begin(), r.data().end());
    }
    mf::setEntry(image, 14, 2, formations);
    mf::setEntry(image, 15, 5, points);
    const MissionFile m = view(image);
    EXPECT_EQ(*readFormationRecord(m, 0), (std::vector<std::uint16_t>{1, 3, 4}));
    EXPECT_TRUE(readFormationRecord(m, 1)->empty());  // first point past the end
    EXPECT_TRUE(readFormationRecord(m, 2)->empty());
}

TEST(MissionFile, ShipsByFlightGroup) {
    core::Bytes ships(76 * 3, 0);
    ships[20] = 1, ships[76 + 20] = 0, ships[152 + 20] = 1;
    core::Bytes groups(20 * 3, 0x55);
    const std::vector<std::uint16_t> list = indexShipsByFlightGroup(groups, ships);
    EXPECT_EQ(list, (std::vector<std::uint16_t>{1, 0, 2}));
    EXPECT_EQ(groups[9], 1);
    EXPECT_EQ(fieldU32(groups, 12), 0u);
    EXPECT_EQ(groups[29], 2);
    EXPECT_EQ(fieldU32(groups, 32), 1u);
    EXPECT_EQ(groups[49], 0);
    EXPECT_EQ(fieldU32(groups, 52), 0xFFFFFFFFu);
}

TEST(MissionFile, DuskfleetDirectory) {
    core::Bytes sibling(124, 0);
    auto put = [&](std::size_t entry, std::uint32_t offset, std::uint32_t count) {
        for (int k = 0; k < 4; ++k) {
            sibling[4 + entry * 8 + k] = static_cast<std::uint8_t>(offset >> (8 * k));
            sibling[8 + entry * 8 + k] = static_cast<std::uint8_t>(count >> (8 * k));
        }
    };
    put(9, 0x40, 0x12345);
    put(0, 0x50, 3);
    std::array<std::uint8_t, mission_directory_bytes> buffer{};
    const MissionFile m = dkfSectionDirectory(sibling, buffer);
    EXPECT_EQ(m.directory_count, 27u);
    EXPECT_EQ(m.entry(5).count, 0x2345);
    EXPECT_EQ(m.entry(5).offset, 0x40u);
    EXPECT_EQ(m.entry(5).flags, 0x0F00);
    EXPECT_TRUE(m.entry(0).absent());
    EXPECT_EQ(m.entry(0).offset, 0xFFFFu);
}
