#include "startup/gpu_phases.h"

#include <new>
#include <string>
#include <utility>

#include "core/log.h"
#include "engine/kelvane/gpu/bloom.h"
#include "engine/kelvane/gpu/gpu_pipelines.h"
#include "engine/kelvane/gpu/gpu_textures.h"
#include "engine/kelvane/gpu/graphics_settings.h"
#include "engine/kelvane/gpu/shadow_maps.h"
#include "engine/kelvane/kvtexture/material_manager.h"
#include "engine/kelvane/presenter/gpu_presenter.h"
#include "engine/run/game_run.h"
#include "engine/run/run_records.h"
#include "platform/gpu_window.h"
#include "platform/sdl.h"
#include "platform/timer.h"
#include "startup/options.h"

namespace startup {

namespace gpu = platform::gpu;

VideoCalls platformVideoCalls() {
    VideoCalls calls;
    calls.init_video = [] { return platform::initSubSystem(platform::subsystem_video); };
    calls.create_window = [](std::string_view title, int width, int height, std::uint64_t flags) {
        return platform::createWindow(title, width, height, flags);
    };
    calls.create_device = [](const platform::Window& window) -> gpu::GpuResult<gpu::Device*> {
        // SDL2 leaves the window's instance extensions to the device's maker; SDL3 does this
        // inside the device's creation, so its failure is the device's.
        auto extensions = platform::getVulkanInstanceExtensions(window);
        if (!extensions) return platform::sdlFailure("SDL_CreateGPUDevice", extensions.failure().message());
        gpu::DeviceOptions options;
        options.shader_formats = gpu::shader_format_spirv | gpu::shader_format_msl;
        options.instance_extensions = std::move(*extensions);
        return gpu::createDevice(options);
    };
    calls.claim_window = [](gpu::Device* device, const platform::Window& window) {
        return gpu::claimWindow(device, platform::gpuWindowSurface(window));
    };
    calls.ticks_ns = [] { return platform::getTicksNS(); };
    calls.destroy_device = [](gpu::Device* device) { gpu::destroyDevice(device); };
    calls.destroy_window = [](platform::Window& window) { window = platform::Window{}; };
    calls.quit = [] { platform::quit(); };
    calls.shader_formats = [](const gpu::Device* device) { return gpu::getShaderFormats(device); };
    calls.shut_down_video = [](platform::Window& window, gpu::Device*& device) { engine::shutDownVideo(window, device); };
    return calls;
}

engine::GraphicsSettings startGraphicsSettings(const Options& o) {
    engine::GraphicsSettings s;
    if (o.size.kind == FrameSize::Kind::pixels)
        s.frame_size = {o.size.width, o.size.height, 100, 1};
    else
        s.frame_size = {0, 0, o.size.percent, 0};
    s.sixteen_bit = o.sixteen_bit;
    s.samples = o.samples;
    s.filter = static_cast<std::uint8_t>(o.filter);
    s.bloom = o.bloom;
    s.dither = o.dither;
    s.vsync = o.vsync;
    s.pixel_lighting = o.pixel_lighting;
    s.shadows = static_cast<std::uint8_t>(o.shadows);
    s.cockpit_shadows = o.cockpit_shadows;
    s.materials = o.materials;
    return s;
}

RenderChoices chooseRenderSetup(engine::Gpu& g) {
    RenderChoices c;
    c.shadow_level = g.settings.pixel_lighting ? g.settings.shadows : 0;
    c.repeat_sampler = engine::filterSamplerInfo(g.settings.filter, gpu::SamplerAddressMode::repeat);
    c.clamp_sampler = engine::filterSamplerInfo(g.settings.filter, gpu::SamplerAddressMode::clamp_to_edge);
    engine::chooseGpuFormats(g);
    c.present_mode = engine::presentModeFor(g, g.settings.vsync);
    c.bloom_pipelines = g.linear_light || g.settings.bloom;
    return c;
}

Result<void> openWindowAndDevice(GpuRun& s, bool fullscreen) {
    VideoCalls& calls = s.calls;
    VideoContext& video = s.video;
    if (auto started = calls.init_video(); !started) {
        // The platform starts video as a subsystem; the run names the call it stands for.
        engine::logSdlError({"SDL_Init", started.failure().reason});
        return Error::Sdl;
    }
    std::uint64_t flags = platform::window_resizable | platform::window_high_pixel_density;
    if (fullscreen) flags |= platform::window_fullscreen;
    auto window = calls.create_window("Obrynth", 1280, 720, flags);
    if (!window) {
        engine::logSdlError(window.failure());
        calls.quit();
        return Error::Sdl;
    }
    video.window = std::move(*window);
    auto device = calls.create_device(video.window);
    if (!device) {
        engine::logSdlError(device.failure());
        calls.destroy_window(video.window);
        calls.quit();
        return Error::Sdl;
    }
    video.device = *device;
    if (auto claimed = calls.claim_window(video.device, video.window); !claimed) {
        engine::logSdlError(claimed.failure());
        calls.destroy_device(video.device);
        video.device = nullptr;
        calls.destroy_window(video.window);
        calls.quit();
        return Error::Sdl;
    }
    video.start_ns = calls.ticks_ns();
    return {};
}

Result<void> settleEngineShaders(GpuRun& s, bool mod_effects, const std::filesystem::path& game_folder,
                                 std::span<const formats::ModSource> mods) {
    s.replacements = {};
    if (!mod_effects) {
        try {
            s.device_split = engine::engineDeviceSplit();
        } catch (const std::bad_alloc&) {
            return Error::OutOfMemory;
        }
        return {};
    }
    OBR_TRY(engine::FoundReplacements found, engine::findShaderReplacements({game_folder, true}, mods));
    s.replacements = std::move(found.table);
    s.device_split = std::move(found.split);
    return {};
}

namespace {

Result<gpu::Sampler*> makeSampler(engine::Gpu& g, const gpu::SamplerCreateInfo& info) {
    auto made = gpu::createSampler(g.device, info);
    if (!made) {
        engine::logSdlError(made.failure());
        return Error::Sdl;
    }
    return *made;
}

gpu::SamplerCreateInfo linearClampSampler(gpu::SamplerMipmapMode mipmaps, float max_lod) {
    gpu::SamplerCreateInfo info;
    info.min_filter = info.mag_filter = gpu::Filter::linear;
    info.mipmap_mode = mipmaps;
    info.address_mode_u = info.address_mode_v = info.address_mode_w = gpu::SamplerAddressMode::clamp_to_edge;
    info.max_lod = max_lod;
    return info;
}

Result<gpu::Texture*> makePlaceholder(engine::Gpu& g, gpu::TextureType type, gpu::TextureFormat format) {
    gpu::TextureCreateInfo info;
    info.type = type;
    info.format = format;
    info.layer_count_or_depth = type == gpu::TextureType::cube ? 6 : 1;
    auto made = gpu::createTexture(g.device, info);
    if (!made) {
        engine::logSdlError(made.failure());
        return Error::Sdl;
    }
    return *made;
}

// Everything the render set-up makes on the `Gpu`, in its order; a failure leaves what was made
// for the caller to release.
Result<void> fillGpu(engine::Gpu& g, GpuRun& s) {
    OBR_TRY_VOID(engine::chooseShaderFormat(g, s.calls.shader_formats(g.device)));
    OBR_TRY_VOID(engine::makeEngineShaders(g, s.replacements));
    const RenderChoices choices = chooseRenderSetup(g);
    OBR_TRY(g.shadows, engine::makeShadows(g, choices.shadow_level, g.shadow_vertex_code, g.shadow_fragment_code));
    OBR_TRY(g.repeat_sampler, makeSampler(g, choices.repeat_sampler));
    OBR_TRY(g.clamp_sampler, makeSampler(g, choices.clamp_sampler));
    if (auto set = engine::setGpuPresentMode(g, choices.present_mode); !set) {
        engine::logSdlError(set.failure());
        return Error::Sdl;
    }
    g.present_mode = choices.present_mode;
    OBR_TRY(g.screen_sampler, makeSampler(g, linearClampSampler(gpu::SamplerMipmapMode::nearest, 0)));
    OBR_TRY(std::uint32_t white, engine::makeDefaultTexture(g));
    (void)white;
    OBR_TRY(g.placeholder_array, makePlaceholder(g, gpu::TextureType::t2d_array, gpu::TextureFormat::r8g8b8a8_unorm));
    OBR_TRY(g.placeholder_cube, makePlaceholder(g, gpu::TextureType::cube, g.frame_format));
    OBR_TRY(g.placeholder_2d, makePlaceholder(g, gpu::TextureType::t2d, gpu::TextureFormat::r8g8b8a8_unorm));
    OBR_TRY(g.cube_sampler, makeSampler(g, linearClampSampler(gpu::SamplerMipmapMode::linear, 9)));
    if (choices.bloom_pipelines) OBR_TRY_VOID(engine::makeBloomPipelines(g));
    engine::makeStandardPipelines(g);
    return {};
}

}  // namespace

void releaseLoadedTexture(void* context, std::uint32_t gpu_id, engine::Texture& texture) {
    const TextureLoading& loading = *static_cast<const TextureLoading*>(context);
    if (loading.gpu) engine::releaseTextureLayer(loading.gpu, gpu_id, texture);
}

engine::SceneView startViewRecord(float field_of_view, std::uint32_t geometry_detail, bool original) {
    engine::SceneView view;
    engine::setViewProjection(view, 1280, 720, engine::focalFactor(field_of_view), 0);
    view.near = 100.0f;
    view.depth_scale = 9.9999f;
    view.draw_budget = 200000;
    view.backdrop = nullptr;
    view.lod_distance = geometry_detail == 0 ? 1.5f : geometry_detail == 1 ? 2.0f : 3.0f;
    view.lod_detail = original ? 1.0f : 8.0f;
    view.brightness = 1.0f;  // the [Device] gamma comes with the input state
    view.lights_per_pixel = 0;
    return view;
}

namespace {

// Everything that takes the finished `Gpu`: the picture cache's compression, the texture
// loading, the scripts' hooks, the release hook and the first view.
void wireRendering(GpuRun& s, const Options& options, const RenderWiring& wiring) {
    engine::Gpu& g = *s.gpu;
    TextureLoading& loading = s.loading;
    loading.gpu = &g;
    loading.game_folder = wiring.game_folder;
    loading.scripts = wiring.scripts;
    loading.pictures = wiring.pictures;
    loading.compression = {wiring.game_folder, options.texture_compression,
                           static_cast<std::uint8_t>(g.compressed_formats)};
    if (wiring.pictures && options.texture_compression)
        wiring.pictures->compressor = {&loading.compression, &engine::compressionJobs(),
                                       loading.compression.compressed_formats, true};
    loading.device_split = s.device_split;
    if (s.script_shaders.attach) s.script_shaders.attach(g);
    g.texture_release = releaseLoadedTexture;
    g.texture_release_context = &loading;
    g.mod_effects = options.mod_effects;
    s.view = startViewRecord(options.field_of_view, wiring.geometry_detail, options.original);
}

}  // namespace

Result<void> setUpRendering(GpuRun& s, const Options& options, const RenderWiring& wiring) {
    try {
        s.gpu = std::make_unique<engine::Gpu>();
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    engine::Gpu& g = *s.gpu;
    g.device = s.video.device;
    if (s.video.window) g.window = platform::gpuWindowId(s.video.window);
    g.capabilities = s.calls.capabilities;
    g.settings = startGraphicsSettings(options);
    g.linear_light = options.linear_light;
    auto filled = fillGpu(g, s);
    if (filled) {
        auto falloff = engine::makeFalloffPictures();
        if (falloff) {
            s.falloff = std::move(*falloff);
            s.falloff_made = true;
            wireRendering(s, options, wiring);
            return {};
        }
        filled = falloff.error();
    }
    engine::releaseGpuResources(g);
    s.gpu.reset();
    return filled.error();
}

Result<void> makeFramePresenter(GpuRun& s) {
    if (!s.gpu) return Error::Sdl;
    platform::Window* window = &s.video.window;
    auto pixels = [window]() -> std::pair<std::uint32_t, std::uint32_t> {
        if (!*window) return {1, 1};
        const platform::Size size = platform::getWindowSizeInPixels(*window);
        return {std::uint32_t(std::max(size.width, 0)), std::uint32_t(std::max(size.height, 0))};
    };
    try {
        s.presenter = std::make_shared<engine::GpuPresenter>(*s.gpu, pixels);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return {};
}

void installGpuPhases(engine::RunContext& run, GpuRun& s, GpuPhaseInputs inputs) {
    using engine::PhaseOutcome;
    using engine::RunPhase;
    auto slot = [&](RunPhase phase) -> engine::RunPhaseFn& { return run.phases[static_cast<std::size_t>(phase)]; };
    const Options& options = *inputs.options;

    slot(RunPhase::window_and_device) = [&s, &options](engine::RunContext&) -> Result<PhaseOutcome> {
        OBR_TRY_VOID(openWindowAndDevice(s, options.fullscreen));
        return PhaseOutcome::go_on;
    };
    slot(RunPhase::shaders) = [&s, &options, inputs](engine::RunContext&) -> Result<PhaseOutcome> {
        std::span<const formats::ModSource> mods;
        if (options.mod_effects && inputs.mods) mods = inputs.mods();
        OBR_TRY_VOID(settleEngineShaders(s, options.mod_effects, inputs.game_folder, mods));
        return PhaseOutcome::go_on;
    };
    slot(RunPhase::render_setup) = [&s, &options, inputs](engine::RunContext& r) -> Result<PhaseOutcome> {
        RenderWiring wiring;
        wiring.game_folder = inputs.game_folder_handle;
        if (inputs.pictures) wiring.pictures = inputs.pictures();
        if (r.records.scripts) wiring.scripts = r.records.scripts->frame_state;
        if (inputs.geometry_detail) wiring.geometry_detail = *inputs.geometry_detail;
        OBR_TRY_VOID(setUpRendering(s, options, wiring));
        // The Gpu's objects, the falloff pictures and the texture loading with the scripts' hooks
        // are made: a failure from here lets them go too.
        r.release.made(engine::ReleaseStep::script_shaders);
        OBR_TRY_VOID(makeFramePresenter(s));
        r.records.frame_presenter = s.presenter.get();
        return PhaseOutcome::go_on;
    };

    // The frame's input comes from the window's events.
    run.events = [&s]() -> std::optional<platform::InputEvent> {
        if (!s.video.window) return std::nullopt;
        return platform::pollInputEvent(s.video.window);
    };
    // The frame's drawing size follows the window's size in pixels (or --size).
    run.hooks.window_size = [&s]() -> std::pair<int, int> {
        if (!s.video.window) return {1, 1};
        const platform::Size size = platform::getWindowSizeInPixels(s.video.window);
        return {size.width, size.height};
    };
    s.screenshots.game_folder = inputs.game_folder;
    s.screenshots.next_number = 0;
    run.hooks.take_screenshot = [&s] {
        if (s.gpu) engine::takeScreenshot(*s.gpu, s.screenshots);
    };
    run.hooks.screenshot_exit = [&s, &options]() -> Result<engine::FrameFlow> {
        if (!s.gpu || !options.screenshot_path) return engine::FrameFlow::leave_loop;
        OBR_TRY(engine::CapturedFrame frame, engine::captureFrame(*s.gpu));
        OBR_TRY_VOID(engine::saveScreenshotFile(*options.screenshot_path, frame));
        return engine::FrameFlow::leave_loop;
    };
    run.release.setRelease(engine::ReleaseStep::screenshot_writers, [&s] { s.screenshots.writers.end(); });

    run.release.setRelease(engine::ReleaseStep::script_shaders, [&s] {
        if (s.gpu && s.script_shaders.detach) s.script_shaders.detach();
    });
    run.release.setRelease(engine::ReleaseStep::frame_presenter, [&s, &run] {
        if (run.records.frame_presenter == s.presenter.get()) run.records.frame_presenter = nullptr;
        s.presenter.reset();
        s.falloff = {};
        s.falloff_made = false;
    });
    run.release.setRelease(engine::ReleaseStep::gpu_resources, [&s] {
        if (!s.gpu) return;
        engine::releaseGpuResources(*s.gpu);
        // Textures let go after this find no `Gpu` through the loading context.
        s.loading.gpu = nullptr;
        if (s.loading.pictures) s.loading.pictures->compressor = {};
        s.gpu.reset();
    });
    run.release.setRelease(engine::ReleaseStep::video, [&s] {
        s.calls.shut_down_video(s.video.window, s.video.device);
    });
}

}  // namespace startup
