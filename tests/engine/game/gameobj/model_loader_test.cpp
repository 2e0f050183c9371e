#include <gtest/gtest.h>

#include "engine/game/gameobj/model_loader.h"
#include "fixtures.h"
#include "formats/hog.h"
#include "support/counting_allocator.h"

using namespace engine;
using core::Bytes;
using fixtures::appendLe32;

namespace {

void putF32(Bytes& b, std::size_t at, float v) {
    std::uint32_t u;
    std::memcpy(&u, &v, 4);
    fixtures::putLe32(b, at, u);
}

// A one-part model with one level of detail (a triangle of `size`) and, when asked, a gun point
// that carries gun model 0.
Bytes modelFile(std::string_view part_name, float size, bool with_gun) {
    fixtures::ShpBuilder b;
    b.chunk(0, 88, 1, 0);
    Bytes part = fixtures::partRecord(part_name);
    putF32(part, 140, 2);    // mass
    putF32(part, 144, 1);    // its factor
    fixtures::putLe32(part, 148, 0xFFFFFFFF);  // no parent
    putF32(part, 164, 1), putF32(part, 180, 1), putF32(part, 196, 1);
    b.records(1, 312, {part});
    Bytes lod(4, 0);
    putF32(lod, 0, 250);
    b.records(2, 4, {lod});
    b.chunk(7, 72, 0);
    Bytes gun(124, 0);
    fixtures::putLe32(gun, 0, 1);  // a gun point
    putF32(gun, 16, 1), putF32(gun, 32, 1), putF32(gun, 48, 1);
    b.records(9, 124, with_gun ? std::vector<Bytes>{gun} : std::vector<Bytes>{});
    b.chunk(10, 24, 0);
    b.chunk(13, 4, 0);
    b.chunk(15, 16, 0);
    std::vector<Bytes> vertices;
    for (float x : {0.0f, size, 0.0f}) {
        Bytes v(32, 0);
        putF32(v, 0, x);
        putF32(v, 4, x == 0 && vertices.size() == 2 ? size : 0);
        vertices.push_back(v);
    }
    b.records(4, 32, vertices);
    Bytes face(80, 0);
    fixtures::putLe32(face, 12, 0), fixtures::putLe32(face, 16, 1), fixtures::putLe32(face, 20, 2);
    putF32(face, 56, 1);  // normal (0, 0, 1)
    b.records(3, 80, {face});
    b.chunk(6, 64, 1, 'a');
    b.chunk(16, 76, 0);
    b.end();
    return b.out;
}

}  // namespace

