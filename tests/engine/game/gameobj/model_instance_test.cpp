#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/game/gameobj/model_instance.h"
#include "engine/game/gameobj/node_animation.h"
#include "engine/game/gameobj/world.h"
#include "model_fixture.h"
#include "support/counting_allocator.h"

using namespace engine;
using namespace model_fixture;
using formats::AttachmentKind;
using test_support::CountingAllocator;

namespace {

// Hands out models by file name, as the game files would.
struct Loader : SubModelLoader {
    std::map<std::string, LoadedModel> models;
    std::map<std::string, int> asked;
    std::optional<LoadedModel> loadSubModel(std::string_view name) override {
        ++asked[std::string(name)];
        auto it = models.find(std::string(name));
        if (it == models.end()) return std::nullopt;
        return it->second;
    }
};

const std::vector<PartSpec> gun_parts = {{"barrel", -1, 0, 0, 1, 1}, {"tip", 0, 0, 0, 2, 1}};

// A ship with buffers, a light with a flare, a glow, a muzzle and a gun that carries a model.
struct Ship {
    CountingAllocator render_allocator;
    std::vector<PartSpec> specs = {{"hull", -1, 0, 0, 0, 2}, {"turret", 0, 0, -1, 0, 1}, {"engine", 0, 0, 0, -3, 1}};
    formats::ShpModel model = makeModel(specs);
    std::unique_ptr<ModelRenderData> data = makeRenderData(specs, render_allocator, true);
    formats::ShpModel gun_model = makeModel(gun_parts);
    std::unique_ptr<ModelRenderData> gun_data = makeRenderData(gun_parts, render_allocator, true);
    Loader loader;
    InstanceBuildOptions options;

    Ship() {
        auto light = attachment(AttachmentKind::light, 3, 0, -2, 0);
        putF32(light, 72, 1.5f);   // flare size
        putU32(light, 84, 1);      // an explicit light
        putF32(light, 116, 800);   // reach
        putF32(light, 120, 2);     // strength
        model.parts[0].attachments.push_back(light);
        model.parts[1].attachments.push_back(attachment(AttachmentKind::gun, 0));
        model.parts[1].attachments.push_back(attachment(AttachmentKind::gun_muzzle, 0, 0, 0, 2));
        model.parts[2].attachments.push_back(attachment(AttachmentKind::engine_glow, 9));
        loader.models["01_lasr_can.shp"] = {&gun_model, gun_data.get()};
        options.loader = &loader;
        options.build_sub_models = 1;
    }
};

}  // namespace

TEST(ModelInstance, FailedAllocationsFreeEverythingAndGiveNoInstance) {
    Ship ship;
    for (std::int64_t fail = 0;; ++fail) {
        SCOPED_TRACE(fail);
        CountingAllocator allocator;
        allocator.fail_at = fail;
        auto instance = buildModelInstance(allocator, ship.model, *ship.data, ship.options, 0);
        if (instance) {
            EXPECT_EQ(instance->sub_models.count, 1u);
            releaseModelInstance(*instance, allocator);
            EXPECT_EQ(allocator.liveBlocks(), 0u);
            EXPECT_EQ(allocator.bad_frees, 0);
            EXPECT_GT(fail, 10);
            break;
        }
        EXPECT_EQ(instance.error(), core::Error::OutOfMemory);
        EXPECT_EQ(allocator.liveBlocks(), 0u);
        EXPECT_EQ(allocator.bad_frees, 0);
    }
}

