// A real window presented through the GPU layer, the way the engine claims and draws into it.
// It needs a display (CI runs it under Xvfb) and a Vulkan device; without either it skips.
// Vulkan's validation layers are on: any validation error fails the test that caused it.
#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/gpu/gpu.h"
#include "platform/gpu_window.h"
#include "platform/sdl.h"
#include "platform/window.h"
#include "test_shaders.h"

namespace gpu = platform::gpu;

namespace {

using Rgba = std::array<std::uint8_t, 4>;

// The last pass of a frame: the finished picture drawn onto the window's texture.
const char* const present_vertex = R"(#version 450
layout(location = 0) out vec2 uv;
void main() {
    uv = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    gl_Position = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);  // the frame's first row on top
}
)";
const char* const present_fragment = R"(#version 450
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(set = 2, binding = 0) uniform sampler2D frame;
void main() { color = texture(frame, uv); }
)";

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

class GpuWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "no display (DISPLAY is not set)";
        auto video = platform::initSubSystem(platform::subsystem_video);
        if (!video) GTEST_SKIP() << "no video: " << video.failure().message();
        video_ = true;
        auto window = platform::createWindow("Obrynth", 96, 64, platform::window_resizable);
        ASSERT_TRUE(window) << window.failure().message();
        window_ = std::move(*window);
        auto extensions = platform::getVulkanInstanceExtensions(window_);
        if (!extensions) GTEST_SKIP() << "no Vulkan for windows: " << extensions.failure().message();
        gpu::DeviceOptions options;
        options.debug_mode = true;
        options.on_validation_error = [this](std::string_view text) {
            validation_errors_.emplace_back(text);
        };
        options.instance_extensions = *extensions;
        auto device = gpu::createDevice(options);
        if (!device) GTEST_SKIP() << "no Vulkan device on this machine: " << device.failure().message();
        device_ = *device;
    }

    void TearDown() override {
        if (device_) {
            if (frame_) gpu::releaseTexture(device_, frame_);
            if (sampler_) gpu::releaseSampler(device_, sampler_);
            if (present_) gpu::releaseGraphicsPipeline(device_, present_);
            if (readback_) gpu::releaseTransferBuffer(device_, readback_);
            gpu::releaseWindow(device_, id());
            gpu::destroyDevice(device_);
            for (const std::string& e : validation_errors_) ADD_FAILURE() << "Vulkan validation error: " << e;
        }
        window_ = {};
        if (video_) platform::quitSubSystem(platform::subsystem_video);
    }

    const void* id() const { return platform::gpuWindowId(window_); }

    gpu::Shader* shader(gpu::ShaderStage stage, const char* glsl, std::uint32_t samplers) {
        return gpu_test::makeShader(device_, stage, glsl, samplers, 0);
    }

    // Clears the window's texture in a render pass of `cb`.
    static void clearWindowTexture(gpu::CommandBuffer* cb, gpu::Texture* texture) {
        gpu::ColorTargetInfo clear;
        clear.texture = texture;
        clear.load_op = gpu::LoadOp::clear;
        clear.clear_color = {1, 1, 1, 1};
        auto pass = gpu::beginRenderPass(cb, std::span(&clear, 1), nullptr);
        ASSERT_TRUE(pass.ok());
        gpu::endRenderPass(*pass);
    }

    // The pipeline that draws the finished frame onto the window's texture, in its format.
    void makePresentPipeline() {
        gpu::Shader* vs = shader(gpu::ShaderStage::vertex, present_vertex, 0);
        gpu::Shader* fs = shader(gpu::ShaderStage::fragment, present_fragment, 1);
        ASSERT_TRUE(vs && fs);
        gpu::GraphicsPipelineCreateInfo info;
        info.vertex_shader = vs;
        info.fragment_shader = fs;
        gpu::ColorTargetDescription target;
        target.format = gpu::getSwapchainTextureFormat(device_, id());
        info.target_info.color_target_descriptions = {target};
        auto made = gpu::createGraphicsPipeline(device_, info);
        gpu::releaseShader(device_, vs);
        gpu::releaseShader(device_, fs);
        ASSERT_TRUE(made.ok()) << made.failure().message();
        present_ = *made;
        auto sampler = gpu::createSampler(device_, {});
        ASSERT_TRUE(sampler.ok()) << sampler.failure().message();
        sampler_ = *sampler;
    }

    std::pair<std::uint32_t, std::uint32_t> drawableSize() const {
        const platform::Size size = platform::getVulkanDrawableSize(window_);
        return {std::uint32_t(size.width), std::uint32_t(size.height)};
    }

    // The frame's picture, made again at the window's size when that changes, as the engine
    // remakes its frame targets.
    void frameTarget(std::uint32_t width, std::uint32_t height) {
        if (frame_ && frame_width_ == width && frame_height_ == height) return;
        if (frame_) gpu::releaseTexture(device_, frame_);
        if (readback_) gpu::releaseTransferBuffer(device_, readback_);
        frame_ = nullptr;
        readback_ = nullptr;
        gpu::TextureCreateInfo info;
        info.usage = gpu::texture_usage_color_target | gpu::texture_usage_sampler;
        info.width = frame_width_ = width;
        info.height = frame_height_ = height;
        auto made = gpu::createTexture(device_, info);
        ASSERT_TRUE(made.ok()) << made.failure().message();
        frame_ = *made;
        auto readback =
            gpu::createTransferBuffer(device_, {gpu::TransferBufferUsage::download, width * height * 4});
        ASSERT_TRUE(readback.ok()) << readback.failure().message();
        readback_ = *readback;
    }

    // One frame: the picture cleared to `color`, shown through the present pass or by a blit,
    // and read back from the same command buffer. Returns the picture's pixels.
    std::vector<std::uint8_t> presentFrame(Rgba color, bool by_blit) {
        platform::pumpEvents();
        auto cb = gpu::acquireCommandBuffer(device_);
        EXPECT_TRUE(cb.ok()) << cb.failure().message();
        if (!cb) return {};
        auto image = gpu::waitAndAcquireSwapchainTexture(*cb, id());
        EXPECT_TRUE(image.ok()) << image.failure().message();
        if (!image || !image->texture) {
            gpu::cancelCommandBuffer(*cb);
            ADD_FAILURE() << "the window gave no texture";
            return {};
        }
        const auto [width, height] = drawableSize();
        EXPECT_EQ(image->width, width);
        EXPECT_EQ(image->height, height);
        frameTarget(image->width, image->height);

        gpu::ColorTargetInfo scene;
        scene.texture = frame_;
        scene.load_op = gpu::LoadOp::clear;
        scene.clear_color = {color[0] / 255.0f, color[1] / 255.0f, color[2] / 255.0f, color[3] / 255.0f};
        auto pass = gpu::beginRenderPass(*cb, std::span(&scene, 1), nullptr);
        EXPECT_TRUE(pass.ok()) << pass.failure().message();
        if (pass) gpu::endRenderPass(*pass);

        if (by_blit) {
            gpu::BlitInfo blit;
            blit.source = {frame_, 0, 0, 0, 0, frame_width_, frame_height_};
            blit.destination = {image->texture, 0, 0, 0, 0, image->width, image->height};
            gpu::blitTexture(*cb, blit);
        } else {
            gpu::ColorTargetInfo window_target;
            window_target.texture = image->texture;
            window_target.load_op = gpu::LoadOp::clear;
            window_target.clear_color = {0, 0, 0, 1};
            auto present = gpu::beginRenderPass(*cb, std::span(&window_target, 1), nullptr);
            EXPECT_TRUE(present.ok()) << present.failure().message();
            if (present) {
                gpu::bindGraphicsPipeline(*present, present_);
                gpu::TextureSamplerBinding binding{frame_, sampler_};
                gpu::bindFragmentSamplers(*present, 0, std::span(&binding, 1));
                gpu::drawPrimitives(*present, 3, 1, 0, 0);
                gpu::endRenderPass(*present);
            }
        }

        auto copy = gpu::beginCopyPass(*cb);
        EXPECT_TRUE(copy.ok()) << copy.failure().message();
        if (copy) {
            gpu::TextureRegion region;
            region.texture = frame_;
            region.w = frame_width_;
            region.h = frame_height_;
            gpu::downloadFromTexture(*copy, region, {readback_, 0, 0, 0});
            gpu::endCopyPass(*copy);
        }
        auto fence = gpu::submitCommandBufferAndAcquireFence(*cb);
        EXPECT_TRUE(fence.ok()) << fence.failure().message();
        if (!fence) return {};
        gpu::Fence* f = *fence;
        EXPECT_TRUE(gpu::waitForFences(device_, true, std::span(&f, 1)).ok());
        gpu::releaseFence(device_, f);
        auto mapped = gpu::mapTransferBuffer(device_, readback_, false);
        EXPECT_TRUE(mapped.ok());
        if (!mapped) return {};
        const auto* bytes = static_cast<const std::uint8_t*>(*mapped);
        std::vector<std::uint8_t> pixels(bytes, bytes + std::size_t(frame_width_) * frame_height_ * 4);
        gpu::unmapTransferBuffer(device_, readback_);
        return pixels;
    }

    // SDL_SetWindowSize, then the window's events, so that SDL has taken the new size.
    void resize(int width, int height) {
        SDL_SetWindowSize(window_.sdlWindow(), width, height);
        for (int i = 0; i < 100; ++i) {
            platform::pumpEvents();
            const platform::Size size = platform::getWindowSize(window_);
            if (size.width == width && size.height == height) return;
            SDL_Delay(10);
        }
    }

    bool video_ = false;
    platform::Window window_;
    gpu::Device* device_ = nullptr;
    std::vector<std::string> validation_errors_;
    gpu::GraphicsPipeline* present_ = nullptr;
    gpu::Sampler* sampler_ = nullptr;
    gpu::Texture* frame_ = nullptr;
    gpu::TransferBuffer* readback_ = nullptr;
    std::uint32_t frame_width_ = 0, frame_height_ = 0;
};

