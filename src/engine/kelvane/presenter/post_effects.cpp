#include "engine/kelvane/presenter/post_effects.h"

#include <string>

#include "core/log.h"

namespace engine {

namespace gpu = platform::gpu;

namespace {

Error sdlFailure(const gpu::GpuFailure& failure) {
    logSdlError(failure);
    return Error::Sdl;
}

void gpuError(const std::string& text) { core::logMessage(core::LogLevel::error, "gpu", text); }

}  // namespace

Result<void> drawFullScreenPass(gpu::CommandBuffer* cb, gpu::Texture* target, gpu::GraphicsPipeline* pipeline,
                                gpu::Sampler* sampler, gpu::Texture* source, gpu::Texture* frame_image,
                                const BloomFrame& uniforms) {
    gpu::ColorTargetInfo colour;
    colour.texture = target;
    colour.load_op = gpu::LoadOp::dont_care;
    colour.store_op = gpu::StoreOp::store;
    auto pass = gpu::beginRenderPass(cb, {&colour, 1}, nullptr);
    if (!pass) return sdlFailure(pass.failure());
    gpu::bindGraphicsPipeline(*pass, pipeline);
    const gpu::TextureSamplerBinding samplers[2] = {{source, sampler}, {frame_image, sampler}};
    gpu::bindFragmentSamplers(*pass, 0, samplers);
    gpu::pushFragmentUniformData(cb, 0, &uniforms, sizeof uniforms);
    gpu::drawPrimitives(*pass, 3, 1, 0, 0);
    gpu::endRenderPass(*pass);
    return {};
}

Result<gpu::Texture*> finishFrame(Gpu& g, gpu::CommandBuffer* cb) {
    gpu::Texture* frame = g.resolve_target ? g.resolve_target : g.scene_target;
    if (!g.finished_target || !g.output_pipeline) return frame;
    const float finish[4] = {float(g.linear_light), float(g.linear_light && g.settings.dither),
                             float(g.frame_alpha_holds_bloom), 0};
    auto pass = [&](gpu::Texture* target, gpu::GraphicsPipeline* pipeline, gpu::Texture* source, gpu::Texture* image,
                    std::initializer_list<float> settings, bool with_finish) {
        BloomFrame block;
        std::copy(settings.begin(), settings.end(), block.settings);
        if (with_finish) std::copy(finish, finish + 4, block.finish);
        return drawFullScreenPass(cb, target, pipeline, g.screen_sampler, source, image, block);
    };
    if (g.bloom_targets_made && g.bloom_pipeline) {
        gpu::Texture* a = g.bloom_targets[0];
        gpu::Texture* b = g.bloom_targets[1];
        OBR_TRY_VOID(pass(a, g.bloom_pipeline, frame, frame, {0, 0, 0, bloom_threshold}, true));
        OBR_TRY_VOID(pass(b, g.bloom_pipeline, a, a, {1, 1.0f / float(g.bloom_width), 0, 0}, false));
        OBR_TRY_VOID(pass(a, g.bloom_pipeline, b, b, {1, 0, 1.0f / float(g.bloom_height), 0}, false));
        OBR_TRY_VOID(pass(g.finished_target, g.output_pipeline, a, frame, {2, 0, 0, bloom_amount}, true));
    } else {
        OBR_TRY_VOID(pass(g.finished_target, g.output_pipeline, frame, frame, {2, 0, 0, 0}, true));
    }
    return g.finished_target;
}

gpu::Texture* runPostEffects(Gpu& g, gpu::CommandBuffer* cb, std::uint8_t stage, gpu::Texture* input,
                             gpu::Texture* frame) {
    PostEffects& p = g.post_effects;
    bool any = false;
    for (const PostEffectRequest& r : p.requests) any = any || r.stage == stage;
    if (!any) return input;
    const std::uint32_t w = g.target_width, h = g.target_height;
    if (!p.effect_textures_made || p.width != w || p.height != h) {
        if (p.effect_textures_made) {
            gpu::releaseTexture(g.device, p.effect_a);
            gpu::releaseTexture(g.device, p.effect_b);
        }
        p.effect_a = p.effect_b = nullptr;
        p.effect_textures_made = false;
        gpu::TextureCreateInfo info;
        info.format = g.output_format;
        info.usage = gpu::texture_usage_sampler | gpu::texture_usage_color_target;
        info.width = w;
        info.height = h;
        auto a = gpu::createTexture(g.device, info);
        auto b = a ? gpu::createTexture(g.device, info) : gpu::GpuResult<gpu::Texture*>(a.failure());
        if (!a || !b) {
            if (a) gpu::releaseTexture(g.device, *a);
            logSdlError(a ? b.failure() : a.failure());
            gpuError("the mods' post effects are left out: Sdl");
            return input;
        }
        p.effect_a = *a;
        p.effect_b = *b;
        p.width = w;
        p.height = h;
        p.effect_textures_made = true;
    }
    gpu::Texture* current = input;
    for (const PostEffectRequest& r : p.requests) {
        if (r.stage != stage) continue;
        PostEffect& e = p.effects[r.effect];
        if (!e.pipeline) {
            if (e.left_out || !e.fragment) continue;
            gpu::GraphicsPipelineCreateInfo info;
            info.vertex_shader = g.bloom_vertex_shader;
            info.fragment_shader = e.fragment;
            info.primitive_type = gpu::PrimitiveType::triangle_list;
            gpu::ColorTargetDescription colour;
            colour.format = g.output_format;
            info.target_info.color_target_descriptions.push_back(colour);
            auto made = gpu::createGraphicsPipeline(g.device, info);
            if (!made) {
                logSdlError(made.failure());
                gpuError("a mod's post effect is left out: Sdl");
                e.left_out = true;
                continue;
            }
            e.pipeline = *made;
        }
        gpu::Texture* target = current == p.effect_a ? p.effect_b : p.effect_a;
        BloomFrame block;
        block.settings[0] = float(w);
        block.settings[1] = float(h);
        block.settings[2] = p.effect_time;
        std::copy(r.parameters, r.parameters + 4, block.finish);
        auto drawn = drawFullScreenPass(cb, target, e.pipeline, g.screen_sampler, current, frame, block);
        if (!drawn) {
            gpuError("a mod's post effect is left out: " + std::string(errorName(drawn.error())));
            continue;
        }
        current = target;
    }
    return current;
}

Result<gpu::Texture*> effectsAndOverlay(Gpu& g, gpu::CommandBuffer* cb, gpu::Texture* frame, float seconds,
                                        const std::function<Result<void>(gpu::Texture*)>& overlay) {
    PostEffects& p = g.post_effects;
    p.requests.clear();
    if (!p.source) {
        OBR_TRY_VOID(overlay(frame));
        return frame;
    }
    p.effect_time = seconds;
    bool room = true;
    if (p.requests.capacity() < max_post_effects_per_frame) {
        try {
            p.requests.reserve(101);
        } catch (const std::bad_alloc&) {
            room = false;  // this frame runs no post effects
        }
    }
    if (room && g.mod_effects) {
        PostEffectRequest asked[101];
        const std::size_t given = std::min<std::size_t>(p.source(std::span(asked)), 101);
        for (std::size_t i = 0; i < given && p.requests.size() < max_post_effects_per_frame; ++i) {
            const PostEffectRequest& r = asked[i];
            if (r.effect >= p.effects.size() || !p.effects[r.effect].fragment) continue;
            p.requests.push_back(r);
        }
    }
    if (!p.requests.empty()) OBR_TRY_VOID(makeBloomShaders(g));
    gpu::Texture* before = runPostEffects(g, cb, 0, frame, frame);
    OBR_TRY_VOID(overlay(before));
    return runPostEffects(g, cb, 1, before, frame);
}

Result<void> presentToWindow(Gpu& g, gpu::CommandBuffer* cb, gpu::Texture* shown, gpu::Texture* window,
                             std::uint32_t ww, std::uint32_t wh) {
    auto blit = [&] {
        gpu::BlitInfo info;
        info.source = {shown, 0, 0, 0, 0, g.target_width, g.target_height};
        info.destination = {window, 0, 0, 0, 0, ww, wh};
        info.load_op = gpu::LoadOp::dont_care;
        info.filter = gpu::Filter::linear;
        gpu::blitTexture(cb, info);
    };
    if (g.brightness == 1.0f || g.brightness_left_out) {
        blit();
        return {};
    }
    const gpu::TextureFormat format = gpu::getSwapchainTextureFormat(g.device, g.window);
    if (g.screen_pipeline && g.screen_format != format) {
        gpu::releaseGraphicsPipeline(g.device, g.screen_pipeline);
        g.screen_pipeline = nullptr;
    }
    if (!g.screen_pipeline) {
        auto shaders = makeBloomShaders(g);
        Result<gpu::GraphicsPipeline*> made = shaders ? makeBloomPipeline(g, format) : Result<gpu::GraphicsPipeline*>(shaders.error());
        if (!made) {
            gpuError("the brightness is left out: " + std::string(errorName(made.error())));
            g.brightness_left_out = true;
            blit();
            return {};
        }
        g.screen_pipeline = *made;
        g.screen_format = format;
    }
    BloomFrame block;
    block.settings[0] = 3;
    block.settings[3] = g.brightness;
    return drawFullScreenPass(cb, window, g.screen_pipeline, g.screen_sampler, shown, shown, block);
}

}  // namespace engine