TEST(ModelInstance, BuildsNodesListsAndTheCarriedModel) {
    Ship ship;
    CountingAllocator allocator;
    auto built = buildModelInstance(allocator, ship.model, *ship.data, ship.options, 0);
    ASSERT_TRUE(built);
    ModelInstance& instance = *built;
    ASSERT_EQ(instance.nodes.count, 3u);
    const ModelNode& turret = instance.nodes[1];
    EXPECT_EQ(turret.has_parent, 1);
    EXPECT_EQ(turret.parent, 0u);
    EXPECT_EQ(turret.world_position.y, -1.0f);
    EXPECT_EQ(turret.far_distance, 400.0f);
    EXPECT_EQ(turret.draw_mode, 3u);
    EXPECT_EQ(turret.alpha, 255u);
    EXPECT_EQ(turret.has_buffers, 1);
    EXPECT_EQ(turret.buffers.large.count, 8u);
    EXPECT_EQ(turret.buffers.name, "turret");
    EXPECT_EQ(instance.node_order.count, 3u);
    EXPECT_EQ(instance.node_order[0], 0u);
    ASSERT_EQ(instance.lights.count, 1u);
    const LightAttachment& light = instance.lights[0];
    EXPECT_EQ(light.has_flare, 1);
    EXPECT_EQ(light.flare.sprites[0].size, -3.375f);
    EXPECT_EQ(light.flare.sprites[0].no_picture, 1);
    EXPECT_EQ(light.flare.drawing_value, 64u);
    EXPECT_EQ(light.flare.colour_b, (std::array<float, 3>{1, 0.5f, 0.2f}));
    EXPECT_EQ(light.has_light, 1);
    EXPECT_EQ(light.light.intensity, 2.0f);
    EXPECT_EQ(light.light.reach, 800.0f);
    EXPECT_EQ(light.light.colour, (std::array<float, 3>{1, 0, 0}));
    ASSERT_EQ(instance.engine_glows.count, 1u);
    EXPECT_EQ(instance.engine_glows[0].afterburner, 0);  // index 9 takes class 7 without the flag
    EXPECT_EQ(instance.engine_glows[0].draw.draw_flags, 6144u);
    ASSERT_EQ(instance.muzzles.count, 1u);
    EXPECT_EQ(instance.muzzles[0].flash_kind, 0);
    EXPECT_EQ(instance.muzzles[0].flash_value, 50);
    EXPECT_EQ(instance.muzzles[0].uvs[5].v, 0.015625f);
    ASSERT_EQ(instance.sub_models.count, 1u);
    const SubModel& gun = instance.sub_models[0];
    EXPECT_EQ(gun.part_index, 1u);
    EXPECT_EQ(gun.attachment_index, 0u);
    EXPECT_EQ(gun.instance->nodes.count, 2u);
    EXPECT_FLOAT_EQ(gun.instance->mass, 2.0f);
    EXPECT_FLOAT_EQ(gun.instance->centre_shift.z, 1.5f);
    EXPECT_EQ(instance.axes, Mat3{});
    EXPECT_EQ(instance.scale, 1.0f);
    EXPECT_EQ(instance.inverse_inertia, zeroMat3());
    releaseModelInstance(instance, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(ModelInstance, SubModelsStopEightLevelsDown) {
    Ship ship;
    CountingAllocator allocator;
    auto deep = buildModelInstance(allocator, ship.model, *ship.data, ship.options, 8);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->sub_models.count, 0u);
    releaseModelInstance(*deep, allocator);
    // A model that carries itself ends eight levels down rather than recursing for ever.
    ship.loader.models["01_lasr_can.shp"] = {&ship.model, ship.data.get()};
    auto nested = buildModelInstance(allocator, ship.model, *ship.data, ship.options, 0);
    ASSERT_TRUE(nested);
    int levels = 0;
    for (const ModelInstance* at = &*nested; at->sub_models.count; at = at->sub_models[0].instance) ++levels;
    EXPECT_EQ(levels, 8);
    releaseModelInstance(*nested, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
}

TEST(ModelInstance, AModelWithNoPartsHasNoNodes) {
    CountingAllocator allocator;
    formats::ShpModel model;
    ModelRenderData data;
    auto instance = buildModelInstance(allocator, model, data, {}, 0);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->nodes.count, 0u);
    EXPECT_EQ(instance->lights.count + instance->engine_glows.count + instance->muzzles.count + instance->sub_models.count, 0u);
    EXPECT_EQ(instance->mass, 0.0f);
    EXPECT_EQ(instance->axes, Mat3{});
    EXPECT_EQ(allocator.allocations, 0);
    releaseModelInstance(*instance, allocator);
}

TEST(ModelInstance, SelfParentsAndParentCyclesAreRootsInTheOrder) {
    CountingAllocator allocator;
    // 0 its own parent; 1 and 2 a cycle; 3 under 0; 4 under 3.
    const std::vector<PartSpec> specs = {{"a", 0}, {"b", 2}, {"c", 1}, {"d", 0}, {"e", 3}};
    const formats::ShpModel model = makeModel(specs);
    auto data = makeRenderData(specs, allocator);
    auto instance = buildModelInstance(allocator, model, *data, {}, 0);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->nodes[0].has_parent, 0);
    EXPECT_EQ(instance->nodes[1].has_parent, 1);
    const std::vector<std::uint64_t> order(instance->node_order.begin(), instance->node_order.end());
    EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
    // Re-centring walks the cycle's frames without hanging.
    for (std::uint64_t k = 0; k < 5; ++k) animateModelNode(*instance, k, 0);
    recentreModelInstance(*instance, model);
    releaseModelInstance(*instance, allocator);
}