void expectEveryPixel(const std::vector<std::uint8_t>& pixels, Rgba expected) {
    ASSERT_FALSE(pixels.empty());
    std::size_t wrong = 0;
    for (std::size_t at = 0; at + 4 <= pixels.size(); at += 4)
        if (!std::equal(expected.begin(), expected.end(), pixels.begin() + std::ptrdiff_t(at))) ++wrong;
    EXPECT_EQ(wrong, 0u) << "first pixel " << int(pixels[0]) << "," << int(pixels[1]) << ","
                         << int(pixels[2]) << "," << int(pixels[3]);
}

TEST_F(GpuWindowTest, AClaimedWindowPresentsFramesAndFollowsAResize) {
    ASSERT_TRUE(gpu::claimWindow(device_, platform::gpuWindowSurface(window_)).ok());
    EXPECT_FALSE(gpu::claimWindow(device_, platform::gpuWindowSurface(window_)).ok());
    EXPECT_NE(gpu::getSwapchainTextureFormat(device_, id()), gpu::TextureFormat::invalid);
    EXPECT_TRUE(gpu::windowSupportsPresentMode(device_, id(), gpu::PresentMode::vsync));
    ASSERT_NO_FATAL_FAILURE(makePresentPipeline());

    const Rgba colors[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255},
                           {0, 255, 255, 255}, {255, 0, 255, 255}};
    // More frames than the swapchain has images, by both ways to the window.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const std::vector<std::uint8_t> pixels = presentFrame(colors[i], i % 2 == 1);
        ASSERT_EQ(pixels.size(), std::size_t(96) * 64 * 4);
        expectEveryPixel(pixels, colors[i]);
    }

    for (auto [width, height] : {std::pair{160, 120}, std::pair{48, 40}}) {
        SCOPED_TRACE(width);
        resize(width, height);
        ASSERT_EQ(drawableSize(), (std::pair{std::uint32_t(width), std::uint32_t(height)}));
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            const std::vector<std::uint8_t> pixels = presentFrame(colors[5 - i], i % 2 == 0);
            ASSERT_EQ(pixels.size(), std::size_t(width) * height * 4);
            expectEveryPixel(pixels, colors[5 - i]);
        }
    }
    ASSERT_TRUE(gpu::waitForIdle(device_).ok());
    gpu::releaseWindow(device_, id());
    // Released: the device no longer knows the window, and it may be claimed again.
    EXPECT_EQ(gpu::getSwapchainTextureFormat(device_, id()), gpu::TextureFormat::invalid);
    EXPECT_TRUE(gpu::claimWindow(device_, platform::gpuWindowSurface(window_)).ok());
}

