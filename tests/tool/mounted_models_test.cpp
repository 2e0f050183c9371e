// The component walk through mounted turret and pod models, and finding models beside an input.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>

#include "formats/shp.h"
#include "tool/dte_listings.h"
#include "tool/mounted_models.h"
#include "tool/ship_type_models.h"
#include "mounted_model_fixture.h"
#include "tool_test_support.h"

namespace mm = mounted_model_fixture;
using mm::Mount;

namespace {

constexpr std::uint32_t gun = 1, pod = 5;

// A folder holding `files`, listed as the input "first.shp" would find it.
struct Folder {
    tool_test::TempFolder dir;
    tool::InputFolder folder;

    explicit Folder(const std::map<std::string, core::Bytes>& files) {
        for (const auto& [name, bytes] : files) tool_test::writeFile(dir / name, bytes);
        folder = tool::listInputFolder(dir / "first.shp").value();
    }
};

// Each component as "model/part#index@depth".
std::vector<std::string> describe(const std::vector<tool::ModelComponent>& list) {
    std::vector<std::string> out;
    for (const tool::ModelComponent& c : list) {
        out.push_back(c.model_name + "/" + std::string(c.part->name()) + "#" + std::to_string(c.part_index) + "@" +
                      std::to_string(c.depth));
    }
    return out;
}

Result<std::vector<std::string>> walk(Folder& f, std::string_view first) {
    OBR_TRY(const formats::ShpModel* model, tool::loadMountedModel(f.folder, first));
    if (!model) return Error::FileNotFound;
    OBR_TRY(std::vector<tool::ModelComponent> list, tool::collectModelComponents(*model, first, f.folder));
    return describe(list);
}

}  // namespace

TEST(MountedModels, TableNamesGunAndPodSlots) {
    EXPECT_EQ(tool::mountedModelFiles(gun, 0), "01_lasr_can.shp");
    EXPECT_EQ(tool::mountedModelFiles(gun, 19), "small gun_base.shp");
    EXPECT_EQ(tool::mountedModelFiles(gun, 20), "");
    EXPECT_EQ(tool::mountedModelFiles(pod, 1), "02_rus_pod.shp");
    EXPECT_EQ(tool::mountedModelFiles(pod, 5), "fuel_pod1.shp");
    for (std::uint32_t slot : {2u, 3u, 4u, 6u, 19u, 20u}) EXPECT_EQ(tool::mountedModelFiles(pod, slot), "") << slot;
    for (std::uint32_t kind : {0u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 10u}) EXPECT_EQ(tool::mountedModelFiles(kind, 0), "") << kind;
}