TEST(ModelInstance, NamedAnimationsForcefieldsAndRipperGlows) {
    CountingAllocator allocator;
    std::vector<PartSpec> specs = {{"hull_forceFIELD_2"}, {"Ripper l thrust"}, {"Ripper Back pincer 03"}, {"Ripper l thrust "}};
    formats::ShpModel model = makeModel(specs);
    model.parts[0].animation_clips = {clip("fire", {}), clip("Startup", {}), clip("FIRE", {}), clip("", {})};
    for (std::size_t p = 1; p < 4; ++p) model.parts[p].attachments.push_back(attachment(AttachmentKind::engine_glow, 7));
    auto data = makeRenderData(specs, allocator);
    auto instance = buildModelInstance(allocator, model, *data, {}, 0);
    ASSERT_TRUE(instance);
    const ModelNode& hull = instance->nodes[0];
    EXPECT_EQ(hull.forcefield, 1);
    EXPECT_EQ(instance->nodes[1].forcefield, 0);
    EXPECT_EQ(hull.fire_animation.found, 1);
    EXPECT_EQ(hull.fire_animation.index, 2u);
    EXPECT_EQ(hull.startup_animation.index, 1u);
    EXPECT_EQ(hull.deploy_animation.found, 0);
    ASSERT_EQ(instance->engine_glows.count, 3u);
    EXPECT_EQ(instance->engine_glows[0].ripper, 1);
    EXPECT_EQ(instance->engine_glows[0].ripper_pincer, 0);
    EXPECT_EQ(instance->engine_glows[0].afterburner, 1);
    EXPECT_EQ(instance->engine_glows[1].ripper_pincer, 1);
    EXPECT_EQ(instance->engine_glows[2].ripper, 0);
    releaseModelInstance(*instance, allocator);
}

TEST(ModelInstance, AnImplicitLightShinesOnlyWhereItReachesPastTheHull) {
    CountingAllocator allocator;
    const std::vector<PartSpec> specs = {{"hull", -1, 0, 0, 0, 1, 2}};  // a box of half size 2
    formats::ShpModel model = makeModel(specs);
    auto light = attachment(AttachmentKind::light, 1);
    putF32(light, 116, 10);  // reach
    putF32(light, 120, 1);   // strength: shines 10 units
    model.parts[0].attachments.push_back(light);
    auto data = makeRenderData(specs, allocator);
    data->light_test = 1;
    auto inside = buildModelInstance(allocator, model, *data, {}, 0);
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside->lights[0].has_light, 0);
    releaseModelInstance(*inside, allocator);
    data->parts[0].meshes[0].positions[3] = vec3(0, 0, 11);
    auto beyond = buildModelInstance(allocator, model, *data, {}, 0);
    ASSERT_TRUE(beyond);
    EXPECT_EQ(beyond->lights[0].has_light, 1);
    EXPECT_EQ(beyond->lights[0].light.colour, (std::array<float, 3>{0, 1, 0}));
    releaseModelInstance(*beyond, allocator);
}

namespace {

ModelInstance builtAndPosed(CountingAllocator& allocator, const formats::ShpModel& model, const ModelRenderData& data) {
    auto instance = buildModelInstance(allocator, model, data, {}, 0);
    for (std::uint64_t k = 0; k < instance->nodes.count; ++k) animateModelNode(*instance, k, 0);
    recentreModelInstance(*instance, model);
    return *instance;
}

}  // namespace

