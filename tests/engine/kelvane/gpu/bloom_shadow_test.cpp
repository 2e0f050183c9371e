// The bloom's passes on known pictures against their arithmetic on the CPU, and the shadow maps'
// making and release.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "device_reference.h"
#include "engine/kelvane/gpu/bloom.h"
#include "engine/kelvane/gpu/shadow_maps.h"
#include "gpu_fixture.h"
#include "support/log_capture.h"

namespace {

using kelvane_test::GpuFixture;
namespace gpu = platform::gpu;
namespace ref = kelvane_test;

using kelvane_test::Pixel;

class BloomPasses : public GpuFixture {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        if (!g.device) return;
        engine::GraphicsSettings settings;
        settings.bloom = true;
        startUp(settings, true, false);
        ASSERT_NE(g.bloom_pipeline, nullptr);
        ASSERT_NE(g.output_pipeline, nullptr);
    }
    // One pass into a w x h target of the frame format (the output format for pass 3).
    std::vector<Pixel> pass(const engine::BloomFrame& frame, gpu::Texture* source, gpu::Texture* frame_image,
                            std::uint32_t w, std::uint32_t h) {
        const bool screen = frame.settings[0] == 3;
        gpu::TextureCreateInfo info;
        info.format = screen ? g.output_format : g.frame_format;
        info.usage = gpu::texture_usage_sampler | gpu::texture_usage_color_target;
        info.width = w;
        info.height = h;
        auto target = gpu::createTexture(g.device, info);
        EXPECT_TRUE(target.ok());
        gpu::CommandBuffer* cb = commands();
        gpu::ColorTargetInfo colour;
        colour.texture = *target;
        colour.load_op = gpu::LoadOp::clear;
        auto rp = gpu::beginRenderPass(cb, {&colour, 1}, nullptr);
        gpu::bindGraphicsPipeline(*rp, screen ? g.output_pipeline : g.bloom_pipeline);
        const gpu::TextureSamplerBinding samplers[2] = {{source, g.screen_sampler}, {frame_image, g.screen_sampler}};
        gpu::bindFragmentSamplers(*rp, 0, samplers);
        gpu::pushFragmentUniformData(cb, 0, &frame, sizeof frame);
        gpu::drawPrimitives(*rp, 3, 1, 0, 0);
        gpu::endRenderPass(*rp);
        submitAndWait(cb);
        std::vector<Pixel> pixels(w * h);
        if (screen) {
            const auto raw = readBack(*target, w, h, 4);
            for (std::size_t i = 0; i < pixels.size(); ++i)
                for (int c = 0; c < 4; ++c) pixels[i][c] = raw[i * 4 + c] / 255.0f;
        } else {
            pixels = readBackHalves(*target, w, h);
        }
        gpu::releaseTexture(g.device, *target);
        return pixels;
    }
};

constexpr float tolerance = 2.0f / 1024;

TEST_F(BloomPasses, TheBrightPartsPassTheThresholdPerChannelLessTheHeldLight) {
    // Pure red at 0.5 (128), a dim grey, and a pixel whose alpha holds all its light.
    const std::vector<std::uint8_t> rgba = {128, 0, 0, 0, 80, 80, 80, 0, 255, 255, 255, 255};
    gpu::Texture* source = picture(3, 1, rgba);
    engine::BloomFrame frame;
    frame.settings[3] = engine::bloom_threshold;
    frame.finish[2] = 1;
    const auto pixels = pass(frame, source, source, 3, 1);
    EXPECT_NEAR(pixels[0][0], 128 / 255.0f - 0.35f, tolerance);
    EXPECT_NEAR(pixels[0][1], 0, tolerance);
    EXPECT_NEAR(pixels[0][3], 1, tolerance);
    EXPECT_NEAR(pixels[1][0], 0, tolerance);
    EXPECT_NEAR(pixels[2][0], 0, tolerance);
    // Eased past the knee in a float frame.
    frame.finish[0] = 1;
    frame.finish[2] = 0;
    const auto eased = pass(frame, source, source, 3, 1);
    EXPECT_NEAR(eased[2][0], ref::shouldered(1.0f) - 0.35f, tolerance);
}

