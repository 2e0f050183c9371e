// The shp command group: info, chunks, components, check and obj, run as the tool runs them.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "../formats/fixtures.h"
#include "mounted_model_fixture.h"
#include "shp_model_fixture.h"
#include "tool/context.h"
#include "tool/float_text.h"
#include "tool/shp_tools.h"
#include "tool_test_support.h"

using namespace shp_fixture;
using tool_test::runTool;
using tool_test::TempFolder;

namespace {

std::string pad(std::string_view s, std::size_t n) { return std::string(s) + std::string(n > s.size() ? n - s.size() : 0, ' '); }

formats::ShpAttachment attachment(std::uint32_t kind, float x, float y, float z) {
    formats::ShpAttachment a;
    putU32(a, 0, kind);
    putF32(a, 4, x), putF32(a, 8, y), putF32(a, 12, z);
    return a;
}

// Two parts that use every line of the description.
formats::ShpModel describedModel() {
    formats::ShpModel m = emptyModel();
    putU32(m.header, 0, 7);
    putU32(m.header, 20, 3);
    formats::ModelPart hull = part("hull");
    putU32(hull.record, 64, 1);
    putF32(hull.record, 68, 10);
    hull.lods.resize(2);
    hull.lods[0].vertices = {vertex(0, 0, 0), vertex(1.5f, -2.5f, 0.4f), vertex(2, 2, 2)};
    hull.lods[0].faces = {face(0, 1, 2)};
    hull.lods[0].materials = {material("skin")};
    hull.lods[1].vertices = {vertex(900, 900, 900)};  // never in the bounds
    hull.lods[1].distance = 100.4f;
    hull.tree_nodes = {unitNode()};
    hull.node_face_lists = {{0}};
    formats::ShpAttachment light = attachment(4, 1, 2, 3);
    putU32(light, 52, 7);
    putF32(light, 120, 0.125f), putF32(light, 116, 250.5f), putF32(light, 72, 1.25f), putF32(light, 76, 0.05f);
    putU32(light, 84, 10), putU32(light, 88, 20), putU32(light, 92, 5);
    formats::ShpAttachment glow = attachment(2, -1.5f, 0, 0);
    putU32(glow, 52, 3);
    putF32(glow, 72, 4), putF32(glow, 76, 5), putF32(glow, 80, 6.5f);
    formats::ShpAttachment quiet = attachment(4, 0, 0, 0);
    putU32(quiet, 92, 9);  // blinks from, with no on or off time
    hull.attachments = {light, glow, quiet, attachment(12, 0, 0, 0)};
    hull.animation_clips.resize(1);
    putU32(hull.animation_clips[0].clip, 0, 100);
    putU32(hull.animation_clips[0].clip, 4, 0xFFFF);
    putText(hull.animation_clips[0].clip, 6, "open");
    hull.animation_clips[0].keyframes.resize(2);
    hull.point_lists.resize(1);
    hull.point_lists[0].kind = 3;
    hull.point_lists[0].points.resize(2);
    formats::ShpTriggerPolygon triangle, quad;
    for (int i = 0; i < 4; ++i) {
        putU32(triangle, 4 * static_cast<std::size_t>(i), static_cast<std::uint32_t>(i == 3 ? -1 : i));
        putU32(quad, 4 * static_cast<std::size_t>(i), static_cast<std::uint32_t>(i == 1 ? -5 : i));
    }
    hull.trigger_polygons = {triangle, quad};
    formats::ModelPart turret = part(std::string(34, 'n'));
    putU32(turret.record, 64, 3);
    putU32(turret.record, 148, 0);
    putU32(turret.record, 212, 5);
    putU32(turret.record, 244, 2);
    putU32(turret.record, 248, 1);
    putF32(turret.record, 216, -90), putF32(turret.record, 228, 90), putF32(turret.record, 220, -10), putF32(turret.record, 232, 45);
    turret.lods.resize(1);
    turret.lods[0].vertices = {vertex(0, 0, -3.5f)};
    turret.lods[0].materials = {material("skin"), material("Skin")};
    m.parts = {hull, turret};
    return m;
}

}  // namespace

