// The game run's window and GPU device, the engine's shaders with the mods' replacements, and
// the render set-up (the `Gpu`, its formats, samplers, placeholders and start-up pipelines, the
// frame presenter's falloff pictures). The SDL and GPU layer calls go through a table that tests
// replace, to fail a call or to answer as another device would.
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "core/result.h"
#include "engine/kelvane/gpu/engine_shaders.h"
#include "engine/kelvane/gpu/falloff_pictures.h"
#include "engine/kelvane/gpu/gpu_state.h"
#include "engine/kelvane/kvtexture/compression_jobs.h"
#include "engine/kelvane/presenter/screenshots.h"
#include "engine/kelvane/scene/scene_view.h"
#include "formats/mod_source.h"
#include "platform/window.h"

namespace engine {
class GpuPresenter;
struct RunContext;
struct ScriptsFrameState;
struct MaterialManager;
}
namespace formats {
class Folder;
}

namespace startup {

struct Options;

// The calls of the three phases and of the video's end. platformVideoCalls() fills every slot
// with SDL and the GPU layer; empty capabilities ask the device itself.
struct VideoCalls {
    std::function<platform::SdlResult<void>()> init_video;  // SDL_Init for video
    std::function<platform::SdlResult<platform::Window>(std::string_view title, int width, int height,
                                                        std::uint64_t flags)>
        create_window;
    std::function<platform::gpu::GpuResult<platform::gpu::Device*>(const platform::Window& window)> create_device;
    std::function<platform::gpu::GpuResult<void>(platform::gpu::Device* device, const platform::Window& window)>
        claim_window;
    std::function<std::uint64_t()> ticks_ns;
    // The undoing of a failed start, in reverse order.
    std::function<void(platform::gpu::Device* device)> destroy_device;
    std::function<void(platform::Window& window)> destroy_window;
    std::function<void()> quit;
    // SDL_GetGPUShaderFormats.
    std::function<std::uint32_t(const platform::gpu::Device* device)> shader_formats;
    engine::GpuCapabilities capabilities;
    // The release list's end of the video: window from device, device, window, SDL.
    std::function<void(platform::Window& window, platform::gpu::Device*& device)> shut_down_video;
};
VideoCalls platformVideoCalls();

// The scripts' shader hooks: attached once the `Gpu` exists (compiling what the menu scripts
// registered so far), detached by the release list. Empty: the run has no scripts' host.
struct ScriptShaderHooks {
    std::function<void(engine::Gpu& gpu)> attach;
    std::function<void()> detach;
};

// The window, the device and the start time (the run's video context).
struct VideoContext {
    platform::Window window;
    platform::gpu::Device* device = nullptr;
    std::uint64_t start_ns = 0;
};

// What loading a texture for the GPU reaches: the `Gpu`, the game folder, the presentation
// scripts' state, the picture cache, the compression it was given, and a copy of the device
// shader's split, which the mods' variants are compiled against. It outlives the `Gpu`: the
// texture release hook goes through it, and finds no `Gpu` once that is let go.
struct TextureLoading {
    engine::Gpu* gpu = nullptr;
    const formats::Folder* game_folder = nullptr;
    engine::ScriptsFrameState* scripts = nullptr;
    engine::MaterialManager* pictures = nullptr;
    engine::CompressionContext compression;
    engine::DeviceSourceSplit device_split;
};
// The `Gpu`'s texture release hook, with a TextureLoading as its context: the texture's layer is
// let go on the `Gpu` while there is one.
void releaseLoadedTexture(void* loading, std::uint32_t gpu_id, engine::Texture& texture);

// The view record the run starts with: at the origin looking ahead, projected on a 1280 by 720
// frame with the field of view's focal factor, and the fields only the start-up sets (the draw
// budget, the level-of-detail factors of the geometry detail and of the game's look, a gamma of 1).
engine::SceneView startViewRecord(float field_of_view, std::uint32_t geometry_detail, bool original);

// What the three phases make and the run keeps to its end.
struct GpuRun {
    VideoCalls calls = platformVideoCalls();
    ScriptShaderHooks script_shaders;
    VideoContext video;
    engine::ShaderReplacements replacements;
    engine::DeviceSourceSplit device_split;
    std::unique_ptr<engine::Gpu> gpu;
    engine::FalloffPictures falloff;  // the frame presenter's
    bool falloff_made = false;
    std::shared_ptr<engine::GpuPresenter> presenter;  // what the run's frames draw through
    engine::ScreenshotContext screenshots;
    TextureLoading loading;
    engine::SceneView view;  // the view record, as the start-up leaves it
};

// What the phases read of the run beside their options: the game folder (the compiled-shader
// cache) and the loaded mods in load order, asked once the mods' phase has made them.
struct GpuPhaseInputs {
    const Options* options = nullptr;
    std::filesystem::path game_folder;
    std::function<std::span<const formats::ModSource>()> mods;
    const formats::Folder* game_folder_handle = nullptr;
    // The data phases' picture cache (none before it is made) and [Device] geometry detail.
    std::function<engine::MaterialManager*()> pictures;
    const std::uint32_t* geometry_detail = nullptr;
};

// Fills the phases window_and_device, shaders and render_setup, the releases screenshot_writers,
// script_shaders, frame_presenter, gpu_resources and video, and the screenshot hooks (the key and
// --screenshot's file). `state` outlives the run.
void installGpuPhases(engine::RunContext& run, GpuRun& state, GpuPhaseInputs inputs);

// The graphics settings the `Gpu` starts with, from the options.
engine::GraphicsSettings startGraphicsSettings(const Options& options);

// What the options and the device's answers decide before anything is made: the formats, the
// sample count, the bloom flag and the compressed formats (in `gpu`), and these.
struct RenderChoices {
    std::uint8_t shadow_level = 0;
    platform::gpu::PresentMode present_mode = platform::gpu::PresentMode::vsync;
    bool bloom_pipelines = false;
    platform::gpu::SamplerCreateInfo repeat_sampler;  // A
    platform::gpu::SamplerCreateInfo clamp_sampler;   // B
};
// `gpu` holds the settings and its capabilities; its linear-light flag is the option's.
RenderChoices chooseRenderSetup(engine::Gpu& gpu);

// The window, the device claiming it, the start time. Sdl (logged) with what was made undone.
Result<void> openWindowAndDevice(GpuRun& state, bool fullscreen);
// The mods' replacements of the engine's shaders and the device shader's split. OutOfMemory.
Result<void> settleEngineShaders(GpuRun& state, bool mod_effects, const std::filesystem::path& game_folder,
                                 std::span<const formats::ModSource> mods);
// What the render set-up wires beside the `Gpu`, as the run has it by then.
struct RenderWiring {
    const formats::Folder* game_folder = nullptr;
    engine::MaterialManager* pictures = nullptr;
    engine::ScriptsFrameState* scripts = nullptr;
    std::uint32_t geometry_detail = 2;
};
// The `Gpu` and everything of the render set-up; then the picture cache's compression (with
// --uncompressed-textures none), the texture loading, the scripts' shader hooks, the `Gpu`'s
// release hook and mod-effects flag, and the first view record. On failure nothing of it is
// left made.
Result<void> setUpRendering(GpuRun& state, const Options& options, const RenderWiring& wiring = {});
// The frame presenter over the made `Gpu`, drawing at the window's size in pixels. OutOfMemory.
Result<void> makeFramePresenter(GpuRun& state);

}  // namespace startup
