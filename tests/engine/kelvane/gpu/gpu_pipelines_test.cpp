// Graphics pipelines: the key's equality and hash, the standard keys, the sample count and the
// variants a device refuses.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/kelvane/gpu/gpu_pipelines.h"
#include "engine/kelvane/gpu/shader_variants.h"
#include "gpu_fixture.h"
#include "platform/sdl.h"
#include "platform/window.h"
#include "support/log_capture.h"

namespace {

using engine::PipelineKey;
using kelvane_test::GpuFixture;
namespace gpu = platform::gpu;

PipelineKey key(bool blend, std::uint32_t src, std::uint32_t dst) {
    PipelineKey k;
    k.blend = blend;
    k.src_blend = src;
    k.dst_blend = dst;
    return k;
}

TEST(PipelineKey, EqualityAndHashFollowTheComparedFieldsOnly) {
    struct Case {
        const char* what;
        PipelineKey a, b;
        bool equal;
    };
    PipelineKey variant = key(false, 0, 0);
    variant.variant = 3;
    PipelineKey depth_low_bit = key(false, 0, 0);
    depth_low_bit.depth_test = true;
    const Case cases[] = {
        {"factors ignored with blending off", key(false, 5, 6), key(false, 2, 2), true},
        {"factors count with blending on", key(true, 5, 6), key(true, 2, 2), false},
        {"same factors with blending on", key(true, 5, 6), key(true, 5, 6), true},
        {"blending on and off differ", key(true, 0, 0), key(false, 0, 0), false},
        {"the variant counts", variant, key(false, 0, 0), false},
        {"depth test counts", depth_low_bit, key(false, 0, 0), false},
    };
    engine::PipelineKeyHash hash;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.a == c.b, c.equal);
        if (c.equal) {
            EXPECT_EQ(hash(c.a), hash(c.b));
        }
    }
}

TEST(PipelineKey, StandardKeysAreSeventyFiveDistinctWithHeldBloomOnlyOnOpaqueSceneTargets) {
    for (bool holds : {false, true}) {
        const auto keys = engine::standardPipelineKeys(holds);
        std::set<std::uint64_t> distinct;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            SCOPED_TRACE(i);
            const PipelineKey& k = keys[i];
            distinct.insert(k.packed());
            const bool held = holds && !k.blend && (k.target == 0 || k.target == 3);
            EXPECT_EQ(k.alpha, held ? 1 : 0);
            EXPECT_EQ(k.variant, 0);
        }
        EXPECT_EQ(distinct.size(), engine::standard_pipeline_count);
        // 61-63: depth test and write, 64-75: depth test only; all on the scene's target.
        EXPECT_TRUE(keys[60].depth_test && keys[60].depth_write && keys[60].topology == 0);
        EXPECT_TRUE(keys[63].depth_test && !keys[63].depth_write && keys[63].blend && keys[63].src_blend == 2);
        EXPECT_EQ(keys[74].target, 0);
        EXPECT_EQ(keys[59].target, 3);
    }
}

class Pipelines : public GpuFixture {};

TEST_F(Pipelines, SampleCountIsTheLargestBothFormatsSupportUpToTheWish) {
    const auto colour = gpu::TextureFormat::r8g8b8a8_unorm, depth = gpu::TextureFormat::d32_float;
    // Colour up to 4 samples, depth up to 2.
    g.capabilities.supports_samples = [&](gpu::TextureFormat f, gpu::SampleCount c) {
        return f == colour ? c <= gpu::SampleCount::four : c <= gpu::SampleCount::two;
    };
    struct Case {
        std::uint32_t wanted;
        gpu::SampleCount expected;
    } cases[] = {{8, gpu::SampleCount::two}, {3, gpu::SampleCount::two}, {1, gpu::SampleCount::one},
                 {0, gpu::SampleCount::one}, {2, gpu::SampleCount::two}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wanted);
        EXPECT_EQ(engine::supportedSampleCount(g, colour, depth, c.wanted), c.expected);
    }
    g.capabilities.supports_samples = {};
}

TEST_F(Pipelines, StartUpMakesTheStandardKeysAndKeysDifferingInIgnoredFactorsShareOne) {
    engine::GraphicsSettings settings;
    settings.samples = 4;
    startUp(settings);
    EXPECT_EQ(g.pipelines.size(), engine::standard_pipeline_count);
    const auto keys = engine::standardPipelineKeys(g.frame_alpha_holds_bloom);
    for (const PipelineKey& k : keys) EXPECT_NE(engine::findPipeline(g.pipelines, k), nullptr);
    PipelineKey odd = keys[0];
    odd.src_blend = 5;
    odd.dst_blend = 6;
    auto same = engine::makeVariantPipelines(g, odd);
    ASSERT_TRUE(same.ok());
    EXPECT_EQ(*same, engine::findPipeline(g.pipelines, keys[0]));
    EXPECT_EQ(g.pipelines.size(), engine::standard_pipeline_count);
}