TEST(FloatText, ShortestAndRoundedForms) {
    EXPECT_EQ(tool::shortestFloat(0.1f), "0.1");
    EXPECT_EQ(tool::shortestFloat(12.0f), "12");
    EXPECT_EQ(tool::shortestFloat(0.0001f), "0.0001");
    EXPECT_EQ(tool::shortestFloat(1e20f), "100000000000000000000");
    EXPECT_EQ(tool::roundedFloat(2.5f, 0), "3");
    EXPECT_EQ(tool::roundedFloat(-2.5f, 0), "-3");
    EXPECT_EQ(tool::roundedFloat(9.96f, 1), "10.0");
    EXPECT_EQ(tool::roundedFloat(0.125f, 2), "0.13");
    EXPECT_EQ(tool::roundedFloat(7.0f, 2), "7.00");
    EXPECT_EQ(tool::roundedFloat(1.0011f, 4), "1.0011");
}

TEST(ShpInfo, DescribesHeaderPartsAndTextures) {
    TempFolder dir;
    dir.write("m.shp", fileOf(describedModel()));
    auto run = runTool({"shp", "info", dir / "m.shp"});
    EXPECT_EQ(run.status, 0) << run.err;
    const std::string expected =
        "version:  7\n"
        "flags:    components=true cloak=true\n"
        "parts:    2\n"
        "vertices: 5\n"
        "faces:    1\n"
        "arcs:     0\n"
        "bounds:   (0,-3,-4) to (12,2,2), 12 x 5 x 6\n"
        "\n"
        "[  0] " + pad("hull", 34) + " type  1  parent  -1  link 0\n"
        "        lod 0:     3 vertices     1 faces   1 materials\n"
        "        lod 1:     1 vertices     0 faces   0 materials  beyond 100\n"
        "        1 nodes, 4 attachments, 1 clips, 1 point lists, 2 triggers\n"
        "          points kind 3: 2\n"
        "          trigger triangle on vertices 0 1 2\n"
        "          trigger quad on vertices 0 -5 2 3\n"
        "          clip 'open' length 100 mode -1, 2 keyframes, 0 events\n"
        "          light 4 at (1,2,3)  id 7 brightness 0.13 range 251 size (1.3,0.1)  blinks 10 on, 20 off, from 5\n"
        "          engine glow 2 at (-2,0,0)  id 3 size (4,5,7)\n"
        "          light 4 at (0,0,0)  id 0 brightness 0.00 range 0 size (0.0,0.0)\n"
        "          kind 12 at (0,0,0)\n"
        "[  1] " + std::string(34, 'n') + " type  3  parent  +0  link 5  turret kind 2 slot 1 yaw [-90,90] pitch [-10,45]\n"
        "        lod 0:     1 vertices     0 faces   2 materials\n"
        "\n"
        "textures (2): skin Skin\n";
    EXPECT_EQ(run.out, expected);
}

TEST(ShpInfo, AModelWithoutPartsHasNoBoundsOrTextures) {
    TempFolder dir;
    dir.write("m.shp", fileOf(emptyModel()));
    auto run = runTool({"shp", "info", dir / "m.shp"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "version:  0\nflags:    components=false cloak=false\nparts:    0\nvertices: 0\nfaces:    0\narcs:     0\n\n");
}

TEST(ShpCommands, InputErrorsEndEverySubcommand) {
    TempFolder dir;
    dir.write("not.shp", std::string_view("\x01\x00", 2));
    for (const char* sub : {"info", "check", "chunks", "components"}) {
        SCOPED_TRACE(sub);
        auto missing = runTool({"shp", sub, dir / "missing.shp"});
        EXPECT_EQ(missing.status, 1);
        EXPECT_EQ(missing.err, "error: FileNotFound\n");
    }
    for (const char* sub : {"info", "check"}) {
        auto bad = runTool({"shp", sub, dir / "not.shp"});
        EXPECT_EQ(bad.status, 1);
        EXPECT_EQ(bad.err, "error: NotAModel\n");
    }
    auto obj = runTool({"shp", "obj", dir / "not.shp", dir / "o.obj"});
    EXPECT_EQ(obj.err, "error: NotAModel\n");
    // Bytes that hold no OBJ statement read as a scene without objects.
    auto from = runTool({"shp", "from-obj", dir / "not.shp", dir / "o.shp"});
    EXPECT_EQ(from.err, "error: NoBody\n");
}

// What the reader fills in with zeros past the end of a cut model is no model: the listings and
// exports that read one refuse it, as the check does, and write nothing.
TEST(ShpCommands, ACutModelIsRefused) {
    const core::Bytes whole = fileOf(describedModel());
    struct Case {
        const char* what;
        core::Bytes file;
    };
    const Case cases[] = {
        {"a sixteenth", core::Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() / 16))},
        {"all but the end marker", core::Bytes(whole.begin(), whole.end() - 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        dir.write("m.shp", c.file);
        for (const std::vector<std::string>& words :
             {std::vector<std::string>{"shp", "info", dir / "m.shp"}, {"shp", "components", dir / "m.shp"},
              {"shp", "obj", dir / "m.shp", dir / "out"}, {"shp", "gltf", dir / "m.shp", dir / "out"}}) {
            SCOPED_TRACE(words[1]);
            auto run = runTool(words);
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, "error: Truncated\n");
            EXPECT_FALSE(std::filesystem::exists(dir.path() / "out"));
        }
        EXPECT_EQ(runTool({"shp", "check", dir / "m.shp"}).status, 1);
    }
    TempFolder dir;
    dir.write("m.shp", whole);
    EXPECT_EQ(runTool({"shp", "info", dir / "m.shp"}).status, 0);
}

