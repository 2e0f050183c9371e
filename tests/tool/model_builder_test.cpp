// The model builders' common half: OBJ reading, what each object's name makes, the parts'
// geometry (vertices, faces, materials, mass terms, the tree of boxes) and shp from-obj.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "formats/shp.h"
#include "tool/model_builder.h"
#include "tool_test_support.h"

using tool_test::runTool;
using tool_test::TempFolder;

namespace {

tool::ModelSource readObj(std::string_view text) {
    Result<tool::ModelSource> source = tool::readObjModel(text);
    EXPECT_TRUE(source) << errorName(source.error());
    return source ? std::move(*source) : tool::ModelSource{};
}

formats::ShpModel build(std::string_view obj, tool::ModelBuildOptions options = {}) {
    Result<formats::ShpModel> model = tool::buildShpModel(readObj(obj), options);
    EXPECT_TRUE(model) << errorName(model.error());
    return model ? std::move(*model) : formats::ShpModel{};
}

std::array<std::uint32_t, 3> positions(const tool::SourceFace& f) {
    return {f.corners[0].position, f.corners[1].position, f.corners[2].position};
}

// A triangle object named `name` around (x, y, z) in the modelling tool's space.
std::string triangle(std::string_view name, float x, float y, float z, int& vertices) {
    std::string text = "o " + std::string(name) + "\n";
    text += "v " + std::to_string(x - 1) + " " + std::to_string(y - 1) + " " + std::to_string(z - 1) + "\n";
    text += "v " + std::to_string(x + 1) + " " + std::to_string(y + 1) + " " + std::to_string(z - 1) + "\n";
    text += "v " + std::to_string(x - 1) + " " + std::to_string(y + 1) + " " + std::to_string(z + 1) + "\n";
    text += "f " + std::to_string(vertices + 1) + " " + std::to_string(vertices + 2) + " " + std::to_string(vertices + 3) + "\n";
    vertices += 3;
    return text;
}

std::string scene(std::initializer_list<std::string_view> names) {
    std::string text;
    int vertices = 0;
    float x = 0;
    for (const std::string_view name : names) text += triangle(name, x += 4, 0, 0, vertices);
    return text;
}

}  // namespace

TEST(ObjReading, FacesBecomeFansOfResolvedCorners) {
    tool::ModelSource s = readObj(
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
        "f 1/1 2/2 3/3 4/4\n");
    ASSERT_EQ(s.objects.size(), 1u);
    EXPECT_EQ(s.objects[0].name, "");
    ASSERT_EQ(s.objects[0].faces.size(), 2u);
    EXPECT_EQ(positions(s.objects[0].faces[0]), (std::array<std::uint32_t, 3>{0, 1, 2}));
    EXPECT_EQ(positions(s.objects[0].faces[1]), (std::array<std::uint32_t, 3>{0, 2, 3}));
    EXPECT_TRUE(s.objects[0].faces[1].corners[2].has_texcoord);
    EXPECT_EQ(s.objects[0].faces[1].corners[2].texcoord, 3u);
    EXPECT_FALSE(s.objects[0].faces[1].corners[2].has_normal);

    s = readObj("v 0 0 0\nv 1 0 0\nv 1 1 0\nvn 0 0 1\nf -3//1 -2//-1 -1//1\n");
    ASSERT_EQ(s.objects.size(), 1u);
    EXPECT_EQ(positions(s.objects[0].faces[0]), (std::array<std::uint32_t, 3>{0, 1, 2}));
    EXPECT_TRUE(s.objects[0].faces[0].corners[1].has_normal);
    EXPECT_FALSE(s.objects[0].faces[0].corners[1].has_texcoord);
}

