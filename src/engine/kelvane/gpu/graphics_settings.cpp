#include "engine/kelvane/gpu/graphics_settings.h"

#include <string>

#include "core/log.h"
#include "engine/kelvane/gpu/bloom.h"
#include "engine/kelvane/gpu/gpu_pipelines.h"
#include "engine/kelvane/gpu/gpu_textures.h"
#include "engine/kelvane/gpu/shadow_maps.h"

namespace engine {

namespace gpu = platform::gpu;

namespace {

void logGpu(core::LogLevel level, const std::string& text) { core::logMessage(level, "gpu", text); }

std::uint8_t wantedShadowLevel(const GraphicsSettings& s) { return s.pixel_lighting ? s.shadows : 0; }

// Makes both samplers, or neither (logged).
bool makeFilterSamplers(Gpu& g, std::uint8_t filter, gpu::Sampler*& repeat, gpu::Sampler*& clamp) {
    auto r = gpu::createSampler(g.device, filterSamplerInfo(filter, gpu::SamplerAddressMode::repeat));
    if (!r) {
        logSdlError(r.failure());
        return false;
    }
    auto c = gpu::createSampler(g.device, filterSamplerInfo(filter, gpu::SamplerAddressMode::clamp_to_edge));
    if (!c) {
        logSdlError(c.failure());
        gpu::releaseSampler(g.device, *r);
        return false;
    }
    repeat = *r;
    clamp = *c;
    return true;
}

void applyVsync(Gpu& g, bool vsync) {
    const gpu::PresentMode mode = presentModeFor(g, vsync);
    auto set = setGpuPresentMode(g, mode);
    if (!set) {
        logGpu(core::LogLevel::warning, "vsync is left as it was: " + set.failure().reason);
        return;
    }
    g.present_mode = mode;
}

void remakeForSamples(Gpu& g, gpu::SampleCount count) {
    waitForGpuIdle(g);
    releaseRenderTargets(g);
    releasePipelines(g);
    g.sample_count = count;
    makeStandardPipelines(g);
}

void applyBloom(Gpu& g, bool bloom) {
    waitForGpuIdle(g);
    releaseRenderTargets(g);
    const gpu::TextureFormat old_format = g.frame_format;
    const gpu::SampleCount old_samples = g.sample_count;
    const bool old_holds = g.frame_alpha_holds_bloom;
    g.settings.bloom = bloom;
    gpu::releaseGraphicsPipeline(g.device, g.bloom_pipeline);
    g.bloom_pipeline = nullptr;
    auto changeFormat = [&](gpu::TextureFormat format, gpu::SampleCount samples) {
        if (format == g.frame_format) return;
        releasePipelines(g);
        g.frame_format = format;
        g.sample_count = samples;
    };
    if (g.linear_light) {
        const gpu::TextureFormat format = linearFrameFormat(g, bloom);
        changeFormat(format, supportedSampleCount(g, format, g.depth_format, g.settings.samples));
    }
    if (bloom) {
        g.frame_alpha_holds_bloom = g.frame_format == gpu::TextureFormat::r16g16b16a16_float ||
                                    g.frame_format == gpu::TextureFormat::r8g8b8a8_unorm;
        auto made = makeBloomPipelines(g);
        if (!made) {
            logGpu(core::LogLevel::error, std::string("the bloom is left as it was: ") + std::string(errorName(made.error())));
            // As it was: off, with its frame format and alpha; the standard keys follow them.
            g.settings.bloom = false;
            g.frame_alpha_holds_bloom = old_holds;
            changeFormat(old_format, old_samples);
            makeStandardPipelines(g);
            return;
        }
    } else {
        g.frame_alpha_holds_bloom = false;
    }
    makeStandardPipelines(g);
}

void applyShadows(Gpu& g, std::uint8_t level) {
    if (level == g.shadows.level) return;
    waitForGpuIdle(g);
    auto off = makeShadows(g, 0, g.shadow_vertex_code, g.shadow_fragment_code);
    if (!off) {
        logGpu(core::LogLevel::error, std::string("the shadows are left out: ") + std::string(errorName(off.error())));
        return;
    }
    releaseShadows(g.shadows, g.device);
    g.shadows = *off;
    if (level == 0) return;
    auto wanted = makeShadows(g, level, g.shadow_vertex_code, g.shadow_fragment_code);
    if (!wanted) {
        logGpu(core::LogLevel::error, std::string("the shadows are left out: ") + std::string(errorName(wanted.error())));
        return;
    }
    releaseShadows(g.shadows, g.device);
    g.shadows = *wanted;
}

}  // namespace

gpu::SamplerCreateInfo filterSamplerInfo(std::uint8_t filter, gpu::SamplerAddressMode mode) {
    gpu::SamplerCreateInfo info;
    info.min_filter = info.mag_filter = gpu::Filter::linear;
    const bool original = filter == 0;
    info.mipmap_mode = original ? gpu::SamplerMipmapMode::nearest : gpu::SamplerMipmapMode::linear;
    info.enable_anisotropy = !original;
    info.max_anisotropy = original ? 1.0f : 16.0f;
    info.address_mode_u = info.address_mode_v = info.address_mode_w = mode;
    info.min_lod = 0;
    info.max_lod = 1000;
    return info;
}

gpu::GpuResult<void> setGpuPresentMode(Gpu& g, gpu::PresentMode mode) {
    if (g.capabilities.set_present_mode) return g.capabilities.set_present_mode(mode);
    return gpu::setSwapchainParameters(g.device, g.window, gpu::SwapchainComposition::sdr, mode);
}

gpu::PresentMode presentModeFor(const Gpu& g, bool vsync) {
    if (vsync) return gpu::PresentMode::vsync;
    auto supports = [&](gpu::PresentMode mode) {
        if (g.capabilities.supports_present_mode) return g.capabilities.supports_present_mode(mode);
        return gpu::windowSupportsPresentMode(g.device, g.window, mode);
    };
    if (supports(gpu::PresentMode::immediate)) return gpu::PresentMode::immediate;
    if (supports(gpu::PresentMode::mailbox)) return gpu::PresentMode::mailbox;
    return gpu::PresentMode::vsync;
}

void applyGraphicsSettings(Gpu& g, const GraphicsSettings& wanted) {
    if (wanted.vsync != g.settings.vsync) {
        g.settings.vsync = wanted.vsync;
        applyVsync(g, wanted.vsync);
    }
    g.settings.samples = wanted.samples;
    const gpu::SampleCount count = supportedSampleCount(g, g.frame_format, g.depth_format, wanted.samples);
    if (count != g.sample_count) remakeForSamples(g, count);

    g.settings.dither = wanted.dither;
    g.settings.cockpit_shadows = wanted.cockpit_shadows;
    g.settings.materials = wanted.materials;
    // Read by the frame presenter; nothing here bakes them in.
    g.settings.frame_size = wanted.frame_size;
    g.settings.sixteen_bit = wanted.sixteen_bit;
    g.settings.passed_through_1 = wanted.passed_through_1;
    g.settings.passed_through_2 = wanted.passed_through_2;

    if (wanted.filter != g.settings.filter) {
        gpu::Sampler* repeat = nullptr;
        gpu::Sampler* clamp = nullptr;
        if (makeFilterSamplers(g, wanted.filter, repeat, clamp)) {
            waitForGpuIdle(g);
            gpu::releaseSampler(g.device, g.repeat_sampler);
            gpu::releaseSampler(g.device, g.clamp_sampler);
            g.repeat_sampler = repeat;
            g.clamp_sampler = clamp;
            g.settings.filter = wanted.filter;
        } else {
            logGpu(core::LogLevel::error, std::string("the texture filter is left as it was: ") + std::string(errorName(Error::Sdl)));
        }
    }

    if (wanted.bloom != g.settings.bloom) applyBloom(g, wanted.bloom);

    if (wanted.pixel_lighting != g.settings.pixel_lighting || wanted.shadows != g.settings.shadows) {
        g.settings.pixel_lighting = wanted.pixel_lighting;
        g.settings.shadows = wanted.shadows;
        applyShadows(g, wantedShadowLevel(wanted));
    }
}

Result<void> setUpGpuDrawing(Gpu& g) {
    auto shadows = makeShadows(g, wantedShadowLevel(g.settings), g.shadow_vertex_code, g.shadow_fragment_code);
    if (shadows) {
        g.shadows = *shadows;
    } else {
        logGpu(core::LogLevel::error, std::string("the shadows are left out: ") + std::string(errorName(shadows.error())));
        auto off = makeShadows(g, 0, g.shadow_vertex_code, g.shadow_fragment_code);
        if (!off) return off.error();
        g.shadows = *off;
    }
    if (!makeFilterSamplers(g, g.settings.filter, g.repeat_sampler, g.clamp_sampler)) return Error::Sdl;
    chooseGpuFormats(g);
    if (g.window || g.capabilities.set_present_mode) applyVsync(g, g.settings.vsync);
    gpu::SamplerCreateInfo screen;
    screen.min_filter = screen.mag_filter = gpu::Filter::linear;
    screen.mipmap_mode = gpu::SamplerMipmapMode::nearest;
    screen.address_mode_u = screen.address_mode_v = screen.address_mode_w = gpu::SamplerAddressMode::clamp_to_edge;
    auto sampler = gpu::createSampler(g.device, screen);
    if (!sampler) {
        logSdlError(sampler.failure());
        return Error::Sdl;
    }
    g.screen_sampler = *sampler;
    OBR_TRY(std::uint32_t white, makeDefaultTexture(g));
    (void)white;
    if (g.settings.bloom || g.linear_light) OBR_TRY_VOID(makeBloomPipelines(g));
    if (g.standard_pipelines_at_set_up) makeStandardPipelines(g);
    return {};
}

}  // namespace engine
