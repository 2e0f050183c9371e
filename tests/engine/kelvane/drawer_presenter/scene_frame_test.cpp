// A small scene drawn the way a run draws it (renderFrame through the SceneDrawer onto the GPU
// presenter) and read back against a golden picture, so that a change anywhere along the way that
// alters what reaches the screen is seen.
//
// OBR_UPDATE_GOLDEN=1 writes the golden anew from the frame drawn (then look at it before it is
// committed: it must show the three objects, not a blank frame).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/file_io.h"
#include "engine/kelvane/drawer/scene_drawer.h"
#include "engine/kelvane/scene/scene_render.h"
#include "formats/png.h"
#include "presenter/presenter_fixture.h"
#include "scene_fixtures.h"

namespace {

using namespace engine;
using presenter_test::PresenterFixture;

constexpr std::uint32_t frame_w = 160, frame_h = 120;
constexpr int tolerance = 3;  // a channel's difference the software rasteriser may show
const std::string golden_path = std::string(OBR_TEST_DATA) + "/kelvane/scene_frame.png";

// One convex polygon (a fan of all the corners), facing the eye along −z.
struct FanMesh {
    test_support::CountingAllocator allocator;
    Mesh mesh;
    LodLevel level;
    NodeDrawRecord node;

    FanMesh(const std::vector<Vec3>& corners, MaterialSettings settings, std::uint32_t flags) {
        const auto n = static_cast<std::uint16_t>(corners.size());
        mesh = *initMesh(allocator, {1, n, n, 1});
        for (std::uint16_t k = 0; k < n; ++k) {
            mesh.positions[k] = corners[k];
            mesh.normals[k] = vec3(0, 0, -1);
            mesh.indices[k] = k;
        }
        mesh.polygons[0] = {0, 0, 0, n};
        mesh.material_runs[0].polygon_count = 1;
        mesh.material_runs[0].settings = settings;
        computeMeshBounds(mesh);
        level = {&mesh, 1e6f};
        node.lods = {&level, 1};
        node.radius = mesh.radius;
        node.flags = flags;
    }
    ~FanMesh() { deinitMesh(mesh, allocator); }
};

struct SceneFrame : PresenterFixture {
    static GraphicsSettings settings() {
        GraphicsSettings s;
        s.bloom = false;
        s.shadows = 0;
        return s;
    }
};

TEST_F(SceneFrame, ASceneThroughRenderFrameMatchesItsGolden) {
    window_w = frame_w;
    window_h = frame_h;
    startUp(settings());

    // Left: a triangle of the mesh's own vertex colours, which no light reaches.
    FanMesh coloured({vec3(-7, 3, 10), vec3(-2, 3, 10), vec3(-4.5f, -3, 10)}, scene_test::settingsOf(0, 0, 1, 0),
                     node_flag::mesh_vertex_light);
    allocateSlice(coloured.allocator, coloured.mesh.vertex_colours, 3);
    coloured.mesh.vertex_colours[0] = {1, 0, 0, 1};
    coloured.mesh.vertex_colours[1] = {0, 1, 0, 1};
    coloured.mesh.vertex_colours[2] = {0, 0, 1, 1};
    coloured.node.light_mask = 0xFFFFFFFFu;

    // Middle: a quad lit by the sun over a dim ambient, its normals leaning apart so that the
    // light falls off across it.
    FanMesh lit({vec3(-1.5f, -2.5f, 9), vec3(1.5f, -2.5f, 9), vec3(1.5f, 2.5f, 9), vec3(-1.5f, 2.5f, 9)},
                scene_test::settingsOf(0, 0, 1, 0), node_flag::lit);
    lit.mesh.normals[0] = vec3(-0.6f, -0.6f, -0.53f);
    lit.mesh.normals[2] = vec3(0.6f, 0.6f, -0.53f);
    lit.node.ambient = {0.1f, 0.1f, 0.15f};

    // Right: a quad of a checked picture, corners (0,0) to (2,2) so that it repeats.
    textures.push_back(std::make_unique<DrawTexture>());
    DrawTexture& checks = *textures.back();
    TextureLevel level;
    level.width = level.height = 8;
    level.format = TextureFormat::rgba8;
    for (std::uint32_t y = 0; y < 8; ++y)
        for (std::uint32_t x = 0; x < 8; ++x) {
            const bool light = ((x / 4) ^ (y / 4)) & 1;
            const std::uint8_t rgba[4] = {std::uint8_t(light ? 250 : 30), std::uint8_t(light ? 210 : 60),
                                          std::uint8_t(light ? 40 : 200), 255};
            level.pixels.insert(level.pixels.end(), rgba, rgba + 4);
        }
    checks.levels.push_back(std::move(level));
    FanMesh textured({vec3(2.5f, -2.5f, 11), vec3(7.5f, -2.5f, 11), vec3(7.5f, 2.5f, 11), vec3(2.5f, 2.5f, 11)},
                     scene_test::settingsOf(0, 1, 0, 0), 0);
    textured.mesh.material_runs[0].material = {&checks, 2};
    allocateSlice(textured.allocator, textured.mesh.uvs, 4);
    const Uv uvs[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    std::copy(std::begin(uvs), std::end(uvs), textured.mesh.uvs.items);

    SceneLight sun;
    sun.kind = SceneLightKind::directional;
    sun.intensity = 1;
    sun.colour = {1.0f, 0.85f, 0.6f};
    sun.direction = vec3(0, 0, -1);

    test_support::CountingAllocator long_lived;
    scene_test::SizingAllocator frame_memory;
    DrawList list;
    for (NodeDrawRecord* node : {&coloured.node, &lit.node, &textured.node})
        ASSERT_TRUE(addDrawItem(long_lived, list, node, DrawKind::node, 1));
    ASSERT_TRUE(addDrawItem(long_lived, list, &sun, DrawKind::light, 0));

    SceneView view;
    setViewProjection(view, frame_w, frame_h, focalFactor(60), 0);
    SceneDrawer drawer(long_lived, *presenter);
    auto rendered = renderFrame(frame_memory, view, list, drawer, OverlayCallback{});
    deinitDrawList(list, long_lived);
    ASSERT_TRUE(rendered) << errorName(rendered.error());
    EXPECT_EQ(view.lights_per_pixel, 1);  // the sun is lit by the pixels

    auto shot = captureFrame(g);
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(shot->width, frame_w);
    ASSERT_EQ(shot->height, frame_h);

    if (const char* update = std::getenv("OBR_UPDATE_GOLDEN"); update && *update == '1') {
        auto png = formats::encodePng(shot->width, shot->height, shot->pixels);
        ASSERT_TRUE(png.ok());
        ASSERT_TRUE(core::writeFileAtomically(golden_path, *png).ok());
        GTEST_SKIP() << "wrote " << golden_path;
    }
    auto file = core::readWholeFile(core::current_folder, golden_path, 1 << 20);
    ASSERT_TRUE(file.ok()) << golden_path << ": " << errorName(file.error());
    auto golden = formats::decodePng(*file);
    ASSERT_TRUE(golden.ok()) << errorName(golden.error());
    ASSERT_EQ(golden->width, frame_w);
    ASSERT_EQ(golden->height, frame_h);
    int worst = 0, off = 0;
    std::size_t first_off = 0;
    for (std::size_t i = 0; i < shot->pixels.size(); ++i) {
        const int d = std::abs(int(shot->pixels[i]) - int(golden->pixels[i]));
        if (d > tolerance && off++ == 0) first_off = i;
        worst = std::max(worst, d);
    }
    EXPECT_EQ(off, 0) << off << " channels differ by more than " << tolerance << " (at most " << worst
                      << "), the first at pixel (" << first_off / 4 % frame_w << ", " << first_off / 4 / frame_w
                      << ")";
}

}  // namespace