TEST_F(Pipelines, AVariantTheDeviceRefusesIsDroppedOnceAndWarnedOnce) {
    startUp({});
    auto variant = engine::makeStageShader(g, engine::engineStageCode(engine::EngineShader::device,
                                                                      gpu::ShaderStage::fragment, {}),
                                           gpu::ShaderStage::fragment, 7, 4);
    ASSERT_TRUE(variant.ok());
    g.variant_shaders[7] = *variant;
    int refusals = 1;
    gpu::setCreationRefusal(g.device, [&](std::string_view f) {
        return f == "SDL_CreateGPUGraphicsPipeline" && refusals-- > 0;
    });
    test_support::LogCapture log;
    PipelineKey k;
    k.variant = 7;
    auto first = engine::makeVariantPipelines(g, k);
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(g.variant_shaders.count(7), 0u);
    k.topology = 1;
    ASSERT_TRUE(engine::makeVariantPipelines(g, k).ok());
    const std::string warning =
        "warning(gpu): a mod's surface or lighting function is left out: the GPU can't draw with it: refused";
    EXPECT_TRUE(log.hasLine(warning)) << log.text();
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
}

TEST_F(Pipelines, APipelineThatCantBeMadeIsSdlAndLeavesNothing) {
    startUp({});
    const auto before = gpu::liveObjectCount(g.device);
    refuse("SDL_CreateGPUGraphicsPipeline");
    test_support::LogCapture log;
    PipelineKey k;
    k.topology = 1;
    k.target = 2;
    k.blend = true;
    k.src_blend = 1;
    k.dst_blend = 5;
    auto made = engine::makeVariantPipelines(g, k);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error(), Error::Sdl);
    EXPECT_TRUE(log.hasLine("error(sdl): SDL_CreateGPUGraphicsPipeline: refused")) << log.text();
    EXPECT_EQ(gpu::liveObjectCount(g.device), before);
    EXPECT_EQ(engine::findPipeline(g.pipelines, k), nullptr);
}

TEST_F(Pipelines, TheReflectionsCubeIsSixSquareFaces) {
    auto cube = engine::makeTargetTexture(g.device, gpu::TextureFormat::r8g8b8a8_unorm, 16, 5,
                                          gpu::texture_usage_sampler | gpu::texture_usage_color_target);
    ASSERT_TRUE(cube.ok());
    gpu::releaseTexture(g.device, *cube);
    refuse("SDL_CreateGPUTexture");
    test_support::LogCapture log;
    EXPECT_EQ(engine::makeTargetTexture(g.device, gpu::TextureFormat::r8g8b8a8_unorm, 16, 1,
                                        gpu::texture_usage_sampler).error(),
              Error::Sdl);
    EXPECT_TRUE(log.contains("error(sdl): SDL_CreateGPUTexture: refused"));
}

TEST_F(Pipelines, ReleasingAVariantTakesItsPipelinesAndShaderAndLeavesTheRest) {
    startUp({});
    const shader_compiler::ShaderCache no_cache{{}, false};
    const engine::ModFunction paint{
        "mod/paint.glsl", {{"mod/paint.glsl", "void surface(inout Surface s, vec4 parameters, float time) {}\n", 1}}};
    auto compiled = engine::compileVariantFragment(no_cache, engine::engineDeviceSplit(), nullptr, &paint);
    ASSERT_TRUE(compiled.ok());
    ASSERT_TRUE(compiled->compiled) << compiled->message;
    for (std::uint16_t id : {3, 4}) {
        ASSERT_TRUE(engine::makeVariantShader(g, id, *compiled).ok());
        for (std::uint8_t topology : {1, 2}) {
            PipelineKey k;
            k.variant = id;
            k.topology = topology;
            ASSERT_TRUE(engine::makeVariantPipelines(g, k).ok());
        }
    }
    const std::size_t pipelines = g.pipelines.size();
    const auto live = gpu::liveObjectCount(g.device);
    engine::releaseVariantObjects(g, 9);  // nothing made with it
    engine::releaseVariantObjects(g, 0);  // the device shader's own
    EXPECT_EQ(g.pipelines.size(), pipelines);
    EXPECT_EQ(gpu::liveObjectCount(g.device), live);

    engine::releaseVariantObjects(g, 3);
    EXPECT_EQ(g.pipelines.size(), pipelines - 2);
    EXPECT_EQ(gpu::liveObjectCount(g.device), live - 3);
    EXPECT_EQ(g.variant_shaders.count(3), 0u);
    EXPECT_EQ(g.variant_shaders.count(4), 1u);
    for (const auto& [k, pipeline] : g.pipelines) EXPECT_NE(k.variant, 3);

    // Made again under a kept id, the variant's old shader goes with the pipelines drawn with it.
    ASSERT_TRUE(engine::makeVariantShader(g, 4, *compiled).ok());
    EXPECT_EQ(g.pipelines.size(), pipelines - 4);
    EXPECT_EQ(gpu::liveObjectCount(g.device), live - 5);

    refuse("SDL_CreateGPUShader");
    test_support::LogCapture log;
    EXPECT_EQ(engine::makeVariantShader(g, 5, *compiled).error(), Error::Sdl);
    EXPECT_EQ(g.variant_shaders.count(5), 0u);
    EXPECT_EQ(gpu::liveObjectCount(g.device), live - 5);
    EXPECT_TRUE(log.hasLine("error(sdl): SDL_CreateGPUShader: refused")) << log.text();
}