TEST(ModelLoader, ShipsAndTheirCarriedModelsComeThroughTheGameFiles) {
    formats::HogArchive hog = std::move(*formats::openHogArchive(formats::memoryStorage(fixtures::buildHog({
        {"ship.shp", modelFile("hull", 4, true)},
        {"01_lasr_can.shp", modelFile("barrel", 1, false)},
    }))));
    const formats::GameFiles files{&hog, nullptr};
    test_support::CountingAllocator allocator;
    {
        GameModelLoader loader(allocator);
        formats::ModelLibrary library(files, loader, {});
        const formats::LibraryEntry ship = library.mountLibraryModel("ship.shp");
        ASSERT_NE(ship.model, nullptr);
        const auto* meshes = dynamic_cast<const ModelRenderData*>(ship.meshes);
        ASSERT_NE(meshes, nullptr);
        ASSERT_EQ(meshes->parts.size(), 1u);
        const Mesh& mesh = meshes->parts[0].meshes[0];
        EXPECT_EQ(mesh.positions.count, 3u);
        EXPECT_EQ(mesh.polygons.count, 1u);
        EXPECT_EQ(mesh.face_planes[0].normal.z, 1.0f);
        EXPECT_EQ(mesh.material_runs[0].polygon_count, 1u);
        EXPECT_EQ(mesh.bounds_max.x, 4.0f);
        EXPECT_EQ(meshes->parts[0].lod_distances[0], 250.0f);

        LibrarySubModels sub_models(library);
        InstanceBuildOptions options;
        options.loader = &sub_models;
        options.build_sub_models = 1;
        auto instance = buildModelInstance(allocator, *ship.model, *meshes, options, 0);
        ASSERT_TRUE(instance);
        EXPECT_EQ(instance->nodes[0].far_distance, 250.0f);
        EXPECT_EQ(instance->nodes[0].buffers.mesh_vertices[0].count, 3u);
        ASSERT_EQ(instance->sub_models.count, 1u);
        const ModelInstance& barrel = *instance->sub_models[0].instance;
        EXPECT_EQ(barrel.nodes[0].buffers.name, "barrel");
        EXPECT_FLOAT_EQ(barrel.mass, 2);
        EXPECT_FLOAT_EQ(barrel.bounds_max.x, 1);
        releaseModelInstance(*instance, allocator);
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
}

namespace {

TEST(ModelMeshes, ALevelBeyond16BitVertexNumbersIsTooLarge) {
    test_support::CountingAllocator allocator;
    for (const std::size_t vertices : {std::size_t{65536}, std::size_t{65537}}) {
        SCOPED_TRACE(vertices);
        formats::ShpModel model;
        model.parts.resize(1);
        model.parts[0].lods.resize(1);
        model.parts[0].lods[0].vertices.resize(vertices);
        formats::ShpFace face;
        const auto last = static_cast<std::uint32_t>(vertices - 1);
        std::memcpy(face.bytes.data() + 20, &last, 4);  // the third corner
        model.parts[0].lods[0].faces.push_back(face);
        auto built = buildModelMeshes(allocator, nullptr, model, {});
        if (vertices == 65536) {
            ASSERT_TRUE(built);
            EXPECT_EQ((*built)->parts[0].meshes[0].indices[2], 65535);
        } else {
            ASSERT_FALSE(built);
            EXPECT_EQ(built.error(), Error::TooLarge);
        }
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace

namespace {

TEST(ModelLoader, AModsHardpointAndMuzzleNumbersTakeTheirMeaningInTheRun) {
    formats::ShpModel model;
    model.parts.resize(1);
    formats::ShpAttachment hardpoint;
    const std::uint32_t words[] = {0, 0, 0, 3, 0x00070003, 5, 3, 9};  // kind, position, frame, number, variants
    std::memcpy(hardpoint.bytes.data(), words, 4);
    std::memcpy(hardpoint.bytes.data() + 52, words + 3, 20);
    formats::ShpAttachment muzzle;
    const std::uint32_t muzzle_kind = 3, gun = 2;
    std::memcpy(muzzle.bytes.data(), &muzzle_kind, 4);
    std::memcpy(muzzle.bytes.data() + 100, &gun, 4);
    model.parts[0].attachments = {hardpoint, muzzle};
    ModNumbers numbers;
    numbers.missile = [](const void*, std::string_view mod, std::uint32_t n) -> std::optional<std::uint32_t> {
        if (mod == "wings" && n == 3) return 11 + 4;
        return std::nullopt;
    };
    numbers.gun = [](const void*, std::string_view mod, std::uint32_t n) -> std::optional<std::uint32_t> {
        if (mod == "wings" && n == 2) return 16;
        return std::nullopt;
    };
    translateModNumbers(model, "wings", numbers);
    const formats::ShpAttachment& h = model.parts[0].attachments[0];
    EXPECT_EQ(h.slot(), 15u);
    EXPECT_EQ(h.u32(56), 0x0007000Fu);  // the high half stays
    EXPECT_EQ(h.u32(60), 5u);          // a number the mod doesn't give stays
    EXPECT_EQ(h.u32(64), 15u);
    EXPECT_EQ(h.u32(68), 9u);
    EXPECT_EQ(model.parts[0].attachments[1].gunType(), 16u);

    formats::ShpModel other;
    other.parts.resize(1);
    other.parts[0].attachments = {hardpoint, muzzle};
    translateModNumbers(other, "another", numbers);
    EXPECT_EQ(other.parts[0].attachments[0].slot(), 3u);
    EXPECT_EQ(other.parts[0].attachments[1].gunType(), 2u);
}

}  // namespace