TEST_F(GpuWindowTest, AMinimisedWindowGivesNoTextureUntilItComesBack) {
    // X11 keeps a minimised window's size on its surface; only the window says it is minimised.
    bool minimised = false;
    gpu::WindowSurface surface = platform::gpuWindowSurface(window_);
    surface.drawable_size = [&minimised, real = surface.drawable_size] {
        return minimised ? std::pair<std::uint32_t, std::uint32_t>{0, 0} : real();
    };
    ASSERT_TRUE(gpu::claimWindow(device_, surface).ok());
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        minimised = i >= 1 && i <= 3;
        auto cb = gpu::acquireCommandBuffer(device_);
        ASSERT_TRUE(cb.ok());
        auto image = gpu::waitAndAcquireSwapchainTexture(*cb, id());
        ASSERT_TRUE(image.ok()) << image.failure().message();
        if (minimised) {
            EXPECT_EQ(image->texture, nullptr);
        } else {
            ASSERT_NE(image->texture, nullptr);
            EXPECT_EQ(image->width, 96u);
            EXPECT_EQ(image->height, 64u);
            ASSERT_NO_FATAL_FAILURE(clearWindowTexture(*cb, image->texture));
        }
        ASSERT_TRUE(gpu::submitCommandBuffer(*cb).ok());
    }
    gpu::releaseWindow(device_, id());  // before `minimised`, which its surface reads, goes
}

