// The device shader drawn on the GPU and compared with its arithmetic on the CPU: the vertex
// stage's placement and colour order, the pixel's colour with and without lights and materials
// in both lightings, the magnification filters, dithering and the effects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "device_reference.h"
#include "engine/kelvane/gpu/gpu_textures.h"
#include "engine/kelvane/gpu/shader_variants.h"
#include "gpu_fixture.h"

namespace {

using engine::PipelineKey;
using kelvane_test::GpuFixture;
namespace gpu = platform::gpu;
namespace ref = kelvane_test;

struct Vertex {
    float position[4] = {0, 0, 0.5f, 1};
    std::uint8_t diffuse[4] = {255, 255, 255, 255};  // blue, green, red, alpha
    float coordinates[2] = {};
    std::int32_t layer = -1;
    float view[3] = {0, 0, 1};
    float normal[3] = {};
    std::uint32_t light_mask = 0xFFFFFFFF;
    std::uint32_t shading = 0;
};
static_assert(sizeof(Vertex) == 64);

struct FrameBlock {
    float settings[4] = {};
    float reflection[4] = {};
};
struct LightRecord {
    float color[4] = {};
    float vector[4] = {};
    std::uint32_t mask = 0, kind = 0, shadowed = 0, inclusive = 0;
};
struct LightingBlock {
    std::uint32_t count[4] = {};
    LightRecord lights[64];
};
struct CustomBlock {
    float surface[4] = {}, lighting[4] = {}, time[4] = {}, object[3][4] = {}, bloom[4] = {};
};

using kelvane_test::Pixel;

struct Scene {
    std::uint32_t width = 4, height = 4;
    std::vector<Vertex> vertices;
    PipelineKey key;
    FrameBlock frame;
    LightingBlock lighting;
    engine::ShadowBlock shadows;
    CustomBlock custom;
    gpu::Texture* images = nullptr;  // the default array when none
    gpu::Texture* normals = nullptr;
    gpu::Texture* materials = nullptr;
    gpu::Texture* emissive = nullptr;
    gpu::Texture* behind = nullptr;
    Pixel clear = {0, 0, 0, 0};
};

// A quad over the whole target, texture coordinates 0 to 1.
std::vector<Vertex> quad(const Scene& s, Vertex v) {
    const float x0 = -0.5f, y0 = -0.5f, x1 = float(s.width) - 0.5f, y1 = float(s.height) - 0.5f;
    auto at = [&](float x, float y, float u, float t) {
        Vertex c = v;
        c.position[0] = x;
        c.position[1] = y;
        c.coordinates[0] = u;
        c.coordinates[1] = t;
        return c;
    };
    return {at(x0, y0, 0, 0), at(x1, y0, 1, 0), at(x0, y1, 0, 1), at(x1, y0, 1, 0), at(x1, y1, 1, 1), at(x0, y1, 0, 1)};
}

class DeviceShader : public GpuFixture {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        if (!g.device) return;
        engine::GraphicsSettings settings;
        settings.bloom = true;
        settings.shadows = 1;
        startUp(settings, true, false);  // a float frame, so that values come back unrounded
        ASSERT_EQ(g.frame_format, gpu::TextureFormat::r16g16b16a16_float);
        auto cube = engine::makeTargetTexture(g.device, gpu::TextureFormat::r8g8b8a8_unorm, 1, 1,
                                              gpu::texture_usage_sampler);
        ASSERT_TRUE(cube.ok());
        cube_ = *cube;
        // Black surroundings: reflections then add nothing of their own.
        for (std::uint32_t face = 0; face < 6; ++face) picture(1, 1, {0, 0, 0, 0}, cube_, face);
        g.linear_light = false;  // textures made by the tests come as they are unless a test asks
    }
    void TearDown() override {
        if (g.device) {
            for (engine::Texture& t : textures_) engine::deinitTexture(t);
            gpu::releaseTexture(g.device, cube_);
        }
        GpuFixture::TearDown();
    }

    // An rgba8 texture of w x h pixels on the GPU, in its array; returns the array and its layer.
    std::pair<gpu::Texture*, std::int32_t> upload(std::uint32_t w, std::uint32_t h, std::vector<std::uint8_t> rgba,
                                                  std::vector<std::uint8_t> normal = {},
                                                  std::vector<std::uint8_t> material = {}) {
        engine::Texture& t = textures_.emplace_back();
        t.levels.push_back({std::move(rgba), w, h, engine::TextureFormat::rgba8});
        if (!normal.empty()) t.normal_maps.push_back({std::move(normal), w, h, engine::TextureFormat::rgba8});
        if (!material.empty()) t.material_maps.push_back({std::move(material), w, h, engine::TextureFormat::rgba8});
        auto id = engine::uploadTexture(g, t);
        EXPECT_TRUE(id.ok() && id->has_value());
        gpu::CommandBuffer* cb = commands();
        EXPECT_TRUE(engine::uploadPendingTextures(g, cb).ok());
        submitAndWait(cb);
        const engine::TextureArray& a = g.texture_arrays[**id >> 16];
        last_normals_ = a.normal;
        last_materials_ = a.material;
        return {a.colour, std::int32_t(**id & 0xFFFF)};
    }

