// The frame presenter over a `Gpu` on a real window (CI gives it Xvfb) with Vulkan's validation
// layers on: a validation error, or a GPU object still alive when the test ends, fails the test.
// Without a display or a device the tests skip. Frames are read back with captureFrame.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/kelvane/gpu/engine_shaders.h"
#include "engine/kelvane/gpu/gpu_pipelines.h"
#include "engine/kelvane/gpu/gpu_textures.h"
#include "engine/kelvane/gpu/graphics_settings.h"
#include "engine/kelvane/presenter/frame_capture.h"
#include "engine/kelvane/presenter/gpu_presenter.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu_window.h"
#include "platform/sdl.h"
#include "platform/window.h"

namespace presenter_test {

namespace gpu = platform::gpu;

inline bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// An opaque colour as the vertices carry it: bytes blue, green, red, alpha.
inline std::uint32_t bgra(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a = 255) {
    return std::uint32_t(b) | std::uint32_t(g) << 8 | std::uint32_t(r) << 16 | std::uint32_t(a) << 24;
}

// A quad of the 2D drawing: four corners in order, drawn as a fan.
inline std::vector<engine::ScreenVertex> quad(float x0, float y0, float x1, float y1, std::uint32_t colour) {
    std::vector<engine::ScreenVertex> v(4);
    const float xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int i = 0; i < 4; ++i) {
        v[i].x = xs[i];
        v[i].y = ys[i];
        v[i].one_over_distance = 1;
        v[i].color = colour;
        v[i].u = i == 1 || i == 2 ? 1.0f : 0.0f;
        v[i].v = i >= 2 ? 1.0f : 0.0f;
        v[i].light_mask = 0xFFFFFFFFu;
    }
    return v;
}

// The 2D drawing's state: blended with source alpha, no depth.
inline engine::DrawState flatState(const engine::DrawTexture* texture = nullptr) {
    engine::DrawState s;
    s.texture = texture;
    s.blended = true;
    s.source_blend = 5;
    s.destination_blend = 6;
    return s;
}

inline engine::DrawTexture picture(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> rgba) {
    engine::DrawTexture t;
    engine::TextureLevel level;
    level.width = w;
    level.height = h;
    level.format = engine::TextureFormat::rgba8;
    for (std::uint32_t i = 0; i < w * h; ++i) level.pixels.insert(level.pixels.end(), rgba.begin(), rgba.end());
    t.levels.push_back(std::move(level));
    return t;
}

class PresenterFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!hasDisplay()) GTEST_SKIP() << "no display (DISPLAY is not set)";
        // Started once for the program: starting SDL's video again for each test now and then
        // finds no Vulkan for its windows.
        static const std::string video = [] {
            auto started = platform::initSubSystem(platform::subsystem_video);
            return started ? std::string() : started.failure().message();
        }();
        if (!video.empty()) GTEST_SKIP() << "no video: " << video;
        auto window = platform::createWindow("Obrynth", 64, 48, platform::window_vulkan);
        ASSERT_TRUE(window) << window.failure().message();
        window_ = std::move(*window);
        auto extensions = platform::getVulkanInstanceExtensions(window_);
        if (!extensions) GTEST_SKIP() << "no Vulkan for windows: " << extensions.failure().message();
        gpu::DeviceOptions options;
        options.debug_mode = true;
        options.on_validation_error = [this](std::string_view text) { validation_errors_.emplace_back(text); };
        options.instance_extensions = *extensions;
        auto device = gpu::createDevice(options);
        if (!device) GTEST_SKIP() << "no Vulkan device on this machine: " << device.failure().message();
        g.device = *device;
        gpu::WindowSurface surface = platform::gpuWindowSurface(window_);
        auto real_size = surface.drawable_size;
        surface.drawable_size = [this, real_size]() -> std::pair<std::uint32_t, std::uint32_t> {
            if (minimised) return {0, 0};
            return real_size();
        };
        ASSERT_TRUE(gpu::claimWindow(g.device, surface).ok());
        g.window = platform::gpuWindowId(window_);
        g.capabilities.supports_present_mode = [](gpu::PresentMode) { return true; };
        g.capabilities.set_present_mode = [](gpu::PresentMode) -> gpu::GpuResult<void> { return {}; };
    }

    void TearDown() override {
        if (g.device) {
            gpu::setCreationRefusal(g.device, {});
            presenter.reset();
            textures.clear();
            if (!g.released) engine::releaseGpuResources(g);
            EXPECT_EQ(gpu::liveObjectCount(g.device), 0) << "GPU objects left alive";
            gpu::releaseWindow(g.device, g.window);
            gpu::destroyDevice(g.device);
            for (const std::string& e : validation_errors_) ADD_FAILURE() << "Vulkan validation error: " << e;
        }
        window_ = {};
    }

    // The engine's shaders and the drawing state of start-up with `settings`, the objects the run's
    // set-up adds to them, and the presenter over a window of `window_w` by `window_h` pixels.
    void startUp(engine::GraphicsSettings settings, bool linear_light = false) {
        g.settings = settings;
        g.linear_light = linear_light;
        ASSERT_TRUE(engine::makeEngineShaders(g, {}).ok());
        ASSERT_TRUE(engine::setUpGpuDrawing(g, false).ok());
        auto placeholder = [&](gpu::TextureType type, gpu::TextureFormat format) {
            gpu::TextureCreateInfo info;
            info.type = type;
            info.format = format;
            info.layer_count_or_depth = type == gpu::TextureType::cube ? 6 : 1;
            auto made = gpu::createTexture(g.device, info);
            EXPECT_TRUE(made.ok());
            return made ? *made : nullptr;
        };
        g.placeholder_array = placeholder(gpu::TextureType::t2d_array, gpu::TextureFormat::r8g8b8a8_unorm);
        g.placeholder_cube = placeholder(gpu::TextureType::cube, g.frame_format);
        g.placeholder_2d = placeholder(gpu::TextureType::t2d, gpu::TextureFormat::r8g8b8a8_unorm);
        gpu::SamplerCreateInfo linear;
        linear.min_filter = linear.mag_filter = gpu::Filter::linear;
        linear.address_mode_u = linear.address_mode_v = linear.address_mode_w = gpu::SamplerAddressMode::clamp_to_edge;
        if (!g.cube_sampler) g.cube_sampler = *gpu::createSampler(g.device, linear);
        if (!g.screen_sampler) g.screen_sampler = *gpu::createSampler(g.device, linear);
        presenter = std::make_unique<engine::GpuPresenter>(
            g, [this] { return std::pair<std::uint32_t, std::uint32_t>{window_w, window_h}; }, [] { return 0.0f; });
    }

    // One frame: the draws `draw` makes between its start and its end.
    template <typename Draw>
    void frame(Draw&& draw) {
        presenter->setBrightness(brightness);
        ASSERT_TRUE(presenter->beginFrame().ok());
        draw(*presenter);
        ASSERT_TRUE(presenter->presentFrame().ok());
    }

    // The pixel at (x, y) of the last frame as read back.
    std::array<std::uint8_t, 4> pixel(const engine::CapturedFrame& f, std::uint32_t x, std::uint32_t y) {
        const std::size_t at = (std::size_t(y) * f.width + x) * 4;
        return {f.pixels[at], f.pixels[at + 1], f.pixels[at + 2], f.pixels[at + 3]};
    }

    // Fails the n-th call (from 1) named `function`, and no other.
    void failNth(std::string function, int n) {
        auto count = std::make_shared<int>(0);
        gpu::setCreationRefusal(g.device, [function, n, count](std::string_view f) {
            return f == function && ++*count == n;
        });
    }

    engine::Gpu g;
    std::unique_ptr<engine::GpuPresenter> presenter;
    std::vector<std::unique_ptr<engine::DrawTexture>> textures;
    std::uint32_t window_w = 64, window_h = 48;
    float brightness = 1.0f;
    bool minimised = false;

private:
    platform::Window window_;
    std::vector<std::string> validation_errors_;
};

}  // namespace presenter_test
