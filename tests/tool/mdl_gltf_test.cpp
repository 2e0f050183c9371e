#include <gtest/gtest.h>

#include <bit>
#include <filesystem>
#include <map>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "btga_fixture.h"
#include "hxb_fixture.h"
#include "png_reader.h"
#include "tool/mdl_gltf.h"
#include "tool_test_support.h"

using namespace tool_test;
using core::Bytes;
using nlohmann::json;
using tool::MdlGltfBuilder;

namespace {

// A builder that reads members from a map.
struct Members {
    std::map<std::string, std::string> files;
    MdlGltfBuilder builder(std::uint8_t lod = 1) {
        MdlGltfBuilder b;
        b.lod = lod;
        b.read_member = [this](std::string_view path) -> Result<std::optional<Bytes>> {
            auto it = files.find(std::string(path));
            if (it == files.end()) return std::optional<Bytes>();
            return std::optional<Bytes>(textBytes(it->second));
        };
        return b;
    }
};

std::string object(std::string_view name, std::string_view extra = "") {
    return "model\n{\nname(" + std::string(name) + ")\n" + std::string(extra) + "}\n";
}

std::string model(std::vector<std::string> objects, std::string_view comments = "") {
    std::string s = "model\n{\n" + std::string(comments);
    for (const auto& o : objects) s += o;
    return s + "}\n";
}

std::vector<std::string> nodeNames(const MdlGltfBuilder& b) {
    std::vector<std::string> names;
    for (const auto& n : b.doc.nodes) names.push_back(n.name);
    return names;
}

struct SubmeshSpec {
    std::vector<float> positions;
    std::vector<std::uint16_t> indices;
    std::vector<float> normals;
    std::string texture;
    std::uint32_t blend = 0;
};

Bytes floats(const std::vector<float>& v) {
    core::ByteWriter w;
    for (float f : v) w.f32(f);
    return w.take();
}

// A .bmsh file: chunk 0 describing the submeshes, then one geometry chunk each.
Bytes bmsh(const std::vector<SubmeshSpec>& submeshes) {
    std::vector<Bytes> head;
    Bytes header(56, 0);
    header[0] = static_cast<std::uint8_t>(submeshes.size());
    head.push_back(header);
    head.push_back(Bytes(184 * submeshes.size(), 0));
    std::vector<std::vector<Bytes>> chunks;
    for (const SubmeshSpec& s : submeshes) {
        Bytes material(100, 0);
        material[44] = static_cast<std::uint8_t>(s.blend);
        head.push_back(material);
        Bytes name = textBytes(s.texture);
        name.push_back(0);
        head.push_back(name);
        head.push_back({0});
        head.push_back({});
        head.push_back({0});
        Bytes g(76, 0);
        const std::uint32_t v = static_cast<std::uint32_t>(s.positions.size() / 3);
        g[12] = static_cast<std::uint8_t>(v);
        g[52] = static_cast<std::uint8_t>(s.indices.size());
        core::ByteWriter idx;
        for (auto i : s.indices) idx.u16(i);
        chunks.push_back({g, idx.take(), floats(s.positions), floats(s.normals), {}, {}, {}, {}, {}, {}, {}});
    }
    chunks.insert(chunks.begin(), head);
    Bytes file = chunkFile(chunks);
    const Bytes l = [] {
        core::ByteWriter w;
        w.u32(0);
        w.u32(4);
        w.u32(0xABA9717E);
        return w.take();
    }();
    std::copy(l.begin(), l.end(), file.begin());
    return file;
}

std::string asString(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

TEST(MdlGltf, NumbersArePlainFiniteDecimals) {
    EXPECT_EQ(tool::parseMdlFloat("1.5"), 1.5f);
    EXPECT_EQ(tool::parseMdlFloat("-2e3"), -2000.0f);
    EXPECT_EQ(tool::parseMdlFloat("+0.25"), 0.25f);
    for (std::string_view t : {"", "inf", "nan", "0x10", "1e39", "1.5f", " 1", "--1", "1,5"}) {
        SCOPED_TRACE(t);
        EXPECT_FALSE(tool::parseMdlFloat(t));
    }
}

TEST(MdlGltf, LevelOfDetail) {
    struct Case {
        std::vector<std::string> names;
        std::uint8_t lod;
        std::vector<std::string> kept;
    };
    const Case cases[] = {
        {{"hull_c1", "hull_c2", "gun_c3", "cockpit"}, 2, {"hull_c2", "cockpit"}},
        {{"hull_c1", "hull_c2", "gun_c3", "cockpit"}, 4, {"gun_c3", "cockpit"}},
        {{"a_c2", "b_c4"}, 3, {"a_c2"}},
        {{"x_C1", "y_c6", "z_c0", "w_c12"}, 1, {"x_C1", "y_c6", "z_c0", "w_c12"}},
        {{"x_c1_c2", "c3"}, 2, {"x_c1_c2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names[0]);
        Members m;
        MdlGltfBuilder b = m.builder(c.lod);
        tool::MdlModel model;
        for (const auto& n : c.names) model.objects.push_back({n, "", "", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, std::nullopt});
        std::vector<std::uint32_t> roots;
        ASSERT_TRUE(tool::exportMdlGltf(b, model, "m", roots));
        EXPECT_EQ(nodeNames(b), c.kept);
    }
}

TEST(MdlGltf, ParentsAndCycles) {
    Members m;
    MdlGltfBuilder b = m.builder();
    tool::MdlModel model;
    auto add = [&](std::string_view name, std::string_view parent) {
        model.objects.push_back({name, parent, "", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, std::nullopt});
    };
    add("root", "");
    add("child", "root");
    add("self", "self");
    add("a", "b");
    add("b", "a");
    add("below", "a");
    add("orphan", "nobody");
    std::vector<std::uint32_t> roots;
    ASSERT_TRUE(tool::exportMdlGltf(b, model, "m", roots));
    EXPECT_EQ(roots, (std::vector<std::uint32_t>{0, 2, 3, 4, 5, 6}));
    EXPECT_EQ(*b.doc.nodes[0].children, (std::vector<std::uint32_t>{1}));
    EXPECT_FALSE(b.doc.nodes[3].children);
}

// A long chain of parents and many objects naming one mesh: each member is read and kept once,
// however many objects name it.
TEST(MdlGltf, ObjectsSharingAMeshReadItOnce) {
    Members m;
    std::size_t reads = 0;
    MdlGltfBuilder b = m.builder();
    const auto read = b.read_member;
    b.read_member = [&](std::string_view path) {
        ++reads;
        return read(path);
    };
    m.files["models/m/hull.bmsh"] = asString(bmsh({{{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {}, "", 0}}));
    tool::MdlModel model;
    std::vector<std::string> names;
    for (int i = 0; i < 200; ++i) names.push_back("part" + std::to_string(i));
    for (int i = 0; i < 200; ++i)
        model.objects.push_back({names[i], i == 0 ? std::string_view() : std::string_view(names[i - 1]), "hull.msh",
                                 {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, std::nullopt});
    std::vector<std::uint32_t> roots;
    ASSERT_TRUE(tool::exportMdlGltf(b, model, "m", roots));
    EXPECT_EQ(roots, std::vector<std::uint32_t>{0});
    EXPECT_EQ(*b.doc.nodes[198].children, std::vector<std::uint32_t>{199});
    EXPECT_EQ(b.doc.meshes.size(), 200u);
    EXPECT_EQ(reads, 1u);
    EXPECT_EQ(b.members.size(), 1u);
}

TEST(MdlGltf, AttachmentsAndHardpoints) {
    Members m;
    m.files["models/ship/ship.mdl"] = model({object("hull", "matrix(1,0,0,0,0,1,0,0,0,0,1,0,5,0,0,1)\npivot(1, 2, 3)\n")}, "// Maya scene C:/ship.mb\n// Maya scene D:/later.mb\n");
    m.files["levels/ship.lvl"] = "level\n{\n"
                                 "attribute(Gun07, x, vector, 1, 2, 3)\n"
                                 "attribute(Gun, x, vector, 1, 2, 3)\n"
                                 "attribute(Gun7a, x, vector, 1, 2, 3)\n"
                                 "attribute(Jet1, x, vector, 0, 0, 0)\n"
                                 "attribute(Jet1Size, x, number, 0.5)\n"
                                 "attribute(Jet2, x, vector, 0, 0, 0)\n"
                                 "attribute(Jet2Size, x, string, 0.5)\n"
                                 "attribute(VapourTrail1, x, vector, 0, 0, 0)\n"
                                 "attribute(CockpitOffsetX, x, vector, 0, 0, 0)\n"
                                 "attribute(hp_type, x, string, TURRET)\n"
                                 "attribute(hp_xform3, x, vector, 10, 0, 0)\n"
                                 "attribute(hp_object, x, string, Missing)\n"
                                 "attribute(odd_type, x, string, turret)\n"
                                 "attribute(v, x, vector, 1, x)\n"
                                 "attribute(n, x, number, 3.0)\n"
                                 "}\n";
    MdlGltfBuilder b = m.builder();
    auto root = tool::readMdlModel(b, "SHIP", 0);
    ASSERT_TRUE(root) << errorName(root.error());
    EXPECT_EQ(nodeNames(b), (std::vector<std::string>{"hull", "gun_muzzle", "engine_glow:1", "engine_glow:1", "vapour_trail", "turret",
                                                      "turret", "SHIP"}));
    const auto& nodes = b.doc.nodes;
    EXPECT_EQ(*nodes[0].matrix, (std::array<float, 16>{1, -0.0f, -0.0f, -0.0f, -0.0f, 1, 0, 0, -0.0f, 0, 1, 0, -5, 0, 0, 1}));
    EXPECT_EQ(nodes[0].json_extras->items[0].items[0].number, -1.0);
    EXPECT_EQ(*nodes[1].translation, (std::array<float, 3>{-1, 2, 3}));
    EXPECT_EQ(*nodes[2].scale, (std::array<float, 3>{1, 1, 4}));
    EXPECT_EQ(nodes[2].json_extras->keys, (std::vector<std::string>{"attribute", "size"}));
    EXPECT_FALSE(nodes[3].scale);
    EXPECT_EQ((*nodes[5].matrix)[12], -10.0f);
    EXPECT_FALSE(nodes[5].children);
    EXPECT_FALSE(nodes[6].matrix);
    EXPECT_EQ(b.missing_files, (std::vector<std::string>{"models/Missing/"}));
    const tool::GltfJson& extras = *nodes[7].json_extras;
    EXPECT_EQ(extras.keys, (std::vector<std::string>{"scene", "attributes"}));
    EXPECT_EQ(extras.items[0].text, "C:/ship.mb");
    const tool::GltfJson& attributes = extras.items[1];
    const auto at = [&](std::string_view key) -> const tool::GltfJson& {
        return attributes.items[static_cast<std::size_t>(std::find(attributes.keys.begin(), attributes.keys.end(), key) - attributes.keys.begin())];
    };
    EXPECT_EQ(at("n").number, 3.0);
    EXPECT_EQ(at("v").items[0].number, 1.0);
    EXPECT_EQ(at("v").items[1].text, "x");
}

TEST(MdlGltf, SelfNamingHardpointsStopAtTheDepthAndTheNodeCap) {
    Members m;
    m.files["models/s/s.mdl"] = model({});
    m.files["levels/s.lvl"] = "level\n{\nattribute(hp_type, x, string, SUBOBJECT)\nattribute(hp_object, x, string, s)\n}\n";
    MdlGltfBuilder b = m.builder();
    ASSERT_TRUE(tool::readMdlModel(b, "s", 0));
    // Five copies, each a root and a hardpoint node but the innermost's hardpoint node, which has no model.
    EXPECT_EQ(b.doc.nodes.size(), 10u);
    std::string many = "level\n{\n";
    for (int i = 0; i < 20; ++i) many += fmt::format("attribute(h{}_type, x, string, SUBOBJECT)\nattribute(h{}_object, x, string, s)\n", i, i);
    m.files["levels/s.lvl"] = many + "}\n";
    MdlGltfBuilder capped = m.builder();
    EXPECT_EQ(tool::readMdlModel(capped, "s", 0).error(), Error::TooManyRecords);
}

TEST(MdlGltf, RefusedModels) {
    struct Case {
        const char* what;
        std::string mdl;
        Error expected;
    };
    const Case cases[] = {
        {"not block text", "model\n", Error::NotText},
        {"top block", "ship\n{\n}\n", Error::NotAModel},
        {"object block", "model\n{\nthing\n{\nname(a)\n}\n}\n", Error::NotAModel},
        {"no name", model({"model\n{\nparent(a)\n}\n"}), Error::NotAModel},
        {"matrix of 15", model({object("a", "matrix(1,0,0,0,0,1,0,0,0,0,1,0,0,0,0)\n")}), Error::NotAModel},
        {"pivot not a number", model({object("a", "pivot(1, 2, inf)\n")}), Error::NotAModel},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Members m;
        m.files["models/a/a.mdl"] = c.mdl;
        MdlGltfBuilder b = m.builder();
        EXPECT_EQ(tool::readMdlModel(b, "a", 0).error(), c.expected);
    }
    Members m;
    MdlGltfBuilder b = m.builder();
    EXPECT_EQ(tool::readMdlModel(b, "a", 0).error(), Error::MissingModel);
    m.files["models/a/a.mdl"] = model({object("ok", "matrix(1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1,7)\nmatrix(bad)\n")});
    m.files["levels/a.lvl"] = "level\n{\nattribute(x, y, other)\n}\n";
    EXPECT_EQ(tool::readMdlModel(b, "a", 0).error(), Error::NotALevel);
}

TEST(MdlGltf, ExportTwoSubmeshes) {
    TempFolder dir;
    const Bytes mesh = bmsh({{{1, 2, 3, 0, 0, 0, 0, 1, 0}, {0, 1, 2}, {0, 0, 0, 2, 0, 0, 0, 1, 0}, "Dir\\Red Hull.TGA", 0},
                             {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}, {}, "", 1}});
    const std::string mdl = model({object("hull", "meshname(hull.msh)\n"), object("gun", "meshname(Gun.MSH)\nparent(hull)\n")});
    writeFile(dir / "a.hxb", buildHxb({{"models/ship/ship.mdl", textBytes(mdl)},
                                       {"models/ship/hull.bmsh", mesh, true},
                                       {"models/textures/red hull.btga", btga(1, 1, 6, {1, 2, 3, 4})}}));
    auto r = runTool({"dkf", "gltf", dir / "a.hxb", "ship", dir / "out/ship.gltf"});
    ASSERT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.out, "wrote " + (dir / "out/ship.gltf") + ", ship.bin and 1 texture\n"
                     "the archive doesn't hold models/ship/gun.msh.bmsh, which the model names\n");
    const json doc = json::parse(asString(readFile(dir.path() / "out" / "ship.gltf")));
    EXPECT_EQ(doc["asset"]["generator"], "qvtool dkf gltf");
    EXPECT_EQ(doc["scenes"][0]["nodes"], json::array({2}));
    EXPECT_EQ(doc["nodes"][2]["name"], "ship");
    EXPECT_EQ(doc["nodes"][2]["children"], json::array({0}));
    EXPECT_EQ(doc["nodes"][0]["children"], json::array({1}));
    EXPECT_EQ(doc["nodes"][0]["mesh"], 0);
    EXPECT_FALSE(doc["nodes"][1].contains("mesh"));
    EXPECT_EQ(doc["meshes"][0]["primitives"].size(), 2u);
    EXPECT_EQ(doc["materials"][0]["name"], "Red Hull");
    EXPECT_EQ(doc["materials"][0]["alphaMode"], "MASK");
    EXPECT_EQ(doc["materials"][1]["name"], "untextured_additive");
    EXPECT_FALSE(doc["materials"][1]["pbrMetallicRoughness"].contains("baseColorFactor"));
    EXPECT_EQ(doc["images"][0]["uri"], "red_hull.png");
    EXPECT_EQ(doc["accessors"][0]["min"], json::array({-1, 0, 0}));
    EXPECT_EQ(doc["accessors"][0]["max"], json::array({0, 2, 3}));
    for (const auto& view : doc["bufferViews"]) EXPECT_EQ(view["byteOffset"].get<std::uint64_t>() % 4, 0u);
    const Bytes bin = readFile(dir.path() / "out" / "ship.bin");
    EXPECT_EQ(doc["buffers"][0]["byteLength"], bin.size());
    // The first position mirrored, the first normal mirrored and made unit length, the triangle turned.
    auto f32 = [&](std::size_t at) { return std::bit_cast<float>(*core::readU32le(bin, at)); };
    EXPECT_EQ(f32(0), -1.0f);
    const std::size_t normals = doc["bufferViews"][1]["byteOffset"];
    EXPECT_EQ(f32(normals), 0.0f);
    EXPECT_EQ(f32(normals + 4), 1.0f);
    EXPECT_EQ(f32(normals + 12), -1.0f);
    const std::size_t indices = doc["bufferViews"][2]["byteOffset"];
    EXPECT_EQ(*core::readU16le(bin, indices + 2), 2);
    auto png = decodePng(readFile(dir.path() / "out" / "red_hull.png"));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->pixels, (Bytes{3, 2, 1, 4}));

    // A jet so large that its scale is no finite number: nothing is written.
    writeFile(dir / "big.hxb", buildHxb({{"models/big/big.mdl", textBytes(model({}))},
                                         {"levels/big.lvl", textBytes("level\n{\nattribute(Jet1, x, vector, 0, 0, 0)\n"
                                                                      "attribute(Jet1Size, x, number, 3e38)\n}\n")}}));
    auto big = runTool({"dkf", "gltf", dir / "big.hxb", "big", dir / "big/big.gltf"});
    EXPECT_EQ(big.err, "error: NotANumber\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "big"));

    // A mesh that is there but damaged ends the export; nothing is written.
    writeFile(dir / "damaged.hxb", buildHxb({{"models/ship/ship.mdl", textBytes(mdl)},
                                             {"models/ship/hull.bmsh", mesh, false, std::nullopt, 7}}));
    auto damaged = runTool({"dkf", "gltf", dir / "damaged.hxb", "ship", dir / "damaged/ship.gltf"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_EQ(damaged.err, "error: BadChecksum\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "damaged"));

    auto missing = runTool({"dkf", "gltf", dir / "a.hxb", "boat", dir / "out/boat.gltf"});
    EXPECT_EQ(missing.out, "the archive holds no model boat: it holds models/<model>/<model>.mdl files\n");
    EXPECT_EQ(missing.err, "error: MissingModel\n");
}