    std::vector<Pixel> draw(const Scene& s) {
        auto pipeline = engine::makeVariantPipelines(g, s.key);
        EXPECT_TRUE(pipeline.ok());
        gpu::TextureCreateInfo info;
        info.format = g.frame_format;
        info.usage = gpu::texture_usage_sampler | gpu::texture_usage_color_target;
        info.width = s.width;
        info.height = s.height;
        auto target = gpu::createTexture(g.device, info);
        EXPECT_TRUE(target.ok());
        const std::uint32_t bytes = std::uint32_t(s.vertices.size() * sizeof(Vertex));
        auto buffer = gpu::createBuffer(g.device, {gpu::buffer_usage_vertex, bytes});
        auto tb = gpu::createTransferBuffer(g.device, {gpu::TransferBufferUsage::upload, bytes});
        auto mapped = gpu::mapTransferBuffer(g.device, *tb, false);
        std::memcpy(*mapped, s.vertices.data(), bytes);
        gpu::unmapTransferBuffer(g.device, *tb);
        gpu::CommandBuffer* cb = commands();
        auto copy = gpu::beginCopyPass(cb);
        gpu::uploadToBuffer(*copy, {*tb, 0}, {*buffer, 0, bytes}, false);
        gpu::endCopyPass(*copy);
        gpu::ColorTargetInfo colour;
        colour.texture = *target;
        colour.load_op = gpu::LoadOp::clear;
        colour.clear_color = {s.clear[0], s.clear[1], s.clear[2], s.clear[3]};
        auto pass = gpu::beginRenderPass(cb, {&colour, 1}, nullptr);
        EXPECT_TRUE(pass.ok());
        gpu::bindGraphicsPipeline(*pass, *pipeline);
        gpu::BufferBinding vb{*buffer, 0};
        gpu::bindVertexBuffers(*pass, 0, {&vb, 1});
        gpu::Texture* white = g.texture_arrays[0].colour;
        gpu::Sampler* repeat = g.repeat_sampler;
        const gpu::TextureSamplerBinding samplers[7] = {
            {s.images ? s.images : white, repeat},     {g.shadows.maps, g.shadows.sampler},
            {s.normals ? s.normals : white, repeat},   {s.materials ? s.materials : white, repeat},
            {cube_, repeat},                           {s.emissive ? s.emissive : white, repeat},
            {s.behind ? s.behind : behindDefault(), g.screen_sampler}};
        gpu::bindFragmentSamplers(*pass, 0, samplers);
        const float size[4] = {float(s.width), float(s.height), 0, 0};
        gpu::pushVertexUniformData(cb, 0, size, sizeof size);
        FrameBlock frame = s.frame;
        frame.reflection[1] = float(s.height);
        frame.reflection[2] = float(s.width);
        gpu::pushFragmentUniformData(cb, 0, &frame, sizeof frame);
        gpu::pushFragmentUniformData(cb, 1, &s.lighting, sizeof s.lighting);
        gpu::pushFragmentUniformData(cb, 2, &s.shadows, sizeof s.shadows);
        gpu::pushFragmentUniformData(cb, 3, &s.custom, sizeof s.custom);
        gpu::drawPrimitives(*pass, std::uint32_t(s.vertices.size()), 1, 0, 0);
        gpu::endRenderPass(*pass);
        submitAndWait(cb);
        const auto pixels = readBackHalves(*target, s.width, s.height);
        gpu::releaseTexture(g.device, *target);
        gpu::releaseBuffer(g.device, *buffer);
        gpu::releaseTransferBuffer(g.device, *tb);
        return pixels;
    }

    // A 4x4 picture over a 16x16 frame, magnified by the crisp filter's `magnify` way.
    std::vector<Pixel> drawMagnified(gpu::Texture* array, std::int32_t layer, std::uint32_t magnify) {
        Scene s = scene();
        s.width = s.height = 16;
        s.images = array;
        Vertex v;
        v.layer = layer;
        v.shading = magnify << 8;
        s.vertices = quad(s, v);
        s.frame.settings[1] = 1;
        return draw(s);
    }

