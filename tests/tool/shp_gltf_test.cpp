// shp gltf: the document's JSON shape, its numbers and names, the node tree, attachment
// rotations, the two output files and the material pictures.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

#include <nlohmann/json.hpp>

#include "png_reader.h"
#include "shp_model_fixture.h"
#include "texture_cache_fixture.h"
#include "tool/gltf_document.h"
#include "tool/shp_gltf.h"
#include "tool_test_support.h"

using namespace shp_fixture;
using nlohmann::json;
using tool_test::runTool;
using tool_test::TempFolder;

namespace {

// Two parts (the second a child of the first), a light attachment, a jump trail point and two
// materials, one two-sided.
formats::ShpModel gltfModel() {
    formats::ShpModel m = emptyModel();
    formats::ModelPart hull = part("hull");
    putU32(hull.record, 64, 1);
    putU32(hull.record, 240, 0x1002);
    putU32(hull.record, 260, 40);
    putF32(hull.record, 68, 1);
    hull.lods.resize(1);
    hull.lods[0].vertices = {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)};
    formats::ShpFace two_sided = face(0, 1, 2, 1);
    putU32(two_sided, 8, 2);
    formats::ShpFace left_out = face(0, 1, 2, 0);
    putU32(left_out, 4, 1);
    hull.lods[0].faces = {face(0, 1, 2, 0), two_sided, left_out};
    hull.lods[0].materials = {material("hull_1"), material("glass")};
    formats::ShpAttachment light;
    putU32(light, 0, 4);
    putF32(light, 4, 1), putF32(light, 8, 2), putF32(light, 12, 3);
    putF32(light, 16, 1), putF32(light, 32, 1), putF32(light, 48, 1);
    putU32(light, 52, 6);
    hull.attachments = {light};
    hull.point_lists.resize(2);
    hull.point_lists[0].kind = 7;
    hull.point_lists[0].points.resize(1);
    putF32(hull.point_lists[0].points[0], 8, 5);
    hull.point_lists[1].kind = 3;
    hull.point_lists[1].points.resize(1);
    formats::ModelPart gun = part("gun");
    putU32(gun.record, 64, 4);
    putU32(gun.record, 148, 0);
    putF32(gun.record, 68, 2), putF32(gun.record, 72, 2), putF32(gun.record, 76, 3);
    gun.lods.resize(3);
    gun.lods[2].vertices = {vertex(0, 0, 0), vertex(0, 0, 1), vertex(0, 1, 0)};
    gun.lods[2].faces = {face(0, 1, 2, 0)};
    gun.lods[2].materials = {material("hull_1")};
    m.parts = {hull, gun};
    return m;
}

// The checks any reader of the document makes: indices in range, views inside the buffer,
// accessors inside their views, and a node tree without cycles reached from the scene.
void checkStructure(const json& doc, std::size_t buffer_length) {
    ASSERT_EQ(doc["buffers"].size(), 1u);
    EXPECT_EQ(doc["buffers"][0]["byteLength"].get<std::size_t>(), buffer_length);
    for (const json& view : doc["bufferViews"]) {
        const std::size_t offset = view["byteOffset"], length = view["byteLength"];
        EXPECT_EQ(offset % 4, 0u);
        EXPECT_LE(offset + length, buffer_length);
    }
    for (const json& a : doc["accessors"]) {
        const json& view = doc["bufferViews"].at(a["bufferView"].get<std::size_t>());
        const std::size_t width = a["type"] == "VEC3" ? 12 : 8;
        EXPECT_LE(a["count"].get<std::size_t>() * width, view["byteLength"].get<std::size_t>());
    }
    const std::size_t nodes = doc["nodes"].size();
    std::vector<int> parents(nodes, 0);
    for (const json& n : doc["nodes"]) {
        if (n.contains("mesh")) {
            EXPECT_LT(n["mesh"].get<std::size_t>(), doc["meshes"].size());
        }
        if (!n.contains("children")) continue;
        for (const json& c : n["children"]) ++parents.at(c.get<std::size_t>());
    }
    for (const json& r : doc["scenes"][0]["nodes"]) ++parents.at(r.get<std::size_t>());
    for (std::size_t i = 0; i < nodes; ++i) EXPECT_EQ(parents[i], 1) << "node " << i << " has one parent or root place";
    for (const json& mesh : doc["meshes"]) {
        for (const json& p : mesh["primitives"]) {
            for (const auto& [name, index] : p["attributes"].items()) EXPECT_LT(index.get<std::size_t>(), doc["accessors"].size()) << name;
            EXPECT_LT(p["material"].get<std::size_t>(), doc["materials"].size());
        }
    }
    for (const json& t : doc["textures"]) EXPECT_LT(t["source"].get<std::size_t>(), doc["images"].size());
}

}  // namespace

