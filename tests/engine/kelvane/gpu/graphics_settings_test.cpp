// Graphics settings while the game runs: each setting rebuilds only what it bakes in, and a
// setting that can't be applied leaves the GPU drawing as it did.
#include <gtest/gtest.h>

#include "engine/kelvane/gpu/bloom.h"
#include "engine/kelvane/gpu/shadow_maps.h"
#include "gpu_fixture.h"
#include "support/log_capture.h"

namespace {

using kelvane_test::GpuFixture;
namespace gpu = platform::gpu;

class Settings : public GpuFixture {
protected:
    // The pipelines by key, to tell kept pipelines from made ones.
    std::vector<std::pair<std::uint64_t, gpu::GraphicsPipeline*>> pipelines() const {
        std::vector<std::pair<std::uint64_t, gpu::GraphicsPipeline*>> all;
        for (const auto& [key, pipeline] : g.pipelines) all.emplace_back(key.packed(), pipeline);
        std::sort(all.begin(), all.end());
        return all;
    }
    // A stand-in render target, to see whether the targets were released.
    void makeTargets() {
        gpu::TextureCreateInfo info;
        info.usage = gpu::texture_usage_sampler | gpu::texture_usage_color_target;
        auto made = gpu::createTexture(g.device, info);
        ASSERT_TRUE(made.ok());
        g.scene_target = *made;
        g.targets_made = true;
    }
};

TEST_F(Settings, VsyncAloneTouchesNothingElse) {
    engine::GraphicsSettings settings;
    startUp(settings);
    makeTargets();
    const auto before = pipelines();
    gpu::Sampler* repeat = g.repeat_sampler;
    settings.vsync = false;
    engine::applyGraphicsSettings(g, settings);
    EXPECT_EQ(pipelines(), before);
    EXPECT_TRUE(g.targets_made);
    EXPECT_EQ(g.repeat_sampler, repeat);
    EXPECT_EQ(g.present_mode, gpu::PresentMode::immediate);
    ASSERT_FALSE(present_modes.empty());
    EXPECT_EQ(present_modes.back(), gpu::PresentMode::immediate);
}

TEST_F(Settings, PresentModeWithoutVsyncFallsFromImmediateToMailboxToVsync) {
    struct Case {
        bool immediate, mailbox;
        gpu::PresentMode expected;
    } cases[] = {{true, true, gpu::PresentMode::immediate},
                 {false, true, gpu::PresentMode::mailbox},
                 {false, false, gpu::PresentMode::vsync}};
    for (const Case& c : cases) {
        g.capabilities.supports_present_mode = [&](gpu::PresentMode m) {
            return m == gpu::PresentMode::immediate ? c.immediate : m == gpu::PresentMode::mailbox && c.mailbox;
        };
        EXPECT_EQ(engine::presentModeFor(g, false), c.expected);
        EXPECT_EQ(engine::presentModeFor(g, true), gpu::PresentMode::vsync);
    }
}

TEST_F(Settings, ARefusedPresentModeIsWarnedAndKept) {
    engine::GraphicsSettings settings;
    startUp(settings);
    g.capabilities.set_present_mode = [](gpu::PresentMode) -> gpu::GpuResult<void> {
        return gpu::GpuFailure{"SDL_SetGPUSwapchainParameters", "no such mode"};
    };
    test_support::LogCapture log;
    settings.vsync = false;
    engine::applyGraphicsSettings(g, settings);
    EXPECT_TRUE(log.hasLine("warning(gpu): vsync is left as it was: no such mode")) << log.text();
    EXPECT_EQ(g.present_mode, gpu::PresentMode::vsync);
}

TEST_F(Settings, SamplesTheDeviceCantGiveChangeOnlyTheRecordedValue) {
    engine::GraphicsSettings settings;
    settings.samples = 4;
    g.capabilities.supports_samples = [](gpu::TextureFormat, gpu::SampleCount c) { return c <= gpu::SampleCount::four; };
    startUp(settings);
    makeTargets();
    const auto before = pipelines();
    settings.samples = 8;
    engine::applyGraphicsSettings(g, settings);
    EXPECT_EQ(g.settings.samples, 8);
    EXPECT_EQ(g.sample_count, gpu::SampleCount::four);
    EXPECT_EQ(pipelines(), before);
    EXPECT_TRUE(g.targets_made);
    settings.samples = 2;
    engine::applyGraphicsSettings(g, settings);
    EXPECT_EQ(g.sample_count, gpu::SampleCount::two);
    EXPECT_FALSE(g.targets_made);
    EXPECT_EQ(g.pipelines.size(), engine::standard_pipeline_count);
}

TEST_F(Settings, BloomOffAndOnWithLinearLightChangesTheFrameFormat) {
    engine::GraphicsSettings settings;
    settings.bloom = true;
    startUp(settings, true);
    ASSERT_EQ(g.frame_format, gpu::TextureFormat::r16g16b16a16_float);
    EXPECT_TRUE(g.frame_alpha_holds_bloom);
    ASSERT_NE(g.bloom_pipeline, nullptr);
    const bool r11_drawable = gpu::textureSupportsFormat(
        g.device, gpu::TextureFormat::r11g11b10_ufloat, gpu::TextureType::t2d,
        gpu::texture_usage_sampler | gpu::texture_usage_color_target);

    settings.bloom = false;
    engine::applyGraphicsSettings(g, settings);
    EXPECT_EQ(g.frame_format, r11_drawable ? gpu::TextureFormat::r11g11b10_ufloat : gpu::TextureFormat::r16g16b16a16_float);
    EXPECT_FALSE(g.frame_alpha_holds_bloom);
    EXPECT_EQ(g.bloom_pipeline, nullptr);
    EXPECT_NE(g.output_pipeline, nullptr);
    if (r11_drawable) {
        // A new frame format: the map was emptied and holds the 75 keys without held bloom.
        EXPECT_EQ(g.pipelines.size(), engine::standard_pipeline_count);
        for (const auto& [key, pipeline] : g.pipelines) EXPECT_EQ(key.alpha, 0);
    }

    settings.bloom = true;
    engine::applyGraphicsSettings(g, settings);
    EXPECT_EQ(g.frame_format, gpu::TextureFormat::r16g16b16a16_float);
    EXPECT_TRUE(g.frame_alpha_holds_bloom);
    EXPECT_NE(g.bloom_pipeline, nullptr);
    for (const auto& k : engine::standardPipelineKeys(true)) EXPECT_NE(engine::findPipeline(g.pipelines, k), nullptr);
}

TEST_F(Settings, WithoutLinearLightTheBloomNeverChangesTheFrameFormat) {
    engine::GraphicsSettings settings;
    settings.bloom = false;
    startUp(settings);
    EXPECT_EQ(g.frame_format, gpu::TextureFormat::r8g8b8a8_unorm);
    settings.bloom = true;
    engine::applyGraphicsSettings(g, settings);
    EXPECT_EQ(g.frame_format, gpu::TextureFormat::r8g8b8a8_unorm);
    EXPECT_TRUE(g.frame_alpha_holds_bloom);
}

TEST_F(Settings, ABloomThatCantBeMadeGoesBackOffAsItWas) {
    struct Case {
        const char* what;
        bool linear_light;
        const char* refused;  // refused once
    } cases[] = {{"its shaders, made first without linear light", false, "SDL_CreateGPUShader"},
                 {"its pipeline, in a new frame format with linear light", true, "SDL_CreateGPUGraphicsPipeline"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        engine::releaseGpuResources(g);
        gpu::Device* device = g.device;
        engine::GpuCapabilities capabilities = g.capabilities;
        g = engine::Gpu{};
        g.device = device;
        g.capabilities = capabilities;
        engine::GraphicsSettings settings;
        settings.bloom = false;
        startUp(settings, c.linear_light);
        const gpu::TextureFormat format = g.frame_format;
        const auto live = gpu::liveObjectCount(g.device);
        const std::string refused = c.refused;
        int refusals = 1;
        gpu::setCreationRefusal(g.device, [&](std::string_view f) { return f == refused && refusals-- > 0; });
        test_support::LogCapture log;
        settings.bloom = true;
        engine::applyGraphicsSettings(g, settings);
        EXPECT_TRUE(log.hasLine("error(gpu): the bloom is left as it was: Sdl")) << log.text();
        EXPECT_TRUE(log.hasLine("error(sdl): " + refused + ": refused")) << log.text();
        EXPECT_FALSE(g.settings.bloom);
        EXPECT_EQ(g.frame_format, format);
        EXPECT_FALSE(g.frame_alpha_holds_bloom);
        for (const auto& k : engine::standardPipelineKeys(false))
            EXPECT_NE(engine::findPipeline(g.pipelines, k), nullptr);
        EXPECT_EQ(gpu::liveObjectCount(g.device), live);
        // Asked again, it is tried again.
        refuseNothing();
        engine::applyGraphicsSettings(g, settings);
        EXPECT_TRUE(g.settings.bloom);
        EXPECT_NE(g.bloom_pipeline, nullptr);
    }
}

TEST_F(Settings, ShadowLevelsFollowPixelLightingAndAFailureLeavesThemOff) {
    engine::GraphicsSettings settings;
    settings.shadows = 2;
    startUp(settings);
    EXPECT_EQ(g.shadows.level, 2);
    EXPECT_NE(g.shadows.pipeline, nullptr);

    settings.pixel_lighting = false;
    engine::applyGraphicsSettings(g, settings);
    EXPECT_EQ(g.shadows.level, 0);
    EXPECT_EQ(g.shadows.pipeline, nullptr);
    EXPECT_NE(g.shadows.maps, nullptr);

    settings.pixel_lighting = true;
    engine::applyGraphicsSettings(g, settings);
    EXPECT_EQ(g.shadows.level, 2);

    settings.shadows = 1;
    const auto live = gpu::liveObjectCount(g.device);
    refuse("SDL_CreateGPUGraphicsPipeline");
    test_support::LogCapture log;
    engine::applyGraphicsSettings(g, settings);
    EXPECT_TRUE(log.hasLine("error(gpu): the shadows are left out: Sdl")) << log.text();
    EXPECT_EQ(g.shadows.level, 0);
    // High's five objects went; off's map and sampler came.
    EXPECT_EQ(gpu::liveObjectCount(g.device), live - 5 + 2);
}

TEST_F(Settings, ShadowsThatCantBeMadeAtAllKeepTheOldOnes) {
    engine::GraphicsSettings settings;
    settings.shadows = 1;
    startUp(settings);
    gpu::Texture* maps = g.shadows.maps;
    refuse("SDL_CreateGPUSampler");
    test_support::LogCapture log;
    settings.shadows = 2;
    engine::applyGraphicsSettings(g, settings);
    EXPECT_TRUE(log.hasLine("error(gpu): the shadows are left out: Sdl")) << log.text();
    EXPECT_EQ(g.shadows.maps, maps);
    EXPECT_EQ(g.shadows.level, 1);
}

TEST_F(Settings, AFilterThatCantBeMadeLeavesTheSamplersAndTheFilter) {
    engine::GraphicsSettings settings;
    settings.filter = 1;
    startUp(settings);
    gpu::Sampler* repeat = g.repeat_sampler;
    const auto live = gpu::liveObjectCount(g.device);
    int allowed = 1;  // the repeat sampler is made, the clamp one refused
    gpu::setCreationRefusal(g.device, [&](std::string_view f) { return f == "SDL_CreateGPUSampler" && allowed-- <= 0; });
    test_support::LogCapture log;
    settings.filter = 0;
    engine::applyGraphicsSettings(g, settings);
    EXPECT_TRUE(log.hasLine("error(gpu): the texture filter is left as it was: Sdl")) << log.text();
    EXPECT_EQ(g.repeat_sampler, repeat);
    EXPECT_EQ(g.settings.filter, 1);
    EXPECT_EQ(gpu::liveObjectCount(g.device), live);
    refuseNothing();
    settings.filter = 2;
    engine::applyGraphicsSettings(g, settings);
    EXPECT_NE(g.repeat_sampler, repeat);
    EXPECT_EQ(g.settings.filter, 2);
}

TEST_F(Settings, SixteenBitColourDrawsInB5G6R5OrRgba8WithoutLinearLight) {
    engine::GraphicsSettings settings;
    settings.sixteen_bit = true;
    startUp(settings, true);
    EXPECT_FALSE(g.linear_light);
    EXPECT_EQ(g.depth_format, gpu::TextureFormat::d16_unorm);
    EXPECT_TRUE(g.frame_format == gpu::TextureFormat::b5g6r5_unorm || g.frame_format == gpu::TextureFormat::r8g8b8a8_unorm);
    EXPECT_EQ(g.output_format, g.frame_format);
}

TEST(Bloom, TargetsAreHalfTheFrameRoundedDownAtLeastOne) {
    EXPECT_EQ(engine::bloomTargetSide(1), 1u);
    EXPECT_EQ(engine::bloomTargetSide(3), 1u);
    EXPECT_EQ(engine::bloomTargetSide(5), 2u);
    EXPECT_EQ(engine::bloomTargetSide(640), 320u);
}

}  // namespace