TEST(ShpChunks, ListsTheStreamAndHowItEnds) {
    struct Case {
        const char* what;
        core::Bytes file;
        std::string listing;
    };
    const std::string head = "  offset   tag  record  count  name\n";
    core::Bytes truncated = fixtures::ShpBuilder().chunk(0, 88, 1).out;
    truncated.resize(16);
    const Case cases[] = {
        {"empty", {}, head + "00000000  the file ends with no terminator\n"},
        {"end marker only", {0xFF, 0xFF}, head + "00000000  ffff                 end\n"},
        {"truncated", truncated,
         head + "00000000  0000      88      1  header\n"
                "00000010  the file ends 78 bytes short of the last chunk's records, with no terminator\n"},
        {"unterminated, unnamed kinds", fixtures::ShpBuilder().chunk(5, 2, 1).chunk(17, 0, 3).out,
         head + "00000000  0005       2      1  5\n00000008  0011       0      3  17\n0000000e  the file ends with no terminator\n"},
        {"bytes after the end", fixtures::ShpBuilder().chunk(0, 0, 0).end(3).out,
         head + "00000000  0000       0      0  header\n00000006  ffff                 end\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        dir.write("m.shp", c.file);
        auto run = runTool({"shp", "chunks", dir / "m.shp"});
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.listing);
    }
}

TEST(ShpComponents, ListsThroughMountedModels) {
    namespace mm = mounted_model_fixture;
    TempFolder dir;
    dir.write("First.shp", mm::listing({mm::Part("bridge"), mm::Part("hull", false, {{1, 0}})}));
    dir.write("01_LASR_CAN.SHP", mm::model(0, {mm::Part("barrel")}));
    auto run = runTool({"shp", "components", dir / "First.shp"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "index  part  class  link  armor  model                 name\n"
              "    0     0      1     0      0  First.shp             bridge\n"
              "    1     0      1     0      0  01_lasr_can.shp       barrel\n");

    dir.write("quiet.shp", mm::model(0, {mm::Part("bridge")}));
    run = runTool({"shp", "components", dir / "quiet.shp"});
    EXPECT_EQ(run.out, "the model's header does not ask for components, so its objects list none\n");

    TempFolder looped;
    looped.write("01_lasr_can.shp", mm::listing({mm::Part("loop", true, {{1, 0}})}));
    run = runTool({"shp", "components", looped / "01_lasr_can.shp"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "error: MountsTooDeep\n");
}

TEST(ShpComponents, WarnsPastSixtyComponents) {
    namespace mm = mounted_model_fixture;
    TempFolder dir;
    std::vector<mm::Part> parts;
    for (int i = 0; i < 61; ++i) parts.emplace_back("p" + std::to_string(i));
    dir.write("a_model_name_of_20ch.shp", mm::listing(parts));
    auto run = runTool({"shp", "components", dir / "a_model_name_of_20ch.shp"});
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.out.find("    0     0      1     0      0  a_model_name_of_20ch.shp  p0\n"), std::string::npos);
    EXPECT_NE(run.out.find("   60    60 "), std::string::npos);
    EXPECT_TRUE(run.out.ends_with("more than the 60 an object can list: the engine stops with a fatal error\n"));
}

namespace {

// One part of three vertices and one face whose stored bounds are its vertex box.
formats::ShpModel checkedModel() {
    formats::ShpModel m = emptyModel();
    formats::ModelPart p = part("hull");
    p.lods.resize(1);
    p.lods[0].vertices = {vertex(0, 0, 0), vertex(4, 0, 0), vertex(0, 2, 1)};
    p.lods[0].faces = {face(0, 1, 2)};
    p.lods[0].materials = {material("skin")};
    const float box[6] = {0, 0, 0, 4, 2, 1};
    for (std::size_t i = 0; i < 6; ++i) putF32(p.record, 80 + 4 * i, box[i]);
    m.parts = {p};
    return m;
}

struct Checked {
    int status;
    std::string out, err;
};
Checked check(const core::Bytes& file) {
    TempFolder dir;
    dir.write("m.shp", file);
    auto run = runTool({"shp", "check", dir / "m.shp"});
    return {run.status, run.out, run.err};
}

}  // namespace

TEST(ShpCheck, ACleanModelIsRewrittenByteForByte) {
    Checked run = check(fileOf(checkedModel()));
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "ok: 1 part, 3 vertices, 1 face\nbounds: 1 model_space\nrewritten byte for byte\n");
    run = check(fileOf(emptyModel()));
    EXPECT_EQ(run.out, "ok: 0 parts, 0 vertices, 0 faces\nbounds:\nrewritten byte for byte\n");
}

