// The run's window and GPU device, engine shaders and render set-up: each failing SDL call undoes
// what came before it; the render set-up's choices over options and device answers; on a
// headless Vulkan device (Mesa's software one where there is no GPU) the whole set-up, each of its
// failures releasing what it made, and the run's release order.
#include "startup/gpu_phases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "engine/kelvane/gpu/gpu_pipelines.h"
#include "engine/run/game_run.h"
#include "gpu_phase_run.h"
#include "platform/gpu/gpu.h"
#include "startup/options.h"
#include "support/log_capture.h"

namespace {

namespace gpu = platform::gpu;
using startup::GpuRun;

startup::Options optionsOf(std::vector<std::string_view> args) {
    const startup::OptionsParseResult parsed = startup::parseOptions(args, startup::default_options);
    EXPECT_EQ(parsed.kind, startup::OptionsParseResult::Kind::run) << startup::optionErrorText(parsed.error);
    return parsed.options;
}

// A stand-in device pointer for the calls that never reach the GPU layer.
gpu::Device* fakeDevice() {
    static int place = 0;
    return reinterpret_cast<gpu::Device*>(&place);
}

// Doubles for every SDL call of the window phase, recording the calls in order; the call named
// `failing` fails with the text "no luck".
struct RecordedVideo {
    std::vector<std::string> calls;
    std::string failing;
    std::uint64_t window_flags = 0;
    std::string title;
    int width = 0, height = 0;

