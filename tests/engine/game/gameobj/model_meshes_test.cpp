#include "engine/game/gameobj/model_meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "formats/png.h"
#include "model_fixture.h"
#include "support/counting_allocator.h"
#include "support/log_capture.h"

using namespace engine;
using model_fixture::putF32;
using model_fixture::putU32;
using model_fixture::putVec;

namespace {

struct FaceSpec {
    std::uint32_t material = 0;
    std::uint32_t kind = 3;  // kind word: kind in bits 0-3, sub-kind in 4-7
    std::array<std::uint32_t, 3> corners{0, 1, 2};
    Vec3 normal = vec3(0, 0, 1);
    std::uint32_t marker = 0;
    std::uint32_t fan_length = 0;
    std::uint32_t hidden = 0;
    float value = 0;
    std::uint32_t polygon_value = 0;
};

formats::ShpFace face(const FaceSpec& s) {
    formats::ShpFace f;
    putU32(f, 0, s.material);
    putU32(f, 4, s.kind);
    putU32(f, 8, s.polygon_value);
    for (std::size_t c = 0; c < 3; ++c) {
        putU32(f, 12 + 4 * c, s.corners[c]);
        putF32(f, 24 + 4 * c, 0.25f * static_cast<float>(s.corners[c]));  // u
        putF32(f, 36 + 4 * c, 1);                                          // v
    }
    putVec(f, 48, s.normal.x, s.normal.y, s.normal.z);
    putF32(f, 60, s.value);
    putU32(f, 64, s.hidden);
    putU32(f, 72, s.marker);
    putU32(f, 76, s.fan_length);
    return f;
}

formats::ShpVertex vertex(float x, float y, float z, Vec3 normal = vec3(0, 0, 1), std::int32_t target = -1) {
    formats::ShpVertex v;
    putVec(v, 0, x, y, z);
    putVec(v, 12, normal.x, normal.y, normal.z);
    putU32(v, 28, static_cast<std::uint32_t>(target));
    return v;
}

formats::ShpMaterial material(std::string_view name) {
    formats::ShpMaterial m;
    std::memcpy(m.bytes.data(), name.data(), name.size());
    return m;
}

// A level of `count` vertices along x, with the given faces and materials.
formats::ModelLod lod(std::size_t count, std::vector<FaceSpec> faces, std::vector<std::string_view> materials = {"hull"},
                      float distance = 100) {
    formats::ModelLod l;
    for (std::size_t i = 0; i < count; ++i) l.vertices.push_back(vertex(static_cast<float>(i), i % 2 ? 1.0f : 0.0f, 0));
    for (const FaceSpec& f : faces) l.faces.push_back(face(f));
    for (std::string_view m : materials) l.materials.push_back(material(m));
    l.distance = distance;
    return l;
}

formats::ShpModel oneLodModel(formats::ModelLod l, std::uint32_t part_flags = 0) {
    formats::ShpModel model = model_fixture::makeModel({{.flags = part_flags}});
    model.parts[0].lods.push_back(std::move(l));
    return model;
}

formats::ShpAttachment light(float x, float y, float z, std::int32_t colour, std::int32_t on, std::int32_t off,
                             float range, float brightness) {
    formats::ShpAttachment a = model_fixture::attachment(formats::AttachmentKind::light, colour, x, y, z);
    putU32(a, 84, static_cast<std::uint32_t>(on));
    putU32(a, 88, static_cast<std::uint32_t>(off));
    putF32(a, 116, range);
    putF32(a, 120, brightness);
    return a;
}

// A manager whose textures are already stored, so lookups touch no file.
MaterialManager managerWith(std::vector<std::string> keys) {
    MaterialManager m;
    m.look_in_mods = false;
    for (std::string& key : keys) m.textures.emplace(std::move(key), std::make_unique<TextureImage>());
    return m;
}

}  // namespace