TEST(ShpCheck, ATrailingByteDiffersAtTheRewrittenLength) {
    core::Bytes file = fileOf(checkedModel());
    const std::size_t length = file.size();
    file.push_back(0);
    Checked run = check(file);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: Differs\n");
    EXPECT_TRUE(run.out.ends_with(fmt::format("rewriting the model changes its bytes from offset {:08x}\n", length))) << run.out;
}

TEST(ShpCheck, ReportsProblems) {
    struct Case {
        const char* what;
        void (*change)(formats::ShpModel&);
        std::string report;  // empty: no problem
    };
    const Case cases[] = {
        {"parent -1", [](formats::ShpModel&) {}, ""},
        {"parent -2", [](formats::ShpModel& m) { putU32(m.parts[0].record, 148, static_cast<std::uint32_t>(-2)); },
         "  part 0: parent -2 out of range\n1 problem\n"},
        {"parent past the parts", [](formats::ShpModel& m) { putU32(m.parts[0].record, 148, 1); },
         "  part 0: parent 1 out of range\n1 problem\n"},
        {"own parent", [](formats::ShpModel& m) { putU32(m.parts[0].record, 148, 0); }, "  part 0: is its own parent\n1 problem\n"},
        {"bad corners and material", [](formats::ShpModel& m) { m.parts[0].lods[0].faces[0] = face(5, 1, 9, 3); },
         "  part 0 lod 0 face 0: vertex 5 of 3\n  part 0 lod 0 face 0: vertex 9 of 3\n  part 0 lod 0 face 0: material 3 of 1\n"
         "3 problems\n"},
        {"twelve problems", [](formats::ShpModel& m) { m.parts[0].lods[0].faces.assign(12, face(0, 1, 2, 1)); },
         [] {
             std::string r;
             for (int f = 0; f < 10; ++f) r += fmt::format("  part 0 lod 0 face {}: material 1 of 1\n", f);
             return r + "12 problems\n";
         }()},
        {"geomorph targets", [](formats::ShpModel& m) {
             m.parts[0].lods.resize(2);
             m.parts[0].lods[0].vertices[1] = vertex(4, 0, 0, 0);
             m.parts[0].lods[0].vertices[2] = vertex(0, 2, 1, 1);
             m.parts[0].lods[1].vertices = {vertex(0, 0, 0, 7)};  // the last lod's are never tested
         }, "  part 0 lod 0 vertex 2: geomorph target 1 of 1\n1 problem\n"},
        {"axis 1.0008", [](formats::ShpModel& m) {
             m.parts[0].tree_nodes = {unitNode()};
             putF32(m.parts[0].tree_nodes[0], 4, 1.0008f);
             m.parts[0].node_face_lists = {{0}};
         }, ""},
        {"axis 1.0011", [](formats::ShpModel& m) {
             m.parts[0].tree_nodes = {unitNode()};
             putF32(m.parts[0].tree_nodes[0], 4, 1.0011f);
             putU32(m.parts[0].tree_nodes[0], 64, static_cast<std::uint32_t>(-1));  // a face list: children untested
             m.parts[0].node_face_lists = {{0, 1}};
         }, "  part 0 node 0: axis 0 is 1.0011 long\n  part 0 node 0: face 1 of 1\n2 problems\n"},
        {"children", [](formats::ShpModel& m) {
             m.parts[0].tree_nodes = {unitNode()};
             putU32(m.parts[0].tree_nodes[0], 68, static_cast<std::uint32_t>(-1));
             m.parts[0].node_face_lists = {{}};
         }, "  part 0 node 0: child -1 of 1\n1 problem\n"},
        {"a position not a number", [](formats::ShpModel& m) { putF32(m.parts[0].lods[0].vertices[1], 4, std::nanf("")); },
         "  part 0 lod 0 vertex 1: a number is not finite\n1 problem\n"},
        {"an infinite v", [](formats::ShpModel& m) { putF32(m.parts[0].lods[0].faces[0], 40, -HUGE_VALF); },
         "  part 0 lod 0 face 0: a number is not finite\n1 problem\n"},
        {"infinite bounds", [](formats::ShpModel& m) { putF32(m.parts[0].record, 92, HUGE_VALF); },
         "  part 0: a number of its record is not finite\n1 problem\n"},
        {"a distance not a number", [](formats::ShpModel& m) { m.parts[0].lods[0].distance = std::nanf(""); },
         "  part 0 lod 0: its distance is not finite\n1 problem\n"},
        {"a node's half size not a number", [](formats::ShpModel& m) {
             m.parts[0].tree_nodes = {unitNode()};
             putF32(m.parts[0].tree_nodes[0], 44, std::nanf(""));
             m.parts[0].node_face_lists = {{0}};
         }, "  part 0 node 0: a number is not finite\n1 problem\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        formats::ShpModel model = checkedModel();
        c.change(model);
        Checked run = check(fileOf(model));
        if (c.report.empty()) {
            EXPECT_EQ(run.status, 0) << run.out;
        } else {
            EXPECT_EQ(run.status, 1);
            EXPECT_EQ(run.err, "error: ModelInconsistent\n");
            EXPECT_EQ(run.out, c.report);
        }
    }
}

TEST(ShpCheck, ClassesStoredBounds) {
    formats::ShpModel m = emptyModel();
    const formats::ModelPart base = checkedModel().parts[0];  // vertex box (0,0,0) to (4,2,1)
    auto withBox = [&](std::array<float, 6> box, bool turned) {
        formats::ModelPart p = base;
        for (std::size_t i = 0; i < 6; ++i) putF32(p.record, 80 + 4 * i, box[i]);
        if (turned) {  // a quarter turn: x' = -y, y' = x
            putF32(p.record, 168, -1), putF32(p.record, 176, 1), putF32(p.record, 196, 1);
        }
        return p;
    };
    m.parts = {withBox({3, 3, 3, 3, 3, 3}, false), withBox({0, 0, 0, 4, 2, 1}, false), withBox({-2, 0, 0, 0, 4, 1}, true),
               withBox({10, 10, 10, 12, 11, 14}, false), withBox({0, 0, 0, 9, 9, 9}, false), base};
    m.parts[5].lods.clear();  // in no class
    Checked run = check(fileOf(m));
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out,
              "ok: 6 parts, 15 vertices, 5 faces\nbounds: 1 empty 1 model_space 1 oriented 1 permuted 1 other\n"
              "rewritten byte for byte\n");
}

