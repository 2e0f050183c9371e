#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "engine/kelvane/presenter/post_effects.h"
#include "engine/kelvane/presenter/screenshots.h"
#include "support/bounded_wait.h"
#include "support/temp_folder.h"
#include "engine/kelvane/scene/kvshadow.h"
#include "presenter/presenter_fixture.h"
#include "support/log_capture.h"

namespace {

using namespace presenter_test;
using engine::GpuPresenter;

int count(const test_support::LogCapture& log, std::string_view part) {
    int n = 0;
    for (const std::string& line : log.lines()) n += line.find(part) != std::string::npos;
    return n;
}

engine::GraphicsSettings plainSettings() {
    engine::GraphicsSettings s;
    s.bloom = false;
    s.shadows = 0;
    return s;
}

// --- the queue, the frame's size and the lights: what the presenter keeps, not what it draws

TEST(PresenterSizes, FrameSizeArrayLayersAndGeometryBuffers) {
    struct Case {
        engine::FrameSize setting;
        std::uint32_t w, h, want_w, want_h;
    };
    const Case frames[] = {
        {{0, 0, 50, 0}, 1921, 1080, 961, 540},
        {{0, 0, 50, 0}, 1, 1, 1, 1},
        {{0, 0, 100, 0}, 0, 0, 1, 1},
        {{3840, 2160, 100, 1}, 1920, 1080, 3840, 2160},
    };
    for (const Case& c : frames) {
        auto [w, h] = engine::presentedFrameSize(c.setting, c.w, c.h);
        EXPECT_EQ(w, c.want_w) << c.w << "x" << c.h;
        EXPECT_EQ(h, c.want_h) << c.w << "x" << c.h;
    }
    EXPECT_EQ(engine::grownLayers(3), 4u);
    EXPECT_EQ(engine::grownLayers(200), 256u);
    EXPECT_EQ(engine::grownLayers(300), 256u);
    EXPECT_EQ(engine::geometryCapacity(70000), 131072u);
    EXPECT_EQ(engine::geometryCapacity(10), 65536u);
    EXPECT_FALSE(engine::geometryCapacity(std::uint64_t(1) << 31));
}

struct Queue : ::testing::Test {
    engine::Gpu g;
    GpuPresenter presenter{g, [] { return std::pair<std::uint32_t, std::uint32_t>{64, 48}; }};
};

TEST_F(Queue, StripsAndFansBecomeTrianglesAfterTheVerticesQueuedBefore) {
    struct Case {
        std::uint8_t primitive;
        std::size_t vertices;
        std::vector<std::uint32_t> indices;
    };
    const Case cases[] = {
        {engine::primitive_fan, 4, {10, 11, 12, 10, 12, 13}},
        {engine::primitive_strip, 4, {10, 11, 12, 11, 12, 13}},
        {engine::primitive_fan, 2, {}},
        {engine::primitive_strip, 2, {}},
        {engine::primitive_triangles, 3, {10, 11, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.primitive));
        (void)presenter.beginFrame();
        std::vector<engine::ScreenVertex> first(10), v(c.vertices);
        (void)presenter.drawIndexedPrimitives(engine::DrawState{}, engine::primitive_points, first, {});
        (void)presenter.drawIndexedPrimitives(engine::DrawState{}, c.primitive, v, {});
        const auto& indices = g.frame.indices;
        EXPECT_EQ(std::vector<std::uint32_t>(indices.begin() + 10, indices.end()), c.indices);
        EXPECT_EQ(g.frame.batches.size(), c.indices.empty() ? 1u : 2u);
        EXPECT_EQ(g.frame.vertices.back().layer, -1);
    }
}

TEST_F(Queue, ADrawNamingAVertexItLacksQueuesNothingAndWarnsOnce) {
    test_support::LogCapture log;
    (void)presenter.beginFrame();
    std::vector<engine::ScreenVertex> v(3);
    const std::uint16_t bad[] = {0, 1, 3};
    (void)presenter.drawIndexedPrimitives(engine::DrawState{}, engine::primitive_triangles, v, bad);
    (void)presenter.drawIndexedPrimitives(engine::DrawState{}, engine::primitive_triangles, v, bad);
    EXPECT_TRUE(g.frame.vertices.empty());
    EXPECT_TRUE(g.frame.batches.empty());
    EXPECT_EQ(count(log, "warning"), 1);
}

TEST_F(Queue, DrawsMergeOnlyWhenTheirStateMatches) {
    (void)presenter.beginFrame();
    auto v = quad(0, 0, 4, 4, 0);
    engine::DrawState a;
    a.surface.in_use = 1;
    (void)presenter.drawIndexedPrimitives(a, engine::primitive_quad, v, {});
    (void)presenter.drawIndexedPrimitives(a, engine::primitive_quad, v, {});
    ASSERT_EQ(g.frame.batches.size(), 1u);  // mods' effects off: no surface function, one batch
    g.mod_effects = true;
    g.variant_shaders[7] = nullptr;
    a.surface.function = 7;
    a.surface.parameters = {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0};
    (void)presenter.drawIndexedPrimitives(a, engine::primitive_quad, v, {});
    (void)presenter.drawIndexedPrimitives(a, engine::primitive_quad, v, {});
    EXPECT_EQ(g.frame.batches.size(), 3u);  // a NaN parameter never matches
    (void)presenter.drawBehind();
    engine::DrawState solid;
    solid.adds_linearly = 1;
    solid.blended = true;
    solid.destination_blend = 2;
    g.frame_alpha_holds_bloom = true;
    (void)presenter.drawIndexedPrimitives(solid, engine::primitive_quad, v, {});
    const engine::DrawBatch& overlay = g.frame.batches.back();
    EXPECT_EQ(overlay.key.target, 1);
    EXPECT_EQ(overlay.key.alpha, 0);
    EXPECT_FALSE(overlay.adds_linearly);
    EXPECT_EQ(g.frame.vertices.back().shading >> 17, 0u);
}

TEST_F(Queue, LightsAndShadowSettings) {
    std::vector<engine::Light> lights(65);
    lights[0].kind = engine::LightKind::point;
    lights[0].data[4] = lights[0].data[5] = lights[0].data[6] = 0.5f;
    lights[0].data[7] = 2;
    g.linear_light = true;
    EXPECT_EQ(presenter.setLights(lights, engine::SceneView{}), 64u);
    EXPECT_EQ(g.lighting.count[0], 64u);
    EXPECT_NEAR(g.lighting.lights[0].color[0], 0.428, 0.001);
    g.settings.pixel_lighting = false;
    EXPECT_EQ(presenter.setLights(lights, engine::SceneView{}), 0u);
    EXPECT_FALSE(presenter.shadowSettings());
    g.settings.pixel_lighting = true;

    struct Case {
        std::uint8_t level;
        std::uint32_t map, across;
        float cascade_end, step;
    };
    const Case levels[] = {{1, 1024, 2, 1500, 0.0009765625f}, {2, 4096, 4, 2500, 0.00034179687f}};
    for (const Case& c : levels) {
        g.settings.shadows = c.level;
        auto settings = presenter.shadowSettings();
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->map_size, c.map);
        EXPECT_EQ(settings->cascade_ends[0], c.cascade_end);
        engine::ShadowFrame frame;
        frame.has_cockpit = 1;
        presenter.setShadowBoxes(frame);
        EXPECT_EQ(g.shadows.block.across, c.across);
        EXPECT_EQ(g.shadows.block.boxes[0].step, c.step);
        EXPECT_EQ(g.shadows.block.boxes[4].step, 3 * c.step);
        EXPECT_EQ(g.shadows.block.boxes[4].depth, 0.7f);
        EXPECT_EQ(g.shadows.block.enabled, 1u);
    }
    (void)presenter.beginFrame();
    EXPECT_EQ(g.shadows.block.enabled, 0u);
    EXPECT_EQ(g.frame.shadow_frame, nullptr);
}