TEST(ModelMeshes, FacesBecomePolygonsInSurfacesWithTheirKindsSettings) {
    MaterialManager manager = managerWith({"hull", "lhull"});
    // kinds 3, 3 (one surface), 7 with sub-kind 5, 6, 0, then 3 again after them.
    const formats::ModelLod l = lod(4, {{.kind = 3}, {.kind = 3, .corners = {1, 2, 3}, .value = 6}, {.kind = 0x57},
                                        {.kind = 6}, {.kind = 0}, {.kind = 3, .polygon_value = 2}});
    const formats::ShpModel model = oneLodModel(l, 0x80);  // light maps
    ModelBuildOptions options;
    options.extras = 1;
    auto built = buildModelMeshes(core::heapAllocator(), &manager, model, options);
    ASSERT_TRUE(built);
    const Mesh& mesh = (*built)->parts[0].meshes[0];
    ASSERT_EQ(mesh.material_runs.count, 5u);
    const TextureImage* hull = manager.textures.at("hull").get();
    const TextureImage* lhull = manager.textures.at("lhull").get();
    struct Expected {
        std::uint32_t polygons;
        MaterialRef first, second;
        std::array<std::uint8_t, 8> bytes;  // has second, 0, modes, flags, blends
    };
    const Expected expected[] = {
        {2, {hull, 2}, {}, {0, 0, 1, 0, 0, 0, 0, 0}},
        {1, {hull, 2}, {reinterpret_cast<const void*>(std::uintptr_t{5}), 1}, {1, 0, 1, 2, 1, 1, 0, 1}},
        {1, {hull, 2}, {lhull, 2}, {1, 0, 1, 1, 1, 0, 0, 1}},
        {1, {hull, 2}, {}, {0, 0, 0, 0, 1, 0, 0, 0}},  // the material's texture, whatever the kind
        {1, {hull, 2}, {}, {0, 0, 1, 0, 0, 0, 0, 0}},
    };
    for (std::size_t s = 0; s < 5; ++s) {
        SCOPED_TRACE(s);
        const MaterialRun& run = mesh.material_runs[s];
        EXPECT_EQ(run.polygon_count, expected[s].polygons);
        EXPECT_EQ(run.material, expected[s].first);
        EXPECT_EQ(run.material2, expected[s].second);
        for (std::size_t b = 0; b < 8; ++b) EXPECT_EQ(run.settings.bytes[b], expected[s].bytes[b]) << b;
    }
    EXPECT_EQ(mesh.polygon_flags.count, 6u);
    EXPECT_EQ(mesh.polygon_flags[5], 2u);
    EXPECT_EQ(mesh.depth_bias[1], 2.0f);
    EXPECT_EQ(mesh.uvs2.items, mesh.uvs.items);  // light maps share the texture coordinates
    EXPECT_EQ(mesh.uvs[4].u, 0.5f);            // the second face's corner 1, vertex 2
    EXPECT_EQ((*built)->parts[0].draw_flags, 0x8100u | 0x400u);
}