namespace {

formats::ShpModel exportedModel() {
    formats::ShpModel m = emptyModel();
    formats::ModelPart hull = part("hull");
    putF32(hull.record, 68, 1);
    hull.lods.resize(1);
    hull.lods[0].vertices = {vertex(1, 2, 3), vertex(0.5f, -0.25f, 4), vertex(2, 2, 2)};
    for (formats::ShpVertex& v : hull.lods[0].vertices) putF32(v, 20, 1);
    formats::ShpFace textured = face(0, 1, 2, 0);
    putF32(textured, 28, 1), putF32(textured, 32, 0.5f), putF32(textured, 44, 0.25f);
    formats::ShpFace left_out = face(0, 1, 2, 0), mirrored = face(0, 1, 2, 5), hidden = face(0, 1, 2, 0);
    putU32(left_out, 4, 0x21);
    putU32(mirrored, 72, 3);
    putU32(hidden, 8, 3);
    hull.lods[0].faces = {textured, left_out, mirrored, hidden};
    hull.lods[0].materials = {material("skin")};
    formats::ModelPart plain = part("");
    plain.lods.resize(1);
    plain.lods[0].vertices = {vertex(0, 0, 0), vertex(1, 0, 0), vertex(0, 1, 0)};
    for (formats::ShpVertex& v : plain.lods[0].vertices) putF32(v, 20, 1);
    plain.lods[0].faces = {face(0, 1, 2)};
    plain.lods[0].materials = {material("")};
    m.parts = {hull, plain, part("bare")};
    return m;
}

}  // namespace

