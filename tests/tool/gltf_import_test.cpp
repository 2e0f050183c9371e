// shp from-gltf: the container, the document's checks, accessors, data: URIs and percent
// decoding, the scene's nodes and meshes, the material pictures, and round trips through shp gltf.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "formats/png.h"
#include "formats/shp.h"
#include "support/log_capture.h"
#include "tool/context.h"
#include "tool/gltf_access.h"
#include "tool/gltf_import.h"
#include "tool/gltf_scene.h"
#include "tool_test_support.h"

using nlohmann::json;
using tool_test::runTool;
using tool_test::TempFolder;

namespace {

std::string base64(core::ByteSpan bytes) {
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (n > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
        if (n > 2) group |= bytes[i + 2];
        out += alphabet[group >> 18 & 63];
        out += alphabet[group >> 12 & 63];
        out += n > 1 ? alphabet[group >> 6 & 63] : '=';
        out += n > 2 ? alphabet[group & 63] : '=';
    }
    return out;
}

void appendFloat(core::Bytes& out, float v) {
    std::uint8_t b[4];
    std::memcpy(b, &v, 4);
    out.insert(out.end(), b, b + 4);
}

// A document with one buffer that tests add accessors to.
struct Doc {
    json j = {{"asset", {{"version", "2.0"}}}, {"accessors", json::array()}, {"bufferViews", json::array()}};
    core::Bytes bin;

    std::size_t view(core::ByteSpan bytes) {
        while (bin.size() % 4) bin.push_back(0);
        j["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes.size()}});
        bin.insert(bin.end(), bytes.begin(), bytes.end());
        return j["bufferViews"].size() - 1;
    }
    std::size_t floats(const std::vector<float>& values, const char* type, std::size_t components) {
        core::Bytes bytes;
        for (const float v : values) appendFloat(bytes, v);
        j["accessors"].push_back({{"bufferView", view(bytes)}, {"componentType", 5126}, {"type", type}, {"count", values.size() / components}});
        return j["accessors"].size() - 1;
    }
    std::size_t indices(const std::vector<std::uint16_t>& values) {
        core::Bytes bytes;
        for (const std::uint16_t v : values) bytes.push_back(static_cast<std::uint8_t>(v)), bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        j["accessors"].push_back({{"bufferView", view(bytes)}, {"componentType", 5123}, {"type", "SCALAR"}, {"count", values.size()}});
        return j["accessors"].size() - 1;
    }
    // A mesh of one primitive over `positions` (VEC3), with optional extras merged in.
    std::size_t mesh(const std::vector<float>& positions, json primitive = json::object()) {
        primitive["attributes"]["POSITION"] = floats(positions, "VEC3", 3);
        j["meshes"].push_back({{"primitives", json::array({primitive})}});
        return j["meshes"].size() - 1;
    }
    std::size_t node(json n) {
        j["nodes"].push_back(std::move(n));
        return j["nodes"].size() - 1;
    }
    // As a whole file with the buffer as a data: URI.
    std::string text() const {
        json copy = j;
        copy["buffers"] = json::array({{{"uri", "data:application/octet-stream;base64," + base64(bin)}, {"byteLength", bin.size()}}});
        return copy.dump();
    }
};

// Reads `roots` of the document with the scene reader, as the command road does.
tool::GltfImport readNodes(const Doc& doc, std::initializer_list<std::uint64_t> roots, Result<void>* result = nullptr,
                           float scale = 1.0f) {
    tool::GltfImport import;
    import.view.root = &doc.j;
    import.view.buffers = {doc.bin};
    import.scale = scale;
    Result<void> r;
    for (const std::uint64_t n : roots) {
        r = tool::readGltfNode(import, n, tool::identity_matrix, 0);
        if (!r) break;
    }
    if (result) {
        *result = r;
    } else {
        EXPECT_TRUE(r) << errorName(r.error());
    }
    return import;
}

void expectNear(const std::array<float, 3>& got, const std::array<float, 3>& want) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[static_cast<std::size_t>(i)], want[static_cast<std::size_t>(i)], 1e-5) << i;
}

std::vector<std::array<std::uint32_t, 3>> triangles(const tool::SourceObject& o) {
    std::vector<std::array<std::uint32_t, 3>> out;
    for (const tool::SourceFace& f : o.faces) out.push_back({f.corners[0].position, f.corners[1].position, f.corners[2].position});
    return out;
}

const std::vector<float> triangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};

core::Bytes glbChunk(std::uint32_t type, std::string_view data) {
    core::Bytes out;
    const std::uint32_t length = static_cast<std::uint32_t>(data.size());
    for (const std::uint32_t word : {length, type}) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
    }
    for (const char c : data) out.push_back(static_cast<std::uint8_t>(c));
    while (out.size() % 4) out.push_back(' ');
    return out;
}

tool::GltfFileLoader noFiles() {
    return {nullptr, [](void*, std::string_view) -> Result<std::optional<core::Bytes>> { return std::optional<core::Bytes>(); }};
}

}  // namespace