TEST(ModelMeshes, EdgeCases) {
    struct Case {
        std::string_view what;
        formats::ShpModel model;
        ModelBuildOptions options;
        std::optional<Error> error;
        std::function<void(const ModelRenderData&)> check;
    };
    std::vector<FaceSpec> twenty, twenty_one;
    for (std::uint32_t i = 0; i < 21; ++i) (i < 20 ? twenty : twenty_one).push_back({.material = i});
    twenty_one.insert(twenty_one.begin(), twenty.begin(), twenty.end());
    const Vec3 bent = vec3(0, std::sqrt(1 - 0.998f * 0.998f), 0.998f);
    const Vec3 flat = vec3(0, std::sqrt(1 - 0.9995f * 0.9995f), 0.9995f);

    formats::ShpModel two_lods = model_fixture::makeModel({{}});
    two_lods.parts[0].lods = {lod(3, {{}}, {"hull"}, 100), lod(3, {{}}, {"hull"}, 400)};

    // Part 0 holds a steady light in group 0; part 1 is in group 0, part 2 in group 1.
    formats::ShpModel lit = model_fixture::makeModel({{}, {}, {.flags = 0x4}});
    for (formats::ModelPart& part : lit.parts) part.lods = {lod(3, {{}}, {})};
    lit.parts[0].attachments = {light(0, 0, 1, 3, 0, 0, 2, 1), light(0, 0, 1, 1, 10, 20, 10, 1)};

    std::vector<Case> cases;
    cases.push_back({"a corner equal to the vertex count", oneLodModel(lod(3, {{.corners = {0, 1, 3}}}, {})), {},
                     Error::CornerOutOfRange, {}});
    cases.push_back({"twenty surfaces build", oneLodModel(lod(3, twenty, {})), {}, std::nullopt,
                     [](const ModelRenderData& d) { EXPECT_EQ(d.parts[0].meshes[0].material_runs.count, 20u); }});
    cases.push_back({"a twenty-first surface", oneLodModel(lod(3, twenty_one, {})), {}, Error::TooManySurfaces, {}});
    cases.push_back({"a bent fan stays triangles",
                     oneLodModel(lod(4, {{.marker = 1, .fan_length = 1}, {.corners = {0, 2, 3}, .normal = bent}}, {})), {},
                     std::nullopt, [](const ModelRenderData& d) {
                         const Mesh& m = d.parts[0].meshes[0];
                         ASSERT_EQ(m.polygons.count, 2u);
                         EXPECT_EQ(m.polygons[0].kind, 1);
                         EXPECT_EQ(m.polygons[0].continues, 1);
                         EXPECT_EQ(m.polygons[0].vertex_count, 3);
                     }});
    cases.push_back({"a flat fan is one polygon",
                     oneLodModel(lod(4, {{.marker = 1, .fan_length = 1}, {.corners = {0, 2, 3}, .normal = flat}}, {})), {},
                     std::nullopt, [](const ModelRenderData& d) {
                         const Mesh& m = d.parts[0].meshes[0];
                         ASSERT_EQ(m.polygons.count, 1u);
                         EXPECT_EQ(m.polygons[0].kind, 0);
                         EXPECT_EQ(m.polygons[0].continues, 0);
                         EXPECT_EQ(m.polygons[0].vertex_count, 4);
                         EXPECT_EQ(m.indices[3], 3);
                         EXPECT_EQ(m.uvs[3].u, 0.75f);  // the merged face's third corner
                     }});
    cases.push_back({"a line face with every edge hidden", oneLodModel(lod(3, {{.kind = 1, .hidden = 7}}, {})), {},
                     std::nullopt, [](const ModelRenderData& d) { EXPECT_EQ(d.parts[0].meshes[0].polygons.count, 0u); }});
    cases.push_back({"a line face's shown edges", oneLodModel(lod(3, {{.kind = 1, .hidden = 2}}, {})), {}, std::nullopt,
                     [](const ModelRenderData& d) {
                         const Mesh& m = d.parts[0].meshes[0];
                         ASSERT_EQ(m.polygons.count, 2u);
                         EXPECT_EQ(m.polygons[1].kind, 5);
                         EXPECT_EQ(m.indices[2], 2);  // edge 2-0 after 0-1
                         EXPECT_EQ(m.indices[3], 0);
                         EXPECT_FLOAT_EQ(m.face_planes[1].normal.z, -1);  // (b - a) x (c - a)
                     }});
    cases.push_back({"one level is drawn at any distance", oneLodModel(lod(3, {{}}, {})), {}, std::nullopt,
                     [](const ModelRenderData& d) {
                         EXPECT_EQ(d.parts[0].lods[0].max_distance, std::numeric_limits<float>::infinity());
                         EXPECT_EQ(d.parts[0].lods[0].mesh, &d.parts[0].meshes[0]);
                     }});
    cases.push_back({"two levels keep their distances", two_lods, {}, std::nullopt, [](const ModelRenderData& d) {
                         EXPECT_EQ(d.parts[0].lods[0].max_distance, 100.0f);
                         EXPECT_EQ(d.parts[0].lods[1].max_distance, 400.0f);
                     }});
    cases.push_back({"a steady light lights its group only; a blinking one nothing", lit, {}, std::nullopt,
                     [](const ModelRenderData& d) {
                         // Vertex 0 of part 0 sits 1 under the light, facing it: 1 × 1 × 0.5² of red.
                         const VertexColour c = d.parts[0].meshes[0].vertex_colours[0];
                         EXPECT_FLOAT_EQ(c.red, 0.25f);
                         EXPECT_EQ(c.green, 0.0f);
                         EXPECT_TRUE(d.parts[1].meshes[0].vertex_colours.present());
                         EXPECT_FALSE(d.parts[2].meshes[0].vertex_colours.present());
                         EXPECT_EQ(d.parts[0].draw_flags, 0x8100u | 0x40000u);
                         EXPECT_EQ(d.parts[2].draw_flags, 0x8100u);
                     }});
    ModelBuildOptions whole;
    whole.whole_model_lights = true;
    cases.push_back({"a whole-model light that misses a vertex lights nothing", lit, whole, std::nullopt,
                     [](const ModelRenderData& d) {
                         // Vertex 2 lies √5 from the light, beyond its reach of 2.
                         EXPECT_EQ(d.parts[0].meshes[0].vertex_colours[0].red, 0.0f);
                         EXPECT_EQ(d.light_test, 1);
                     }});

    test_support::CountingAllocator allocator;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto built = buildModelMeshes(allocator, nullptr, c.model, c.options);
        if (c.error) {
            ASSERT_FALSE(built);
            EXPECT_EQ(built.error(), *c.error);
        } else {
            ASSERT_TRUE(built) << errorName(built.error());
            if (c.check) c.check(**built);
        }
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(ModelMeshes, AMissingTextureIsReportedWithItsVariantsLetter) {
    struct Case {
        std::int8_t variant;
        std::string_view line;
    };
    for (const Case& c : {Case{-2, "error(matmanager): Could not find image rhull"},
                          Case{1, "error(matmanager): Could not find image ghull"},
                          Case{0, "error(matmanager): Could not find image hull"}}) {
        SCOPED_TRACE(c.line);
        MaterialManager manager = managerWith({});
        test_support::LogCapture log;
        ModelBuildOptions options;
        options.texture_variant = c.variant;
        auto built = buildModelMeshes(core::heapAllocator(), &manager, oneLodModel(lod(3, {{}})), options);
        ASSERT_FALSE(built);
        EXPECT_EQ(built.error(), Error::ImageMissing);
        EXPECT_TRUE(log.hasLine(c.line)) << log.text();
    }
    // A missing light map names its l-prefixed name.
    MaterialManager manager = managerWith({"hull"});
    test_support::LogCapture log;
    ModelBuildOptions options;
    options.extras = 1;
    auto built = buildModelMeshes(core::heapAllocator(), &manager, oneLodModel(lod(3, {{.kind = 6}}), 0x80), options);
    ASSERT_FALSE(built);
    EXPECT_EQ(built.error(), Error::ImageMissing);
    EXPECT_TRUE(log.hasLine("error(matmanager): Could not find image lhull")) << log.text();
}

TEST(ModelMeshes, ATextureTwoLevelsNameIsImportedOnceAndNotAgainForTheNextModel) {
    MaterialManager manager;
    manager.keep_loaded = true;
    const std::vector<std::uint8_t> rgba(4 * 4 * 4, 0x80);
    const core::Bytes png = *formats::encodePng(4, 4, rgba);
    int picture_reads = 0;
    manager.read_mod_file = [&](std::string_view name) -> Result<std::optional<core::Bytes>> {
        if (name == "hull.png") {
            ++picture_reads;
            return std::optional<core::Bytes>(png);
        }
        return std::optional<core::Bytes>();
    };
    formats::ShpModel model = model_fixture::makeModel({{}});
    model.parts[0].lods = {lod(3, {{}}, {"Ships\\HULL"}, 100), lod(3, {{}}, {"hull"}, 400)};
    auto first = buildModelMeshes(core::heapAllocator(), &manager, model, {});
    ASSERT_TRUE(first) << errorName(first.error());
    EXPECT_EQ(picture_reads, 1);
    ASSERT_EQ(manager.loaded.size(), 1u);
    EXPECT_EQ((*first)->parts[0].meshes[1].material_runs[0].material.payload, manager.loaded[0]);
    auto second = buildModelMeshes(core::heapAllocator(), &manager, model, {});
    ASSERT_TRUE(second);
    EXPECT_EQ(picture_reads, 1);
    EXPECT_EQ(manager.loaded.size(), 1u);
}

TEST(ModelMeshes, ACloakingModelGetsItsBlendedAndCloakSets) {
    MaterialManager manager = managerWith({"hull", "cloak64"});
    formats::ShpModel model = oneLodModel(lod(4, {{}, {.corners = {1, 2, 3}}, {.kind = 4}}), 0x40);
    putU32(model.header, 20, 2);  // can cloak
    test_support::CountingAllocator allocator;
    {
        auto built = buildModelMeshes(allocator, &manager, model, {});
        ASSERT_TRUE(built);
        const PartRenderData& part = (*built)->parts[0];
        EXPECT_EQ(part.has_cloak, 1);
        EXPECT_EQ(part.draw_flags, 0x8100u | 0x80000u | 0x40000u);
        ASSERT_EQ(part.blended_meshes.size(), 1u);
        const Mesh& blended = part.blended_meshes[0];
        EXPECT_EQ(blended.positions.items, part.meshes[0].positions.items);
        ASSERT_EQ(blended.material_runs.count, 2u);
        EXPECT_NE(blended.material_runs.items, part.meshes[0].material_runs.items);
        EXPECT_EQ(blended.material_runs[0].settings.bytes[6], 3);
        EXPECT_EQ(part.meshes[0].material_runs[0].settings.bytes[6], 0);
        const Mesh& cloak = part.cloak_meshes[0];
        EXPECT_FALSE(cloak.uvs.present());
        EXPECT_FALSE(cloak.vertex_colours.present());
        EXPECT_TRUE(part.meshes[0].vertex_colours.present());
        ASSERT_EQ(cloak.material_runs.count, 1u);
        EXPECT_EQ(cloak.material_runs[0].polygon_count, 3u);
        EXPECT_EQ(cloak.material_runs[0].material, (MaterialRef{manager.textures.at("cloak64").get(), 2}));
        EXPECT_EQ(cloak.material_runs[0].settings.bytes[2], 2);
        EXPECT_EQ(part.cloak_lods[0].mesh, &cloak);
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
}

TEST(ModelMeshes, MorphTargetsComeFromTheNextLevel) {
    formats::ShpModel model = model_fixture::makeModel({{.flags = 0x30}});
    formats::ModelLod fine = lod(3, {{}}, {});
    fine.vertices[0] = vertex(0, 0, 0, vec3(0, 0, 1), 1);
    fine.vertices[1] = vertex(1, 1, 0, vec3(0, 0, 1), 7);  // beyond the next level: itself
    formats::ModelLod coarse = lod(2, {{.corners = {0, 1, 1}}}, {});
    coarse.vertices[1] = vertex(5, 6, 7, vec3(1, 0, 0));
    model.parts[0].lods = {fine, coarse};
    auto built = buildModelMeshes(core::heapAllocator(), nullptr, model, {});
    ASSERT_TRUE(built);
    const Mesh& mesh = (*built)->parts[0].meshes[0];
    ASSERT_TRUE(mesh.morph_positions.present());
    EXPECT_EQ(mesh.morph_positions[0].z, 7.0f);
    EXPECT_EQ(mesh.morph_normals[0].x, 1.0f);
    EXPECT_EQ(mesh.morph_positions[1].x, 1.0f);
    EXPECT_FALSE((*built)->parts[0].meshes[1].morph_positions.present());
    EXPECT_EQ((*built)->parts[0].draw_flags, 0x8100u | 0x20000u | 0x10000u);
}
