#include "engine/kelvane/presenter/gpu_presenter.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "core/log.h"
#include "engine/kelvane/gpu/gpu_pipelines.h"
#include "engine/kelvane/gpu/gpu_textures.h"
#include "engine/kelvane/scene/kvshadow.h"

namespace engine {

namespace gpu = platform::gpu;

class PresenterTexture final : public DrawTexture::GpuCopy {
public:
    ~PresenterTexture() override { deinitTexture(texture); }
    Texture texture;  // copies of the picture's levels until a submitted frame carried them
    DrawTexture* owner = nullptr;
};

namespace {

std::uint64_t steadyNs() {
    return std::uint64_t(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

double srgbToLinear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

// The rows that turn a camera-frame point into the object's frame; zeros when its axes can't be
// inverted.
void objectRows(const float leading[16], float rows[3][4]) {
    double m[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) m[r][c] = leading[4 + 4 * c + r];  // axis c is column c
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (det == 0 || !std::isfinite(det)) {
        std::memset(rows, 0, sizeof(float) * 12);
        return;
    }
    double n[3][3];
    n[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    n[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    n[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    n[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    n[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    n[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    n[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    n[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    n[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) rows[r][c] = float(n[r][c]);
        rows[r][3] = float(-(n[r][0] * leading[0] + n[r][1] * leading[1] + n[r][2] * leading[2]));
    }
}

bool sameFloats(const float* a, const float* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!(a[i] == b[i])) return false;  // a NaN never matches
    return true;
}

bool sameKey(const PipelineKey& a, const PipelineKey& b) { return a == b; }

}  // namespace

std::pair<std::uint32_t, std::uint32_t> presentedFrameSize(const FrameSize& setting, std::uint32_t w,
                                                           std::uint32_t h) {
    if (setting.tag == 1) return {std::max<std::uint32_t>(setting.width, 1), std::max<std::uint32_t>(setting.height, 1)};
    auto side = [&](std::uint32_t window) {
        const std::uint64_t s = (std::uint64_t(window < 2 ? 1 : window) * setting.percent + 50) / 100;
        return std::uint32_t(std::clamp<std::uint64_t>(s, 1, 0xFFFFFFFFu));
    };
    return {side(w), side(h)};
}

std::optional<std::uint32_t> geometryCapacity(std::uint64_t need) {
    std::uint64_t capacity = 65536;
    while (capacity < need) capacity *= 2;
    if (capacity >= (std::uint64_t(1) << 31)) return std::nullopt;
    return std::uint32_t(capacity);
}

float shadowStep(std::uint8_t level) { return level >= 2 ? 0.00034179687f : 0.0009765625f; }

GpuPresenter::GpuPresenter(Gpu& g, std::function<std::pair<std::uint32_t, std::uint32_t>()> window_pixels,
                           std::function<float()> seconds)
    : gpu_(g), window_pixels_(std::move(window_pixels)), seconds_(std::move(seconds)), started_ns_(steadyNs()) {
    gpu_.presenter = this;
}

GpuPresenter::~GpuPresenter() {
    if (gpu_.presenter != this) return;
    // The GPU layer keeps what the frames in flight still use until they have finished.
    if (!gpu_.released) {
        releaseTextures(gpu_.device);
        freeLists();
        releaseEffects(gpu_.device);
    }
    gpu_.presenter = nullptr;
}

float GpuPresenter::seconds() const {
    if (seconds_) return seconds_();
    return float(double((steadyNs() - started_ns_) / 1000000) / 1000.0);
}

void GpuPresenter::dropFrame(Error error) {
    if (!gpu_.frame.dropped)
        core::logMessage(core::LogLevel::error, "gpu", "the frame is not shown: " + std::string(errorName(error)));
    gpu_.frame.dropped = true;
}

Result<void> GpuPresenter::beginFrame() {
    returnReleasedLayers(gpu_);
    FrameQueue& f = gpu_.frame;
    f.vertices.clear();
    f.indices.clear();
    f.batches.clear();
    f.dropped = false;
    f.face = 0;
    f.into_face = false;
    f.reflections_begun = false;
    f.shadow_frame = nullptr;
    gpu_.shadows.block.enabled = 0;
    f.behind = nullptr;
    f.behind_mark = 0;
    f.behind_marked = false;
    return {};
}

Result<void> GpuPresenter::drawBehind() {
    gpu_.frame.behind_mark = std::uint32_t(gpu_.frame.batches.size());
    gpu_.frame.behind_marked = true;
    return {};
}

void GpuPresenter::setBrightness(float brightness) { gpu_.brightness = brightness; }

bool GpuPresenter::shadesMaterials() { return gpu_.settings.materials && gpu_.settings.pixel_lighting; }

Result<std::optional<std::uint32_t>> GpuPresenter::textureId(const DrawTexture& picture) {
    auto* copy = static_cast<PresenterTexture*>(picture.gpu_copy.get());
    const bool fresh = copy == nullptr;
    if (fresh) {
        if (picture.levels.empty()) return std::optional<std::uint32_t>();
        copy = new (std::nothrow) PresenterTexture;
        if (!copy) return Error::OutOfMemory;
        picture.gpu_copy.reset(copy);
    }
    // The picture is the caller's; only its upload flags are the presenter's to change.
    copy->owner = const_cast<DrawTexture*>(&picture);
    Texture& t = copy->texture;
    if (fresh || picture.resend) {
        try {
            t.levels = picture.levels;
        } catch (const std::bad_alloc&) {
            return Error::OutOfMemory;
        }
        t.magnify = picture.magnify;
        t.resend = !fresh;
        t.uploaded = false;
        copy->owner->resend = false;
        copy->owner->uploaded = false;
    }
    auto id = uploadTexture(gpu_, t);
    // A submitted frame carried the pixels: the copies go, and the picture's owner may let its own go.
    if (id && t.uploaded && !copy->owner->uploaded) {
        copy->owner->uploaded = true;
        dropTexturePixels(t);
    }
    return id;
}

Result<void> GpuPresenter::drawIndexedPrimitives(const DrawState& state, std::uint8_t primitive,
                                                 std::span<const ScreenVertex> vertices,
                                                 std::span<const std::uint16_t> indices) {
    Gpu& g = gpu_;
    FrameQueue& f = g.frame;
    // 1. The texture's layer, when it has pixels to draw with.
    std::optional<std::uint32_t> id;
    const Texture* gpu_texture = nullptr;
    if (state.texture) {
        auto found = textureId(*state.texture);
        if (!found) {
            dropFrame(found.error());
            return {};
        }
        id = *found;
        if (id && state.texture->gpu_copy) gpu_texture = &static_cast<PresenterTexture*>(state.texture->gpu_copy.get())->texture;
    }
    // 2. The pass.
    const std::uint8_t pass = f.into_face ? 2 : f.behind_marked ? 1 : 0;
    // 3. The surface function and the shader variant.
    float parameters[4] = {0, 0, 0, 0};
    float bloom_share = 1.0f;
    std::uint16_t variant = 0;
    bool surface_function = false;
    if (g.mod_effects) {
        struct Candidate {
            std::array<float, 4> parameters;
            float bloom;
            std::uint16_t function;
        };
        std::optional<Candidate> candidate;
        if (state.surface.in_use & 1) {
            candidate = Candidate{state.surface.parameters, state.surface.bloom_share, state.surface.function};
        } else if (state.texture && (state.texture->surface.in_use & 1)) {
            const SurfaceUse& s = state.texture->surface;
            candidate = Candidate{s.parameters, s.bloom_share, s.function};
        } else if (g.everywhere_surface && pass != 1 && !vertices.empty() && vertices[0].light_mask != 0xFFFFFFFFu) {
            const SurfaceBinding& s = *g.everywhere_surface;
            candidate = Candidate{{s.parameters[0], s.parameters[1], s.parameters[2], s.parameters[3]}, s.bloom, s.variant};
        }
        if (candidate && g.variant_shaders.count(candidate->function)) {
            variant = candidate->function;
            std::memcpy(parameters, candidate->parameters.data(), sizeof parameters);
            bloom_share = candidate->bloom;
            surface_function = true;
        } else if (g.lighting_variant != 0 && g.variant_shaders.count(g.lighting_variant)) {
            variant = g.lighting_variant;
        }
    }
    // 4. and 5. Held bloom, premultiplying and adding linearly.
    const bool blending = state.blended;
    std::uint8_t held = 0;
    if (pass == 0 && g.frame_alpha_holds_bloom) {
        if (!blending) held = 1;
        else if (state.destination_blend == 2 && variant != 0) held = 2;
    }
    const bool premultiplies = held == 2 && state.source_blend == 5;
    const bool adds_linearly = pass == 0 && state.adds_linearly && blending && state.destination_blend == 2;
    // 6. The shading word.
    std::uint32_t shading = state.receives;
    if (gpu_texture) shading |= std::uint32_t(gpu_texture->magnify & 3) << 8;
    if (state.soft_terminator) shading |= 1u << 10;
    if (gpu_texture && g.settings.materials && g.settings.pixel_lighting) {
        if (!gpu_texture->normal_maps.empty()) {
            shading |= 1u << 11;
            const TextureFormat nf = gpu_texture->normal_maps[0].format;
            if (nf == TextureFormat::bc5 || nf == TextureFormat::rg16) shading |= 1u << 13;
        }
        if (!gpu_texture->material_maps.empty()) shading |= 1u << 12;
        if (!gpu_texture->emissive_maps.empty() && !state.hologram) shading |= 1u << 15;
    }
    if (state.hologram) shading |= 1u << 14;
    if (state.see_through) shading |= 1u << 16;
    shading |= std::uint32_t(held) << 17;
    if (premultiplies) shading |= 1u << 19;
    if (adds_linearly) shading |= 1u << 20;
    // 7. The object's rows.
    float rows[3][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}};
    if (surface_function) objectRows(state.leading, rows);
    // 9. The indices, checked before anything is queued: mods' models may carry any.
    const std::uint64_t vertex_count = vertices.size();
    const bool listed = !indices.empty();
    const std::uint64_t c = listed ? indices.size() : vertex_count;
    for (std::uint16_t i : indices)
        if (i >= vertex_count) {
            if (!warned_bad_indices_)
                core::logMessage(core::LogLevel::warning, "gpu",
                                 "a draw names a vertex it doesn't have, so it is left out");
            warned_bad_indices_ = true;
            return {};
        }
    auto index = [&](std::uint64_t n) -> std::uint32_t { return listed ? indices[n] : std::uint32_t(n); };
    std::uint64_t added = 0;
    if (primitive <= 2) added = c;
    else if (c >= 3) added = (c - 2) * 3;
    if (f.vertices.size() + vertex_count > 0xFFFFFFFFu || f.indices.size() + added > 0xFFFFFFFFu) {
        dropFrame(Error::OutOfMemory);
        return {};
    }
    const std::uint32_t b = std::uint32_t(f.vertices.size());
    const std::uint32_t first_index = std::uint32_t(f.indices.size());
    try {
        // Room for the whole draw at once, growing geometrically: the loops below then only write.
        auto makeRoom = [](auto& list, std::uint64_t more) {
            const std::size_t wanted = list.size() + std::size_t(more);
            if (wanted > list.capacity()) list.reserve(std::max(wanted, list.capacity() * 2));
        };
        makeRoom(f.vertices, vertex_count);
        makeRoom(f.indices, added);
        // 8. The vertices.
        const std::int32_t layer = id ? std::int32_t(*id & 0xFFFF) : -1;
        for (const ScreenVertex& v : vertices)
            f.vertices.push_back(DeviceVertex{{v.x, v.y, v.depth, v.one_over_distance},
                                              v.color,
                                              {v.u, v.v},
                                              layer,
                                              {v.view[0], v.view[1], v.view[2]},
                                              {v.normal[0], v.normal[1], v.normal[2]},
                                              v.light_mask,
                                              shading});
        if (primitive <= 2) {
            for (std::uint64_t n = 0; n < c; ++n) f.indices.push_back(b + index(n));
        } else {
            for (std::uint64_t n = 2; n < c; ++n) {
                const std::uint32_t triangle[3] = {b + index(primitive == 3 ? n - 2 : 0), b + index(n - 1), b + index(n)};
                f.indices.insert(f.indices.end(), triangle, triangle + 3);
            }
        }
        // 10. A draw without indices has no batch.
        if (added == 0) return {};
        // 11. The batch.
        DrawBatch batch;
        PipelineKey& key = batch.key;
        key.src_blend = state.source_blend;
        key.dst_blend = state.destination_blend;
        key.blend = blending;
        key.variant = variant;
        key.topology = primitive == 0 ? 0 : primitive == 1 ? 1 : 2;
        // Only the scene pass has a depth target.
        key.depth_test = pass == 0 && (state.depth_test & 1);
        key.depth_write = pass == 0 && (state.depth_write & 1);
        key.target = pass;
        key.alpha = held;
        std::memcpy(batch.surface_parameters, parameters, sizeof parameters);
        batch.bloom_share = bloom_share;
        std::memcpy(batch.object_rows, rows, sizeof rows);
        batch.first_index = first_index;
        batch.index_count = std::uint32_t(added);
        batch.textured = id.has_value();
        batch.array = id ? std::uint16_t(*id >> 16) : 0;
        batch.face = f.face;
        batch.into_face = f.into_face;
        batch.clamps = state.clamps != 0;
        batch.adds_linearly = adds_linearly;
        if (!f.batches.empty()) {
            DrawBatch& last = f.batches.back();
            const bool joins = sameKey(last.key, key) && last.into_face == batch.into_face &&
                               (!batch.into_face || last.face == batch.face) && last.clamps == batch.clamps &&
                               last.adds_linearly == batch.adds_linearly &&
                               sameFloats(last.surface_parameters, batch.surface_parameters, 4) &&
                               sameFloats(&last.object_rows[0][0], &batch.object_rows[0][0], 12) &&
                               sameFloats(&last.bloom_share, &batch.bloom_share, 1) &&
                               last.first_index + last.index_count == first_index &&
                               (!last.textured || !batch.textured || last.array == batch.array);
            if (joins) {
                last.index_count += batch.index_count;
                if (!last.textured && batch.textured) {
                    last.textured = true;
                    last.array = batch.array;
                }
                return {};
            }
        }
        f.batches.push_back(batch);
    } catch (const std::bad_alloc&) {
        dropFrame(Error::OutOfMemory);
    }
    return {};
}

std::uint64_t GpuPresenter::setLights(std::span<const Light> lights, const SceneView&) {
    Gpu& g = gpu_;
    g.lighting.count[0] = 0;
    if (!g.settings.pixel_lighting) return 0;
    const std::size_t n = std::min(lights.size(), max_pixel_lights);
    for (std::size_t i = 0; i < n; ++i) {
        const Light& l = lights[i];
        LightEntry& e = g.lighting.lights[i];
        e = LightEntry{};
        const bool point = l.kind != LightKind::directional;
        const float* colour = point ? &l.data[4] : &l.data[3];
        for (int c = 0; c < 3; ++c) {
            double value = colour[c];
            if (g.linear_light) value = srgbToLinear(value);
            e.color[c] = float(point ? value * l.data[7] : value);
        }
        for (int c = 0; c < 3; ++c) e.vector[c] = l.data[c];
        e.vector[3] = point ? l.data[3] : 0.0f;
        e.kind = point ? 1 : 0;
        e.shadowed = point ? 0 : (l.casts_shadows & 1);
        e.mask = l.mask;
        e.inclusive = l.inclusive & 1;
    }
    g.lighting.count[0] = std::uint32_t(n);
    return n;
}

std::optional<ShadowSettings> GpuPresenter::shadowSettings() {
    const std::uint8_t level = gpu_.settings.pixel_lighting ? gpu_.settings.shadows : 0;
    if (level == 0) return std::nullopt;
    ShadowSettings s;
    if (level == 1) {
        s.map_size = 1024;
        s.cascade_ends = {1500, 6000, 20000, 60000};
    } else {
        s.map_size = 4096;
        s.cascade_ends = {2500, 10000, 35000, 120000};
    }
    s.cockpit_map = gpu_.settings.cockpit_shadows ? 1 : 0;
    s.shadows_on = 1;
    return s;
}

void GpuPresenter::setShadowBoxes(const ShadowFrame& frame) {
    Gpu& g = gpu_;
    const std::uint8_t level = g.settings.pixel_lighting ? g.settings.shadows : 0;
    if (level == 0) return;
    const float step = shadowStep(level);
    g.frame.shadow_frame = &frame;
    ShadowBlock& block = g.shadows.block;
    auto fill = [](ShadowBox& box, const Box& from, float depth, float box_step) {
        std::memcpy(box.rows, from.rows, sizeof box.rows);
        box.far = from.far;
        box.texel = from.texel;
        box.depth = depth;
        box.step = box_step;
    };
    for (int i = 0; i < 4; ++i) fill(block.boxes[i], frame.cascades[std::size_t(i)], 1.0f, step);
    if (frame.has_cockpit) fill(block.boxes[4], frame.cockpit, 0.7f, 3 * step);
    else block.boxes[4] = ShadowBox{};
    block.enabled = 1;
    block.across = level >= 2 ? 4 : 2;
    block.cockpit = frame.has_cockpit ? 1 : 0;
    block.unused = 0;
}

std::optional<std::uint32_t> GpuPresenter::beginReflectionFace(std::optional<std::uint8_t> face) {
    Gpu& g = gpu_;
    g.frame.face = 0;
    g.frame.into_face = false;
    if (!face) return std::nullopt;
    if (!g.settings.materials || !g.settings.pixel_lighting || !g.linear_light || !g.has_material_maps ||
        g.reflections_failed)
        return std::nullopt;
    if (!g.reflection_cube) {
        auto cube = makeTargetTexture(g.device, g.frame_format, 256, 9,
                                      gpu::texture_usage_sampler | gpu::texture_usage_color_target);
        if (!cube) {
            core::logMessage(core::LogLevel::error, "gpu",
                             "the reflections are left out: " + std::string(errorName(cube.error())));
            g.reflections_failed = true;
            return std::nullopt;
        }
        g.reflection_cube = *cube;
    }
    g.frame.face = *face & 7;
    g.frame.into_face = true;
    g.frame.reflections_begun = true;
    return 256u;
}

void GpuPresenter::releaseTextures(gpu::Device* device) {
    gpu::releaseTexture(device, gpu_.reflection_cube);
    gpu_.reflection_cube = nullptr;
}

void GpuPresenter::freeLists() {
    FrameQueue& f = gpu_.frame;
    std::vector<DeviceVertex>().swap(f.vertices);
    std::vector<std::uint32_t>().swap(f.indices);
    std::vector<DrawBatch>().swap(f.batches);
    std::vector<PostEffectRequest>().swap(gpu_.post_effects.requests);
    f.shadow_frame = nullptr;
}

void GpuPresenter::releaseEffects(gpu::Device* device) {
    PostEffects& p = gpu_.post_effects;
    for (PostEffect& e : p.effects) {
        gpu::releaseGraphicsPipeline(device, e.pipeline);
        gpu::releaseShader(device, e.fragment);
        e = PostEffect{};
    }
    p.effects.clear();
    if (p.effect_textures_made) {
        gpu::releaseTexture(device, p.effect_a);
        gpu::releaseTexture(device, p.effect_b);
    }
    p.effect_a = p.effect_b = nullptr;
    p.effect_textures_made = false;
    p.width = p.height = 0;
}

}  // namespace engine
