// A `Gpu` on a headless device (Mesa's software Vulkan where no GPU is present) with Vulkan's
// validation layers on: a validation error, or a GPU object still alive when the test ends,
// fails the test.
#pragma once
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/kelvane/gpu/engine_shaders.h"
#include "engine/kelvane/gpu/gpu_pipelines.h"
#include "engine/kelvane/gpu/gpu_state.h"
#include "engine/kelvane/gpu/gpu_textures.h"
#include "engine/kelvane/gpu/graphics_settings.h"
#include "platform/gpu/gpu.h"

namespace kelvane_test {

namespace gpu = platform::gpu;

using Pixel = std::array<float, 4>;

inline float halfToFloat(std::uint16_t h) {
    const int exponent = (h >> 10) & 0x1F, mantissa = h & 0x3FF;
    const float value =
        exponent == 0 ? std::ldexp(float(mantissa), -24) : std::ldexp(float(mantissa | 0x400), exponent - 25);
    return (h & 0x8000) ? -value : value;
}

class GpuFixture : public ::testing::Test {
protected:
    void SetUp() override {
        gpu::DeviceOptions options;
        options.debug_mode = true;
        options.on_validation_error = [this](std::string_view text) { validation_errors_.emplace_back(text); };
        auto made = gpu::createDevice(options);
        if (!made) GTEST_SKIP() << "no Vulkan device on this machine: " << made.failure().message();
        g.device = *made;
        g.capabilities.supports_present_mode = [](gpu::PresentMode) { return true; };
        g.capabilities.set_present_mode = [this](gpu::PresentMode mode) -> gpu::GpuResult<void> {
            present_modes.push_back(mode);
            return {};
        };
    }

    void TearDown() override {
        if (!g.device) return;
        gpu::setCreationRefusal(g.device, {});
        for (gpu::Texture* t : pictures_) gpu::releaseTexture(g.device, t);
        if (!g.released) engine::releaseGpuResources(g);
        EXPECT_EQ(gpu::liveObjectCount(g.device), 0) << "GPU objects left alive";
        gpu::destroyDevice(g.device);
        for (const std::string& e : validation_errors_) ADD_FAILURE() << "Vulkan validation error: " << e;
    }

    // The device shader and the drawing state of start-up, with `settings`; without the standard
    // pipelines where the test draws only variants it makes itself, which keeps it quick on a
    // software device.
    void startUp(const engine::GraphicsSettings& settings, bool linear_light = false, bool standard_pipelines = true) {
        g.settings = settings;
        g.linear_light = linear_light;
        g.standard_pipelines_at_set_up = standard_pipelines;
        ASSERT_TRUE(engine::makeEngineShaders(g, {}).ok());
        ASSERT_TRUE(engine::setUpGpuDrawing(g).ok());
    }

    // Refuses every creation named `function` while `refusing` is set.
    void refuse(std::string_view function) {
        std::string name(function);
        gpu::setCreationRefusal(g.device, [name](std::string_view f) { return f == name; });
    }
    void refuseNothing() { gpu::setCreationRefusal(g.device, {}); }

    gpu::CommandBuffer* commands() {
        auto cb = gpu::acquireCommandBuffer(g.device);
        EXPECT_TRUE(cb.ok());
        return cb ? *cb : nullptr;
    }

    void submitAndWait(gpu::CommandBuffer* cb) {
        auto fence = gpu::submitCommandBufferAndAcquireFence(cb);
        ASSERT_TRUE(fence.ok());
        gpu::Fence* f = *fence;
        ASSERT_TRUE(gpu::waitForFences(g.device, true, {&f, 1}).ok());
        gpu::releaseFence(g.device, f);
    }

    // The bytes of level 0, layer 0 of `texture` (w x h, `bytes_per_pixel` each).
    std::vector<std::uint8_t> readBack(gpu::Texture* texture, std::uint32_t w, std::uint32_t h,
                                       std::uint32_t bytes_per_pixel) {
        const std::uint32_t size = w * h * bytes_per_pixel;
        auto tb = gpu::createTransferBuffer(g.device, {gpu::TransferBufferUsage::download, size});
        EXPECT_TRUE(tb.ok());
        gpu::CommandBuffer* cb = commands();
        auto pass = gpu::beginCopyPass(cb);
        EXPECT_TRUE(pass.ok());
        gpu::TextureRegion region;
        region.texture = texture;
        region.w = w;
        region.h = h;
        gpu::downloadFromTexture(*pass, region, {*tb, 0, 0, 0});
        gpu::endCopyPass(*pass);
        submitAndWait(cb);
        auto mapped = gpu::mapTransferBuffer(g.device, *tb, false);
        std::vector<std::uint8_t> bytes(size);
        std::memcpy(bytes.data(), *mapped, size);
        gpu::unmapTransferBuffer(g.device, *tb);
        gpu::releaseTransferBuffer(g.device, *tb);
        return bytes;
    }

    // An rgba8 2D texture of w x h pixels holding `rgba`, released when the test ends; layer
    // `layer` of a texture that has more (a cube's face, say) when `into` is given.
    gpu::Texture* picture(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& rgba,
                          gpu::Texture* into = nullptr, std::uint32_t layer = 0) {
        gpu::Texture* texture = into;
        if (!texture) {
            gpu::TextureCreateInfo info;
            info.width = w;
            info.height = h;
            auto made = gpu::createTexture(g.device, info);
            EXPECT_TRUE(made.ok());
            if (!made) return nullptr;
            texture = *made;
            pictures_.push_back(texture);
        }
        auto tb = gpu::createTransferBuffer(g.device, {gpu::TransferBufferUsage::upload, std::uint32_t(rgba.size())});
        auto mapped = gpu::mapTransferBuffer(g.device, *tb, false);
        std::memcpy(*mapped, rgba.data(), rgba.size());
        gpu::unmapTransferBuffer(g.device, *tb);
        gpu::CommandBuffer* cb = commands();
        auto pass = gpu::beginCopyPass(cb);
        gpu::TextureRegion region;
        region.texture = texture;
        region.layer = layer;
        region.w = w;
        region.h = h;
        gpu::uploadToTexture(*pass, {*tb, 0, 0, 0}, region, false);
        gpu::endCopyPass(*pass);
        submitAndWait(cb);
        gpu::releaseTransferBuffer(g.device, *tb);
        return texture;
    }

    // A float target's pixels (R16G16B16A16 float).
    std::vector<Pixel> readBackHalves(gpu::Texture* texture, std::uint32_t w, std::uint32_t h) {
        const auto raw = readBack(texture, w, h, 8);
        std::vector<Pixel> pixels(std::size_t(w) * h);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            for (int c = 0; c < 4; ++c) {
                std::uint16_t half;
                std::memcpy(&half, raw.data() + i * 8 + c * 2, 2);
                pixels[i][c] = halfToFloat(half);
            }
        return pixels;
    }

    engine::Gpu g;
    std::vector<gpu::PresentMode> present_modes;

private:
    std::vector<gpu::Texture*> pictures_;
    std::vector<std::string> validation_errors_;
};

}  // namespace kelvane_test