    startup::VideoCalls table() {
        startup::VideoCalls c;
        auto outcome = [this](std::string_view name) -> platform::SdlResult<void> {
            calls.emplace_back(name);
            if (failing == name) return platform::SdlFailure{name, "no luck"};
            return {};
        };
        c.init_video = [outcome] { return outcome("SDL_InitSubSystem"); };
        c.create_window = [this, outcome](std::string_view t, int w, int h, std::uint64_t flags)
            -> platform::SdlResult<platform::Window> {
            title = std::string(t);
            width = w;
            height = h;
            window_flags = flags;
            if (auto r = outcome("SDL_CreateWindow"); !r) return r.failure();
            return platform::Window{};
        };
        c.create_device = [outcome](const platform::Window&) -> gpu::GpuResult<gpu::Device*> {
            if (auto r = outcome("SDL_CreateGPUDevice"); !r) return r.failure();
            return fakeDevice();
        };
        c.claim_window = [outcome](gpu::Device*, const platform::Window&) { return outcome("SDL_ClaimWindowForGPUDevice"); };
        c.ticks_ns = [this] {
            calls.emplace_back("SDL_GetTicksNS");
            return std::uint64_t(1234);
        };
        c.destroy_device = [this](gpu::Device*) { calls.emplace_back("SDL_DestroyGPUDevice"); };
        c.destroy_window = [this](platform::Window&) { calls.emplace_back("SDL_DestroyWindow"); };
        c.quit = [this] { calls.emplace_back("SDL_Quit"); };
        c.shut_down_video = [this](platform::Window&, gpu::Device*& device) {
            calls.emplace_back("shutDownVideo");
            device = nullptr;
        };
        return c;
    }
};

using Calls = std::vector<std::string>;

TEST(WindowAndDevice, EachFailingCallIsLoggedAndUndoesWhatCameBefore) {
    struct Case {
        std::string failing;
        std::string logged;
        Calls calls;
    } cases[] = {
        {"SDL_InitSubSystem", "error(sdl): SDL_Init: no luck", {"SDL_InitSubSystem"}},
        {"SDL_CreateWindow", "error(sdl): SDL_CreateWindow: no luck", {"SDL_InitSubSystem", "SDL_CreateWindow", "SDL_Quit"}},
        {"SDL_CreateGPUDevice",
         "error(sdl): SDL_CreateGPUDevice: no luck",
         {"SDL_InitSubSystem", "SDL_CreateWindow", "SDL_CreateGPUDevice", "SDL_DestroyWindow", "SDL_Quit"}},
        {"SDL_ClaimWindowForGPUDevice",
         "error(sdl): SDL_ClaimWindowForGPUDevice: no luck",
         {"SDL_InitSubSystem", "SDL_CreateWindow", "SDL_CreateGPUDevice", "SDL_ClaimWindowForGPUDevice",
          "SDL_DestroyGPUDevice", "SDL_DestroyWindow", "SDL_Quit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        RecordedVideo video;
        video.failing = c.failing;
        GpuRun state;
        state.calls = video.table();
        test_support::LogCapture log;
        auto opened = startup::openWindowAndDevice(state, false);
        ASSERT_FALSE(opened.ok());
        EXPECT_EQ(opened.error(), Error::Sdl);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.logged});
        EXPECT_EQ(video.calls, c.calls);
        EXPECT_EQ(state.video.device, nullptr);
    }
}

TEST(WindowAndDevice, OpensObrynthsResizableWindowFullScreenOnlyWhenAsked) {
    for (bool fullscreen : {false, true}) {
        RecordedVideo video;
        GpuRun state;
        state.calls = video.table();
        ASSERT_TRUE(startup::openWindowAndDevice(state, fullscreen).ok());
        EXPECT_EQ(video.title, "Obrynth");
        EXPECT_EQ(video.width, 1280);
        EXPECT_EQ(video.height, 720);
        std::uint64_t flags = platform::window_resizable | platform::window_high_pixel_density;
        if (fullscreen) flags |= platform::window_fullscreen;
        EXPECT_EQ(video.window_flags, flags);
        EXPECT_EQ(state.video.start_ns, 1234u);
        EXPECT_EQ(video.calls.back(), "SDL_GetTicksNS");
    }
}

using PhaseRun = startup_test::GpuPhaseRun;

TEST(WindowAndDevice, AFailedStartReleasesNothingOfTheVideo) {
    RecordedVideo video;
    video.failing = "SDL_CreateGPUDevice";
    GpuRun state;
    state.calls = video.table();
    const startup::Options options = optionsOf({});
    PhaseRun r;
    r.install(state, options);
    test_support::LogCapture log;
    auto ended = engine::runGamePhases(r.run);
    ASSERT_FALSE(ended.ok());
    EXPECT_EQ(ended.error(), Error::Sdl);
    EXPECT_EQ(std::count(video.calls.begin(), video.calls.end(), "shutDownVideo"), 0);
}

TEST(EngineShaders, WithoutModEffectsNoModIsAskedAndTheOwnSplitStands) {
    RecordedVideo video;
    GpuRun state;
    state.calls = video.table();
    state.replacements[0].present = true;  // left from nothing: the phase starts them empty
    const startup::Options options = optionsOf({"--no-mod-effects"});
    PhaseRun r;
    bool asked = false;
    r.install(state, options, [&] {
        asked = true;
        return std::span<const formats::ModSource>{};
    });
    r.run.phases[static_cast<std::size_t>(engine::RunPhase::render_setup)] = nullptr;  // stop after the shaders
    test_support::LogCapture log;
    auto ended = engine::runGamePhases(r.run);
    EXPECT_EQ(ended.error(), Error::NotBuiltYet);
    EXPECT_FALSE(asked);
    EXPECT_FALSE(state.replacements[0].present);
    EXPECT_TRUE(state.device_split.valid);
    EXPECT_EQ(log.text(), "error: NotBuiltYet: phase 18, render set-up\n");
    // The video was made, so its release ran (and only that of the GPU phases' releases did work).
    EXPECT_EQ(std::count(video.calls.begin(), video.calls.end(), "shutDownVideo"), 1);
}

// What a device answers in the render set-up's table: formats it lacks for sampling and drawing,
// the most samples per format (8 when unlisted), the present modes besides vsync.
struct DeviceAnswers {
    std::vector<gpu::TextureFormat> lacks;
    std::map<gpu::TextureFormat, int> most_samples;
    bool immediate = true;
    bool mailbox = true;
};

engine::GpuCapabilities capabilitiesOf(const DeviceAnswers& d) {
    engine::GpuCapabilities c;
    c.supports_format = [d](gpu::TextureFormat f, gpu::TextureType, std::uint32_t) {
        return std::find(d.lacks.begin(), d.lacks.end(), f) == d.lacks.end();
    };
    c.supports_samples = [d](gpu::TextureFormat f, gpu::SampleCount count) {
        auto found = d.most_samples.find(f);
        const int most = found == d.most_samples.end() ? 8 : found->second;
        return (1 << static_cast<int>(count)) <= most;
    };
    c.supports_present_mode = [d](gpu::PresentMode m) {
        return m == gpu::PresentMode::immediate ? d.immediate : m == gpu::PresentMode::mailbox ? d.mailbox : true;
    };
    return c;
}

TEST(RenderSetup, FormatsSamplesPresentModeShadowsAndBloomFollowOptionsAndDeviceAnswers) {
    using F = gpu::TextureFormat;
    using P = gpu::PresentMode;
    struct Expected {
        F frame, output, depth;
        bool linear_light;
        gpu::SampleCount samples;
        bool alpha_holds_bloom, bloom_pipelines;
        std::uint8_t shadow_level;
        P present;
    };
    struct Case {
        std::string what;
        std::vector<std::string_view> args;
        DeviceAnswers device;
        Expected expected;
    };
    const gpu::SampleCount four = gpu::SampleCount::four;
    const Case cases[] = {
        {"the defaults", {}, {}, {F::r16g16b16a16_float, F::r8g8b8a8_unorm, F::d32_float, true, four, true, true, 2, P::vsync}},
        {"16-bit with B5G6R5", {"--16-bit"}, {}, {F::b5g6r5_unorm, F::b5g6r5_unorm, F::d16_unorm, false, four, false, true, 2, P::vsync}},
        {"16-bit without B5G6R5", {"--16-bit"}, {{F::b5g6r5_unorm}, {}}, {F::r8g8b8a8_unorm, F::r8g8b8a8_unorm, F::d16_unorm, false, four, true, true, 2, P::vsync}},
        {"gamma space with bloom", {"--gamma-space"}, {}, {F::r8g8b8a8_unorm, F::r8g8b8a8_unorm, F::d32_float, false, four, true, true, 2, P::vsync}},
        {"gamma space without bloom", {"--gamma-space", "--no-bloom"}, {}, {F::r8g8b8a8_unorm, F::r8g8b8a8_unorm, F::d32_float, false, four, false, false, 2, P::vsync}},
        {"linear light without bloom", {"--no-bloom"}, {}, {F::r11g11b10_ufloat, F::r8g8b8a8_unorm, F::d32_float, true, four, false, true, 2, P::vsync}},
        {"linear light without bloom or R11G11B10", {"--no-bloom"}, {{F::r11g11b10_ufloat}, {}}, {F::r16g16b16a16_float, F::r8g8b8a8_unorm, F::d32_float, true, four, false, true, 2, P::vsync}},
        {"no D32 depth", {}, {{F::d32_float}, {}}, {F::r16g16b16a16_float, F::r8g8b8a8_unorm, F::d24_unorm, true, four, true, true, 2, P::vsync}},
        {"no pixel lighting with high shadows", {"--no-pixel-lighting", "--shadows", "high"}, {}, {F::r16g16b16a16_float, F::r8g8b8a8_unorm, F::d32_float, true, four, true, true, 0, P::vsync}},
        {"msaa 8 over 4 for the scene and 2 for the depth", {"--msaa", "8"}, {{}, {{F::r16g16b16a16_float, 4}, {F::d32_float, 2}}}, {F::r16g16b16a16_float, F::r8g8b8a8_unorm, F::d32_float, true, gpu::SampleCount::two, true, true, 2, P::vsync}},
        {"no vsync with immediate", {"--no-vsync"}, {}, {F::r16g16b16a16_float, F::r8g8b8a8_unorm, F::d32_float, true, four, true, true, 2, P::immediate}},
        {"no vsync with mailbox only", {"--no-vsync"}, {{}, {}, false, true}, {F::r16g16b16a16_float, F::r8g8b8a8_unorm, F::d32_float, true, four, true, true, 2, P::mailbox}},
        {"no vsync with neither mode", {"--no-vsync"}, {{}, {}, false, false}, {F::r16g16b16a16_float, F::r8g8b8a8_unorm, F::d32_float, true, four, true, true, 2, P::vsync}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const startup::Options options = optionsOf(c.args);
        engine::Gpu g;
        g.capabilities = capabilitiesOf(c.device);
        g.settings = startup::startGraphicsSettings(options);
        g.linear_light = options.linear_light;
        const startup::RenderChoices choices = startup::chooseRenderSetup(g);
        const Expected& e = c.expected;
        EXPECT_EQ(g.frame_format, e.frame);
        EXPECT_EQ(g.output_format, e.output);
        EXPECT_EQ(g.depth_format, e.depth);
        EXPECT_EQ(g.linear_light, e.linear_light);
        EXPECT_EQ(g.sample_count, e.samples);
        EXPECT_EQ(g.frame_alpha_holds_bloom, e.alpha_holds_bloom);
        EXPECT_EQ(choices.bloom_pipelines, e.bloom_pipelines);
        EXPECT_EQ(choices.shadow_level, e.shadow_level);
        EXPECT_EQ(choices.present_mode, e.present);
    }
}

TEST(RenderSetup, OriginalFilterSamplesWithoutMipmapBlendingOrAnisotropy) {
    for (std::string_view filter : {"original", "trilinear", "crisp"}) {
        SCOPED_TRACE(filter);
        engine::Gpu g;
        g.capabilities = capabilitiesOf({});
        g.settings = startup::startGraphicsSettings(optionsOf({"--filter", filter}));
        const startup::RenderChoices choices = startup::chooseRenderSetup(g);
        const bool original = filter == "original";
        for (const gpu::SamplerCreateInfo* s : {&choices.repeat_sampler, &choices.clamp_sampler}) {
            EXPECT_EQ(s->mipmap_mode, original ? gpu::SamplerMipmapMode::nearest : gpu::SamplerMipmapMode::linear);
            EXPECT_EQ(s->enable_anisotropy, !original);
            EXPECT_EQ(s->max_anisotropy, original ? 1.0f : 16.0f);
            EXPECT_EQ(s->min_filter, gpu::Filter::linear);
            EXPECT_EQ(s->max_lod, 1000.0f);
        }
        EXPECT_EQ(choices.repeat_sampler.address_mode_u, gpu::SamplerAddressMode::repeat);
        EXPECT_EQ(choices.clamp_sampler.address_mode_w, gpu::SamplerAddressMode::clamp_to_edge);
    }
}

}  // namespace

TEST(FirstViewRecord, LooksAheadOnA1280By720FrameWithTheStartUpsOwnFields) {
    // The default field of view gives the focal factor 0.8.
    const engine::SceneView view = startup::startViewRecord(startup::default_options.field_of_view, 2, false);
    const float pixels = 719.9f * 0.8f;
    const float side = 0.5f / (pixels / 1279.9f);
    EXPECT_EQ(view.pose.position.x, 0);
    EXPECT_EQ(view.pose.position.y, 0);
    EXPECT_EQ(view.pose.position.z, 0);
    EXPECT_EQ(view.pose.axes, engine::Mat3{});
    EXPECT_EQ(view.width, 1280u);
    EXPECT_EQ(view.height, 720u);
    EXPECT_NEAR(view.scale[0], pixels, 1e-3);
    EXPECT_NEAR(view.scale[1], pixels, 1e-3);
    EXPECT_EQ(view.centre, (std::array<float, 2>{640, 360}));
    EXPECT_NEAR(view.slopes[0], -side, 1e-5);
    EXPECT_NEAR(view.slopes[1], -0.625, 1e-5);
    EXPECT_NEAR(view.slopes[2], side, 1e-5);
    EXPECT_NEAR(view.slopes[3], 0.625, 1e-5);
    const float across = std::sqrt(1 + side * side);
    EXPECT_NEAR(view.side_planes[0].a, -1 / across, 1e-6);
    EXPECT_NEAR(view.side_planes[0].c, -side / across, 1e-6);
    EXPECT_NEAR(view.side_planes[3].b, 1 / std::sqrt(1 + 0.625f * 0.625f), 1e-6);
    EXPECT_NEAR(view.side_planes[3].c, -0.625f / std::sqrt(1 + 0.625f * 0.625f), 1e-6);
    EXPECT_EQ(view.clip_rect, (std::array<float, 4>{0, 0, 1280, 720}));
    EXPECT_EQ(view.near, 100.0f);
    EXPECT_EQ(view.depth_scale, 9.9999f);
    EXPECT_EQ(view.draw_budget, 200000u);
    EXPECT_EQ(view.backdrop, nullptr);
    EXPECT_EQ(view.brightness, 1.0f);

    struct Case {
        std::uint32_t geometry_detail;
        bool original;
        float lod_distance, lod_detail;
    };
    for (const Case& c : {Case{0, false, 1.5f, 8}, Case{1, false, 2, 8}, Case{2, true, 3, 1}}) {
        const engine::SceneView v = startup::startViewRecord(64, c.geometry_detail, c.original);
        EXPECT_EQ(v.lod_distance, c.lod_distance) << c.geometry_detail;
        EXPECT_EQ(v.lod_detail, c.lod_detail) << c.geometry_detail;
    }
}

TEST(FirstViewRecord, ALetterboxNarrowsTheTopAndBottomAndCutsTheRows) {
    engine::SceneView view;
    engine::setViewProjection(view, 1280, 720, 0.8f, 0.125f);
    EXPECT_EQ(view.clip_rect, (std::array<float, 4>{0, 90, 1280, 630}));
    EXPECT_NEAR(view.slopes[1], -0.375f / 0.8f, 1e-6);
    EXPECT_NEAR(view.slopes[3], 0.375f / 0.8f, 1e-6);
    EXPECT_NEAR(engine::focalFactor(94), 0.5 / std::tan(47 * 3.14159265358979 / 180), 1e-6);
}
