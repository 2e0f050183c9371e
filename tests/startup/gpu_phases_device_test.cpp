// The render set-up on a headless Vulkan device (Mesa's software one where there is no GPU), with
// Vulkan's validation layers on, and on a real window under a display (CI gives it Xvfb). Without
// a device, or a display for the window's tests, they skip.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/kelvane/gpu/gpu_pipelines.h"
#include "engine/kelvane/gpu/gpu_textures.h"
#include "engine/kelvane/kvtexture/material_manager.h"
#include "engine/kelvane/presenter/frame_capture.h"
#include "engine/draw2d/canvas.h"
#include "engine/run/game_run.h"
#include "gpu_phase_run.h"
#include "platform/gpu/gpu.h"
#include "platform/sdl.h"
#include "startup/gpu_phases.h"
#include "startup/options.h"
#include "support/log_capture.h"

namespace {

namespace gpu = platform::gpu;

// A run of the GPU phases after fifteen that only go on, stopped by the empty slot after them;
// its releases are recorded by name, with the GPU objects still alive when the video goes.
class GpuPhasesRun {
public:
    explicit GpuPhasesRun(startup::GpuRun& state) : state_(state) {}

    Result<void> run(const startup::Options& options) {
        run_.install(state_, options);
        // What the render set-up left, seen just before the releases.
        run_.run.phases[static_cast<std::size_t>(engine::RunPhase::input_and_sound)] =
            [this](engine::RunContext& r) -> Result<engine::PhaseOutcome> {
            if (probe) probe(r);
            const engine::Gpu& g = *state_.gpu;
            pipelines = g.pipelines.size();
            for (gpu::Sampler* s : {g.repeat_sampler, g.clamp_sampler, g.cube_sampler, g.screen_sampler}) samplers += s != nullptr;
            for (gpu::Texture* t : {g.placeholder_array, g.placeholder_cube, g.placeholder_2d}) textures += t != nullptr;
            textures += !g.texture_arrays.empty() && g.texture_arrays[0].colour != nullptr;  // the default white
            falloff_pictures = state_.falloff_made;
            return Error::NotBuiltYet;
        };
        auto shut_down = state_.calls.shut_down_video;
        state_.calls.shut_down_video = [this, shut_down](platform::Window& window, gpu::Device*& device) {
            if (device) live_at_video_end = gpu::liveObjectCount(device);
            shut_down(window, device);
        };
        auto ended = engine::runGamePhases(run_.run);
        released = run_.released;
        return ended;
    }

    std::function<void(engine::RunContext&)> probe;  // what a later phase finds of the set-up
    std::size_t pipelines = 0;
    int samplers = 0;
    int textures = 0;
    bool falloff_pictures = false;
    std::int64_t live_at_video_end = -1;
    std::vector<std::string> released;

private:
    startup::GpuRun& state_;
    startup_test::GpuPhaseRun run_;
};

// The release steps from the scripts' shaders to the end, as a run that set rendering up runs them.
std::vector<std::string> releasesFromScriptShaders() {
    std::vector<std::string> names;
    for (std::size_t i = static_cast<std::size_t>(engine::ReleaseStep::script_shaders); i < engine::release_step_count; ++i)
        names.emplace_back(engine::releaseStepName(static_cast<engine::ReleaseStep>(i)));
    return names;
}

startup::Options defaultOptions() { return startup::default_options; }

// A headless device in place of the window's: the window calls do nothing, the device claims
// nothing and takes every present mode.
class HeadlessRenderSetup : public ::testing::Test {
protected:
    void SetUp() override {
        gpu::DeviceOptions options;
        options.debug_mode = true;
        options.on_validation_error = [this](std::string_view text) { validation_errors_.emplace_back(text); };
        auto made = gpu::createDevice(options);
        if (!made) GTEST_SKIP() << "no Vulkan device on this machine: " << made.failure().message();
        device_ = *made;
        startup::VideoCalls& c = state.calls;
        c.init_video = [] { return platform::SdlResult<void>{}; };
        c.create_window = [](std::string_view, int, int, std::uint64_t) -> platform::SdlResult<platform::Window> {
            return platform::Window{};
        };
        c.create_device = [this](const platform::Window&) -> gpu::GpuResult<gpu::Device*> { return device_; };
        c.claim_window = [](gpu::Device*, const platform::Window&) { return gpu::GpuResult<void>{}; };
        c.ticks_ns = [] { return std::uint64_t(1); };
        c.quit = [] {};
        c.destroy_window = [](platform::Window&) {};
        c.destroy_device = [this](gpu::Device*) { destroyDevice(); };
        c.shut_down_video = [this](platform::Window&, gpu::Device*& device) {
            destroyDevice();
            device = nullptr;
        };
        c.capabilities.supports_present_mode = [](gpu::PresentMode) { return true; };
        c.capabilities.set_present_mode = [this](gpu::PresentMode mode) -> gpu::GpuResult<void> {
            if (refuse_present_mode) return platform::SdlFailure{"SDL_SetGPUSwapchainParameters", "no luck"};
            present_modes.push_back(mode);
            return {};
        };
    }