TEST_F(GpuWindowTest, EveryPresentModeTheWindowOffersShowsFrames) {
    ASSERT_TRUE(gpu::claimWindow(device_, platform::gpuWindowSurface(window_)).ok());
    ASSERT_NO_FATAL_FAILURE(makePresentPipeline());
    const Rgba color = {40, 80, 160, 255};
    for (gpu::PresentMode mode :
         {gpu::PresentMode::immediate, gpu::PresentMode::mailbox, gpu::PresentMode::vsync}) {
        SCOPED_TRACE(int(mode));
        const bool offered = gpu::windowSupportsPresentMode(device_, id(), mode);
        auto set = gpu::setSwapchainParameters(device_, id(), gpu::SwapchainComposition::sdr, mode);
        ASSERT_EQ(set.ok(), offered) << (set ? "" : set.failure().message());
        if (!offered) continue;
        for (int i = 0; i < 4; ++i) expectEveryPixel(presentFrame(color, i % 2 == 0), color);
    }
}

TEST_F(GpuWindowTest, AResizeWhileAFrameIsInHandIsFollowedByTheNextFrame) {
    ASSERT_TRUE(gpu::claimWindow(device_, platform::gpuWindowSurface(window_)).ok());
    ASSERT_NO_FATAL_FAILURE(makePresentPipeline());
    auto cb = gpu::acquireCommandBuffer(device_);
    ASSERT_TRUE(cb.ok());
    auto image = gpu::waitAndAcquireSwapchainTexture(*cb, id());
    ASSERT_TRUE(image.ok()) << image.failure().message();
    ASSERT_NE(image->texture, nullptr);
    resize(128, 72);
    ASSERT_NO_FATAL_FAILURE(clearWindowTexture(*cb, image->texture));
    // The texture in hand is of the old size; it is still shown (or dropped by the window).
    ASSERT_TRUE(gpu::submitCommandBuffer(*cb).ok());
    const Rgba color = {200, 100, 50, 255};
    for (int i = 0; i < 3; ++i) {
        const std::vector<std::uint8_t> pixels = presentFrame(color, i % 2 == 0);
        ASSERT_EQ(pixels.size(), std::size_t(128) * 72 * 4);
        expectEveryPixel(pixels, color);
    }
}