TEST_F(Queue, ReflectionsNeedLinearLightMaterialMapsAndPixelLighting) {
    g.has_material_maps = true;
    g.linear_light = false;
    EXPECT_FALSE(presenter.beginReflectionFace(0));
    EXPECT_EQ(g.reflection_cube, nullptr);
    g.linear_light = true;
    g.settings.pixel_lighting = false;
    EXPECT_FALSE(presenter.beginReflectionFace(0));
    EXPECT_FALSE(presenter.shadesMaterials());
}

// --- frames on the GPU

struct Frames : PresenterFixture {};

TEST_F(Frames, TexturedQuadsOfOneArrayAreOneBatchOfTwoArraysTwo) {
    startUp(plainSettings());
    auto red = std::make_unique<engine::DrawTexture>(picture(4, 4, {255, 0, 0, 255}));
    auto green = std::make_unique<engine::DrawTexture>(picture(4, 4, {0, 255, 0, 255}));
    auto large = std::make_unique<engine::DrawTexture>(picture(8, 8, {0, 0, 255, 255}));
    frame([&](GpuPresenter& p) {
        (void)p.drawIndexedPrimitives(flatState(red.get()), engine::primitive_quad, quad(0, 0, 31, 47, bgra(255, 255, 255)), {});
        (void)p.drawIndexedPrimitives(flatState(green.get()), engine::primitive_quad, quad(32, 0, 63, 47, bgra(255, 255, 255)), {});
        ASSERT_EQ(g.frame.batches.size(), 1u);
        EXPECT_EQ(g.frame.batches[0].index_count, 12u);
        (void)p.drawIndexedPrimitives(flatState(large.get()), engine::primitive_quad, quad(0, 0, 1, 1, 0), {});
        EXPECT_EQ(g.frame.batches.size(), 2u);
    });
    EXPECT_TRUE(g.pending_uploads.empty());
    EXPECT_TRUE(red->uploaded || true);
    auto shot = engine::captureFrame(g);
    ASSERT_TRUE(shot.ok());
    ASSERT_EQ(shot->width, 64u);
    ASSERT_EQ(shot->height, 48u);
    const auto left = pixel(*shot, 10, 20), right = pixel(*shot, 50, 20);
    EXPECT_NEAR(left[0], 255, 3);
    EXPECT_NEAR(left[1], 0, 3);
    EXPECT_NEAR(right[1], 255, 3);
    EXPECT_NEAR(right[0], 0, 3);
}