    gpu::Texture* behindDefault() { return picture(1, 1, {0, 0, 0, 255}); }

    Scene scene() {
        Scene s;
        s.key.target = 2;
        s.key.topology = 2;
        s.key.alpha = 1;  // alpha written, so that the tests see it
        return s;
    }

    gpu::Texture* last_normals_ = nullptr;
    gpu::Texture* last_materials_ = nullptr;
    std::vector<engine::Texture> emissive_;

private:
    std::vector<engine::Texture> textures_;
    gpu::Texture* cube_ = nullptr;
};

constexpr float tolerance = 2.0f / 1024;

TEST(DeviceReference, PinnedValues) {
    const auto clip = ref::clipOf(0, 0, 640, 480);
    EXPECT_FLOAT_EQ(clip[0], -0.9984375f);
    EXPECT_NEAR(clip[1], 0.9979167f, 1e-6);
    EXPECT_FLOAT_EQ(ref::dithered(0.5f, 0, 0, 31), 15.0f / 31);
    EXPECT_FLOAT_EQ(ref::dithered(0.5f, 0, 0, 63), 31.0f / 63);
    EXPECT_FLOAT_EQ(ref::pointLight(1, 1, 2), 0.25f);
    EXPECT_FLOAT_EQ(ref::pointLight(2, 1, 2), 0.0f);
    float sum = ref::blur_weights[0];
    for (int i = 1; i < 5; ++i) sum += 2 * ref::blur_weights[i];
    EXPECT_NEAR(sum, 0.9999994f, 1e-7);
}

TEST_F(DeviceShader, AVertexAtPixelZeroLightsPixelZeroOfA640x480Frame) {
    Scene s = scene();
    s.width = 640;
    s.height = 480;
    s.key.topology = 0;
    Vertex v;
    v.position[0] = v.position[1] = 0;
    Vertex far = v;
    far.position[0] = 639;
    far.position[1] = 479;
    far.position[3] = 0;  // no reciprocal w: drawn with w 1
    s.vertices = {v, far};
    const auto pixels = draw(s);
    EXPECT_EQ(pixels[0], (Pixel{1, 1, 1, 1}));
    EXPECT_EQ(pixels[1], (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixels[640], (Pixel{0, 0, 0, 0}));
    EXPECT_EQ(pixels[640 * 480 - 1], (Pixel{1, 1, 1, 1}));
}

TEST_F(DeviceShader, TheVertexColoursBytesComeAsBlueGreenRedAlpha) {
    Scene s = scene();
    Vertex v;
    v.diffuse[0] = 0x10;
    v.diffuse[1] = 0x20;
    v.diffuse[2] = 0x30;
    v.diffuse[3] = 0x40;
    s.vertices = quad(s, v);
    const Pixel p = draw(s)[5];
    EXPECT_NEAR(p[0], 0x30 / 255.0f, tolerance);
    EXPECT_NEAR(p[1], 0x20 / 255.0f, tolerance);
    EXPECT_NEAR(p[2], 0x10 / 255.0f, tolerance);
    EXPECT_NEAR(p[3], 0x40 / 255.0f, tolerance);
}

TEST_F(DeviceShader, SixteenBitColourDithersMidGreyAsFiveSixFive) {
    Scene s = scene();
    Vertex v;
    v.diffuse[0] = v.diffuse[1] = v.diffuse[2] = 128;
    s.vertices = quad(s, v);
    s.frame.settings[0] = 1;
    const auto pixels = draw(s);
    const float grey = 128 / 255.0f;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(x * 10 + y);
            const Pixel& p = pixels[y * 4 + x];
            EXPECT_NEAR(p[0], ref::dithered(grey, x, y, 31), tolerance);
            EXPECT_NEAR(p[1], ref::dithered(grey, x, y, 63), tolerance);
            EXPECT_NEAR(p[2], ref::dithered(grey, x, y, 31), tolerance);
        }
    EXPECT_NEAR(pixels[0][0], 15.0f / 31, tolerance);
    EXPECT_NEAR(pixels[0][1], 31.0f / 63, tolerance);
}

// Lights on a flat surface facing the eye, from the vertex colour v, in both lightings.
struct LightCase {
    const char* what;
    std::uint32_t mask;
    LightRecord light;
    float v;         // vertex colour, grey
    float expected;  // the light added, before the pixel's colour is composed
    std::uint32_t shading = 0;
};