TEST(GltfDocument, WritesNumbersNamesAndEmptyLists) {
    tool::GltfDocument doc;
    doc.generator = "qvtool shp gltf";
    doc.buffer_uri = "a.bin";
    tool::GltfNode named;
    named.name = "only a name";
    doc.nodes.push_back(named);
    tool::GltfNode moved;
    moved.name = std::string("caf\xE9", 4);
    moved.translation = std::array<float, 3>{0.5f, 1, -2};
    doc.nodes.push_back(moved);
    doc.scene_nodes = {0, 1};
    const std::string text = tool::writeGltfDocument(doc);
    EXPECT_TRUE(text.starts_with("{\n \"asset\": {\n  \"version\": \"2.0\",\n  \"generator\": \"qvtool shp gltf\"\n },\n \"scene\": 0,\n"))
        << text;
    EXPECT_NE(text.find("  {\n   \"name\": \"only a name\"\n  },\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   \"name\": [\n    99,\n    97,\n    102,\n    233\n   ],\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   \"translation\": [\n    0.5,\n    1,\n    -2\n   ]\n"), std::string::npos) << text;
    EXPECT_NE(text.find(" \"materials\": [],\n \"textures\": [],\n \"images\": [],\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with(" \"buffers\": [\n  {\n   \"uri\": \"a.bin\",\n   \"byteLength\": 0\n  }\n ]\n}"));
    EXPECT_TRUE(json::accept(text));
    EXPECT_EQ(tool::gltfNumber(0.1f), "0.10000000149011612");
    EXPECT_EQ(tool::gltfNumber(-0.0f), "-0");
    EXPECT_EQ(tool::gltfNumber(1e20f), "100000002004087730000");
}

TEST(GltfExport, AttachmentRotations) {
    using Axes = std::array<std::array<float, 3>, 3>;
    EXPECT_FALSE(tool::attachmentRotation(Axes{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}));
    const auto quarter = tool::attachmentRotation(Axes{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}});
    ASSERT_TRUE(quarter);
    const float h = std::sqrt(0.5f);
    EXPECT_NEAR((*quarter)[0], 0, 1e-6);
    EXPECT_NEAR((*quarter)[1], 0, 1e-6);
    EXPECT_NEAR(std::fabs((*quarter)[2]), h, 1e-6);
    EXPECT_NEAR(std::fabs((*quarter)[3]), h, 1e-6);
    EXPECT_FALSE(tool::attachmentRotation(Axes{{{0, -1, 0}, {-1, 0, 0}, {0, 0, 1}}}));  // a mirror
    EXPECT_FALSE(tool::attachmentRotation(Axes{{{0, 1.01f, 0}, {-1, 0, 0}, {0, 0, 1}}}));  // off unit length
    EXPECT_FALSE(tool::attachmentRotation(Axes{{{0, 1, 0}, {-1, 0.1f, 0}, {0, 0, 1}}}));  // a skew
}