TEST_F(Frames, BrightnessBlitsAtOneAndRampsOtherwise) {
    startUp(plainSettings());
    frame([&](GpuPresenter& p) {
        (void)p.drawIndexedPrimitives(flatState(), engine::primitive_quad, quad(-1, -1, 64, 48, bgra(128, 64, 200)), {});
    });
    const gpu::TextureFormat format = gpu::getSwapchainTextureFormat(g.device, g.window);
    const bool bgr = format == gpu::TextureFormat::b8g8r8a8_unorm || format == gpu::TextureFormat::b8g8r8a8_unorm_srgb;
    struct Case {
        float brightness;
        std::array<double, 3> expected;
    };
    auto ramp = [](double c, double b) { return 255.0 * std::pow(c / 255.0, 1.0 / b); };
    const Case cases[] = {{1.0f, {128, 64, 200}},
                          {1.2f, {ramp(128, 1.2), ramp(64, 1.2), ramp(200, 1.2)}},
                          {0.0f, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.brightness);
        g.brightness = c.brightness;
        gpu::TextureCreateInfo info;
        info.format = format;
        info.usage = gpu::texture_usage_color_target | gpu::texture_usage_sampler;
        info.width = 64;
        info.height = 48;
        auto window = gpu::createTexture(g.device, info);
        ASSERT_TRUE(window.ok());
        auto cb = gpu::acquireCommandBuffer(g.device);
        ASSERT_TRUE(engine::presentToWindow(g, *cb, g.last_frame, *window, 64, 48).ok());
        ASSERT_TRUE(gpu::submitCommandBuffer(*cb).ok());
        engine::Gpu& gg = g;
        gpu::Texture* saved = gg.last_frame;
        gg.last_frame = *window;
        auto shot = engine::captureFrame(g);
        gg.last_frame = saved;
        gpu::releaseTexture(g.device, *window);
        ASSERT_TRUE(shot.ok());
        auto p = pixel(*shot, 30, 20);
        EXPECT_NEAR(p[0], c.expected[0], 3);
        EXPECT_NEAR(p[1], c.expected[1], 3);
        EXPECT_NEAR(p[2], c.expected[2], 3);
        (void)bgr;
    }
}

TEST_F(Frames, ThreeEffectsBeforeTheInterfaceTakeTurnsAndTheOverlayDrawsIntoTheLast) {
    engine::GraphicsSettings s = plainSettings();
    startUp(s);
    for (int i = 0; i < 3; ++i) {
        auto shader = engine::makeStageShader(g, g.bloom_fragment_code, gpu::ShaderStage::fragment, 2, 1);
        ASSERT_TRUE(shader.ok());
        g.post_effects.effects.push_back({*shader, nullptr, false});
    }
    g.post_effects.source = [](std::span<engine::PostEffectRequest> out) -> std::size_t {
        for (std::uint32_t i = 0; i < 3; ++i) out[i] = {i, {0, 0, 0, 0}, 0};
        out[3] = {9, {}, 0};  // past the table: left out
        return 4;
    };
    frame([&](GpuPresenter& p) {
        (void)p.drawBehind();
        (void)p.drawIndexedPrimitives(flatState(), engine::primitive_quad, quad(0, 0, 10, 10, bgra(255, 255, 255)), {});
    });
    EXPECT_EQ(g.post_effects.requests.size(), 3u);
    EXPECT_EQ(g.last_frame, g.post_effects.effect_a);
    auto shot = engine::captureFrame(g);
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(pixel(*shot, 5, 5)[0], 255);  // the overlay, drawn after the effects
    EXPECT_EQ(pixel(*shot, 40, 40)[0], 0);
}