    void TearDown() override {
        if (device_) {
            gpu::setCreationRefusal(device_, {});
            if (state.gpu) engine::releaseGpuResources(*state.gpu);
            EXPECT_EQ(gpu::liveObjectCount(device_), 0) << "GPU objects left alive";
            destroyDevice();
        }
        for (const std::string& e : validation_errors_) ADD_FAILURE() << "Vulkan validation error: " << e;
    }

    void destroyDevice() {
        if (!device_) return;
        gpu::destroyDevice(device_);
        device_ = nullptr;
    }

    startup::GpuRun state;
    gpu::Device* device_ = nullptr;
    bool refuse_present_mode = false;
    std::vector<gpu::PresentMode> present_modes;

private:
    std::vector<std::string> validation_errors_;
};

TEST_F(HeadlessRenderSetup, MakesTheStartUpObjectsAndReleasesThemBeforeTheDevice) {
    GpuPhasesRun run(state);
    const startup::Options options = defaultOptions();
    auto ended = run.run(options);
    EXPECT_EQ(ended.error(), Error::NotBuiltYet);
    EXPECT_EQ(run.pipelines, engine::standard_pipeline_count);
    EXPECT_EQ(run.samplers, 4);
    EXPECT_EQ(run.textures, 4);
    EXPECT_TRUE(run.falloff_pictures);
    EXPECT_EQ(run.released, releasesFromScriptShaders());
    EXPECT_EQ(run.live_at_video_end, 0);
    EXPECT_EQ(present_modes, std::vector<gpu::PresentMode>{gpu::PresentMode::vsync});
    EXPECT_EQ(device_, nullptr) << "the video's release destroys the device";
    EXPECT_EQ(state.gpu.get(), nullptr);
}

TEST_F(HeadlessRenderSetup, EachFailedObjectEndsTheSetUpWithNothingOfItLeft) {
    const startup::Options options = defaultOptions();
    startup::VideoContext& video = state.video;
    video.device = device_;
    ASSERT_TRUE(startup::settleEngineShaders(state, false, {}, {}).ok());

    // The creations of a whole set-up, in order; the last 75 are the start-up pipelines.
    std::vector<std::string> made;
    gpu::setCreationRefusal(device_, [&](std::string_view f) {
        made.emplace_back(f);
        return false;
    });
    ASSERT_TRUE(startup::setUpRendering(state, options).ok());
    engine::releaseGpuResources(*state.gpu);
    state.gpu.reset();
    ASSERT_GT(made.size(), engine::standard_pipeline_count);
    const std::size_t fatal = made.size() - engine::standard_pipeline_count;

    for (std::size_t refused = 0; refused < fatal; ++refused) {
        SCOPED_TRACE(made[refused] + " #" + std::to_string(refused));
        std::size_t n = 0;
        gpu::setCreationRefusal(device_, [&](std::string_view) { return n++ == refused; });
        test_support::LogCapture log;
        auto set_up = startup::setUpRendering(state, options);
        ASSERT_FALSE(set_up.ok());
        EXPECT_EQ(set_up.error(), Error::Sdl);
        EXPECT_TRUE(log.contains("error(sdl): " + made[refused] + ": ")) << log.text();
        EXPECT_EQ(state.gpu.get(), nullptr);
        gpu::setCreationRefusal(device_, {});
        EXPECT_EQ(gpu::liveObjectCount(device_), 0);
    }

    // A start-up pipeline the GPU can't make is logged and left out.
    std::size_t n = 0;
    gpu::setCreationRefusal(device_, [&](std::string_view) { return n++ == fatal; });
    test_support::LogCapture log;
    ASSERT_TRUE(startup::setUpRendering(state, options).ok());
    gpu::setCreationRefusal(device_, {});
    EXPECT_EQ(state.gpu->pipelines.size(), engine::standard_pipeline_count - 1);
    EXPECT_TRUE(log.contains("error(sdl): SDL_CreateGPUGraphicsPipeline: ")) << log.text();
}

TEST_F(HeadlessRenderSetup, APresentModeTheSwapchainRefusesEndsTheSetUp) {
    state.video.device = device_;
    ASSERT_TRUE(startup::settleEngineShaders(state, false, {}, {}).ok());
    refuse_present_mode = true;
    test_support::LogCapture log;
    auto set_up = startup::setUpRendering(state, defaultOptions());
    ASSERT_FALSE(set_up.ok());
    EXPECT_EQ(set_up.error(), Error::Sdl);
    EXPECT_TRUE(log.hasLine("error(sdl): SDL_SetGPUSwapchainParameters: no luck")) << log.text();
    EXPECT_EQ(state.gpu.get(), nullptr);
    EXPECT_EQ(gpu::liveObjectCount(device_), 0);
}

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// The phases with SDL's own window and the device claiming it; only the device is made with the
// validation layers on.
TEST(GpuPhasesWindow, OpensTheWindowSetsRenderingUpAndLeavesNothingAlive) {
    if (!std::getenv("OBR_GPU_PHASES_WINDOW")) GTEST_SKIP() << "runs as xvfb.GpuPhasesWindow";
    if (!hasDisplay()) GTEST_SKIP() << "no display (DISPLAY is not set)";
    if (auto video = platform::initSubSystem(platform::subsystem_video); !video)
        GTEST_SKIP() << "no video: " << video.failure().message();
    else
        platform::quit();
    startup::GpuRun state;
    std::vector<std::string> validation_errors;
    bool no_device = false;
    state.calls.create_device = [&](const platform::Window& window) -> gpu::GpuResult<gpu::Device*> {
        auto extensions = platform::getVulkanInstanceExtensions(window);
        if (!extensions) return extensions.failure();
        gpu::DeviceOptions options;
        options.shader_formats = gpu::shader_format_spirv | gpu::shader_format_msl;
        options.debug_mode = true;
        options.on_validation_error = [&](std::string_view text) { validation_errors.emplace_back(text); };
        options.instance_extensions = *extensions;
        auto made = gpu::createDevice(options);
        no_device = !made;
        return made;
    };
    GpuPhasesRun run(state);
    // A frame drawn through the run's presenter is what a capture reads.
    std::array<std::uint8_t, 4> drawn{};
    bool installed = false;
    std::pair<int, int> window_size{}, window_pixels{};
    bool events_wired = false;
    run.probe = [&](engine::RunContext& r) {
        installed = r.records.frame_presenter != nullptr;
        if (!installed) return;
        // The frame's drawing size follows the window's pixels, its input the window's events.
        if (r.hooks.window_size) window_size = r.hooks.window_size();
        events_wired = static_cast<bool>(r.events);
        if (events_wired) (void)r.events();
        const platform::Size pixels = platform::getWindowSizeInPixels(state.video.window);
        window_pixels = {pixels.width, pixels.height};
        engine::Canvas& canvas = *r.records.frame_presenter;
        std::vector<engine::ScreenVertex> quad(4);
        const float xs[4] = {-1, 4000, 4000, -1}, ys[4] = {-1, -1, 4000, 4000};
        for (int i = 0; i < 4; ++i) {
            quad[i].x = xs[i];
            quad[i].y = ys[i];
            quad[i].one_over_distance = 1;
            quad[i].color = 0xFF205040u;  // red 0x20, green 0x50, blue 0x40: below the bloom's threshold
        }
        engine::DrawState flat;
        ASSERT_TRUE(canvas.beginFrame().ok());
        ASSERT_TRUE(canvas.drawIndexedPrimitives(flat, engine::primitive_quad, quad, {}).ok());
        ASSERT_TRUE(canvas.presentFrame().ok());
        auto shot = engine::captureFrame(*state.gpu);
        ASSERT_TRUE(shot.ok());
        std::copy(shot->pixels.begin(), shot->pixels.begin() + 4, drawn.begin());
    };
    auto ended = run.run(startup::default_options);
    if (no_device) GTEST_SKIP() << "no Vulkan device for windows on this machine";
    EXPECT_TRUE(installed);
    EXPECT_GT(window_pixels.first, 1);
    EXPECT_EQ(window_size, window_pixels);
    EXPECT_TRUE(events_wired);
    EXPECT_NEAR(drawn[0], 0x20, 3);
    EXPECT_NEAR(drawn[1], 0x50, 3);
    EXPECT_NEAR(drawn[2], 0x40, 3);
    EXPECT_EQ(ended.error(), Error::NotBuiltYet);
    EXPECT_EQ(run.pipelines, engine::standard_pipeline_count);
    EXPECT_EQ(run.samplers, 4);
    EXPECT_EQ(run.textures, 4);
    EXPECT_EQ(run.live_at_video_end, 0);
    EXPECT_EQ(run.released, releasesFromScriptShaders());
    EXPECT_EQ(state.video.device, nullptr);
    EXPECT_FALSE(state.video.window);
    for (const std::string& e : validation_errors) ADD_FAILURE() << "Vulkan validation error: " << e;
}

}  // namespace