// The case's flat surface, untextured and facing the eye, lit by the case's light alone.
Scene litBy(Scene s, const LightCase& c, bool linear) {
    Vertex v;
    v.diffuse[0] = v.diffuse[1] = v.diffuse[2] = std::uint8_t(std::lround(c.v * 255));
    v.view[2] = 1;
    v.normal[2] = -1;
    v.light_mask = c.mask;
    v.shading = c.shading;
    s.vertices = quad(s, v);
    s.shadows.enabled = 1;
    s.shadows.across = 2;  // the cascades reach no farther than 0: the pixel at 1 is beyond
    s.frame.settings[3] = linear ? 1.0f : 0.0f;
    s.lighting.count[0] = 1;
    s.lighting.lights[0] = c.light;
    return s;
}

// The case's pixel as the device shader composes it; the texel is white opaque.
float litChannel(const LightCase& c, bool linear) {
    return ref::composedChannel(linear, false, 1, std::lround(c.v * 255) / 255.0f, 1, c.expected, 0);
}

TEST_F(DeviceShader, LightsOfEachPixelInBothLightings) {
    LightRecord half_reach;  // a point light at half its reach along the normal
    half_reach.color[0] = half_reach.color[1] = half_reach.color[2] = 1;
    half_reach.vector[2] = 0;  // the pixel stands at z 1, facing -z; the light at z 0, reach 2
    half_reach.vector[3] = 2;
    half_reach.kind = 1;
    LightRecord at_reach = half_reach;
    at_reach.vector[2] = -1;
    LightRecord sun;  // directional, along the normal, strength 0.5
    sun.color[0] = sun.color[1] = sun.color[2] = 1;
    sun.vector[2] = -0.5f;
    sun.shadowed = 1;
    LightRecord across = sun;  // at right angles to the normal
    across.vector[0] = 0.5f;
    across.vector[2] = 0;
    LightRecord inclusive = sun;
    inclusive.inclusive = 1;
    inclusive.mask = 2;
    const LightCase cases[] = {
        {"a point light at half its reach adds a quarter", 0, half_reach, 0, 0.25f},
        {"a point light at its reach adds nothing", 0, at_reach, 0.2f, 0},
        {"a directional light adds its strength times the cosine", 0, sun, 0.2f, 0.5f},
        {"a pixel that comes lit takes no lights", 0xFFFFFFFF, sun, 0.6f, 0},
        {"an inclusive light reaches only pixels that ask for it", 1, inclusive, 0.2f, 0},
        {"an inclusive light reaches a pixel that asks", 2, inclusive, 0.2f, 0.5f},
        {"the key light at the terminator adds nothing", 0, across, 0.2f, 0},
        {"past a soft terminator it adds a fifth of its share", 0, across, 0.2f, 0.5f * 0.25f / 1.25f, 0x400},
        {"a pixel beyond every cascade is lit", 0, sun, 0.2f, 0.5f, 1},
    };
    for (bool linear : {false, true}) {
        for (const LightCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (linear ? " (linear light)" : ""));
            const Pixel p = draw(litBy(scene(), c, linear))[5];
            EXPECT_NEAR(p[0], litChannel(c, linear), tolerance);
            EXPECT_NEAR(p[3], 1, tolerance);
        }
    }
}

TEST_F(DeviceShader, ATexturedPixelThatComesLitIsTextureTimesVertexColourWhateverTheLights) {
    auto [array, layer] = upload(2, 2, {200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 255, 200, 100, 50, 255});
    Scene s = scene();
    s.images = array;
    Vertex v;
    v.layer = layer;
    v.diffuse[0] = 255;  // blue
    v.diffuse[1] = 128;  // green
    v.diffuse[2] = 64;   // red
    v.normal[2] = -1;
    s.vertices = quad(s, v);
    s.lighting.count[0] = 1;
    s.lighting.lights[0].color[0] = 1;
    s.lighting.lights[0].vector[2] = -1;
    const Pixel p = draw(s)[5];
    EXPECT_NEAR(p[0], 200 / 255.0f * 64 / 255.0f, tolerance);
    EXPECT_NEAR(p[1], 100 / 255.0f * 128 / 255.0f, tolerance);
    EXPECT_NEAR(p[2], 50 / 255.0f, tolerance);
}