TEST(MountedModels, ComponentWalk) {
    struct Case {
        const char* what;
        std::map<std::string, core::Bytes> files;  // beside "first.shp"
        std::vector<mm::Part> first;
        std::uint32_t first_flags = 1;
        std::vector<std::string> expected;
        std::optional<Error> error;
    };
    const core::Bytes can = mm::listing({{"can"}});
    std::map<std::string, core::Bytes> chain;  // 01 mounts 02, ..., 08 mounts 09; 09 mounts 10 when asked
    for (int i = 1; i <= 10; ++i) {
        const std::string name = tool::mountedModelFiles(gun, static_cast<std::uint32_t>(i - 1)).data();
        chain[name] = mm::listing({{"level" + std::to_string(i), true, {Mount{gun, static_cast<std::uint32_t>(i)}}}});
    }
    std::map<std::string, core::Bytes> deep_chain = chain;
    deep_chain.erase("10_rus_stur.shp");
    std::map<std::string, core::Bytes> eight_deep = deep_chain;
    eight_deep.erase("09_rus_btur.shp");
    const std::vector<Mount> unmounting = {{gun, 20}, {gun, 0xFFFFFFFF}, {pod, 2}, {pod, 6}, {pod, 19}, {0, 0}, {2, 0}, {3, 0},
                                           {4, 0},   {6, 0},           {7, 0},   {8, 0},   {9, 0},    {10, 0}};
    const Case cases[] = {
        {"header flag clear: nothing, even with flagged parts and mounts", {{"01_lasr_can.shp", can}},
         {{"hull", true, {{gun, 0}}}}, 0, {}, std::nullopt},
        {"own components in part order, then the mounted ones attachment by attachment",
         {{"01_lasr_can.shp", can}, {"02_gat_laser.shp", mm::listing({{"barrel"}, {"base", false}})},
          {"01_cargo_pod.shp", mm::listing({{"crate"}})}},
         {{"hull", true, {{gun, 1}, {pod, 0}}}, {"fin", false}, {"tail", true, {{gun, 0}}}},
         1,
         {"first.shp/hull#0@0", "first.shp/tail#2@0", "02_gat_laser.shp/barrel#0@1", "01_cargo_pod.shp/crate#0@1",
          "01_lasr_can.shp/can#0@1"},
         std::nullopt},
        {"a mounted model lists its parts whatever its own header flag",
         {{"01_lasr_can.shp", mm::model(0, {{"can"}})}}, {{"hull", true, {{gun, 0}}}}, 1,
         {"first.shp/hull#0@0", "01_lasr_can.shp/can#0@1"}, std::nullopt},
        {"one model on two attachments: listed twice", {{"01_lasr_can.shp", can}},
         {{"hull", false, {{gun, 0}}}, {"wing", false, {{gun, 0}}}}, 1,
         {"01_lasr_can.shp/can#0@1", "01_lasr_can.shp/can#0@1"}, std::nullopt},
        {"slots past 19, unnamed pod slots and other kinds mount nothing",
         {{"01_lasr_can.shp", can}, {"01_cargo_pod.shp", can}, {"small gun_base.shp", can}}, {{"hull", true, unmounting}}, 1,
         {"first.shp/hull#0@0"}, std::nullopt},
        {"a file differing only in case serves the slot", {{"Small GUN_Base.SHP", can}}, {{"hull", false, {{gun, 19}}}}, 1,
         {"small gun_base.shp/can#0@1"}, std::nullopt},
        {"a mounted model the folder lacks adds nothing", {}, {{"hull", true, {{gun, 0}, {pod, 5}}}}, 1, {"first.shp/hull#0@0"}, std::nullopt},
        {"a mounted file that is no model fails the walk", {{"01_lasr_can.shp", fixtures::bytesOf("not a model\n")}},
         {{"hull", true, {{pod, 0}, {gun, 0}}}}, 1, {}, Error::NotAModel},
        {"a model that mounts itself", {{"01_lasr_can.shp", mm::listing({{"loop", true, {{gun, 0}}}})}},
         {{"hull", true, {{gun, 0}}}}, 1, {}, Error::MountsTooDeep},
        {"eight levels below the first model are walked", eight_deep, {{"hull", false, {{gun, 0}}}}, 1,
         {"01_lasr_can.shp/level1#0@1", "02_gat_laser.shp/level2#0@2", "03_proton.shp/level3#0@3", "04_pulse_las.shp/level4#0@4",
          "05_tachyon_gun.shp/level5#0@5", "06_neutron_gun.shp/level6#0@6", "07_mass_ion.shp/level7#0@7",
          "08_gat_plasma.shp/level8#0@8"},
         std::nullopt},
        {"a ninth level is too deep", deep_chain, {{"hull", false, {{gun, 0}}}}, 1, {}, Error::MountsTooDeep},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<std::string, core::Bytes> files = c.files;
        files["first.shp"] = mm::model(c.first_flags, c.first);
        Folder f(files);
        const auto got = walk(f, "first.shp");
        if (c.error) {
            ASSERT_FALSE(got);
            EXPECT_EQ(got.error(), *c.error);
        } else {
            ASSERT_TRUE(got) << errorName(got.error());
            EXPECT_EQ(*got, c.expected);
        }
    }
}