TEST(ModelInstance, CentreAndInertiaOfAUnitBox) {
    CountingAllocator allocator;
    const std::vector<PartSpec> specs = {{"box", -1, 3, 0, 0, 1}};
    const formats::ShpModel model = makeModel(specs);
    auto data = makeRenderData(specs, allocator);
    ModelInstance box = builtAndPosed(allocator, model, *data);
    EXPECT_FLOAT_EQ(box.mass, 1);
    EXPECT_FLOAT_EQ(box.centre_shift.x, 3);
    EXPECT_NEAR(box.nodes[0].world_position.x, 0, 1e-6);
    // A unit cube's inertia about its centre is m/6 on each axis.
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(box.inverse_inertia.m[i][i], 6, 1e-4);
        EXPECT_NEAR(box.inverse_inertia.m[i][(i + 1) % 3], 0, 1e-6);
    }
    EXPECT_NEAR(box.bounds_min.x, -0.5f, 1e-6);
    EXPECT_NEAR(box.bounds_max.z, 0.5f, 1e-6);
    EXPECT_NEAR(box.radius, std::sqrt(0.75f), 1e-6);
    releaseModelInstance(box, allocator);
}

TEST(ModelInstance, CentreAndInertiaOfTwoBoxes) {
    CountingAllocator allocator;
    // Masses 1 and 3 at x = 0 and 4: the centre lies at 3, the boxes at −3 and +1 from it.
    const std::vector<PartSpec> specs = {{"a", -1, 0, 0, 0, 1}, {"b", -1, 4, 0, 0, 3}};
    const formats::ShpModel model = makeModel(specs);
    auto data = makeRenderData(specs, allocator);
    ModelInstance pair = builtAndPosed(allocator, model, *data);
    EXPECT_FLOAT_EQ(pair.mass, 4);
    EXPECT_FLOAT_EQ(pair.centre_shift.x, 3);
    // Each box m/6 about its own centre, plus m d² about the axes across the line joining them.
    const double across = 4.0 / 6 + 1 * 9 + 3 * 1;
    EXPECT_NEAR(pair.inverse_inertia.m[0][0], 1 / (4.0 / 6), 1e-4);
    EXPECT_NEAR(pair.inverse_inertia.m[1][1], 1 / across, 1e-5);
    EXPECT_NEAR(pair.inverse_inertia.m[2][2], 1 / across, 1e-5);
    EXPECT_NEAR(pair.bounds_min.x, -3.5f, 1e-5);
    EXPECT_NEAR(pair.bounds_max.x, 1.5f, 1e-5);
    releaseModelInstance(pair, allocator);
}

TEST(ModelInstance, MassZeroTakesTheUndividedSumAndNoInverseInertia) {
    CountingAllocator allocator;
    const std::vector<PartSpec> specs = {{"a", -1, 2, 0, 0, 0}};
    formats::ShpModel model = makeModel(specs);
    putVec(model.parts[0].record, 128, 0.25f, 0, 0);  // a first moment with no mass
    auto data = makeRenderData(specs, allocator);
    ModelInstance weightless = builtAndPosed(allocator, model, *data);
    EXPECT_EQ(weightless.mass, 0.0f);
    EXPECT_FLOAT_EQ(weightless.centre_shift.x, 0.25f);
    EXPECT_EQ(weightless.inverse_inertia, zeroMat3());
    releaseModelInstance(weightless, allocator);
}

TEST(ModelInstance, InvertFrameRefusesWhatHasNoInverse) {
    Mat3 singular = zeroMat3();
    singular.m[0][0] = 1;
    EXPECT_FALSE(invertFrame(singular));
    Mat3 huge;
    huge.m[0][0] = 1e-39f, huge.m[1][1] = 1, huge.m[2][2] = 1;
    EXPECT_FALSE(invertFrame(huge));  // its inverse, 1e39, is past what a float holds
    const Mat3 turn = matrixFromAngles(0.3f, 0.2f, 0.1f);
    const auto inverse = invertFrame(turn);
    ASSERT_TRUE(inverse);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(inverse->m[r][c], turn.m[c][r], 1e-6);
}