// What the set-up wires beside the `Gpu`: the picture cache's compression, the texture loading
// with its copy of the device shader's split, the release hook through it, the mod-effects flag.
TEST_F(HeadlessRenderSetup, WiresThePictureCacheTheTextureLoadingAndTheReleaseHook) {
    state.video.device = device_;
    ASSERT_TRUE(startup::settleEngineShaders(state, false, {}, {}).ok());
    for (const bool compress : {true, false}) {
        SCOPED_TRACE(compress ? "compressed textures" : "--uncompressed-textures");
        startup::Options options = defaultOptions();
        options.texture_compression = compress;
        options.mod_effects = !compress;
        engine::MaterialManager pictures;
        startup::RenderWiring wiring;
        wiring.pictures = &pictures;
        ASSERT_TRUE(startup::setUpRendering(state, options, wiring).ok());
        engine::Gpu& g = *state.gpu;
        const startup::TextureLoading& loading = state.loading;
        EXPECT_EQ(loading.gpu, &g);
        EXPECT_EQ(loading.pictures, &pictures);
        EXPECT_TRUE(loading.device_split.valid);
        EXPECT_EQ(loading.device_split.head_count, state.device_split.head_count);
        EXPECT_EQ(g.mod_effects, !compress);
        EXPECT_EQ(pictures.compressor.present, compress);
        if (compress) {
            EXPECT_EQ(pictures.compressor.context, &loading.compression);
            EXPECT_EQ(pictures.compressor.compressed_formats, g.compressed_formats);
            EXPECT_EQ(pictures.compressor.jobs, &engine::compressionJobs());
        }

        // A drawn texture lets its layer go through the loading context while the `Gpu` lives,
        // and finds no `Gpu` once it is let go.
        engine::Texture drawn;
        drawn.levels.push_back(engine::TextureLevel{std::vector<std::uint8_t>(16, 0x80), 2, 2, engine::TextureFormat::rgba8});
        auto id = engine::uploadTexture(g, drawn);
        ASSERT_TRUE(id.ok() && id->has_value());
        EXPECT_EQ(drawn.release_context, &loading);
        engine::Texture later = drawn;
        engine::deinitTexture(drawn);
        EXPECT_EQ(g.released_ids, std::vector<std::uint32_t>{**id});

        engine::releaseGpuResources(g);
        state.loading.gpu = nullptr;  // as the run's release does
        state.gpu.reset();
        engine::deinitTexture(later);
    }
}