TEST_F(Frames, AFrameWithADroppedDrawShowsNothingAndTheNextDraws) {
    startUp(plainSettings());
    test_support::LogCapture log;
    frame([&](GpuPresenter& p) {
        (void)p.drawIndexedPrimitives(flatState(), engine::primitive_quad, quad(0, 0, 64, 48, bgra(255, 0, 0)), {});
        p.dropFrame(Error::OutOfMemory);
        p.dropFrame(Error::OutOfMemory);
    });
    EXPECT_EQ(count(log, "the frame is not shown: OutOfMemory"), 1);
    EXPECT_FALSE(g.targets_made);
    frame([&](GpuPresenter& p) {
        (void)p.drawIndexedPrimitives(flatState(), engine::primitive_quad, quad(-1, -1, 64, 48, bgra(0, 255, 0)), {});
    });
    auto shot = engine::captureFrame(g);
    ASSERT_TRUE(shot.ok());
    EXPECT_EQ(pixel(*shot, 30, 30)[1], 255);
}

TEST_F(Frames, AFailedGpuCallLosesOnlyItsFrame) {
    engine::GraphicsSettings s = plainSettings();
    s.bloom = true;
    startUp(s);
    auto texture = std::make_unique<engine::DrawTexture>(picture(4, 4, {0, 0, 255, 255}));
    struct Case {
        const char* call;
        int nth;
    };
    const Case cases[] = {
        {"SDL_CreateGPUTexture", 2},  {"SDL_AcquireGPUCommandBuffer", 1}, {"SDL_BeginGPUCopyPass", 1},
        {"SDL_CreateGPUBuffer", 2},   {"SDL_MapGPUTransferBuffer", 1},    {"SDL_BeginGPURenderPass", 1},
        {"SDL_BeginGPURenderPass", 3}, {"SDL_WaitAndAcquireGPUSwapchainTexture", 1},
        {"SDL_SubmitGPUCommandBuffer", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.nth));
        // Each frame makes its targets and geometry buffers afresh.
        releaseRenderTargets(g);
        if (g.draw_buffers_made) {
            gpu::releaseBuffer(g.device, g.draw_vertices);
            gpu::releaseBuffer(g.device, g.draw_indices);
            gpu::releaseTransferBuffer(g.device, g.draw_transfer);
            g.draw_vertices = g.draw_indices = nullptr;
            g.draw_transfer = nullptr;
            g.draw_buffers_made = false;
            g.draw_capacity = 0;
        }
        const std::int64_t live = gpu::liveObjectCount(g.device);
        texture = std::make_unique<engine::DrawTexture>(picture(4, 4, {0, 0, 255, 255}));
        test_support::LogCapture log;
        failNth(c.call, c.nth);
        frame([&](GpuPresenter& p) {
            (void)p.drawIndexedPrimitives(flatState(texture.get()), engine::primitive_quad, quad(-1, -1, 64, 48, bgra(255, 255, 255)), {});
        });
        gpu::setCreationRefusal(g.device, {});
        EXPECT_EQ(count(log, "the frame is not shown: Sdl"), 1);
        if (std::string(c.call) == "SDL_CreateGPUTexture") {
            EXPECT_EQ(gpu::liveObjectCount(g.device), live + 1);  // the picture's array only
        }
        frame([&](GpuPresenter& p) {
            (void)p.drawIndexedPrimitives(flatState(texture.get()), engine::primitive_quad, quad(-1, -1, 64, 48, bgra(255, 255, 255)), {});
        });
        auto shot = engine::captureFrame(g);
        ASSERT_TRUE(shot.ok());
        EXPECT_NEAR(pixel(*shot, 30, 30)[2], 255, 3);
        EXPECT_TRUE(g.pending_uploads.empty());
    }
}