// Frames cancelled once the window's texture is taken, whether their pass drew into it or into a
// picture of their own, ended or left open: each gives the texture back.
TEST_F(GpuWindowTest, CancelledFramesGiveTheWindowsTextureBack) {
    ASSERT_TRUE(gpu::claimWindow(device_, platform::gpuWindowSurface(window_)).ok());
    ASSERT_NO_FATAL_FAILURE(makePresentPipeline());
    gpu::TextureCreateInfo info;
    info.usage = gpu::texture_usage_color_target;
    info.width = info.height = 8;
    auto own = gpu::createTexture(device_, info);
    ASSERT_TRUE(own.ok()) << own.failure().message();
    // More cancelled frames than the swapchain has images: each image must come back.
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        auto cb = gpu::acquireCommandBuffer(device_);
        ASSERT_TRUE(cb.ok());
        auto image = gpu::waitAndAcquireSwapchainTexture(*cb, id());
        ASSERT_TRUE(image.ok()) << image.failure().message();
        ASSERT_NE(image->texture, nullptr);
        gpu::ColorTargetInfo clear;
        clear.texture = i % 4 < 2 ? image->texture : *own;
        clear.load_op = gpu::LoadOp::clear;
        clear.clear_color = {1, 1, 1, 1};
        auto pass = gpu::beginRenderPass(*cb, std::span(&clear, 1), nullptr);
        ASSERT_TRUE(pass.ok());
        if (i % 2 == 0) gpu::endRenderPass(*pass);  // and a pass left open
        gpu::cancelCommandBuffer(*cb);
    }
    const Rgba color = {10, 20, 30, 255};
    expectEveryPixel(presentFrame(color, false), color);
    ASSERT_TRUE(gpu::waitForIdle(device_).ok());
    gpu::releaseTexture(device_, *own);
}


// A window's texture is shown, never copied from: a download from it is refused and copies nothing.
TEST_F(GpuWindowTest, AWindowsTextureIsNotDownloaded) {
    ASSERT_TRUE(gpu::claimWindow(device_, platform::gpuWindowSurface(window_)).ok());
    auto cb = gpu::acquireCommandBuffer(device_);
    ASSERT_TRUE(cb.ok());
    auto image = gpu::waitAndAcquireSwapchainTexture(*cb, id());
    ASSERT_TRUE(image.ok()) << image.failure().message();
    ASSERT_NE(image->texture, nullptr);
    frameTarget(image->width, image->height);
    const std::size_t bytes = std::size_t(image->width) * image->height * 4;
    auto mapped = gpu::mapTransferBuffer(device_, readback_, false);
    ASSERT_TRUE(mapped.ok());
    std::memset(*mapped, 0x5A, bytes);
    gpu::unmapTransferBuffer(device_, readback_);

    ASSERT_NO_FATAL_FAILURE(clearWindowTexture(*cb, image->texture));
    auto copy = gpu::beginCopyPass(*cb);
    ASSERT_TRUE(copy.ok());
    gpu::TextureRegion region;
    region.texture = image->texture;
    region.w = image->width;
    region.h = image->height;
    gpu::downloadFromTexture(*copy, region, {readback_, 0, 0, 0});
    gpu::endCopyPass(*copy);
    auto fence = gpu::submitCommandBufferAndAcquireFence(*cb);
    ASSERT_TRUE(fence.ok()) << fence.failure().message();
    gpu::Fence* f = *fence;
    EXPECT_TRUE(gpu::waitForFences(device_, true, std::span(&f, 1)).ok());
    gpu::releaseFence(device_, f);
    mapped = gpu::mapTransferBuffer(device_, readback_, false);
    ASSERT_TRUE(mapped.ok());
    const auto* got = static_cast<const std::uint8_t*>(*mapped);
    EXPECT_TRUE(std::all_of(got, got + bytes, [](std::uint8_t b) { return b == 0x5A; }));
    gpu::unmapTransferBuffer(device_, readback_);
}