TEST(MountedModels, ModelsAreReadOnceAndKept) {
    Folder f({{"01_Lasr_Can.SHP", mm::listing({{"gun"}})}, {"first.shp", mm::listing({{"hull", true, {{gun, 0}, {gun, 0}}}})}});
    const std::vector<std::string> expected = {"first.shp/hull#0@0", "01_lasr_can.shp/gun#0@1", "01_lasr_can.shp/gun#0@1"};
    ASSERT_EQ(walk(f, "first.shp").value(), expected);
    // Gone from the disk, both models still serve from the context.
    std::filesystem::remove(f.dir / "01_Lasr_Can.SHP");
    std::filesystem::remove(f.dir / "first.shp");
    EXPECT_EQ(walk(f, "first.shp").value(), expected);
    EXPECT_EQ(f.folder.models.size(), 2u);

    // A name the folder lacks is absent on every asking, and remembered as such.
    for (int i = 0; i < 2; ++i) {
        const auto absent = tool::loadMountedModel(f.folder, "Missing.shp");
        ASSERT_TRUE(absent);
        EXPECT_EQ(*absent, nullptr);
    }
    EXPECT_EQ(f.folder.models.count("missing.shp"), 1u);
}

TEST(MountedModels, FailedReadsAreNotKept) {
    Folder f({{"big.shp", fixtures::bytesOf("x")}, {"bad.shp", fixtures::bytesOf("x")}});
    // Longer than the cap: refused before it is read.
    std::filesystem::resize_file(f.dir / "big.shp", tool::mounted_model_cap + 1);
    EXPECT_EQ(tool::loadMountedModel(f.folder, "BIG.shp").error(), Error::StreamTooLong);
    EXPECT_EQ(tool::loadMountedModel(f.folder, "bad.shp").error(), Error::NotAModel);
    EXPECT_TRUE(f.folder.models.empty());
    // Mended on disk, the file reads on the next asking.
    tool_test::writeFile(f.dir / "bad.shp", mm::listing({{"hull"}}));
    const auto mended = tool::loadMountedModel(f.folder, "bad.shp");
    ASSERT_TRUE(mended);
    ASSERT_NE(*mended, nullptr);
    EXPECT_EQ((*mended)->parts.size(), 1u);
}

TEST(MountedModels, AWalkThatMultipliesEndsAsAnError) {
    // Four models, each mounting the next on 40 attachments: 40^4 visits is past the walk's budget.
    std::map<std::string, core::Bytes> files;
    for (std::uint32_t level = 0; level < 4; ++level) {
        const std::vector<Mount> mounts(40, Mount{gun, level + 1});
        files[std::string(tool::mountedModelFiles(gun, level))] = mm::listing({{"p", false, mounts}});
    }
    files["first.shp"] = mm::listing({{"hull", true, {{gun, 0}}}});
    Folder f(files);
    EXPECT_EQ(walk(f, "first.shp").error(), Error::TooManyRecords);
}

TEST(ShipTypeModels, TargetTypesTakeTheFirstTypesModelsWithAPrefix) {
    std::vector<std::string_view> names(244);
    names[0] = "fighter.shp";
    names[11] = "carrier.shp";
    names[240] = "hole.shp";
    const tool::ShipTypeModels table(names);
    EXPECT_EQ(table.modelFile(0), "fighter.shp");
    EXPECT_EQ(table.modelFile(240), "hole.shp");
    EXPECT_EQ(table.modelFile(244), "t_fighter.shp");
    EXPECT_EQ(table.modelFile(255), "t_carrier.shp");
    EXPECT_EQ(table.modelFile(1), std::nullopt);
    EXPECT_EQ(table.modelFile(245), std::nullopt);
    EXPECT_EQ(table.modelFile(256), std::nullopt);
    EXPECT_EQ(table.modelFile(999), std::nullopt);
    for (std::uint32_t type = 0; type < 256; ++type) EXPECT_EQ(tool::defaultShipTypeModels().modelFile(type), std::nullopt);
}