TEST(GltfContainer, GlbChunksGiveTheTextAndTheBuffer) {
    core::Bytes glb = {'g', 'l', 'T', 'F', 2, 0, 0, 0, 0, 0, 0, 0};
    for (const core::Bytes& chunk : {glbChunk(0x4E4F534A, "{\"a\":1}"), glbChunk(0x004E4942, "xyz"), glbChunk(0x12345678, "skip")}) {
        glb.insert(glb.end(), chunk.begin(), chunk.end());
    }
    Result<tool::GltfContainer> c = tool::openGltfContainer(glb);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->text, "{\"a\":1}");
    ASSERT_TRUE(c->binary);
    EXPECT_EQ(core::asText(*c->binary), "xyz");

    core::Bytes past = glb;
    past.resize(37);  // the BIN chunk's header, one of its three bytes
    EXPECT_EQ(tool::openGltfContainer(past).error(), Error::NotGltf);
    core::Bytes short_glb(glb.begin(), glb.begin() + 19);
    EXPECT_EQ(tool::openGltfContainer(short_glb).error(), Error::NotGltf);
    // Anything else is the document's text.
    EXPECT_EQ(tool::openGltfContainer(core::asBytes("{}"))->text, "{}");
}

TEST(GltfImport, TheDocumentsTopLevelAndRequiredExtensions) {
    TempFolder dir;
    struct Case {
        const char* what;
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"not JSON", "{", "NotGltf"},
        {"an array", "[]", "NotGltf"},
        {"no asset", "{\"scenes\":[]}", "NotGltf"},
        {"draco required", R"({"asset":{},"extensionsRequired":["KHR_draco_mesh_compression"]})", "Unsupported"},
        {"known extensions", R"({"asset":{},"extensionsRequired":["KHR_texture_transform",3,"KHR_materials_specular"]})", "NoBody"},
        {"no scenes", R"({"asset":{}})", "NoBody"},
        {"scene 5 of two", R"({"asset":{},"scene":5,"scenes":[{"nodes":[0]},{"nodes":[0]}],"nodes":[{"name":"light"}]})", "NoBody"},
        {"a node entry that is no index", R"({"asset":{},"scenes":[{"nodes":[-1]}]})", "BadIndex"},
        {"a buffer without uri in a JSON file", R"({"asset":{},"buffers":[{"byteLength":4}]})", "MissingBuffer"},
        {"a buffer that is no object", R"({"asset":{},"buffers":[3]})", "BadIndex"},
        {"a material that is no object", R"({"asset":{},"materials":[[]]})", "BadIndex"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dir.write("in.gltf", c.text);
        auto run = runTool({"shp", "from-gltf", dir / "in.gltf", dir / "out.shp"});
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, std::string("error: ") + c.error + "\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "out.shp"));
    }
}