TEST(GltfExport, WritesTheDocumentAndItsBuffer) {
    TempFolder dir;
    dir.write("m.shp", fileOf(gltfModel()));
    auto run = runTool({"shp", "gltf", dir / "m.shp", dir / "out/ship.gltf", "--lod", "7"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + dir / "out/ship.gltf" + " and ship.bin: 2 parts, 2 materials\n");
    const std::string text = test_support::readText(dir / "out/ship.gltf");
    const core::Bytes buffer = tool_test::readFile(dir / "out/ship.bin");
    const json doc = json::parse(text);
    checkStructure(doc, buffer.size());
    EXPECT_EQ(doc["buffers"][0]["uri"], "ship.bin");
    EXPECT_EQ(doc["scenes"][0]["nodes"], json::array({0}));
    const json& hull = doc["nodes"][0];
    EXPECT_EQ(hull["translation"], json::array({-1, -0.0, 0}));
    EXPECT_EQ(hull["children"], json::array({2, 3, 1}));
    EXPECT_EQ(hull["extras"], json({{"class", "hull"}, {"component", true}, {"targetable", true}, {"component_armor", 40}}));
    const json& gun = doc["nodes"][1];
    EXPECT_EQ(gun["translation"], json::array({-1, -2, 3}));
    EXPECT_EQ(gun["extras"]["class"], "class 4");
    EXPECT_EQ(doc["nodes"][2]["name"], "light:6");
    EXPECT_FALSE(doc["nodes"][2].contains("rotation"));
    EXPECT_EQ(doc["nodes"][3], json({{"name", "jump_trail"}, {"translation", {-5, -0.0, 0}}}));
    ASSERT_EQ(doc["materials"].size(), 2u);
    EXPECT_EQ(doc["materials"][0]["name"], "hull_1");
    EXPECT_EQ(doc["materials"][0]["doubleSided"], false);
    EXPECT_EQ(doc["materials"][1]["name"], "glass");
    EXPECT_EQ(doc["materials"][1]["doubleSided"], true);
    EXPECT_EQ(doc["images"], json::array({{{"uri", "hull_1.png"}}, {{"uri", "glass.png"}}}));
    // The gun's mesh comes from its last lod and shares the hull's material.
    ASSERT_EQ(doc["meshes"].size(), 2u);
    EXPECT_EQ(doc["meshes"][0]["primitives"].size(), 2u);  // the left-out face makes none
    EXPECT_EQ(doc["meshes"][1]["primitives"][0]["material"], 0);
    const json& positions = doc["accessors"][0];
    EXPECT_EQ(positions["count"], 3);
    EXPECT_EQ(positions["min"], json::array({-1, -1, 0}));
    EXPECT_EQ(positions["max"], json::array({-0.0, -0.0, 0}));
    EXPECT_FALSE(doc["accessors"][1].contains("min"));
}

TEST(GltfExport, OutputNames) {
    TempFolder dir;
    dir.write("m.shp", fileOf(emptyModel()));
    for (const auto& [name, buffer] : std::vector<std::pair<std::string, std::string>>{
             {"ship.gltf", "ship.bin"}, {"ship", "ship.bin"}, {".gltf", ".gltf.bin"}}) {
        SCOPED_TRACE(name);
        auto run = runTool({"shp", "gltf", dir / "m.shp", dir / name});
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(std::filesystem::exists(dir / buffer));
        EXPECT_EQ(json::parse(test_support::readText(dir / name))["buffers"][0]["uri"], buffer);
    }
}

TEST(GltfExport, ANotANumberVertexIsANamedError) {
    TempFolder dir;
    formats::ShpModel m = gltfModel();
    m.parts[0].lods[0].vertices[1] = vertex(0, NAN, 1);
    dir.write("m.shp", fileOf(m));
    dir.write("ship.gltf", std::string_view("earlier"));
    auto run = runTool({"shp", "gltf", dir / "m.shp", dir / "ship.gltf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "part 0 (hull): a vertex position is not a number\nerror: NotANumber\n");
    EXPECT_EQ(test_support::readText(dir / "ship.gltf"), "earlier");
    EXPECT_FALSE(std::filesystem::exists(dir / "ship.bin"));
}

TEST(GltfExport, AnOffsetFromTheParentBeyondAFloatIsANamedError) {
    TempFolder dir;
    formats::ShpModel m = emptyModel();
    formats::ModelPart hull = part("hull"), gun = part("gun");
    putF32(hull.record, 68, -3e38f);
    putF32(gun.record, 68, 3e38f);
    putU32(gun.record, 148, 0);
    m.parts = {hull, gun};
    dir.write("m.shp", fileOf(m));
    auto run = runTool({"shp", "gltf", dir / "m.shp", dir / "ship.gltf"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "part 1 (gun): the part's offset from its parent is infinite\nerror: NotANumber\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "ship.gltf"));
}

TEST(GltfExport, WritesMaterialPictures) {
    using texture_cache_fixture::Tex;
    TempFolder dir;
    formats::ShpModel m = emptyModel();
    formats::ModelPart p = part("p");
    p.lods.resize(1);
    p.lods[0].vertices = {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)};
    for (std::uint32_t i = 0; i < 6; ++i) p.lods[0].faces.push_back(face(0, 1, 2, i));
    p.lods[0].materials = {material("plain"), material("alpha"), material("colour"), material("../x"), material("absent"),
                           material("")};
    m.parts = {p};
    dir.write("m.shp", fileOf(m));
    dir.write("cache.dat", texture_cache_fixture::cache({
                               {.name = "plain", .encoding = 0, .pixels = {7}},
                               {.name = "alpha", .encoding = 1, .pixels = {7, 0}},
                               {.name = "colour", .encoding = 2, .width = 3, .pixels = {0xFF, 0xFF, 0x00, 0xF8, 0x21, 0x08}},
                           }));
    dir.write("palette.tga", texture_cache_fixture::paletteTga());
    auto run = runTool({"shp", "gltf", dir / "m.shp", dir / "out/m.gltf", "--textures", dir / "cache.dat", dir / "palette.tga"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + dir / "out/m.gltf" + " and m.bin: 1 part, 5 materials\n"
                       "skipping ../x: UnsafeName\n"
                       "no picture for absent in " + dir / "cache.dat" + "\n");
    EXPECT_EQ(tool_test::listTree(dir.path() / "out"),
              (std::vector<std::string>{"alpha.png", "colour.png", "m.bin", "m.gltf", "plain.png"}));
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "x.png"));
    auto plain = tool_test::decodePng(tool_test::readFile(dir / "out/plain.png"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->pixels, (std::vector<std::uint8_t>{248, 3, 7, 255}));
    auto alpha = tool_test::decodePng(tool_test::readFile(dir / "out/alpha.png"));
    ASSERT_TRUE(alpha);
    EXPECT_EQ(alpha->pixels, (std::vector<std::uint8_t>{248, 3, 7, 0}));
    auto colour = tool_test::decodePng(tool_test::readFile(dir / "out/colour.png"));
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->pixels, (std::vector<std::uint8_t>{255, 255, 255, 255, 255, 0, 0, 255, 8, 4, 8, 255}));

    dir.write("truecolour.tga", texture_cache_fixture::paletteTga(2));
    run = runTool({"shp", "gltf", dir / "m.shp", dir / "out/m.gltf", "--textures", dir / "cache.dat", dir / "truecolour.tga"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: NotColorMapped\n");
    dir.write("short.tga", texture_cache_fixture::paletteTga(1, 24, 255));
    run = runTool({"shp", "gltf", dir / "m.shp", dir / "out/m.gltf", "--textures", dir / "cache.dat", dir / "short.tga"});
    EXPECT_EQ(run.err, "error: UnsupportedColorMap\n");
}