TEST(ModelInstance, LightsSwitchOnLitPartsOfIntactNodesAndTheirCarriedModels) {
    Ship ship;
    ship.model.parts[1].record.bytes[240] = 0x40;
    ship.gun_model.parts[0].record.bytes[240] = 0x40;
    CountingAllocator allocator;
    auto instance = buildModelInstance(allocator, ship.model, *ship.data, ship.options, 0);
    ASSERT_TRUE(instance);
    setInstanceLightsFlag(*instance, true);
    EXPECT_EQ(instance->nodes[1].draw_flags, 1u << 18);
    EXPECT_EQ(instance->nodes[0].draw_flags, 0u);
    EXPECT_EQ(instance->sub_models[0].instance->nodes[0].draw_flags, 1u << 18);
    instance->nodes[1].destroyed = 1;
    setInstanceLightsFlag(*instance, false);
    EXPECT_EQ(instance->nodes[1].draw_flags, 1u << 18);
    EXPECT_EQ(instance->sub_models[0].instance->nodes[0].draw_flags, 1u << 18);
    releaseModelInstance(*instance, allocator);
}

TEST(ModelInstance, DestroyingANodeTakesItsChildrenGunsComponentsAndCarriedModels) {
    Ship ship;
    CountingAllocator allocator;
    auto world = std::make_unique<World>();
    GameObject& object = world->objects[0];
    auto built = buildModelInstance(allocator, ship.model, *ship.data, ship.options, 0);
    ASSERT_TRUE(built);
    object.instance = *built;
    object.has_instance = 1;
    ModelInstance& instance = object.instance;
    instance.nodes[1].carries_guns = 1;
    GunMount guns[3];
    guns[0].mode = 1;  // an aimed turret on the node
    guns[0].turret_instance = &instance;
    guns[0].turret_node = 1;
    guns[1].turret_instance = &instance;  // a fixed gun stays
    guns[1].turret_node = 1;
    guns[2].mode = 3;  // a launcher on the node
    guns[2].instance = &instance;
    guns[2].launcher_node = 1;
    object.guns = guns;
    object.guns_count = 3;
    object.components[5] = &instance.nodes[1];
    object.components[6] = &instance.nodes[2];
    destroyModelNode(object, instance, 0);
    for (std::uint64_t k = 0; k < 3; ++k) EXPECT_EQ(instance.nodes[k].destroyed, 1) << k;
    EXPECT_EQ(instance.nodes[2].massless, 1);
    EXPECT_EQ(guns[0].mode, 4);
    EXPECT_EQ(guns[1].mode, 0);
    EXPECT_EQ(guns[2].mode, 4);
    EXPECT_EQ(object.components[5], nullptr);
    EXPECT_EQ(object.components[6], nullptr);
    EXPECT_EQ(instance.sub_models[0].instance->nodes[1].destroyed, 1);
    guns[0].mode = 1;
    destroyModelNode(object, instance, 1);
    EXPECT_EQ(guns[0].mode, 1);  // already destroyed: nothing happens
    object.guns = nullptr;
    object.guns_count = 0;
    disableLightsOnShip(object, 1);
    EXPECT_EQ(object.flags & 0x2000, 0x2000u);
    disableLightsOnShip(object, 0);
    EXPECT_EQ(object.flags & 0x2000, 0u);
    releaseModelInstance(instance, allocator);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(ModelInstance, MissileTypesGiveTheirModelFiles) {
    const std::vector<ModMissileModels> mods = {{1, "my_missile.shp", "my_pod.shp"}, {2, "lone.shp", ""}, {-1, "x", "y"}, {6, "", ""}};
    struct Case {
        std::uint16_t type;
        std::uint8_t valid;
        std::string_view model, inner;
        std::uint32_t count;
    };
    const Case cases[] = {
        {0, 1, "01_vovivoru_pod.shp", "01_vovivoru.shp", 20},
        {2, 1, "03_havoc.shp", "", 1},
        {9, 0, "", "", 0},
        {10, 1, "fuel_pod.shp", "", 1},
        {11, 1, "my_pod.shp", "my_missile.shp", 3},
        {12, 1, "lone.shp", "", 1},
        {13, 0, "", "", 0},
        {14, 1, "07_solomon_pod.shp", "07_solomon.shp", 4},
        {15, 0, "", "", 0},
        {0xFFFF, 0, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        const MissileModelInfo info = missileTypeInfo(c.type, mods);
        EXPECT_EQ(info.valid, c.valid);
        EXPECT_EQ(info.model_file, c.model);
        EXPECT_EQ(info.inner_model_file, c.inner);
        EXPECT_EQ(info.count, c.count);
    }
}