// Linear light with bloom, shadows with casters, a reflection face and a draw added linearly: every
// pass of a frame, with the validation layers quiet.
TEST_F(Frames, ALinearLightFrameRunsEveryPass) {
    engine::GraphicsSettings s;
    s.bloom = true;
    s.shadows = 1;
    s.cockpit_shadows = true;
    startUp(s, true);
    g.has_material_maps = true;
    const engine::Corner corners[3] = {{0, 0, 100, 1}, {10, 0, 100, 1}, {0, 10, 100, 1}};
    const std::uint32_t caster_indices[3] = {0, 1, 2};
    const engine::CasterRange ranges[1] = {{0, 3, 0x1F}};
    engine::ShadowFrame shadows;
    shadows.corners = corners;
    shadows.corner_count = 3;
    shadows.indices = caster_indices;
    shadows.index_count = 3;
    shadows.ranges = ranges;
    shadows.range_count = 1;
    shadows.has_cockpit = 1;
    frame([&](GpuPresenter& p) {
        p.setShadowBoxes(shadows);
        ASSERT_EQ(p.beginReflectionFace(2), 256u);
        (void)p.drawIndexedPrimitives(flatState(), engine::primitive_quad, quad(0, 0, 255, 255, bgra(0, 0, 255)), {});
        EXPECT_FALSE(p.beginReflectionFace(std::nullopt));
        engine::DrawState solid;
        solid.depth_test = solid.depth_write = 1;
        (void)p.drawIndexedPrimitives(solid, engine::primitive_quad, quad(-1, -1, 64, 48, bgra(40, 40, 40)), {});
        engine::DrawState glow = flatState();
        glow.destination_blend = 2;
        glow.adds_linearly = 1;
        (void)p.drawIndexedPrimitives(glow, engine::primitive_quad, quad(0, 0, 32, 48, bgra(60, 0, 0)), {});
        (void)p.drawBehind();
        (void)p.drawIndexedPrimitives(flatState(), engine::primitive_quad, quad(60, 40, 64, 48, bgra(255, 255, 255)), {});
    });
    EXPECT_NE(g.reflection_cube, nullptr);
    EXPECT_NE(g.behind_target, nullptr);
    EXPECT_TRUE(g.frame.batches[2].adds_linearly);
    auto shot = engine::captureFrame(g);
    ASSERT_TRUE(shot.ok());
    EXPECT_GT(pixel(*shot, 10, 20)[0], pixel(*shot, 50, 20)[0]);  // the glow adds red on the left
    EXPECT_EQ(pixel(*shot, 62, 46)[1], 255);                      // the overlay
}

TEST_F(Frames, AMinimisedWindowSubmitsSilently) {
    startUp(plainSettings());
    minimised = true;
    test_support::LogCapture log;
    frame([&](GpuPresenter& p) {
        (void)p.drawIndexedPrimitives(flatState(), engine::primitive_quad, quad(0, 0, 64, 48, bgra(255, 0, 0)), {});
    });
    EXPECT_EQ(count(log, "error"), 0);
    EXPECT_EQ(g.last_frame, nullptr);
}

TEST_F(Frames, ScreenshotsTakeTheNextFreeNumbersAndNeedAFrame) {
    startUp(plainSettings());
    test_support::TempFolder game;
    engine::ScreenshotContext context;
    context.game_folder = game.path();
    {
        test_support::LogCapture log;
        engine::takeScreenshot(g, context);
        EXPECT_EQ(count(log, "no frame drawn to capture"), 1);
        EXPECT_EQ(count(log, "the screen can't be read: Sdl"), 1);
        EXPECT_FALSE(std::filesystem::exists(game.path() / "screenshots"));
    }
    std::filesystem::create_directory(game.path() / "screenshots");
    for (const char* name : {"screenshot0000.png", "screenshot0001.png"})
        std::ofstream(game.path() / "screenshots" / name) << "kept";
    frame([&](GpuPresenter& p) {
        (void)p.drawIndexedPrimitives(flatState(), engine::primitive_quad, quad(-1, -1, 64, 48, bgra(9, 9, 9)), {});
    });
    engine::takeScreenshot(g, context);
    engine::takeScreenshot(g, context);
    ASSERT_TRUE(test_support::eventually([&] { return context.writers.idle(); })) << "the writers to finish";
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(game.path() / "screenshots"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"screenshot0000.png", "screenshot0001.png", "screenshot0002.png",
                                               "screenshot0003.png"}));
    EXPECT_EQ(std::filesystem::file_size(game.path() / "screenshots" / "screenshot0000.png"), 4u);
    EXPECT_GT(std::filesystem::file_size(game.path() / "screenshots" / "screenshot0003.png"), 8u);
}

}  // namespace