TEST_F(DeviceShader, AFillLightOnAMaterialWithoutReflectionsAddsItsReflectanceShare) {
    // Occlusion 1, roughness 0.5, metallic 0: a dielectric that reflects 0.04.
    std::vector<std::uint8_t> grey(16, 128), material(16), flat(16);
    for (int i = 0; i < 4; ++i) {
        grey[i * 4 + 3] = 255;
        material[i * 4] = 255, material[i * 4 + 1] = 128, material[i * 4 + 2] = 0, material[i * 4 + 3] = 255;
        flat[i * 4] = 128, flat[i * 4 + 1] = 128, flat[i * 4 + 2] = 255, flat[i * 4 + 3] = 255;
    }
    auto [array, layer] = upload(2, 2, grey, flat, material);
    for (float reflections : {0.0f, 1.0f}) {
        SCOPED_TRACE(reflections);
        Scene s = scene();
        s.images = array;
        s.materials = last_materials_;
        s.normals = last_normals_;
        Vertex v;
        v.layer = layer;
        v.diffuse[0] = v.diffuse[1] = v.diffuse[2] = 0;
        v.view[2] = 1;
        v.normal[2] = -1;
        v.light_mask = 0;
        v.shading = 0x1000;  // the material map
        s.vertices = quad(s, v);
        s.frame.reflection[0] = reflections;
        s.lighting.count[0] = 1;
        s.lighting.lights[0].color[0] = s.lighting.lights[0].color[1] = s.lighting.lights[0].color[2] = 1;
        s.lighting.lights[0].vector[2] = -1;  // a fill light: not shadowed
        const Pixel p = draw(s)[5];
        const float t = 128 / 255.0f;
        // The black cube's reflections add nothing of their own.
        const float highlight = reflections > 0 ? 0.0f : 0.04f;
        EXPECT_NEAR(p[0], ref::composedChannel(false, true, t, 0, 1, 1, highlight), 3 * tolerance);
    }
}

TEST_F(DeviceShader, AFlatNormalMapLeavesTheLightAsItWas) {
    std::vector<std::uint8_t> white(64, 255), flat(64);
    for (int i = 0; i < 16; ++i) flat[i * 4] = 128, flat[i * 4 + 1] = 128, flat[i * 4 + 2] = 255, flat[i * 4 + 3] = 255;
    auto [array, layer] = upload(4, 4, white, flat);
    Scene s = scene();
    s.images = array;
    s.normals = last_normals_;
    Vertex v;
    v.layer = layer;
    v.diffuse[0] = v.diffuse[1] = v.diffuse[2] = 0;
    v.view[2] = 1;
    v.normal[2] = -1;
    v.light_mask = 0;
    v.shading = 0x800;
    s.vertices = quad(s, v);
    // A surface across the view, so that the texture's frame on it can be worked out.
    for (Vertex& c : s.vertices) c.view[0] = c.position[0] * 0.01f, c.view[1] = c.position[1] * 0.01f;
    s.lighting.count[0] = 1;
    s.lighting.lights[0].color[0] = 1;
    s.lighting.lights[0].vector[2] = -0.5f;
    EXPECT_NEAR(draw(s)[5][0], 0.5f, 4 * tolerance);
}

TEST_F(DeviceShader, AGlyphAtTwiceItsSizeShowsEachPixelAsATwoByTwoSquare) {
    // A 4x4 glyph of greys, some pixels not inked.
    std::vector<std::uint8_t> glyph;
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t grey = std::uint8_t(i * 16);
        const std::uint8_t inked = i % 5 == 0 ? 0 : 255;
        glyph.insert(glyph.end(), {grey, grey, grey, inked});
    }
    auto [array, layer] = upload(4, 4, glyph);
    for (bool crisp : {true, false}) {
        SCOPED_TRACE(crisp);
        Scene s = scene();
        s.width = s.height = 8;
        s.images = array;
        Vertex v;
        v.layer = layer;
        v.shading = 3u << 8;
        s.vertices = quad(s, v);
        s.frame.settings[1] = crisp ? 1.0f : 0.0f;
        const auto pixels = draw(s);
        int exact = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int i = (y / 2) * 4 + x / 2;
                const float inked = i % 5 == 0 ? 0.0f : 1.0f;
                const Pixel& p = pixels[y * 8 + x];
                const bool same = std::abs(p[3] - inked) < tolerance &&
                                  (inked == 0 || std::abs(p[0] - i * 16 / 255.0f) < tolerance);
                exact += same;
            }
        // Without the crisp filter the glyph is sampled bilinearly: its edges blur.
        if (crisp) {
            EXPECT_EQ(exact, 64);
        } else {
            EXPECT_LT(exact, 64);
        }
    }
}

TEST_F(DeviceShader, MagnifyingFiltersKeepAFlatPictureFlat) {
    std::vector<std::uint8_t> flat(64);
    for (int i = 0; i < 16; ++i) flat[i * 4] = 100, flat[i * 4 + 1] = 150, flat[i * 4 + 2] = 200, flat[i * 4 + 3] = 255;
    auto [array, layer] = upload(4, 4, flat);
    for (std::uint32_t magnify = 0; magnify < 3; ++magnify) {
        SCOPED_TRACE(magnify);
        for (const Pixel& p : drawMagnified(array, layer, magnify)) {
            EXPECT_NEAR(p[0], 100 / 255.0f, 2 * tolerance);
            EXPECT_NEAR(p[2], 200 / 255.0f, 2 * tolerance);
            EXPECT_NEAR(p[3], 1, 2 * tolerance);
        }
    }
}