TEST(GltfAccess, AccessorsAndBufferViews) {
    json root = {{"bufferViews", json::array({{{"buffer", 0}, {"byteLength", 40}},
                                              {{"buffer", 0}, {"byteLength", 39}},
                                              {{"buffer", 0}, {"byteLength", 32}, {"byteStride", 16}},
                                              {{"buffer", 0}, {"byteOffset", -4}, {"byteLength", 8}},
                                              {{"buffer", 0}},
                                              {{"buffer", 1}, {"byteLength", 4}},
                                              {{"buffer", 0}, {"byteLength", 8}, {"byteStride", 0}}})}};
    auto accessor = [](json extra) {
        json a = {{"bufferView", 0}, {"componentType", 5126}, {"type", "VEC3"}, {"count", 3}, {"byteOffset", 4}};
        a.update(extra);
        return a;
    };
    root["accessors"] = json::array({
        accessor(json::object()),                             // 0: 4 + 12 + 2 × 12 = 40
        accessor({{"bufferView", 1}}),                        // 1: 39 bytes
        accessor({{"bufferView", 1}, {"count", 0}}),          // 2
        accessor({{"componentType", 5124}}),                  // 3
        accessor({{"type", "MAT4"}}),                         // 4
        accessor({{"sparse", json::object()}}),               // 5
        json{{"componentType", 5126}, {"type", "VEC3"}, {"count", 1}},  // 6: no view
        accessor({{"bufferView", 2}, {"count", 2}, {"byteOffset", 0}}),  // 7: stride 16
        accessor({{"bufferView", 3}, {"count", 2}, {"componentType", 5121}, {"type", "SCALAR"}, {"byteOffset", 0}}),  // 8
        accessor({{"bufferView", 4}}),                        // 9: no byteLength
        accessor({{"bufferView", 5}}),                        // 10: buffer 1 of one
        accessor({{"count", 1.0}}),                           // 11: a float count
        accessor({{"bufferView", 6}, {"count", 2}, {"componentType", 5121}, {"type", "SCALAR"}, {"byteOffset", 0}}),  // 12: stride 0
    });
    tool::GltfView view;
    view.root = &root;
    view.buffers = {core::Bytes(64)};
    struct Case {
        std::uint64_t index;
        std::optional<Error> error;
    };
    const Case cases[] = {{0, {}},  {1, Error::BadIndex},     {2, {}}, {3, Error::Unsupported}, {4, Error::Unsupported},
                          {5, Error::Unsupported}, {6, Error::Unsupported}, {7, {}}, {8, {}},   {9, Error::BadIndex},
                          {10, Error::BadIndex},   {11, Error::BadIndex},   {12, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Result<tool::AccessorView> a = tool::readGltfAccessor(view, c.index);
        if (c.error) {
            ASSERT_FALSE(a);
            EXPECT_EQ(a.error(), *c.error);
        } else {
            EXPECT_TRUE(a) << errorName(a.error());
        }
    }
    EXPECT_EQ(tool::readGltfAccessor(view, 0)->stride, 12u);
    EXPECT_EQ(tool::readGltfAccessor(view, 0)->data.size(), 36u);
    EXPECT_EQ(tool::readGltfAccessor(view, 7)->stride, 16u);
    EXPECT_EQ(tool::readGltfAccessor(view, 12)->stride, 1u);
}

TEST(GltfAccess, ComponentTypesReadAsFloats) {
    struct Case {
        std::uint32_t type;
        bool normalized;
        core::Bytes bytes;
        float expected;
    };
    const Case cases[] = {
        {5121, true, {255, 0}, 1.0f},      {5121, false, {255, 0}, 255.0f},  {5122, true, {0x00, 0x80}, -1.0f},
        {5120, true, {0x80, 0}, -1.0f},    {5123, true, {0xFF, 0xFF}, 1.0f}, {5125, true, {7, 0, 0, 0}, 7.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Room for both components, as the accessor's checks guarantee a real view; the second is 0.
        std::vector<std::uint8_t> both(c.bytes.begin(), c.bytes.end());
        both.resize(2 * c.bytes.size(), 0);
        tool::AccessorView a;
        a.data = both;
        a.stride = both.size();
        a.count = 1;
        a.components = 2;
        a.component_type = c.type;
        a.normalized = c.normalized;
        EXPECT_FLOAT_EQ(tool::readAccessorVec2(a, 0)[0], c.expected);
        a.components = 1;
        EXPECT_FLOAT_EQ(tool::readAccessorVec3(a, 0)[1], 0.0f);
    }
}

TEST(GltfAccess, DataUrisAndPercentDecoding) {
    std::string asked;
    tool::GltfFileLoader loader{&asked, [](void* context, std::string_view path) -> Result<std::optional<core::Bytes>> {
                                    *static_cast<std::string*>(context) = std::string(path);
                                    return std::optional<core::Bytes>(core::Bytes{1});
                                }};
    struct Case {
        const char* uri;
        std::optional<core::Bytes> bytes;  // none: BadIndex
        const char* asked;
    };
    const Case cases[] = {
        {"data:application/octet-stream;base64,AAAA", core::Bytes{0, 0, 0}, ""},
        {"data:,AQID", core::Bytes{1, 2, 3}, ""},
        {"data:,AQI=", core::Bytes{1, 2}, ""},
        {"data:,AQ==", core::Bytes{1}, ""},
        {"data:,", core::Bytes{}, ""},
        {"data:,AAA", std::nullopt, ""},
        {"data:,AA A", std::nullopt, ""},
        {"data:,AQJ=", std::nullopt, ""},
        {"data:,A=AA", std::nullopt, ""},
        {"data:,AA=A", std::nullopt, ""},
        {"data:AAAA", std::nullopt, ""},
        {"DATA:,AAAA", core::Bytes{1}, "DATA:,AAAA"},
        {"my%20ship.png", core::Bytes{1}, "my ship.png"},
        {"a%2", core::Bytes{1}, "a%2"},
        {"%%41%zz", core::Bytes{1}, "%A%zz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        asked.clear();
        Result<std::optional<core::Bytes>> r = tool::loadGltfUri(loader, c.uri);
        if (!c.bytes) {
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), Error::BadIndex);
            continue;
        }
        ASSERT_TRUE(r);
        ASSERT_TRUE(*r);
        EXPECT_EQ(**r, *c.bytes);
        EXPECT_EQ(asked, c.asked);
    }
    // With a budget, a data: payload past what is left counts as unreadable.
    std::uint64_t budget = 5;
    loader.budget = &budget;
    EXPECT_TRUE(*tool::loadGltfUri(loader, "data:,AQID"));
    EXPECT_FALSE(*tool::loadGltfUri(loader, "data:,AQID"));
    EXPECT_EQ(budget, 2u);
}

TEST(GltfAccess, TextureReferences) {
    json material = {{"a", {{"index", 0}}}, {"b", {{"index", 1}}}, {"c", {{"texCoord", 0}}}, {"d", {{"index", 2}}}, {"e", 3}};
    json root = {{"textures", json::array({{{"source", 0}}, json::object(), {{"source", 1}}})},
                 {"images", json::array({{{"uri", "my%20ship.png"}, {"mimeType", "image/png"}}, json::object()})}};
    tool::GltfView view;
    view.root = &root;
    view.loader = noFiles();
    Result<tool::TextureImage> a = tool::readGltfTextureImage(view, material, "a");
    ASSERT_TRUE(a);
    EXPECT_TRUE(a->present);
    EXPECT_TRUE(a->is_path);
    EXPECT_EQ(a->path, "my ship.png");
    EXPECT_EQ(a->mime_type, "image/png");
    // A texture without a source gives nothing; a missing member too.
    EXPECT_FALSE(tool::readGltfTextureImage(view, material, "b")->present);
    EXPECT_FALSE(tool::readGltfTextureImage(view, material, "z")->present);
    EXPECT_EQ(tool::readGltfTextureImage(view, material, "c").error(), Error::BadIndex);
    EXPECT_EQ(tool::readGltfTextureImage(view, material, "d").error(), Error::BadIndex);
    EXPECT_EQ(tool::readGltfTextureImage(view, material, "e").error(), Error::BadIndex);
}

TEST(GltfScene, TransformsComposeFromTheRoot) {
    Doc doc;
    const std::size_t mesh = doc.mesh({1, 0, 0});
    doc.node({{"translation", {1, 2, 3}}, {"children", {1}}});
    doc.node({{"scale", {2, 2, 2}}, {"mesh", mesh}});
    expectNear(readNodes(doc, {0}).source.positions.at(0), {3, 2, 3});
    Result<void> r;
    expectNear(readNodes(doc, {0}, &r, 0.5f).source.positions.at(0), {1.5f, 1, 1.5f});

    Doc rotated;
    rotated.node({{"rotation", {0, 0, 1, 1}}, {"mesh", rotated.mesh({1, 0, 0})}});
    expectNear(readNodes(rotated, {0}).source.positions.at(0), {-1, 2, 0});

    Doc matrix;
    const std::size_t m = matrix.mesh({1, 0, 0});
    matrix.node({{"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}}, {"translation", {0, 9, 0}}, {"mesh", m}});
    matrix.node({{"matrix", std::vector<float>(15, 2.0f)}, {"mesh", m}});
    tool::GltfImport both = readNodes(matrix, {0, 1});
    expectNear(both.source.positions.at(0), {6, 0, 0});
    expectNear(both.source.positions.at(1), {1, 0, 0});
}

TEST(GltfScene, AMirrorSwapsCornersAndTurnsNormals) {
    Doc doc;
    json primitive;
    primitive["attributes"]["NORMAL"] = doc.floats({1, 0, 0, 1, 0, 0, 1, 0, 0}, "VEC3", 3);
    const std::size_t mesh = doc.mesh(triangle, primitive);
    doc.node({{"scale", {-1, 1, 1}}, {"mesh", mesh}});
    doc.node({{"mesh", mesh}});
    tool::GltfImport import = readNodes(doc, {0, 1});
    ASSERT_EQ(import.source.objects.size(), 2u);
    EXPECT_EQ(triangles(import.source.objects[0])[0], (std::array<std::uint32_t, 3>{0, 2, 1}));
    EXPECT_EQ(triangles(import.source.objects[1])[0], (std::array<std::uint32_t, 3>{3, 4, 5}));
    expectNear(import.source.normals[0], {-1, 0, 0});
    expectNear(import.source.normals[3], {1, 0, 0});
    EXPECT_TRUE(import.source.objects[0].faces[0].corners[0].has_normal);
    EXPECT_FALSE(import.source.objects[0].faces[0].corners[0].has_texcoord);
    EXPECT_EQ(import.source.texcoords[0], (std::array<float, 2>{0, 1}));
}

TEST(GltfScene, PrimitiveModes) {
    struct Case {
        const char* what;
        json mode;
        int corners;
        std::vector<std::array<std::uint32_t, 3>> expected;
    };
    const Case cases[] = {
        {"triangles of 7 corners", 4, 7, {{0, 1, 2}, {3, 4, 5}}},
        {"strip of 5", 5, 5, {{0, 1, 2}, {2, 1, 3}, {2, 3, 4}}},
        {"fan of 5", 6, 5, {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}}},
        {"lines", 1, 5, {}},
        {"a negative mode", -1, 3, {{0, 1, 2}}},
        {"a float mode", 5.0, 3, {{0, 1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc doc;
        std::vector<float> positions;
        for (int i = 0; i < c.corners; ++i) positions.insert(positions.end(), {static_cast<float>(i), 0, 0});
        doc.node({{"name", "hull"}, {"mesh", doc.mesh(positions, {{"mode", c.mode}})}});
        tool::GltfImport import = readNodes(doc, {0});
        // A skipped primitive adds no vertices either.
        EXPECT_EQ(import.source.positions.size(), c.expected.empty() ? 0u : static_cast<std::size_t>(c.corners));
        if (c.expected.empty()) {
            EXPECT_TRUE(import.source.objects.empty());
        } else {
            ASSERT_EQ(import.source.objects.size(), 1u);
            EXPECT_EQ(triangles(import.source.objects[0]), c.expected);
        }
    }
}

TEST(GltfScene, IndicesMaterialsAndTwoPrimitives) {
    Doc doc;
    doc.j["meshes"] = json::array();
    const std::size_t positions = doc.floats(triangle, "VEC3", 3);
    const std::size_t good = doc.indices({2, 1, 0});
    const std::size_t past = doc.indices({0, 1, 3});
    core::Bytes signed_bytes = {0, 1, 2, 0};
    doc.j["accessors"].push_back({{"bufferView", doc.view(signed_bytes)}, {"componentType", 5120}, {"type", "SCALAR"}, {"count", 3}});
    const std::size_t byte_indices = doc.j["accessors"].size() - 1;
    auto prim = [&](json extra) {
        json p = {{"attributes", {{"POSITION", positions}}}};
        p.update(extra);
        return p;
    };
    doc.j["meshes"].push_back({{"primitives", {prim({{"indices", good}, {"material", 1}}), prim({{"material", 0.0}})}}});
    doc.j["meshes"].push_back({{"primitives", {prim({{"indices", past}})}}});
    doc.j["meshes"].push_back({{"primitives", {prim({{"indices", byte_indices}})}}});
    doc.j["meshes"].push_back({{"primitives", {prim({{"material", 2}})}}});
    doc.node({{"name", "hull"}, {"mesh", 0}});
    for (std::size_t m = 1; m <= 3; ++m) doc.node({{"mesh", m}});

    tool::GltfImport import;
    import.view.root = &doc.j;
    import.view.buffers = {doc.bin};
    import.stems = {"out_0", "out_1"};
    ASSERT_TRUE(tool::readGltfNode(import, 0, tool::identity_matrix, 0));
    ASSERT_EQ(import.source.objects.size(), 1u);
    EXPECT_EQ(import.source.objects[0].name, "hull");
    EXPECT_EQ(triangles(import.source.objects[0]), (std::vector<std::array<std::uint32_t, 3>>{{2, 1, 0}, {3, 4, 5}}));
    EXPECT_EQ(import.source.objects[0].faces[0].material, "out_1");
    EXPECT_EQ(import.source.objects[0].faces[1].material, "");
    for (std::uint64_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(tool::readGltfNode(import, n, tool::identity_matrix, 0).error(), Error::BadIndex);
    }
}

TEST(GltfScene, FewerNormalsThanPositionsIsBadIndex) {
    Doc doc;
    json primitive;
    primitive["attributes"]["NORMAL"] = doc.floats({1, 0, 0, 1, 0, 0}, "VEC3", 3);
    doc.node({{"mesh", doc.mesh(triangle, primitive)}});
    json uv;
    uv["attributes"]["TEXCOORD_0"] = doc.floats({0, 0}, "VEC2", 2);
    doc.node({{"mesh", doc.mesh(triangle, uv)}});
    for (std::uint64_t n = 0; n < 2; ++n) {
        Result<void> r;
        readNodes(doc, {n}, &r);
        EXPECT_EQ(r.error(), Error::BadIndex);
    }
}

TEST(GltfScene, PointNodesDepthAndCycles) {
    Doc doc;
    doc.node({{"name", "light"}, {"scale", {0.5, 0.5, 0.5}}, {"translation", {1, 2, 3}}});  // 0
    doc.node({{"name", "light"}, {"children", json::array()}});                              // 1
    doc.node(json::object());                                                                 // 2
    doc.node({{"name", "self"}, {"children", {3}}});                                          // 3
    tool::GltfImport import = readNodes(doc, {0, 1, 2});
    ASSERT_EQ(import.source.objects.size(), 1u);
    EXPECT_TRUE(import.source.objects[0].point);
    expectNear(import.source.positions[0], {0.5f, 1.5f, 2.5f});
    expectNear(import.source.positions[1], {1.5f, 2.5f, 2.5f});
    expectNear(import.source.positions[2], {0.5f, 2.5f, 3.5f});
    Result<void> r;
    readNodes(doc, {3}, &r);
    EXPECT_EQ(r.error(), Error::BadIndex);

    // A chain of 65 levels is read; 66 are too deep.
    for (const int levels : {65, 66}) {
        SCOPED_TRACE(levels);
        Doc chain;
        for (int i = 0; i < levels; ++i) {
            chain.node(i + 1 < levels ? json{{"children", {i + 1}}} : json{{"name", "light"}});
        }
        readNodes(chain, {0}, &r);
        EXPECT_EQ(static_cast<bool>(r), levels == 65);
    }

    // A node listed twice at every level would be read 2^64 times.
    Doc doubling;
    for (int i = 0; i < 64; ++i) doubling.node({{"children", {i + 1, i + 1}}});
    doubling.node({{"name", "light"}});
    readNodes(doubling, {0}, &r);
    EXPECT_EQ(r.error(), Error::BadIndex);
}

// A node has one parent: one reached again, under another parent or as a root listed twice,
// would copy its whole subtree once more for every path to it.
TEST(GltfScene, ANodeReachedTwiceIsRefused) {
    Doc doc;
    doc.node({{"children", {2}}});
    doc.node({{"children", {2}}});
    doc.node({{"name", "light"}});
    Result<void> r;
    readNodes(doc, {0}, &r);
    EXPECT_TRUE(r);
    readNodes(doc, {0, 1}, &r);
    EXPECT_EQ(r.error(), Error::BadIndex);
    readNodes(doc, {2, 2}, &r);
    EXPECT_EQ(r.error(), Error::BadIndex);
}

// A mesh of more faces than a part holds is refused when it is met, though the whole scene
// could hold it.
TEST(GltfScene, AMeshPastWhatAPartHoldsIsRefused) {
    for (const std::size_t fan : {formats::shp_max_records + 2, formats::shp_max_records + 3}) {
        SCOPED_TRACE(fan);
        Doc doc;
        doc.j["meshes"] = json::array();
        const std::size_t positions = doc.floats(triangle, "VEC3", 3);
        doc.view(core::Bytes(fan, 0));
        doc.j["accessors"].push_back({{"bufferView", doc.j["bufferViews"].size() - 1}, {"componentType", 5121}, {"type", "SCALAR"}, {"count", fan}});
        doc.j["meshes"].push_back({{"primitives", {{{"attributes", {{"POSITION", positions}}}, {"mode", 6}, {"indices", doc.j["accessors"].size() - 1}}}}});
        doc.node({{"mesh", 0}});
        Result<void> r;
        readNodes(doc, {0}, &r);
        EXPECT_EQ(static_cast<bool>(r), fan == formats::shp_max_records + 2);
        if (!r) {
            EXPECT_EQ(r.error(), Error::TooManyRecords);
        }
    }
}

TEST(ShpFromGltf, APictureWiderThanTheEngineKeepsIsRefusedBeforeAnythingIsWritten) {
    // A PNG's header is all the check reads.
    auto header = [](std::uint32_t width, std::uint32_t height) {
        core::ByteWriter w(core::Endian::big);
        w.bytes(core::Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
        w.u32(width);
        w.u32(height);
        w.bytes(core::Bytes{8, 6, 0, 0, 0, 0, 0, 0, 0});
        return w.take();
    };
    for (const std::uint32_t width : {8192u, 8193u}) {
        SCOPED_TRACE(width);
        TempFolder dir;
        Doc doc;
        doc.node({{"name", "Hull"}, {"mesh", doc.mesh(triangle, {{"material", 0}})}});
        doc.j["scenes"] = json::array({{{"nodes", {0}}}});
        doc.j["materials"] = json::array({{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}});
        doc.j["textures"] = json::array({{{"source", 0}}});
        doc.j["images"] = json::array({{{"uri", "big.png"}}});
        doc.j["buffers"] = json::array({{{"byteLength", doc.bin.size()}, {"uri", "in.bin"}}});
        dir.write("in.bin", core::ByteSpan(doc.bin));
        dir.write("in.gltf", doc.j.dump());
        dir.write("big.png", core::ByteSpan(header(width, 1)));
        test_support::LogCapture log;
        auto run = runTool({"shp", "from-gltf", dir / "in.gltf", dir / "ship.shp"});
        if (width == 8192) {
            // Not refused for its size: the picture itself is no PNG, and is warned about.
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(std::filesystem::exists(dir.path() / "ship.shp"));
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "error: PictureTooLarge\n");
            EXPECT_EQ(run.out, "");
            EXPECT_FALSE(std::filesystem::exists(dir.path() / "ship.shp"));
            EXPECT_FALSE(std::filesystem::exists(dir.path() / "ship_0.png"));
        }
    }
}

TEST(GltfImport, BuffersOnlyFromTheInputsFolder) {
    TempFolder dir;
    Doc doc;
    doc.node({{"name", "hull"}, {"mesh", doc.mesh(triangle)}});
    dir.write("outside.bin", core::ByteSpan(doc.bin));
    dir.write("in/sub/hull.bin", core::ByteSpan(doc.bin));
    for (const char* uri : {"../outside.bin", "sub/../../outside.bin", "/etc/hostname", "sub%2F..%2F..%2Foutside.bin", "sub\\..\\..\\outside.bin"}) {
        SCOPED_TRACE(uri);
        json j = doc.j;
        j["buffers"] = json::array({{{"uri", uri}, {"byteLength", doc.bin.size()}}});
        j["scenes"] = json::array({{{"nodes", {0}}}});
        dir.write("in/model.gltf", j.dump());
        auto run = runTool({"shp", "from-gltf", dir / "in/model.gltf", dir / "in/out.shp"});
        EXPECT_EQ(run.err, "error: MissingBuffer\n");
    }
    json j = doc.j;
    j["buffers"] = json::array({{{"uri", "sub/hull.bin"}, {"byteLength", doc.bin.size()}}});
    j["scenes"] = json::array({{{"nodes", {0}}}});
    dir.write("in/model.gltf", j.dump());
    auto run = runTool({"shp", "from-gltf", dir / "in/model.gltf", dir / "in/out.shp"});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST(GltfImport, TheNearbyBudgetCountsOverTheWholeImport) {
    TempFolder dir;
    dir.write("a.bin", std::string(6, 'a'));
    tool::NearbyFiles files{dir.path().string(), 10};
    EXPECT_TRUE(*tool::readNearbyFile(files, "a.bin"));
    EXPECT_FALSE(*tool::readNearbyFile(files, "a.bin"));
    EXPECT_EQ(files.budget, 4u);
    EXPECT_FALSE(*tool::readNearbyFile(files, "missing.bin"));
}

namespace {

formats::Picture picture(const core::Bytes& png) {
    Result<formats::Picture> p = formats::readPng(png);
    EXPECT_TRUE(p);
    return p ? std::move(*p) : formats::Picture{};
}

core::Bytes solid(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> colour) {
    core::Bytes rgba;
    for (std::uint32_t i = 0; i < w * h; ++i) rgba.insert(rgba.end(), colour.begin(), colour.end());
    return *formats::encodePng(w, h, rgba);
}

tool::TextureImage imageOf(core::Bytes bytes) {
    tool::TextureImage t;
    t.present = true;
    t.bytes = std::move(bytes);
    return t;
}

struct Written {
    std::string out;
    std::vector<std::string> files;
};

Written writePictures(const TempFolder& dir, const tool::ImportedMaterial& m) {
    std::string out_text, err_text;
    auto out = tool::OutputWriter::toString(&out_text);
    auto err = tool::OutputWriter::toString(&err_text);
    EXPECT_TRUE(tool::writeMaterialPictures({out, err}, dir.path().string(), m, "ship_0"));
    EXPECT_TRUE(out.flush());
    return {out_text, tool_test::listTree(dir.path())};
}

std::array<std::uint8_t, 4> pixel(const formats::Picture& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* at = p.pixels.data() + (std::size_t{y} * p.width + x) * 4;
    return {at[0], at[1], at[2], at[3]};
}

}  // namespace

TEST(GltfPictures, FactorsWithoutTextures) {
    TempFolder dir;
    tool::ImportedMaterial m;
    m.name = "red";
    m.base_colour = {1, 0, 0, 1};
    const Written w = writePictures(dir, m);
    EXPECT_EQ(w.out, "wrote ship_0.png (red)\nwrote ship_0_orm.png (red)\n");
    EXPECT_EQ(w.files, (std::vector<std::string>{"ship_0.png", "ship_0_orm.png"}));
    const formats::Picture colour = picture(tool_test::readFile(dir.path() / "ship_0.png"));
    EXPECT_EQ(colour.width, 4u);
    EXPECT_EQ(pixel(colour, 3, 3), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(picture(tool_test::readFile(dir.path() / "ship_0_orm.png")), 0, 0), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
}

TEST(GltfPictures, FactorsAreBakedInLinearLight) {
    TempFolder dir;
    tool::ImportedMaterial m;
    m.name = "half";
    m.base_colour = {0.5f, 0.5f, 0.5f, 0.5f};
    m.colour = imageOf(solid(2, 1, {255, 255, 255, 255}));
    m.metal_roughness = imageOf(solid(1, 1, {0, 255, 255, 255}));
    m.metallic = 0;
    m.emissive_factor = {1, 0.5f, 0};
    m.emissive = imageOf(core::Bytes{1, 2, 3});  // unread: the emissive map has no texture
    test_support::LogCapture log;
    const Written w = writePictures(dir, m);
    EXPECT_EQ(w.files, (std::vector<std::string>{"ship_0.png", "ship_0_emissive.png", "ship_0_orm.png"}));
    EXPECT_EQ(pixel(picture(tool_test::readFile(dir.path() / "ship_0.png")), 1, 0), (std::array<std::uint8_t, 4>{188, 188, 188, 128}));
    EXPECT_EQ(pixel(picture(tool_test::readFile(dir.path() / "ship_0_orm.png")), 1, 0), (std::array<std::uint8_t, 4>{255, 255, 0, 255}));
    EXPECT_EQ(pixel(picture(tool_test::readFile(dir.path() / "ship_0_emissive.png")), 0, 0), (std::array<std::uint8_t, 4>{255, 188, 0, 255}));
    EXPECT_TRUE(log.hasLine("warning(gltf): skipping the emissive texture of material half: can't read it as a PNG file (NotAPng)"))
        << log.text();
}

TEST(GltfPictures, MapsAreSampledToTheColourPicturesSize) {
    TempFolder dir;
    core::Bytes rgba(1024 * 1024 * 4);
    for (std::uint32_t y = 0; y < 1024; ++y) {
        for (std::uint32_t x = 0; x < 1024; ++x) {
            std::uint8_t* p = rgba.data() + (std::size_t{y} * 1024 + x) * 4;
            p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = static_cast<std::uint8_t>(x >> 8), p[3] = 255;
        }
    }
    tool::ImportedMaterial m;
    m.name = "big";
    m.colour = imageOf(solid(512, 512, {10, 20, 30, 255}));
    m.normal = imageOf(*formats::encodePng(1024, 1024, rgba));
    writePictures(dir, m);
    const formats::Picture normal = picture(tool_test::readFile(dir.path() / "ship_0_normal.png"));
    EXPECT_EQ(normal.width, 512u);
    EXPECT_EQ(normal.height, 512u);
    EXPECT_EQ(pixel(normal, 3, 5), (std::array<std::uint8_t, 4>{6, 10, 0, 255}));
    EXPECT_EQ(pixel(normal, 300, 200), (std::array<std::uint8_t, 4>{static_cast<std::uint8_t>(600), static_cast<std::uint8_t>(400), 2, 255}));
}

TEST(GltfPictures, UnreadableTexturesAreWarnedAboutAndLeftOut) {
    TempFolder dir;
    tool::ImportedMaterial m;
    m.name = "material 0";
    m.colour = imageOf(core::Bytes{0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10, 'J', 'F', 'I', 'F'});
    m.occlusion.present = true;
    m.occlusion.is_path = true;
    m.occlusion.path = "my ship.png";
    test_support::LogCapture log;
    const Written w = writePictures(dir, m);
    EXPECT_EQ(w.files, (std::vector<std::string>{"ship_0.png", "ship_0_orm.png"}));
    EXPECT_EQ(picture(tool_test::readFile(dir.path() / "ship_0.png")).width, 4u);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "warning(gltf): skipping the colour texture of material material 0: can't read it as a PNG file (NotAPng)",
                               "warning(gltf): skipping the occlusion texture of material material 0: can't read my ship.png"}));
}

TEST(ShpFromGltf, BuildsFromAGlbWithMaterialsAndWritesThePictures) {
    TempFolder dir;
    Doc doc;
    doc.node({{"name", "Hull"}, {"mesh", doc.mesh(triangle, {{"material", 0}})}});
    doc.node({{"name", "gun_muzzle:2"}, {"translation", {0, 0, 5}}});
    doc.j["scenes"] = json::array({{{"nodes", {0, 1}}}});
    doc.j["materials"] = json::array({{{"doubleSided", true},
                                       {"pbrMetallicRoughness", {{"baseColorFactor", {0, 1, 0, 1}}}},
                                       {"emissiveFactor", {0.25, 0, 0}},
                                       {"extensions", {{"KHR_materials_emissive_strength", {{"emissiveStrength", 4}}}}}}});
    doc.j["buffers"] = json::array({{{"byteLength", doc.bin.size()}}});
    const std::string text = doc.j.dump();
    core::Bytes glb = {'g', 'l', 'T', 'F', 2, 0, 0, 0, 0, 0, 0, 0};
    for (const core::Bytes& chunk : {glbChunk(0x4E4F534A, text), glbChunk(0x004E4942, core::asText(doc.bin))}) {
        glb.insert(glb.end(), chunk.begin(), chunk.end());
    }
    dir.write("in.glb", core::ByteSpan(glb));
    auto run = runTool({"shp", "from-gltf", dir / "in.glb", dir / "models/ship.shp", "--scale", "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: FileNotFound\n");
    std::filesystem::create_directories(dir.path() / "models");
    run = runTool({"shp", "from-gltf", dir / "in.glb", dir / "models/ship.shp", "--scale", "2"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + dir / "models/ship.shp" +
                           ": 1 part, 1 face\nwrote ship_0.png (material 0)\nwrote ship_0_orm.png (material 0)\n"
                           "wrote ship_0_emissive.png (material 0)\n");
    const formats::Picture emissive = *formats::readPng(tool_test::readFile(dir.path() / "models/ship_0_emissive.png"));
    EXPECT_EQ(emissive.pixels[0], 255);
    const formats::ShpModel m = *formats::readShpModel(tool_test::readFile(dir.path() / "models/ship.shp"));
    ASSERT_EQ(m.parts.size(), 1u);
    EXPECT_EQ(m.parts[0].lods[0].materials[0].textureName(), "ship_0");
    EXPECT_EQ(m.parts[0].lods[0].faces[0].u32(8), 2u);
    ASSERT_EQ(m.parts[0].attachments.size(), 1u);
    EXPECT_EQ(m.parts[0].attachments[0].gunType(), 2u);
    EXPECT_FLOAT_EQ(m.parts[0].attachments[0].f32(12), 10);
    EXPECT_FLOAT_EQ(m.parts[0].attachments[0].f32(72), 2);
    auto check = runTool({"shp", "check", dir / "models/ship.shp"});
    EXPECT_EQ(check.status, 0) << check.out;

    // A picture that can't be written fails the command; the model written before it stays.
    std::filesystem::remove(dir.path() / "models/ship.shp");
    std::filesystem::remove(dir.path() / "models/ship_0_orm.png");
    std::filesystem::create_directories(dir.path() / "models/ship_0_orm.png");
    run = runTool({"shp", "from-gltf", dir / "in.glb", dir / "models/ship.shp", "--scale", "2"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: IsDir\n");
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "models/ship.shp"));
}

TEST(ShpFromGltf, AModelExportedAsGltfIsBuiltBack) {
    TempFolder dir;
    std::string obj;
    int vertices = 0;
    auto triangleAt = [&](std::string_view name, float x, float y, float z) {
        obj += "o " + std::string(name) + "\n";
        for (const auto& d : {std::array<float, 3>{-1, -1, -1}, {1, 1, -1}, {-1, 1, 1}}) {
            obj += "v " + std::to_string(x + d[0]) + " " + std::to_string(y + d[1]) + " " + std::to_string(z + d[2]) + "\n";
        }
        obj += "f " + std::to_string(vertices + 1) + " " + std::to_string(vertices + 2) + " " + std::to_string(vertices + 3) + "\n";
        vertices += 3;
    };
    triangleAt("hull", 0, 0, 0);
    triangleAt("cockpit", 0, 3, 2);
    triangleAt("gun_muzzle:4", 2, 0, 5);
    triangleAt("missile:7", -2, 0, 1);
    triangleAt("light:3", 0, 1, -4);
    triangleAt("eject_point", 0, 4, 2);
    dir.write("ship.obj", obj);
    ASSERT_EQ(runTool({"shp", "from-obj", dir / "ship.obj", dir / "ship.shp"}).status, 0);
    auto exported = runTool({"shp", "gltf", dir / "ship.shp", dir / "ship.gltf"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    auto built = runTool({"shp", "from-gltf", dir / "ship.gltf", dir / "back.shp"});
    ASSERT_EQ(built.status, 0) << built.err;
    const formats::ShpModel a = *formats::readShpModel(tool_test::readFile(dir.path() / "ship.shp"));
    const formats::ShpModel b = *formats::readShpModel(tool_test::readFile(dir.path() / "back.shp"));
    ASSERT_EQ(a.parts.size(), b.parts.size());
    for (std::size_t p = 0; p < a.parts.size(); ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(a.parts[p].record.name(), b.parts[p].record.name());
        ASSERT_EQ(a.parts[p].attachments.size(), b.parts[p].attachments.size());
        for (std::size_t i = 0; i < a.parts[p].attachments.size(); ++i) {
            const formats::ShpAttachment &x = a.parts[p].attachments[i], &y = b.parts[p].attachments[i];
            EXPECT_EQ(x.kind(), y.kind());
            EXPECT_EQ(x.slot(), y.slot());
            EXPECT_EQ(x.gunType(), y.gunType());
            for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(x.f32(4 + 4 * k), y.f32(4 + 4 * k), 1e-5);
        }
        const auto& va = a.parts[p].lods[0].vertices;
        const auto& vb = b.parts[p].lods[0].vertices;
        ASSERT_EQ(va.size(), vb.size());
        for (std::size_t v = 0; v < va.size(); ++v) {
            EXPECT_NEAR(va[v].position().x, vb[v].position().x, 1e-5);
            EXPECT_NEAR(va[v].position().y, vb[v].position().y, 1e-5);
            EXPECT_NEAR(va[v].position().z, vb[v].position().z, 1e-5);
        }
    }
}

TEST(GltfScene, ScenesFarPastWhatAModelHoldsAreRefused) {
    constexpr std::size_t many = tool::gltf_max_faces + 3;
    Doc doc;
    doc.j["meshes"] = json::array();
    // A fan over many byte indices: one triangle per index past the second.
    const std::size_t positions = doc.floats(triangle, "VEC3", 3);
    const std::size_t fan_view = doc.view(core::Bytes(many, 0));
    doc.j["accessors"].push_back({{"bufferView", fan_view}, {"componentType", 5121}, {"type", "SCALAR"}, {"count", many}});
    doc.j["meshes"].push_back({{"primitives", {{{"attributes", {{"POSITION", positions}}}, {"mode", 6}, {"indices", doc.j["accessors"].size() - 1}}}}});
    // Overlapping positions one byte apart.
    const std::size_t dense_view = doc.view(core::Bytes(tool::gltf_max_vertices + 12, 0));
    doc.j["bufferViews"][dense_view]["byteStride"] = 1;
    doc.j["accessors"].push_back({{"bufferView", dense_view}, {"componentType", 5126}, {"type", "VEC3"}, {"count", tool::gltf_max_vertices + 1}});
    doc.j["meshes"].push_back({{"primitives", {{{"attributes", {{"POSITION", doc.j["accessors"].size() - 1}}}}}}});
    doc.node({{"mesh", 0}});
    doc.node({{"mesh", 1}});
    for (std::uint64_t n = 0; n < 2; ++n) {
        SCOPED_TRACE(n);
        Result<void> r;
        readNodes(doc, {n}, &r);
        EXPECT_EQ(r.error(), Error::TooManyRecords);
    }
}
