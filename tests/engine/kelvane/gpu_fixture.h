// A `Gpu` on a headless device (Mesa's software Vulkan where no GPU is present) with Vulkan's
// validation layers on: a validation error, or a GPU object still alive when the test ends,
// fails the test.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/kelvane/engine_shaders.h"
#include "engine/kelvane/gpu_pipelines.h"
#include "engine/kelvane/gpu_state.h"
#include "engine/kelvane/gpu_textures.h"
#include "engine/kelvane/graphics_settings.h"
#include "platform/gpu/gpu.h"

namespace kelvane_test {

namespace gpu = platform::gpu;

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
        if (!g.released) engine::releaseGpuResources(g);
        EXPECT_EQ(gpu::liveObjectCount(g.device), 0) << "GPU objects left alive";
        gpu::destroyDevice(g.device);
        for (const std::string& e : validation_errors_) ADD_FAILURE() << "Vulkan validation error: " << e;
    }

    // The device shader and the drawing state of start-up, with `settings`.
    void startUp(const engine::GraphicsSettings& settings, bool linear_light = false) {
        g.settings = settings;
        g.linear_light = linear_light;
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

    engine::Gpu g;
    std::vector<gpu::PresentMode> present_modes;

private:
    std::vector<std::string> validation_errors_;
};

}  // namespace kelvane_test