TEST(ShpObj, WritesTwoPartsWithSkippedFaces) {
    TempFolder dir;
    dir.write("m.shp", fileOf(exportedModel()));
    auto run = runTool({"shp", "obj", dir / "m.shp", dir / "m.obj", "--model-space"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "wrote " + dir / "m.obj" + ": 2 parts, 3 triangles\n");
    std::string vts = "vt 0 1\nvt 1 1\nvt 0.5 0.75\n";
    for (int i = 0; i < 9; ++i) vts += "vt 0 1\n";
    EXPECT_EQ(test_support::readText(dir / "m.obj"),
              "# Orvessa model, lod 0, 3 parts, model space (Y down, Z forward)\n"
              "\no hull\nv 2 2 3\nv 1.5 -0.25 4\nv 3 2 2\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n" + vts +
              "usemtl skin\nf 1/1/1 2/2/2 3/3/3\nusemtl none\nf 1/7/1 3/9/3 2/8/2\n"
              "\no part\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\nvt 0 1\nvt 0 1\nvt 0 1\n"
              "usemtl none\nf 4/13/4 5/14/5 6/15/6\n");

    run = runTool({"shp", "obj", dir / "m.shp", dir / "up.obj"});
    const std::string righted = test_support::readText(dir / "up.obj");
    EXPECT_TRUE(righted.starts_with("# Orvessa model, lod 0, 3 parts, righted to Y up\n\no hull\nv -2 -2 3\nv -1.5 0.25 4\n")) << righted;

    // A level no part has would give an OBJ of nothing but its header line.
    run = runTool({"shp", "obj", dir / "m.shp", dir / "far.obj", "--lod", "5"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: OutOfRange\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "far.obj"));

    run = runTool({"shp", "obj", dir / "m.shp", dir / "no/such/folder.obj"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "error: FileNotFound\n");
}

TEST(ShpFile, WritesTheModelWholeAndReportsIt) {
    TempFolder dir;
    std::string out_text, err_text;
    auto out = tool::OutputWriter::toString(&out_text);
    auto err = tool::OutputWriter::toString(&err_text);
    const tool::ToolContext ctx{out, err};
    formats::ShpModel one = checkedModel();
    one.parts[0].lods[0].faces.assign(12, face(0, 1, 2));
    ASSERT_TRUE(tool::writeShpFile(one, dir / "one.shp", ctx));
    EXPECT_EQ(tool_test::readFile(dir / "one.shp"), fileOf(one));
    formats::ShpModel two = checkedModel();
    two.parts.push_back(part("empty"));
    ASSERT_TRUE(tool::writeShpFile(two, dir / "two.shp", ctx));
    // An earlier file stays when the model can't be written.
    formats::ShpModel bad = two;
    bad.record_sizes[0].reset();
    EXPECT_EQ(tool::writeShpFile(bad, dir / "two.shp", ctx).error(), Error::LeftOut);
    EXPECT_EQ(tool_test::readFile(dir / "two.shp"), fileOf(two));
    ASSERT_TRUE(out.flush());
    EXPECT_EQ(out_text, "wrote " + dir / "one.shp" + ": 1 part, 12 faces\nwrote " + dir / "two.shp" + ": 2 parts, 1 face\n");
}