TEST_F(DeviceShader, CatmullRomAndTheBSplineMagnifyAsTheirTaps) {
    // Red steps across a 4x4 picture, magnified four times. Through a sampler without
    // anisotropy: Mesa's software Vulkan takes anisotropic taps even for a level given outright.
    const std::uint8_t reds[4] = {0, 200, 40, 255};
    std::vector<std::uint8_t> rgba;
    ref::Channel red{4, 4, {}};
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            rgba.insert(rgba.end(), {reds[(x + y) % 4], 0, 0, 255});
            red.values.push_back(reds[(x + y) % 4] / 255.0f);
        }
    auto [array, layer] = upload(4, 4, rgba);
    engine::GraphicsSettings original = g.settings;
    original.filter = 0;
    engine::applyGraphicsSettings(g, original);
    for (std::uint32_t magnify : {0u, 1u}) {
        SCOPED_TRACE(magnify);
        const auto pixels = drawMagnified(array, layer, magnify);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const float u = (x + 0.5f) / 16, t = (y + 0.5f) / 16;
                const float expected = magnify == 0 ? ref::catmullRom(red, u, t) : ref::bSpline(red, u, t);
                EXPECT_NEAR(pixels[y * 16 + x][0], expected, 4 * tolerance) << x << "," << y;
            }
    }
}

TEST_F(DeviceShader, AnEmissiveMapGlowsOverTheLitColour) {
    std::vector<std::uint8_t> dark(16), glow(16);
    for (int i = 0; i < 4; ++i) {
        dark[i * 4] = 40, dark[i * 4 + 3] = 255;
        glow[i * 4 + 1] = 100, glow[i * 4 + 3] = 255;
    }
    engine::Texture& t = emissive_.emplace_back();
    t.levels.push_back({dark, 2, 2, engine::TextureFormat::rgba8});
    t.emissive_maps.push_back({glow, 2, 2, engine::TextureFormat::rgba8});
    auto id = engine::uploadTexture(g, t);
    ASSERT_TRUE(id.ok() && id->has_value());
    gpu::CommandBuffer* cb = commands();
    ASSERT_TRUE(engine::uploadPendingTextures(g, cb).ok());
    submitAndWait(cb);
    const engine::TextureArray& a = g.texture_arrays[**id >> 16];
    for (bool shaded : {false, true}) {
        SCOPED_TRACE(shaded);
        Scene s = scene();
        s.images = a.colour;
        s.emissive = a.emissive;
        Vertex v;
        v.layer = std::int32_t(**id & 0xFFFF);
        v.shading = shaded ? 0x8000 : 0;
        s.vertices = quad(s, v);
        const Pixel p = draw(s)[5];
        EXPECT_NEAR(p[0], 40 / 255.0f, tolerance);
        EXPECT_NEAR(p[1], shaded ? 100 / 255.0f : 0.0f, tolerance);
    }
    engine::deinitTexture(t);
}

TEST_F(DeviceShader, AddingLinearlyOverBlackWritesTheColourAndOverWhiteItsLinearShare) {
    for (std::uint8_t back : {std::uint8_t(0), std::uint8_t(255)}) {
        SCOPED_TRACE(int(back));
        Scene s = scene();
        s.behind = picture(4, 4, std::vector<std::uint8_t>(64, back));
        Vertex v;
        v.diffuse[0] = v.diffuse[1] = v.diffuse[2] = back == 0 ? 100 : 255;
        v.shading = 0x100000;
        s.vertices = quad(s, v);
        const Pixel p = draw(s)[5];
        const float b = back / 255.0f, c = (back == 0 ? 100 : 255) / 255.0f;
        const float expected = std::max(ref::encodedPastWhite(ref::decoded(b) + ref::decoded(c)) - b, 0.0f);
        EXPECT_NEAR(p[0], expected, tolerance);
        EXPECT_NEAR(p[3], 1, tolerance);
        if (back == 255) {
            EXPECT_NEAR(p[0], 0.353f, 0.002f);
        }
    }
}