TEST_F(BloomPasses, TheBlurSpreadsALineByTheGaussianWeights) {
    std::vector<std::uint8_t> rgba(9 * 4, 0);
    rgba[4 * 4] = 255;
    for (int i = 0; i < 9; ++i) rgba[i * 4 + 3] = 255;
    gpu::Texture* source = picture(9, 1, rgba);
    engine::BloomFrame frame;
    frame.settings[0] = 1;
    frame.settings[1] = 1.0f / 9;
    const auto pixels = pass(frame, source, source, 9, 1);
    for (int x = 0; x < 9; ++x) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(pixels[x][0], ref::blur_weights[std::abs(x - 4)], tolerance);
        EXPECT_NEAR(pixels[x][3], 1, tolerance);
    }
}

TEST_F(BloomPasses, TheFinishAddsTheBloomAndDithersToEightBits) {
    gpu::Texture* bloom = picture(4, 4, std::vector<std::uint8_t>(64, 51));
    gpu::Texture* scene = picture(4, 4, std::vector<std::uint8_t>(64, 102));
    engine::BloomFrame frame;
    frame.settings[0] = 2;
    frame.settings[3] = engine::bloom_amount;
    frame.finish[1] = 1;
    const auto pixels = pass(frame, bloom, scene, 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const float c = 102 / 255.0f + 51 / 255.0f * 0.9f;
            EXPECT_NEAR(pixels[y * 4 + x][0], ref::dithered(c, x, y, 255), tolerance);
        }
}

TEST_F(BloomPasses, TheScreenPassAppliesTheBrightnessRamp) {
    gpu::Texture* frame_image = picture(2, 1, {64, 128, 192, 255, 255, 0, 10, 255});
    for (float brightness : {0.0f, 1.0f, 2.2f}) {
        SCOPED_TRACE(brightness);
        engine::BloomFrame frame;
        frame.settings[0] = 3;
        frame.settings[3] = brightness;
        const auto pixels = pass(frame, frame_image, frame_image, 2, 1);
        const float channels[3] = {64, 128, 192};
        for (int c = 0; c < 3; ++c) {
            const float expected = brightness > 0 ? std::pow(channels[c] / 255, 1 / brightness) : 0.0f;
            EXPECT_NEAR(pixels[0][c], expected, 1.0f / 255);
        }
    }
}

TEST_F(BloomPasses, BloomPipelinesThatCantBeMadeLeaveWhatWasMade) {
    gpu::releaseGraphicsPipeline(g.device, g.output_pipeline);
    g.output_pipeline = nullptr;
    const auto live = gpu::liveObjectCount(g.device);
    refuse("SDL_CreateGPUGraphicsPipeline");
    test_support::LogCapture log;
    EXPECT_EQ(engine::makeBloomPipelines(g).error(), Error::Sdl);
    EXPECT_TRUE(log.hasLine("error(sdl): SDL_CreateGPUGraphicsPipeline: refused")) << log.text();
    EXPECT_NE(g.bloom_pipeline, nullptr);
    EXPECT_EQ(gpu::liveObjectCount(g.device), live);
}

class Shadows : public GpuFixture {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        if (!g.device) return;
        ASSERT_TRUE(engine::makeEngineShaders(g, {}).ok());
    }
};

TEST_F(Shadows, LevelOffIsOneTexelWithoutADepthPass) {
    auto off = engine::makeShadows(g, 0, g.shadow_vertex_code, g.shadow_fragment_code);
    ASSERT_TRUE(off.ok());
    EXPECT_NE(off->maps, nullptr);
    EXPECT_NE(off->sampler, nullptr);
    EXPECT_EQ(off->pipeline, nullptr);
    EXPECT_EQ(off->vertex_shader, nullptr);
    EXPECT_EQ(engine::shadowMapSize(0), 1u);
    EXPECT_EQ(engine::shadowMapSize(1), 1024u);
    EXPECT_EQ(engine::shadowMapSize(2), 4096u);
    engine::releaseShadows(*off, g.device);
}