// Stands in for the frame presenter: a texture of its own, and what the `Gpu` still holds when
// each of its parts is let go.
struct PresenterDouble : engine::PresenterObjects {
    engine::Gpu* g = nullptr;
    gpu::Texture* cube = nullptr;
    std::vector<std::string> steps;

    void releaseTextures(gpu::Device* device) override {
        steps.push_back("textures: pipelines " + std::to_string(g->pipelines.size()) + ", arrays listed " +
                        std::to_string(g->texture_arrays.size()) + ", first array's colour " +
                        (g->texture_arrays[0].colour ? "held" : "released"));
        gpu::releaseTexture(device, cube);
        cube = nullptr;
    }
    void freeLists() override {
        steps.push_back("lists: arrays listed " + std::to_string(g->texture_arrays.size()) + ", draw buffers " +
                        (g->draw_buffers_made ? "held" : "released"));
    }
    void releaseEffects(gpu::Device* device) override {
        steps.push_back(std::string("effects: draw buffers ") + (g->draw_vertices ? "held" : "released") +
                        ", shadows " + (g->shadows.maps ? "held" : "released") + ", variants " +
                        std::to_string(g->variant_shaders.size()) + ", device " + (device == g->device ? "given" : "none"));
    }
};

TEST_F(Pipelines, TeardownLetsThePresentersPartsGoInTheirPlaces) {
    startUp({});
    ASSERT_NE(g.shadows.maps, nullptr);
    ASSERT_FALSE(g.texture_arrays.empty());
    auto variant = engine::makeStageShader(g, engine::engineStageCode(engine::EngineShader::device,
                                                                      gpu::ShaderStage::fragment, {}),
                                           gpu::ShaderStage::fragment, 7, 4);
    ASSERT_TRUE(variant.ok());
    g.variant_shaders[3] = *variant;
    g.draw_vertices = *gpu::createBuffer(g.device, {gpu::buffer_usage_vertex, 64});
    g.draw_indices = *gpu::createBuffer(g.device, {gpu::buffer_usage_index, 64});
    g.draw_transfer = *gpu::createTransferBuffer(g.device, {gpu::TransferBufferUsage::upload, 128});
    g.draw_buffers_made = true;
    PresenterDouble presenter;
    presenter.g = &g;
    presenter.cube = *gpu::createTexture(g.device, {});
    g.presenter = &presenter;

    engine::releaseGpuResources(g);
    const std::vector<std::string> expected = {
        "textures: pipelines 0, arrays listed 1, first array's colour released",
        "lists: arrays listed 0, draw buffers held",
        "effects: draw buffers released, shadows released, variants 1, device given",
    };
    EXPECT_EQ(presenter.steps, expected);
    EXPECT_TRUE(g.released);
    EXPECT_FALSE(g.draw_buffers_made);
    EXPECT_EQ(gpu::liveObjectCount(g.device), 0);
}

TEST_F(Pipelines, TeardownWithoutAPresenterOrDrawBuffersReleasesTheRest) {
    startUp({});
    engine::releaseGpuResources(g);
    EXPECT_TRUE(g.released);
    EXPECT_EQ(gpu::liveObjectCount(g.device), 0);
}

TEST(Video, ShutDownLetsTheDeviceAndTheWindowGoAndQuitsSdl) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_TRUE(platform::initSubSystem(platform::subsystem_video).ok());
    auto window = platform::createWindow("Obrynth", 64, 48, platform::window_hidden);
    ASSERT_TRUE(window.ok()) << window.failure().message();
    platform::Window held = std::move(*window);
    gpu::DeviceOptions options;
    auto device = gpu::createDevice(options);
    if (!device) {
        platform::quit();
        GTEST_SKIP() << "no Vulkan device on this machine: " << device.failure().message();
    }
    gpu::Device* made = *device;
    engine::shutDownVideo(held, made);
    EXPECT_EQ(made, nullptr);
    EXPECT_FALSE(held);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

}  // namespace