TEST_F(DeviceShader, TheHeldBloomWritesTheLightThatMustntBloomIntoAlpha) {
    Scene s = scene();
    Vertex v;
    v.diffuse[0] = v.diffuse[1] = v.diffuse[2] = 200;
    v.diffuse[3] = 128;
    v.shading = (1u << 17) | 0x80000;  // held bloom, premultiplied
    s.vertices = quad(s, v);
    const Pixel p = draw(s)[5];
    const float premultiplied = 200 / 255.0f * 128 / 255.0f;
    EXPECT_NEAR(p[0], premultiplied, tolerance);
    // Without a surface function every bit of the light blooms: nothing is held.
    EXPECT_NEAR(p[3], 0, tolerance);
}

TEST_F(DeviceShader, AHologramDrawsWithNinetyPercentOfTheTexelsAlpha) {
    Scene s = scene();
    s.height = 480;
    s.width = 4;
    Vertex v;
    v.diffuse[3] = 10;  // the vertex's alpha is not applied
    v.shading = 0x4000;
    s.vertices = quad(s, v);
    s.custom.time[0] = 1.3f;  // 0.3 seconds into slot 2: past any slip
    const auto pixels = draw(s);
    for (int y = 0; y < 480; y += 37) {
        const Pixel& p = pixels[y * 4];
        const float row = static_cast<float>(y) / 480;  // the pixel's row, not its centre's height
        const float line = 0.5f + 0.5f * std::cos(6.2831853f * (row * 240 - 1.3f * 1.5f));
        EXPECT_NEAR(p[3], 0.9f, tolerance);
        EXPECT_NEAR(p[0], 1 - 0.05f * (1 - line), tolerance);
    }
}

TEST_F(DeviceShader, AHologramsSlipDrawsABandBrighterAndMoreSeeThrough) {
    Scene s = scene();
    s.height = 480;
    s.width = 4;
    Vertex v;
    v.diffuse[0] = v.diffuse[1] = v.diffuse[2] = 128;
    v.shading = 0x4000;
    s.vertices = quad(s, v);
    s.custom.time[0] = 0.05f;  // slot 0 always slips, for its first 0.12 seconds
    const auto slipping = draw(s);
    // The band's centre, as a share of the frame's height: the hash of slot 0.5.
    const float centre = std::sin(0.5f * 12.9898f) * 43758.5453f - std::floor(std::sin(0.5f * 12.9898f) * 43758.5453f);
    int darkest = 0;
    for (int y = 0; y < 480; ++y)
        if (slipping[y * 4][3] < slipping[darkest * 4][3]) darkest = y;
    EXPECT_NEAR(darkest / 480.0f, centre, 3.0f / 480);
    EXPECT_NEAR(slipping[darkest * 4][3], 0.9f * 0.65f, 0.01f);
    EXPECT_GT(slipping[darkest * 4][0], 128 / 255.0f * 1.2f);  // brighter, for all the scan line's shade
    for (int y = 0; y < 480; ++y) {
        if (std::fabs(y / 480.0f - centre) < 0.05f) continue;
        ASSERT_NEAR(slipping[y * 4][3], 0.9f, tolerance) << y;
    }
    // Past the slip's 0.12 seconds there is no band.
    s.custom.time[0] = 0.2f;
    const auto after = draw(s);
    for (int y = 0; y < 480; ++y) ASSERT_NEAR(after[y * 4][3], 0.9f, tolerance) << y;
}

// Variant `id` of the device shader with a mod's lighting and/or surface function, kept in the `Gpu`.
void makeVariant(engine::Gpu& g, std::uint16_t id, const char* lighting, const char* surface) {
    const shader_compiler::ShaderCache no_cache{{}, false};
    const engine::ModFunction l{"mod/lighting.glsl", {{"mod/lighting.glsl", lighting ? lighting : "", 1}}};
    const engine::ModFunction s{"mod/surface.glsl", {{"mod/surface.glsl", surface ? surface : "", 1}}};
    auto compiled = engine::compileVariantFragment(no_cache, engine::engineDeviceSplit(), lighting ? &l : nullptr,
                                                   surface ? &s : nullptr);
    ASSERT_TRUE(compiled.ok());
    ASSERT_TRUE(compiled->compiled) << compiled->message;
    ASSERT_TRUE(engine::makeVariantShader(g, id, *compiled).ok());
}