TEST_F(Shadows, WithoutD32ForSampledArraysTheMapsAreD16) {
    g.capabilities.supports_format = [](gpu::TextureFormat f, gpu::TextureType, std::uint32_t) {
        return f != gpu::TextureFormat::d32_float;
    };
    auto low = engine::makeShadows(g, 1, g.shadow_vertex_code, g.shadow_fragment_code);
    ASSERT_TRUE(low.ok());
    EXPECT_EQ(low->format, gpu::TextureFormat::d16_unorm);
    EXPECT_NE(low->pipeline, nullptr);
    engine::releaseShadows(*low, g.device);
}

TEST_F(Shadows, AFailureAtAnyStepLeavesNothingMade) {
    const auto live = gpu::liveObjectCount(g.device);
    for (const char* call : {"SDL_CreateGPUTexture", "SDL_CreateGPUSampler", "SDL_CreateGPUShader",
                             "SDL_CreateGPUGraphicsPipeline"}) {
        SCOPED_TRACE(call);
        refuse(call);
        test_support::LogCapture log;
        auto made = engine::makeShadows(g, 2, g.shadow_vertex_code, g.shadow_fragment_code);
        EXPECT_EQ(made.error(), Error::Sdl);
        EXPECT_TRUE(log.hasLine(std::string("error(sdl): ") + call + ": refused")) << log.text();
        EXPECT_EQ(gpu::liveObjectCount(g.device), live);
    }
}

TEST_F(Shadows, AWeakerCasterKeepsItsShareOfEachFourByFourTexels) {
    auto low = engine::makeShadows(g, 1, g.shadow_vertex_code, g.shadow_fragment_code);
    ASSERT_TRUE(low.ok());
    g.shadows = *low;
    struct Case {
        float strength;
        int kept;
    } cases[] = {{1, 16}, {0.5f, 8}, {0, 0}, {0.25f, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.strength);
        // One triangle over the whole map at depth 0.5.
        const float corners[3][4] = {{-1, -1, 0, c.strength}, {3, -1, 0, c.strength}, {-1, 3, 0, c.strength}};
        auto buffer = gpu::createBuffer(g.device, {gpu::buffer_usage_vertex, sizeof corners});
        auto tb = gpu::createTransferBuffer(g.device, {gpu::TransferBufferUsage::upload, sizeof corners});
        auto mapped = gpu::mapTransferBuffer(g.device, *tb, false);
        std::memcpy(*mapped, corners, sizeof corners);
        gpu::unmapTransferBuffer(g.device, *tb);
        gpu::CommandBuffer* cb = commands();
        auto copy = gpu::beginCopyPass(cb);
        gpu::uploadToBuffer(*copy, {*tb, 0}, {*buffer, 0, sizeof corners}, false);
        gpu::endCopyPass(*copy);
        gpu::DepthStencilTargetInfo depth;
        depth.texture = g.shadows.maps;
        depth.clear_depth = 1;
        depth.load_op = gpu::LoadOp::clear;
        auto pass = gpu::beginRenderPass(cb, {}, &depth);
        ASSERT_TRUE(pass.ok());
        gpu::bindGraphicsPipeline(*pass, g.shadows.pipeline);
        gpu::BufferBinding vb{*buffer, 0};
        gpu::bindVertexBuffers(*pass, 0, {&vb, 1});
        const float rows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0.5f}};
        gpu::pushVertexUniformData(cb, 0, rows, sizeof rows);
        gpu::drawPrimitives(*pass, 3, 1, 0, 0);
        gpu::endRenderPass(*pass);
        submitAndWait(cb);
        const auto raw = readBack(g.shadows.maps, 4, 4, g.shadows.format == gpu::TextureFormat::d32_float ? 4 : 2);
        int kept = 0;
        for (int i = 0; i < 16; ++i) {
            float d = 1;
            if (g.shadows.format == gpu::TextureFormat::d32_float) {
                std::memcpy(&d, raw.data() + i * 4, 4);
            } else {
                std::uint16_t u;
                std::memcpy(&u, raw.data() + i * 2, 2);
                d = u / 65535.0f;
            }
            kept += d < 0.75f;
        }
        EXPECT_EQ(kept, c.kept);
        gpu::releaseBuffer(g.device, *buffer);
        gpu::releaseTransferBuffer(g.device, *tb);
    }
}

}  // namespace