TEST_F(GpuWindowTest, AWindowMovedAfterItsClaimKeepsPresenting) {
    ASSERT_TRUE(gpu::claimWindow(device_, platform::gpuWindowSurface(window_)).ok());
    const void* claimed = id();
    platform::Window moved = std::move(window_);
    // Back where the fixture lets it go, however the test ends.
    struct MoveBack {
        platform::Window& to;
        platform::Window& from;
        ~MoveBack() { to = std::move(from); }
    } move_back{window_, moved};
    ASSERT_EQ(platform::gpuWindowId(moved), claimed);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        auto cb = gpu::acquireCommandBuffer(device_);
        ASSERT_TRUE(cb.ok());
        auto image = gpu::waitAndAcquireSwapchainTexture(*cb, platform::gpuWindowId(moved));
        ASSERT_TRUE(image.ok()) << image.failure().message();
        ASSERT_NE(image->texture, nullptr);
        EXPECT_EQ(image->width, 96u);
        EXPECT_EQ(image->height, 64u);
        ASSERT_NO_FATAL_FAILURE(clearWindowTexture(*cb, image->texture));
        ASSERT_TRUE(gpu::submitCommandBuffer(*cb).ok());
    }
}

// The window's size as the engine meets it: a frame smaller than the window stretched onto its
// texture by a blit, and a resize followed by the next frame's texture. (A minimised window is
// AMinimisedWindowGivesNoTextureUntilItComesBack's.)
TEST_F(GpuWindowTest, AClaimedWindowPresentsFramesAndFollowsItsSize) {
    ASSERT_TRUE(gpu::claimWindow(device_, platform::gpuWindowSurface(window_)).ok());
    EXPECT_FALSE(gpu::claimWindow(device_, platform::gpuWindowSurface(window_)).ok());
    EXPECT_TRUE(gpu::windowSupportsPresentMode(device_, id(), gpu::PresentMode::vsync));
    EXPECT_NE(gpu::getSwapchainTextureFormat(device_, id()), gpu::TextureFormat::invalid);
    if (gpu::windowSupportsPresentMode(device_, id(), gpu::PresentMode::immediate)) {
        EXPECT_TRUE(
            gpu::setSwapchainParameters(device_, id(), gpu::SwapchainComposition::sdr, gpu::PresentMode::immediate).ok());
    }
    gpu::TextureCreateInfo info;
    info.usage = gpu::texture_usage_color_target;
    info.width = info.height = 8;
    auto frame = gpu::createTexture(device_, info);
    ASSERT_TRUE(frame.ok()) << frame.failure().message();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        if (i == 2) resize(120, 80);
        platform::pumpEvents();
        auto cb = gpu::acquireCommandBuffer(device_);
        ASSERT_TRUE(cb.ok());
        auto image = gpu::waitAndAcquireSwapchainTexture(*cb, id());
        ASSERT_TRUE(image.ok()) << image.failure().message();
        ASSERT_NE(image->texture, nullptr);
        EXPECT_EQ(std::pair(image->width, image->height), drawableSize());
        EXPECT_EQ(image->width, i < 2 ? 96u : 120u);
        gpu::ColorTargetInfo color;
        color.texture = *frame;
        color.load_op = gpu::LoadOp::clear;
        auto pass = gpu::beginRenderPass(*cb, std::span(&color, 1), nullptr);
        ASSERT_TRUE(pass.ok());
        gpu::endRenderPass(*pass);
        gpu::BlitInfo blit;
        blit.source = {*frame, 0, 0, 0, 0, 8, 8};
        blit.destination = {image->texture, 0, 0, 0, 0, image->width, image->height};
        blit.filter = gpu::Filter::linear;
        gpu::blitTexture(*cb, blit);
        ASSERT_TRUE(gpu::submitCommandBuffer(*cb).ok());
    }
    ASSERT_TRUE(gpu::waitForIdle(device_).ok());
    gpu::releaseTexture(device_, *frame);
}

}  // namespace