TEST_F(DeviceShader, ASurfaceFunctionThatChangesNothingLeavesAllButTheBloomShare) {
    makeVariant(g, 1, nullptr, "void surface(inout Surface s, vec4 parameters, float time) {}\n");
    for (bool linear : {false, true}) {
        SCOPED_TRACE(linear ? "linear light" : "encoded light");
        Scene s = scene();
        Vertex v;
        v.diffuse[0] = v.diffuse[1] = v.diffuse[2] = 200;
        v.shading = 1u << 17;  // held bloom
        s.vertices = quad(s, v);
        s.custom.bloom[0] = 0.25f;
        s.frame.settings[3] = linear ? 1.0f : 0.0f;
        const Pixel own = draw(s)[5];
        s.key.variant = 1;
        const Pixel modded = draw(s)[5];
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(modded[c], own[c], tolerance);
        EXPECT_NEAR(own[3], 0, tolerance);  // the device shader's own draws bloom whole
        EXPECT_NEAR(modded[3], 0.75f * ref::luminance({own[0], own[1], own[2]}), tolerance);
    }
}

TEST_F(DeviceShader, ASurfaceFunctionRecoloursThePixelInBothLightings) {
    makeVariant(g, 2, nullptr, "void surface(inout Surface s, vec4 parameters, float time) { s.color *= parameters.rgb; }\n");
    for (bool linear : {false, true}) {
        SCOPED_TRACE(linear ? "linear light" : "encoded light");
        Scene s = scene();
        s.vertices = quad(s, Vertex{});  // untextured white that comes lit
        s.key.variant = 2;
        s.custom.surface[0] = 0.5f;
        s.custom.surface[1] = 1;
        s.custom.surface[2] = 0.25f;
        s.frame.settings[3] = linear ? 1.0f : 0.0f;
        const Pixel p = draw(s)[5];
        EXPECT_NEAR(p[0], 0.5f, tolerance);
        EXPECT_NEAR(p[1], 1, tolerance);
        EXPECT_NEAR(p[2], 0.25f, tolerance);
    }
}

TEST_F(DeviceShader, ALightingFunctionTakesTheCosinesPlaceForEachLight) {
    makeVariant(g, 3, "float lighting(float cosine, vec4 parameters) { return cosine * parameters.x; }\n", nullptr);
    LightRecord half_reach;  // a point light at half its reach along the normal: a quarter, halved
    half_reach.color[0] = half_reach.color[1] = half_reach.color[2] = 1;
    half_reach.vector[3] = 2;
    half_reach.kind = 1;
    LightRecord sun;  // directional along the normal, strength 0.5: a half, halved
    sun.color[0] = sun.color[1] = sun.color[2] = 1;
    sun.vector[2] = -0.5f;
    sun.shadowed = 1;
    const LightCase cases[] = {{"a point light", 0, half_reach, 0, 0.125f}, {"a directional light", 0, sun, 0.2f, 0.25f}};
    for (bool linear : {false, true}) {
        for (const LightCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (linear ? " (linear light)" : ""));
            Scene s = litBy(scene(), c, linear);
            s.key.variant = 3;
            s.custom.lighting[0] = 0.5f;
            EXPECT_NEAR(draw(s)[5][0], litChannel(c, linear), tolerance);
        }
    }
}

TEST_F(DeviceShader, ASurfaceFunctionSetsTheSunsShareAndTheLightScatteredTowardTheEye) {
    // Haze that scatters a share of the sunlight the pixel is left with. (Lavapipe here crashes
    // compiling a surface function that sets `scattered` straight from its parameters.)
    makeVariant(g, 4, nullptr,
                "void surface(inout Surface s, vec4 parameters, float time) {\n"
                "    s.sunlight *= parameters.x;\n"
                "    s.scattered = s.sunlight * parameters.y;\n"
                "}\n");
    LightRecord sun;  // directional along the normal, strength 0.5
    sun.color[0] = sun.color[1] = sun.color[2] = 1;
    sun.vector[2] = -0.5f;
    sun.shadowed = 1;
    struct Case {
        const char* what;
        float share;      // of the sun's own
        float scattered;  // of the share left, toward the eye
    };
    const Case cases[] = {
        {"the sun's own share", 1, 0},
        {"half of it", 0.5f, 0},
        {"none of it", 0, 0},
        {"light scattered over the sun's own share", 1, 0.25f},
        {"light scattered over half of it", 0.5f, 0.5f},
    };
    for (bool linear : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (linear ? " (linear light)" : ""));
            const LightCase lit{c.what, 0, sun, 0.2f, 0.5f * c.share};
            Scene s = litBy(scene(), lit, linear);
            s.key.variant = 4;
            s.custom.surface[0] = c.share;
            s.custom.surface[1] = c.scattered;
            float expected = litChannel(lit, linear);
            // Lit by the sun's colour and strength and added in linear light.
            if (c.scattered > 0) expected = ref::encoded(ref::decoded(expected) + c.share * c.scattered * 0.5f);
            EXPECT_NEAR(draw(s)[5][0], expected, tolerance);
        }
    }
}

}  // namespace