TEST(ObjReading, RefusesBadFacesAndNumbers) {
    struct Case {
        const char* what;
        const char* text;
        Error expected;
    };
    const Case cases[] = {
        {"two corners", "v 0 0 0\nv 1 0 0\nf 1 2\n", Error::BadFace},
        {"index 0", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 0 1 2\n", Error::BadFace},
        {"texture coordinate past the end", "v 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nf 1/1 2/2 3/1\n", Error::BadFace},
        {"vertex written after the face", "v 0 0 0\nv 1 0 0\nf 1 2 3\nv 1 1 0\n", Error::BadFace},
        {"empty position", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 /1 3\n", Error::BadFace},
        {"not an integer", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 x\n", Error::BadFace},
        {"too far back", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf -4 2 3\n", Error::BadFace},
        {"short v", "v 0 0\n", Error::BadNumber},
        {"word in v", "v 0 zero 0\n", Error::BadNumber},
        {"short vt", "vt 0\n", Error::BadNumber},
        {"word in vn", "vn 0 0 up\n", Error::BadNumber},
        {"not a number", "v nan 0 0\n", Error::BadNumber},
        {"infinite", "vt 0 -inf\n", Error::BadNumber},
        {"past a float's range", "vn 1e39 0 0\n", Error::BadNumber},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Result<tool::ModelSource> s = tool::readObjModel(c.text);
        ASSERT_FALSE(s);
        EXPECT_EQ(s.error(), c.expected);
    }
}

// A part holds at most 65,535 faces: an object past that is refused as soon as it is read, a
// fan before its corners are all kept, and a body of several objects before it is built.
TEST(ObjReading, FacesPastWhatAPartHoldsAreRefused) {
    const std::string positions = "v 0 0 0\nv 1 0 0\nv 1 1 0\n";
    auto fan = [&](std::size_t corners) {
        std::string text = positions + "f";
        for (std::size_t i = 0; i < corners; ++i) text += i % 2 ? " 2" : " 3";
        return text + "\n";
    };
    EXPECT_EQ(tool::readObjModel(fan(65537))->objects[0].faces.size(), 65535u);
    EXPECT_EQ(tool::readObjModel(fan(65538)).error(), Error::TooManyRecords);
    const Result<tool::ModelSource> one = tool::readObjModel(fan(65537) + "f 1 2 3\n");
    EXPECT_EQ(one.error(), Error::TooManyRecords);

    // Two body objects that each fit, and together pass a part.
    const Result<tool::ModelSource> split = tool::readObjModel(fan(40002) + "o more\n" + fan(40002).substr(positions.size()));
    ASSERT_TRUE(split) << errorName(split.error());
    ASSERT_EQ(split->objects.size(), 2u);
    EXPECT_EQ(tool::buildShpModel(*split, {}).error(), Error::TooManyRecords);

    // Faces that fit, whose corners are each a vertex of their own: one face more than a part's
    // vertices take.
    tool::ModelSource apart;
    apart.objects.resize(1);
    for (std::uint32_t f = 0; f < 21846; ++f) {
        for (std::uint32_t c = 0; c < 3; ++c) apart.positions.push_back({float(f), float(c), float(f % 7)});
        tool::SourceFace face;
        for (std::uint32_t c = 0; c < 3; ++c) face.corners[c].position = 3 * f + c;
        apart.objects[0].faces.push_back(face);
    }
    EXPECT_EQ(tool::buildShpModel(apart, {}).error(), Error::TooManyRecords);
    apart.objects[0].faces.pop_back();
    EXPECT_TRUE(tool::buildShpModel(apart, {}));
}

TEST(ModelBuilder, NumbersThatAreNotFiniteAreRefused) {
    const tool::ModelSource good = readObj(scene({"hull"}));
    ASSERT_TRUE(tool::buildShpModel(good, {}));
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    tool::ModelSource s = good;
    s.positions[0][1] = nan;
    EXPECT_EQ(tool::buildShpModel(s, {}).error(), Error::BadNumber);
    s = good;
    s.normals.push_back({0, -inf, 0});
    EXPECT_EQ(tool::buildShpModel(s, {}).error(), Error::BadNumber);
    s = good;
    s.texcoords.push_back({inf, 0});
    EXPECT_EQ(tool::buildShpModel(s, {}).error(), Error::BadNumber);
}

TEST(ObjReading, SkipsCommentsBlankLinesAndOtherStatements) {
    tool::ModelSource s = readObj(
        "# a comment\r\n   \r\nmtllib ship.mtl\r\nv 1 2 3 # after the data\r\nv 4 5 6 1.0\r\nv 7 8 9\r\n"
        "vp 1 2\r\ns off\r\nl 1 2\r\nverylongword 1\r\nusemtl Metal\r\nf 1 2 3\r\nusemtl Glass\r\nf 3 2 1");
    ASSERT_EQ(s.positions.size(), 3u);
    EXPECT_EQ(s.positions[0], (std::array<float, 3>{1, 2, 3}));
    EXPECT_EQ(s.positions[1], (std::array<float, 3>{4, 5, 6}));
    ASSERT_EQ(s.objects.size(), 1u);
    ASSERT_EQ(s.objects[0].faces.size(), 2u);
    EXPECT_EQ(s.objects[0].faces[0].material, "Metal");
    EXPECT_EQ(s.objects[0].faces[1].material, "Glass");
}

TEST(ObjReading, ObjectsWithoutFacesAreNeverListed) {
    tool::ModelSource s = readObj("o first\no second\nv 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\ng third\n");
    ASSERT_EQ(s.objects.size(), 1u);
    EXPECT_EQ(s.objects[0].name, "second");
    EXPECT_TRUE(readObj("v 0 0 0\n").objects.empty());
}

TEST(ModelBuilder, AHullIsTheBodyWithTheViewpointAQuarterDown) {
    const formats::ShpModel m = build("o Hull\nv 0 0 0\nv 2 4 0\nv 0 4 2\nf 1 2 3\n");
    ASSERT_EQ(m.parts.size(), 1u);
    const formats::ModelPart& body = m.parts[0];
    EXPECT_EQ(body.record.name(), "Body");
    EXPECT_EQ(body.record.partClass(), 1u);
    EXPECT_TRUE(body.attachments.empty());
    EXPECT_TRUE(body.point_lists.empty());
    EXPECT_EQ(m.header.version(), 107u);
    EXPECT_EQ(m.header.flags(), 0u);
    // Model space turns (x, y, z) into (-x, -y, z): y runs from -4 to 0.
    EXPECT_FLOAT_EQ(m.header.f32(8), -1);
    EXPECT_FLOAT_EQ(m.header.f32(12), -3);
    EXPECT_FLOAT_EQ(m.header.f32(16), 1);
    EXPECT_FLOAT_EQ(body.record.massFactor(), 0.1f);
    EXPECT_EQ(body.record.parent(), -1);
    EXPECT_EQ(body.record.turretSlot(), -1);
    for (std::uint16_t k = 0; k < formats::shp_known_kinds; ++k) {
        if (k != 5) {
            EXPECT_EQ(m.record_sizes[k], formats::shpRecordSize(k)) << k;
        }
    }
}

TEST(ModelBuilder, CockpitObjectsMakeTheFirstPartAndTakeTheEjectPoint) {
    formats::ShpModel m = build(scene({"hull", "eject_point", "cockpit", "COCKPIT.001", "light"}));
    ASSERT_EQ(m.parts.size(), 2u);
    EXPECT_EQ(m.parts[0].record.name(), "Cockpit");
    EXPECT_EQ(m.parts[0].record.partClass(), 2u);
    EXPECT_EQ(m.parts[0].lods[0].faces.size(), 2u);
    ASSERT_EQ(m.parts[0].attachments.size(), 1u);
    EXPECT_EQ(m.parts[0].attachments[0].kind(), 6u);
    EXPECT_FLOAT_EQ(m.parts[0].attachments[0].frame(1, 2), -1);
    EXPECT_FLOAT_EQ(m.parts[0].attachments[0].frame(2, 1), 1);
    ASSERT_EQ(m.parts[1].attachments.size(), 1u);
    EXPECT_EQ(m.parts[1].attachments[0].kind(), 4u);
    // The viewpoint sits in the cockpit's box, x from -17 to -11 in model space.
    EXPECT_FLOAT_EQ(m.header.f32(8), -14);

    // Without a cockpit the eject point goes to the body after the other attachments.
    m = build(scene({"hull", "eject_point", "light"}));
    ASSERT_EQ(m.parts.size(), 1u);
    ASSERT_EQ(m.parts[0].attachments.size(), 2u);
    EXPECT_EQ(m.parts[0].attachments[0].kind(), 4u);
    EXPECT_EQ(m.parts[0].attachments[1].kind(), 6u);
}

TEST(ModelBuilder, AttachmentNumbersByName) {
    const formats::ShpModel m =
        build(scene({"hull", "gun_muzzle", "gun_muzzle:0", "Gun_Muzzle:3.001", "missile:12", "engine_glow:2", "dock_point:+1_0"}));
    const std::vector<formats::ShpAttachment>& a = m.parts[0].attachments;
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0].kind(), 3u);
    EXPECT_EQ(a[0].gunType(), 1u);
    EXPECT_EQ(a[0].slot(), 0u);
    EXPECT_EQ(a[1].gunType(), 0u);
    EXPECT_EQ(a[2].gunType(), 3u);
    EXPECT_EQ(a[3].kind(), 0u);
    EXPECT_EQ(a[3].slot(), 12u);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[3].u32(56 + 4 * static_cast<std::size_t>(i)), 12u);
    EXPECT_EQ(a[3].gunType(), 0u);
    EXPECT_EQ(a[4].kind(), 2u);
    EXPECT_EQ(a[4].slot(), 2u);
    EXPECT_EQ(a[5].slot(), 10u);
    // Each triangle spans 2 units on every axis: half sizes 1, the glow's z negated.
    EXPECT_FLOAT_EQ(a[0].f32(72), 1);
    EXPECT_FLOAT_EQ(a[0].f32(80), 1);
    EXPECT_FLOAT_EQ(a[4].f32(80), -1);
    EXPECT_FLOAT_EQ(a[0].f32(120), 0);

    for (const char* bad : {"gun_muzzle:x", "missile:4294967296", "light:-1"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(tool::buildShpModel(readObj(scene({"hull", bad})), {}).error(), Error::BadAttachment);
    }
}

TEST(ModelBuilder, OtherNamesJoinTheBody) {
    const formats::ShpModel m = build(scene({"hull", "gun:2", "pod:1", "case_ejector", "wing_left"}));
    ASSERT_EQ(m.parts.size(), 1u);
    EXPECT_EQ(m.parts[0].lods[0].faces.size(), 5u);
    EXPECT_TRUE(m.parts[0].attachments.empty());
}

TEST(ModelBuilder, GlowsGiveTrailPointsUnlessATrailIsGiven) {
    formats::ShpModel m = build(scene({"hull", "engine_glow", "engine_glow:1", "jump_light"}));
    ASSERT_EQ(m.parts[0].point_lists.size(), 2u);
    EXPECT_EQ(m.parts[0].point_lists[0].kind, 7u);
    ASSERT_EQ(m.parts[0].point_lists[0].points.size(), 2u);
    EXPECT_FLOAT_EQ(m.parts[0].point_lists[0].points[0].f32(8), m.parts[0].attachments[0].f32(4));
    EXPECT_FLOAT_EQ(m.parts[0].point_lists[0].points[1].f32(8), m.parts[0].attachments[1].f32(4));
    EXPECT_EQ(m.parts[0].point_lists[1].kind, 8u);

    m = build(scene({"hull", "engine_glow", "jump_trail.002"}));
    ASSERT_EQ(m.parts[0].point_lists.size(), 1u);
    ASSERT_EQ(m.parts[0].point_lists[0].points.size(), 1u);
    EXPECT_FLOAT_EQ(m.parts[0].point_lists[0].points[0].f32(8), -12);
}

TEST(ModelBuilder, NoBodyAndTheCloakFlag) {
    EXPECT_EQ(tool::buildShpModel({}, {}).error(), Error::NoBody);
    EXPECT_EQ(tool::buildShpModel(readObj(scene({"cockpit"})), {}).error(), Error::NoBody);
    EXPECT_EQ(tool::buildShpModel(readObj(scene({"cockpit", "light", "jump_trail"})), {}).error(), Error::NoBody);
    tool::ModelBuildOptions options;
    options.cloak = true;
    options.density = 2.5f;
    const formats::ShpModel m = build(scene({"hull"}), options);
    EXPECT_EQ(m.header.flags(), 2u);
    EXPECT_FLOAT_EQ(m.parts[0].record.massFactor(), 2.5f);
}

TEST(ModelGeometry, SharedPositionsShareVerticesWithSmoothNormals) {
    const formats::ShpModel m = build("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 4 2\n");
    const formats::ModelLod& lod = m.parts[0].lods[0];
    ASSERT_EQ(lod.vertices.size(), 4u);
    EXPECT_EQ(lod.faces[1].corner(0), 0u);
    EXPECT_EQ(lod.faces[1].corner(2), 1u);
    // Model space: the first face's normal is (0, 0, 1), the second's (0, -1, 0); vertex 0 takes
    // their normalised sum, vertex 2 only the first.
    const float s = 1 / std::sqrt(2.0f);
    EXPECT_NEAR(lod.vertices[0].normal().y, -s, 1e-6);
    EXPECT_NEAR(lod.vertices[0].normal().z, s, 1e-6);
    EXPECT_NEAR(lod.vertices[2].normal().z, 1, 1e-6);
    EXPECT_NEAR(lod.faces[1].normal().y, -1, 1e-6);
    EXPECT_EQ(lod.vertices[0].u32(28), 0xFFFFFFFFu);
    // No texture coordinates: u 0, stored v 1; no material: "none", kind 0.
    EXPECT_FLOAT_EQ(lod.faces[0].f32(24), 0);
    EXPECT_FLOAT_EQ(lod.faces[0].f32(36), 1);
    ASSERT_EQ(lod.materials.size(), 1u);
    EXPECT_EQ(lod.materials[0].textureName(), "none");
    EXPECT_EQ(lod.faces[0].u32(4), 0u);

    // One position with two source normals makes two vertices, each with its own normal.
    const formats::ShpModel two = build("v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 2\nf 1//1 2//1 3//1\nf 1//2 3//1 2//1\n");
    ASSERT_EQ(two.parts[0].lods[0].vertices.size(), 4u);
    EXPECT_FLOAT_EQ(two.parts[0].lods[0].vertices[3].normal().z, 2);
}

TEST(ModelGeometry, MaterialsIgnoreCaseAndTextureCoordinatesFlip) {
    tool::ModelBuildOptions options;
    options.two_sided = true;
    const formats::ShpModel m = build(
        "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.25 0.75\nusemtl Metal\nf 1/1 2/1 3/1\nusemtl METAL\nf 1 2 3\nusemtl\nf 1 2 3\n", options);
    const formats::ModelLod& lod = m.parts[0].lods[0];
    ASSERT_EQ(lod.materials.size(), 2u);
    EXPECT_EQ(lod.materials[0].textureName(), "Metal");
    EXPECT_EQ(lod.faces[1].material(), 0u);
    EXPECT_EQ(lod.faces[1].u32(4), 6u);
    EXPECT_EQ(lod.faces[2].material(), 1u);
    EXPECT_FLOAT_EQ(lod.faces[0].f32(28), 0.25f);
    EXPECT_FLOAT_EQ(lod.faces[0].f32(40), 0.25f);
    EXPECT_EQ(lod.faces[0].u32(8), 2u);
}

TEST(ModelGeometry, BoxIntegralsMatchTheirClosedForms) {
    // Model space box [-3, -1] x [-2, 1] x [0.5, 4].
    const formats::ShpModel m = build("v 1 2 0.5\nv 3 -1 4\nv 2 0 1\nf 1 2 3\n");
    const formats::ShpPartRecord& r = m.parts[0].record;
    const double x0 = -3, x1 = -1, y0 = -2, y1 = 1, z0 = 0.5, z1 = 4;
    const double dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
    const double expected[] = {
        (x1 * x1 * x1 - x0 * x0 * x0) / 3 * dy * dz,
        (y1 * y1 * y1 - y0 * y0 * y0) / 3 * dz * dx,
        (z1 * z1 * z1 - z0 * z0 * z0) / 3 * dx * dy,
        (x1 * x1 - x0 * x0) / 2 * (y1 * y1 - y0 * y0) / 2 * dz,
        (y1 * y1 - y0 * y0) / 2 * (z1 * z1 - z0 * z0) / 2 * dx,
        (z1 * z1 - z0 * z0) / 2 * (x1 * x1 - x0 * x0) / 2 * dy,
        (x1 * x1 - x0 * x0) / 2 * dy * dz,
        (y1 * y1 - y0 * y0) / 2 * dz * dx,
        (z1 * z1 - z0 * z0) / 2 * dx * dy,
        dx * dy * dz,
    };
    for (std::size_t i = 0; i < 10; ++i) EXPECT_NEAR(r.f32(104 + 4 * i), expected[i], std::abs(expected[i]) * 1e-6) << i;
    EXPECT_FLOAT_EQ(r.f32(80), -3);
    EXPECT_FLOAT_EQ(r.f32(96), 1);
}

TEST(ModelGeometry, TreeLeavesHoldAtMostEightFaces) {
    auto faces = [](int n, float sx, float sy, float sz) {
        std::string text;
        for (int i = 0; i < n; ++i) {
            // Face i sits at fraction i/(n-1) along the diagonal of an sx × sy × sz box.
            const float t = n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0;
            text += "v " + std::to_string(-sx * t) + " " + std::to_string(-sy * t) + " " + std::to_string(sz * t) + "\n";
            text += "v " + std::to_string(-sx * t) + " " + std::to_string(-sy * t) + " " + std::to_string(sz * t) + "\n";
            text += "v " + std::to_string(-sx * t) + " " + std::to_string(-sy * t) + " " + std::to_string(sz * t) + "\n";
        }
        for (int i = 0; i < n; ++i) text += "f " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " + std::to_string(3 * i + 3) + "\n";
        return text;
    };
    formats::ShpModel m = build(faces(8, 1, 1, 1));
    ASSERT_EQ(m.parts[0].tree_nodes.size(), 1u);
    EXPECT_EQ(m.parts[0].node_face_lists[0], (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(m.parts[0].tree_nodes[0].child(0), -1);

    m = build(faces(9, 1, 1, 1));
    ASSERT_EQ(m.parts[0].tree_nodes.size(), 3u);
    EXPECT_EQ(m.parts[0].tree_nodes[0].child(0), 1);
    EXPECT_EQ(m.parts[0].tree_nodes[0].child(1), 2);
    EXPECT_TRUE(m.parts[0].node_face_lists[0].empty());
    EXPECT_EQ(m.parts[0].node_face_lists[1], (std::vector<std::uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(m.parts[0].node_face_lists[2], (std::vector<std::uint32_t>{4, 5, 6, 7, 8}));
    EXPECT_FLOAT_EQ(m.parts[0].tree_nodes[0].halfExtents().x, 0.5f);
    EXPECT_FLOAT_EQ(m.parts[0].tree_nodes[0].centre().z, 0.5f);
}

TEST(ModelGeometry, TheSplitAxisIsTheLongestSide) {
    struct Case {
        const char* what;
        float sx, sy, sz;
        bool along_x;
    };
    // Faces lie along one axis in order; the split puts the first half in the first child
    // only when the sort runs along that axis. Model space negates x and y, so a sort along x
    // reverses faces that run along the source's x.
    const Case cases[] = {{"2 x 1 x 1", 2, 1, 1, true}, {"cube", 1, 1, 1, true}, {"1 x 2 x 2", 1, 2, 2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        // Faces spread along x only, at the box's extent; two corner faces set the box.
        text += "v 0 0 0\nv 0 0 0\nv 0 0 0\n";
        text += "v " + std::to_string(c.sx) + " " + std::to_string(c.sy) + " " + std::to_string(c.sz) + "\n";
        text += "v " + std::to_string(c.sx) + " " + std::to_string(c.sy) + " " + std::to_string(c.sz) + "\n";
        text += "v " + std::to_string(c.sx) + " " + std::to_string(c.sy) + " " + std::to_string(c.sz) + "\n";
        for (int i = 0; i < 8; ++i) {
            const std::string v = "v " + std::to_string(c.sx * static_cast<float>(i) / 8) + " 0 0\n";
            text += v + v + v;
        }
        for (int i = 0; i < 10; ++i) text += "f " + std::to_string(3 * i + 1) + " " + std::to_string(3 * i + 2) + " " + std::to_string(3 * i + 3) + "\n";
        const formats::ShpModel m = build(text);
        const formats::ModelPart& p = m.parts[0];
        ASSERT_EQ(p.tree_nodes.size(), 3u);
        // Along x (model x = -source x) the far corner face (1) and the faces furthest along x
        // come first; along y the faces at source y 0 (model y 0) sort after face 1 (model y
        // -sy), in their stable order.
        if (c.along_x) {
            EXPECT_EQ(p.node_face_lists[1], (std::vector<std::uint32_t>{1, 9, 8, 7, 6}));
        } else {
            EXPECT_EQ(p.node_face_lists[1], (std::vector<std::uint32_t>{1, 0, 2, 3, 4}));
        }
    }
}

TEST(ModelGeometry, AJumpPointTakesTheFirstOfTheNearestVertices) {
    // Vertices 3 and 5 (model space (-1, 0, 10) and (1, 0, 10)) are equally near to the trail
    // point at (0, 0, 10); vertex 4 is further.
    const formats::ShpModel m = build(
        "o hull\nv 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 0 10\nv 0 5 10\nv -1 0 10\nf 1 2 3\nf 4 5 6\n"
        "o jump_trail\nv -1 0 9\nv 1 0 11\nv 0 0 10\nf 7 8 9\n");
    ASSERT_EQ(m.parts[0].point_lists.size(), 1u);
    EXPECT_EQ(m.parts[0].point_lists[0].points[0].u32(4), 3u);
}

TEST(ShpFromObj, BuildsAModelThatShpCheckAccepts) {
    TempFolder dir;
    dir.write("ship.obj", scene({"hull", "cockpit", "gun_muzzle:2", "engine_glow", "eject_point", "jump_light"}));
    auto run = runTool({"shp", "from-obj", dir / "ship.obj", dir / "ship.shp", "--cloak", "--two-sided"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + dir / "ship.shp" + ": 2 parts, 2 faces\n");
    auto check = runTool({"shp", "check", dir / "ship.shp"});
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("rewritten byte for byte"), std::string::npos) << check.out;

    dir.write("bad.obj", "v 0 0 0\nf 1 1\n");
    run = runTool({"shp", "from-obj", dir / "bad.obj", dir / "bad.shp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: BadFace\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "bad.shp"));
}
