// The GPU layer, drawn headless (Mesa's software Vulkan where no GPU is present) and read back.
// Vulkan's validation layers are on: any validation error fails the test that caused it.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"
#include "test_shaders.h"

namespace gpu = platform::gpu;

namespace {

using Rgba = std::array<std::uint8_t, 4>;

class GpuTest : public ::testing::Test {
protected:
    void SetUp() override {
        gpu::DeviceOptions options;
        options.debug_mode = true;
        options.on_validation_error = [this](std::string_view text) {
            validation_errors_.emplace_back(text);
        };
        auto made = gpu::createDevice(options);
        if (!made) GTEST_SKIP() << "no Vulkan device on this machine: " << made.failure().message();
        device_ = *made;
    }

    void TearDown() override {
        if (!device_) return;
        gpu::destroyDevice(device_);
        for (const std::string& e : validation_errors_) ADD_FAILURE() << "Vulkan validation error: " << e;
    }

    gpu::Shader* shader(gpu::ShaderStage stage, const std::string& glsl, std::uint32_t samplers,
                        std::uint32_t uniforms) {
        gpu::Shader* made = gpu_test::makeShader(device_, stage, glsl, samplers, uniforms);
        if (made) shaders_.push_back(made);
        return made;
    }

    gpu::Texture* texture(const gpu::TextureCreateInfo& info) {
        auto made = gpu::createTexture(device_, info);
        EXPECT_TRUE(made.ok()) << (made ? "" : made.failure().message());
        return made ? *made : nullptr;
    }

    // Uploads `bytes` into one level and layer of a texture, and waits.
    void upload(gpu::Texture* t, const std::vector<std::uint8_t>& bytes, std::uint32_t w, std::uint32_t h,
                std::uint32_t level = 0, std::uint32_t layer = 0) {
        auto tb = gpu::createTransferBuffer(device_,
                                            {gpu::TransferBufferUsage::upload, std::uint32_t(bytes.size())});
        ASSERT_TRUE(tb.ok());
        auto mapped = gpu::mapTransferBuffer(device_, *tb, false);
        ASSERT_TRUE(mapped.ok());
        std::memcpy(*mapped, bytes.data(), bytes.size());
        gpu::unmapTransferBuffer(device_, *tb);
        auto cb = gpu::acquireCommandBuffer(device_);
        ASSERT_TRUE(cb.ok());
        auto pass = gpu::beginCopyPass(*cb);
        ASSERT_TRUE(pass.ok());
        gpu::TextureRegion region;
        region.texture = t;
        region.mip_level = level;
        region.layer = layer;
        region.w = w;
        region.h = h;
        gpu::uploadToTexture(*pass, {*tb, 0, 0, 0}, region, false);
        gpu::endCopyPass(*pass);
        submitAndWait(*cb);
        gpu::releaseTransferBuffer(device_, *tb);
    }

    void submitAndWait(gpu::CommandBuffer* cb) {
        auto fence = gpu::submitCommandBufferAndAcquireFence(cb);
        ASSERT_TRUE(fence.ok()) << fence.failure().message();
        gpu::Fence* f = *fence;
        ASSERT_TRUE(gpu::waitForFences(device_, true, std::span(&f, 1)).ok());
        gpu::releaseFence(device_, f);
    }

    // Reads one level and layer of an RGBA8 texture back.
    std::vector<std::uint8_t> download(gpu::Texture* t, std::uint32_t w, std::uint32_t h,
                                       std::uint32_t level = 0, std::uint32_t layer = 0) {
        const std::uint32_t size = w * h * 4;
        auto tb = gpu::createTransferBuffer(device_, {gpu::TransferBufferUsage::download, size});
        EXPECT_TRUE(tb.ok());
        if (!tb) return {};
        auto cb = gpu::acquireCommandBuffer(device_);
        auto pass = gpu::beginCopyPass(*cb);
        gpu::TextureRegion region;
        region.texture = t;
        region.mip_level = level;
        region.layer = layer;
        region.w = w;
        region.h = h;
        gpu::downloadFromTexture(*pass, region, {*tb, 0, 0, 0});
        gpu::endCopyPass(*pass);
        submitAndWait(*cb);
        auto mapped = gpu::mapTransferBuffer(device_, *tb, false);
        std::vector<std::uint8_t> out(static_cast<std::uint8_t*>(*mapped),
                                      static_cast<std::uint8_t*>(*mapped) + size);
        gpu::unmapTransferBuffer(device_, *tb);
        gpu::releaseTransferBuffer(device_, *tb);
        return out;
    }

    void releaseShaders() {
        for (gpu::Shader* s : shaders_) gpu::releaseShader(device_, s);
        shaders_.clear();
    }

    gpu::Device* device_ = nullptr;
    std::vector<std::string> validation_errors_;
    std::vector<gpu::Shader*> shaders_;
};

void expectPixel(const std::vector<std::uint8_t>& pixels, std::uint32_t width, std::uint32_t x,
                 std::uint32_t y, Rgba expected, int tolerance = 2) {
    const std::size_t at = (std::size_t(y) * width + x) * 4;
    ASSERT_LE(at + 4, pixels.size());
    for (int c = 0; c < 4; ++c)
        EXPECT_NEAR(int(pixels[at + c]), int(expected[c]), tolerance)
            << "pixel " << x << "," << y << " channel " << c;
}

TEST_F(GpuTest, TheDeviceTakesSpirvOnly) {
    EXPECT_EQ(gpu::getShaderFormats(device_), gpu::shader_format_spirv);
    gpu::DeviceOptions metal_only;
    metal_only.shader_formats = gpu::shader_format_msl;
    auto none = gpu::createDevice(metal_only);
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.failure().function, "SDL_CreateGPUDevice");
}

TEST_F(GpuTest, BytesGoUpToABufferAndComeBack) {
    std::vector<std::uint8_t> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 7);
    auto buffer = gpu::createBuffer(device_, {gpu::buffer_usage_vertex, 1024});
    auto up = gpu::createTransferBuffer(device_, {gpu::TransferBufferUsage::upload, 1000});
    auto down = gpu::createTransferBuffer(device_, {gpu::TransferBufferUsage::download, 1000});
    ASSERT_TRUE(buffer && up && down);
    std::memcpy(*gpu::mapTransferBuffer(device_, *up, false), bytes.data(), bytes.size());
    gpu::unmapTransferBuffer(device_, *up);
    auto cb = gpu::acquireCommandBuffer(device_);
    ASSERT_TRUE(cb.ok());
    auto pass = gpu::beginCopyPass(*cb);
    ASSERT_TRUE(pass.ok());
    gpu::uploadToBuffer(*pass, {*up, 0}, {*buffer, 24, 1000}, false);
    gpu::downloadFromBuffer(*pass, {*buffer, 24, 1000}, {*down, 0});
    gpu::endCopyPass(*pass);
    // Released while recorded: it lives until the GPU is done with it.
    gpu::releaseTransferBuffer(device_, *up);
    submitAndWait(*cb);
    auto mapped = gpu::mapTransferBuffer(device_, *down, false);
    EXPECT_EQ(std::memcmp(*mapped, bytes.data(), bytes.size()), 0);
    gpu::unmapTransferBuffer(device_, *down);
    gpu::releaseTransferBuffer(device_, *down);
    gpu::releaseBuffer(device_, *buffer);
}

TEST_F(GpuTest, MappingWithCyclingKeepsTheBytesInFlight) {
    auto up = gpu::createTransferBuffer(device_, {gpu::TransferBufferUsage::upload, 4});
    auto a = gpu::createBuffer(device_, {gpu::buffer_usage_vertex, 4});
    auto b = gpu::createBuffer(device_, {gpu::buffer_usage_vertex, 4});
    auto down = gpu::createTransferBuffer(device_, {gpu::TransferBufferUsage::download, 8});
    ASSERT_TRUE(up && a && b && down);
    const std::uint32_t first = 0x11111111, second = 0x22222222;
    std::memcpy(*gpu::mapTransferBuffer(device_, *up, true), &first, 4);
    auto cb1 = gpu::acquireCommandBuffer(device_);
    auto p1 = gpu::beginCopyPass(*cb1);
    gpu::uploadToBuffer(*p1, {*up, 0}, {*a, 0, 4}, false);
    gpu::endCopyPass(*p1);
    // The first upload has not run yet: cycling must give fresh bytes to write into.
    std::memcpy(*gpu::mapTransferBuffer(device_, *up, true), &second, 4);
    auto cb2 = gpu::acquireCommandBuffer(device_);
    auto p2 = gpu::beginCopyPass(*cb2);
    gpu::uploadToBuffer(*p2, {*up, 0}, {*b, 0, 4}, false);
    gpu::downloadFromBuffer(*p2, {*a, 0, 4}, {*down, 0});
    gpu::downloadFromBuffer(*p2, {*b, 0, 4}, {*down, 4});
    gpu::endCopyPass(*p2);
    ASSERT_TRUE(gpu::submitCommandBuffer(*cb1).ok());
    submitAndWait(*cb2);
    std::uint32_t got[2];
    std::memcpy(got, *gpu::mapTransferBuffer(device_, *down, false), 8);
    EXPECT_EQ(got[0], first);
    EXPECT_EQ(got[1], second);
    for (auto* t : {*up, *down}) gpu::releaseTransferBuffer(device_, t);
    for (auto* x : {*a, *b}) gpu::releaseBuffer(device_, x);
}

const std::string scene_vertex = R"(#version 450
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec2 uv;
layout(location = 0) out vec4 v_color;
layout(location = 1) out vec2 v_uv;
layout(set = 1, binding = 0) uniform Transform { vec4 offset; };
void main() {
    v_color = color;
    v_uv = uv;
    gl_Position = vec4(position.xy + offset.xy, position.z, 1.0);
}
)";

const std::string scene_fragment = R"(#version 450
layout(location = 0) in vec4 v_color;
layout(location = 1) in vec2 v_uv;
layout(location = 0) out vec4 color;
layout(set = 2, binding = 0) uniform sampler2D image;
layout(set = 3, binding = 0) uniform Tint { vec4 tint; };
void main() { color = texture(image, v_uv) * v_color * tint; }
)";

struct Vertex {
    float x, y, z;
    std::uint8_t r, g, b, a;
    float u, v;
};

// Two triangles from (x0, y0) to (x1, y1) at depth z, texture coordinates 0 to 1.
void quad(std::vector<Vertex>& out, float x0, float y0, float x1, float y1, float z, Rgba c) {
    const Vertex corners[4] = {{x0, y0, z, c[0], c[1], c[2], c[3], 0, 0},
                               {x1, y0, z, c[0], c[1], c[2], c[3], 1, 0},
                               {x1, y1, z, c[0], c[1], c[2], c[3], 1, 1},
                               {x0, y1, z, c[0], c[1], c[2], c[3], 0, 1}};
    for (int i : {0, 1, 2, 0, 2, 3}) out.push_back(corners[i]);
}

gpu::GraphicsPipelineCreateInfo scenePipeline(gpu::Shader* vs, gpu::Shader* fs, bool blend) {
    gpu::GraphicsPipelineCreateInfo p;
    p.vertex_shader = vs;
    p.fragment_shader = fs;
    p.vertex_input_state.vertex_buffer_descriptions = {{0, sizeof(Vertex), gpu::VertexInputRate::vertex}};
    p.vertex_input_state.vertex_attributes = {{0, 0, gpu::VertexElementFormat::float3, 0},
                                              {1, 0, gpu::VertexElementFormat::ubyte4_norm, 12},
                                              {2, 0, gpu::VertexElementFormat::float2, 16}};
    p.rasterizer_state.enable_depth_clip = false;
    p.depth_stencil_state = {gpu::CompareOp::less, true, !blend};
    gpu::ColorTargetDescription target;
    target.format = gpu::TextureFormat::r8g8b8a8_unorm;
    if (blend) {
        target.blend_state.enable_blend = true;
        target.blend_state.src_color_blendfactor = gpu::BlendFactor::src_alpha;
        target.blend_state.dst_color_blendfactor = gpu::BlendFactor::one_minus_src_alpha;
        target.blend_state.src_alpha_blendfactor = gpu::BlendFactor::one;
        target.blend_state.dst_alpha_blendfactor = gpu::BlendFactor::one_minus_src_alpha;
    }
    p.target_info.color_target_descriptions = {target};
    p.target_info.has_depth_stencil_target = true;
    p.target_info.depth_stencil_format = gpu::TextureFormat::d16_unorm;
    return p;
}

TEST_F(GpuTest, ATexturedDepthTestedBlendedSceneReadsBackAsDrawn) {
    constexpr std::uint32_t size = 64;
    gpu::Shader* vs = shader(gpu::ShaderStage::vertex, scene_vertex, 0, 1);
    gpu::Shader* fs = shader(gpu::ShaderStage::fragment, scene_fragment, 1, 1);
    ASSERT_TRUE(vs && fs);
    auto opaque = gpu::createGraphicsPipeline(device_, scenePipeline(vs, fs, false));
    auto blended = gpu::createGraphicsPipeline(device_, scenePipeline(vs, fs, true));
    ASSERT_TRUE(opaque.ok()) << opaque.failure().message();
    ASSERT_TRUE(blended.ok()) << blended.failure().message();
    releaseShaders();  // pipelines keep what they need

    gpu::TextureCreateInfo target_info;
    target_info.format = gpu::TextureFormat::r8g8b8a8_unorm;
    target_info.usage = gpu::texture_usage_color_target | gpu::texture_usage_sampler;
    target_info.width = target_info.height = size;
    gpu::Texture* target = texture(target_info);
    gpu::TextureCreateInfo depth_info = target_info;
    depth_info.format = gpu::TextureFormat::d16_unorm;
    depth_info.usage = gpu::texture_usage_depth_stencil_target;
    gpu::Texture* depth = texture(depth_info);
    gpu::TextureCreateInfo checker_info;
    checker_info.width = checker_info.height = 2;
    gpu::Texture* checker = texture(checker_info);
    checker_info.width = checker_info.height = 1;
    gpu::Texture* white = texture(checker_info);
    ASSERT_TRUE(target && depth && checker && white);
    upload(checker, {255, 255, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255, 255}, 2, 2);
    upload(white, {255, 255, 255, 255}, 1, 1);
    auto sampler = gpu::createSampler(device_, {});
    ASSERT_TRUE(sampler.ok());

    std::vector<Vertex> vertices;
    quad(vertices, -1, -1, 1, 1, 0.5f, {255, 255, 255, 255});  // the checker, opaque
    quad(vertices, -1, -1, 1, 1, 0.75f, {0, 255, 0, 255});     // behind it: hidden by the depth test
    // In front, half see-through, moved right by 1; drawn by index.
    const Rgba red = {255, 0, 0, 128};
    for (auto [x, y, u, v] : {std::array{-2.f, -1.f, 0.f, 0.f},
                              {-1.f, -1.f, 1.f, 0.f},
                              {-1.f, 1.f, 1.f, 1.f},
                              {-2.f, 1.f, 0.f, 1.f}})
        vertices.push_back({x, y, 0.25f, red[0], red[1], red[2], red[3], u, v});
    const std::uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
    const std::uint32_t bytes = std::uint32_t(vertices.size() * sizeof(Vertex));
    auto vbuf = gpu::createBuffer(device_, {gpu::buffer_usage_vertex, bytes});
    auto ibuf = gpu::createBuffer(device_, {gpu::buffer_usage_index, sizeof indices});
    auto tb = gpu::createTransferBuffer(device_, {gpu::TransferBufferUsage::upload, bytes + 256});
    ASSERT_TRUE(vbuf && ibuf && tb);
    auto* mapped = static_cast<std::uint8_t*>(*gpu::mapTransferBuffer(device_, *tb, true));
    std::memcpy(mapped, vertices.data(), bytes);
    std::memcpy(mapped + bytes + 16, indices, sizeof indices);
    gpu::unmapTransferBuffer(device_, *tb);

    auto cb = gpu::acquireCommandBuffer(device_);
    ASSERT_TRUE(cb.ok());
    auto copy = gpu::beginCopyPass(*cb);
    gpu::uploadToBuffer(*copy, {*tb, 0}, {*vbuf, 0, bytes}, false);
    gpu::uploadToBuffer(*copy, {*tb, bytes + 16}, {*ibuf, 0, sizeof indices}, false);
    gpu::endCopyPass(*copy);
    gpu::ColorTargetInfo color;
    color.texture = target;
    color.load_op = gpu::LoadOp::clear;
    color.clear_color = {0, 0, 0, 1};
    gpu::DepthStencilTargetInfo depth_target;
    depth_target.texture = depth;
    depth_target.load_op = gpu::LoadOp::clear;
    depth_target.clear_depth = 1.0f;
    depth_target.store_op = gpu::StoreOp::dont_care;
    auto pass = gpu::beginRenderPass(*cb, std::span(&color, 1), &depth_target);
    ASSERT_TRUE(pass.ok()) << pass.failure().message();
    const float no_offset[4] = {0, 0, 0, 0}, right[4] = {1, 0, 0, 0}, tint[4] = {1, 1, 1, 1};
    gpu::pushVertexUniformData(*cb, 0, no_offset, sizeof no_offset);
    gpu::pushFragmentUniformData(*cb, 0, tint, sizeof tint);
    gpu::BufferBinding vb{*vbuf, 0};
    gpu::bindVertexBuffers(*pass, 0, std::span(&vb, 1));
    gpu::bindGraphicsPipeline(*pass, *opaque);
    gpu::TextureSamplerBinding checker_binding{checker, *sampler}, white_binding{white, *sampler};
    gpu::bindFragmentSamplers(*pass, 0, std::span(&checker_binding, 1));
    gpu::drawPrimitives(*pass, 12, 1, 0, 0);
    gpu::bindGraphicsPipeline(*pass, *blended);
    gpu::bindFragmentSamplers(*pass, 0, std::span(&white_binding, 1));
    gpu::pushVertexUniformData(*cb, 0, right, sizeof right);
    gpu::bindIndexBuffer(*pass, {*ibuf, 0}, gpu::IndexElementSize::thirty_two_bit);
    gpu::drawIndexedPrimitives(*pass, 6, 1, 0, 12, 0);
    gpu::endRenderPass(*pass);
    submitAndWait(*cb);

    std::vector<std::uint8_t> pixels = download(target, size, size);
    // Checker: white where row and column agree, else blue; the left half is blended with red at 128/255.
    // Clip y -1, where the texture's first row is drawn, is the target's last row.
    const Rgba white_red = {255, 127, 127, 255}, blue_red = {128, 0, 127, 255};
    expectPixel(pixels, size, 16, 48, white_red);
    expectPixel(pixels, size, 16, 16, blue_red);
    expectPixel(pixels, size, 48, 48, {0, 0, 255, 255});
    expectPixel(pixels, size, 48, 16, {255, 255, 255, 255});

    gpu::releaseTransferBuffer(device_, *tb);
    gpu::releaseBuffer(device_, *vbuf);
    gpu::releaseBuffer(device_, *ibuf);
    gpu::releaseSampler(device_, *sampler);
    for (gpu::Texture* t : {target, depth, checker, white}) gpu::releaseTexture(device_, t);
    gpu::releaseGraphicsPipeline(device_, *opaque);
    gpu::releaseGraphicsPipeline(device_, *blended);
}

// One full-screen triangle that samples a texture, its first row at the top; the fragment shader is
// the test's.
const std::string fullscreen_vertex = R"(#version 450
layout(location = 0) out vec2 uv;
void main() {
    uv = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    gl_Position = vec4(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
}
)";

struct Fullscreen {
    gpu::GraphicsPipeline* pipeline = nullptr;
    gpu::Texture* target = nullptr;
};

TEST_F(GpuTest, BlockCompressedTexturesUploadAndSample) {
    if (!gpu::textureSupportsFormat(device_, gpu::TextureFormat::bc1_rgba_unorm, gpu::TextureType::t2d,
                                    gpu::texture_usage_sampler))
        GTEST_SKIP() << "this device samples no BC1 textures";
    gpu::Shader* vs = shader(gpu::ShaderStage::vertex, fullscreen_vertex, 0, 0);
    gpu::Shader* fs = shader(gpu::ShaderStage::fragment, R"(#version 450
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(set = 2, binding = 0) uniform sampler2D image;
void main() { color = texture(image, uv); }
)",
                             1, 0);
    gpu::GraphicsPipelineCreateInfo p;
    p.vertex_shader = vs;
    p.fragment_shader = fs;
    p.target_info.color_target_descriptions = {gpu::ColorTargetDescription{}};
    auto pipeline = gpu::createGraphicsPipeline(device_, p);
    ASSERT_TRUE(pipeline.ok()) << pipeline.failure().message();
    releaseShaders();

    struct Case {
        gpu::TextureFormat format;
        std::vector<std::uint8_t> block;  // one 4x4 block of one colour
        Rgba expected;
    };
    const Case cases[] = {
        // BC1: colour 0 pure red (565), every index 0.
        {gpu::TextureFormat::bc1_rgba_unorm, {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0}, {255, 0, 0, 255}},
        // BC3: alpha 0x80 everywhere, colour 0 pure blue.
        {gpu::TextureFormat::bc3_rgba_unorm,
         {0x80, 0x80, 0, 0, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0},
         {0, 0, 255, 128}},
    };
    gpu::TextureCreateInfo target_info;
    target_info.usage = gpu::texture_usage_color_target;
    target_info.width = target_info.height = 4;
    gpu::Texture* target = texture(target_info);
    auto sampler = gpu::createSampler(device_, {});
    for (const Case& c : cases) {
        if (!gpu::textureSupportsFormat(device_, c.format, gpu::TextureType::t2d, gpu::texture_usage_sampler))
            continue;
        gpu::TextureCreateInfo info;
        info.format = c.format;
        info.width = info.height = 4;
        gpu::Texture* t = texture(info);
        ASSERT_TRUE(t);
        upload(t, c.block, 4, 4);
        auto cb = gpu::acquireCommandBuffer(device_);
        gpu::ColorTargetInfo color;
        color.texture = target;
        color.load_op = gpu::LoadOp::dont_care;
        auto pass = gpu::beginRenderPass(*cb, std::span(&color, 1), nullptr);
        ASSERT_TRUE(pass.ok());
        gpu::bindGraphicsPipeline(*pass, *pipeline);
        gpu::TextureSamplerBinding b{t, *sampler};
        gpu::bindFragmentSamplers(*pass, 0, std::span(&b, 1));
        gpu::drawPrimitives(*pass, 3, 1, 0, 0);
        gpu::endRenderPass(*pass);
        submitAndWait(*cb);
        std::vector<std::uint8_t> pixels = download(target, 4, 4);
        expectPixel(pixels, 4, 1, 1, c.expected);
        expectPixel(pixels, 4, 3, 2, c.expected);
        gpu::releaseTexture(device_, t);
    }
    gpu::releaseSampler(device_, *sampler);
    gpu::releaseTexture(device_, target);
    gpu::releaseGraphicsPipeline(device_, *pipeline);
}

TEST_F(GpuTest, CubeFacesDrawnAndMipmappedSampleByDirection) {
    const Rgba faces[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                           {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    gpu::TextureCreateInfo cube_info;
    cube_info.type = gpu::TextureType::cube;
    cube_info.usage = gpu::texture_usage_sampler | gpu::texture_usage_color_target;
    cube_info.width = cube_info.height = 8;
    cube_info.layer_count_or_depth = 6;
    cube_info.num_levels = 4;
    gpu::Texture* cube = texture(cube_info);
    ASSERT_TRUE(cube);
    auto cb = gpu::acquireCommandBuffer(device_);
    for (std::uint32_t f = 0; f < 6; ++f) {
        gpu::ColorTargetInfo color;
        color.texture = cube;
        color.layer_or_depth_plane = f;
        color.load_op = gpu::LoadOp::clear;
        color.clear_color = {faces[f][0] / 255.0f, faces[f][1] / 255.0f, faces[f][2] / 255.0f, 1};
        auto pass = gpu::beginRenderPass(*cb, std::span(&color, 1), nullptr);
        ASSERT_TRUE(pass.ok());
        gpu::endRenderPass(*pass);
    }
    gpu::generateMipmapsForTexture(*cb, cube);
    submitAndWait(*cb);
    for (std::uint32_t f = 0; f < 6; ++f) {
        SCOPED_TRACE(f);
        expectPixel(download(cube, 1, 1, 3, f), 1, 0, 0, faces[f], 0);
    }

    gpu::Shader* vs = shader(gpu::ShaderStage::vertex, fullscreen_vertex, 0, 0);
    gpu::Shader* fs = shader(gpu::ShaderStage::fragment, R"(#version 450
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(set = 2, binding = 0) uniform samplerCube cube;
layout(set = 3, binding = 0) uniform Look { vec4 direction; };
void main() { color = textureLod(cube, direction.xyz, direction.w); }
)",
                             1, 1);
    gpu::GraphicsPipelineCreateInfo p;
    p.vertex_shader = vs;
    p.fragment_shader = fs;
    p.target_info.color_target_descriptions = {gpu::ColorTargetDescription{}};
    auto pipeline = gpu::createGraphicsPipeline(device_, p);
    ASSERT_TRUE(pipeline.ok());
    releaseShaders();
    gpu::TextureCreateInfo target_info;
    target_info.usage = gpu::texture_usage_color_target;
    gpu::Texture* target = texture(target_info);
    gpu::SamplerCreateInfo sampler_info;
    sampler_info.address_mode_u = sampler_info.address_mode_v = sampler_info.address_mode_w =
        gpu::SamplerAddressMode::clamp_to_edge;
    auto sampler = gpu::createSampler(device_, sampler_info);
    const float looks[3][4] = {{1, 0, 0, 0}, {0, -1, 0, 3}, {0, 0, 1, 2}};
    const Rgba seen[3] = {faces[0], faces[3], faces[4]};
    for (int i = 0; i < 3; ++i) {
        auto draw = gpu::acquireCommandBuffer(device_);
        gpu::ColorTargetInfo color;
        color.texture = target;
        color.load_op = gpu::LoadOp::dont_care;
        auto pass = gpu::beginRenderPass(*draw, std::span(&color, 1), nullptr);
        gpu::bindGraphicsPipeline(*pass, *pipeline);
        gpu::TextureSamplerBinding b{cube, *sampler};
        gpu::bindFragmentSamplers(*pass, 0, std::span(&b, 1));
        gpu::pushFragmentUniformData(*draw, 0, looks[i], sizeof looks[i]);
        gpu::drawPrimitives(*pass, 3, 1, 0, 0);
        gpu::endRenderPass(*pass);
        submitAndWait(*draw);
        SCOPED_TRACE(i);
        expectPixel(download(target, 1, 1), 1, 0, 0, seen[i]);
    }
    gpu::releaseSampler(device_, *sampler);
    gpu::releaseGraphicsPipeline(device_, *pipeline);
    gpu::releaseTexture(device_, target);
    gpu::releaseTexture(device_, cube);
}

TEST_F(GpuTest, MipmapsAverageTheLevelAbove) {
    gpu::TextureCreateInfo info;
    info.width = info.height = 4;
    info.num_levels = 3;
    gpu::Texture* t = texture(info);
    ASSERT_TRUE(t);
    std::vector<std::uint8_t> checker;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            std::uint8_t v = (x + y) % 2 ? 255 : 0;
            checker.insert(checker.end(), {v, v, v, 255});
        }
    upload(t, checker, 4, 4);
    auto cb = gpu::acquireCommandBuffer(device_);
    gpu::generateMipmapsForTexture(*cb, t);
    submitAndWait(*cb);
    expectPixel(download(t, 1, 1, 2), 1, 0, 0, {128, 128, 128, 255}, 2);
    expectPixel(download(t, 4, 4, 0), 4, 1, 0, {255, 255, 255, 255}, 0);
    gpu::releaseTexture(device_, t);
}

TEST_F(GpuTest, CopiesAndBlitsMoveTexels) {
    gpu::TextureCreateInfo info;
    info.width = info.height = 2;
    gpu::Texture* small = texture(info);
    gpu::Texture* copy = texture(info);
    info.width = info.height = 4;
    gpu::Texture* large = texture(info);
    ASSERT_TRUE(small && copy && large);
    upload(small, {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 100, 110, 120, 255}, 2, 2);
    auto cb = gpu::acquireCommandBuffer(device_);
    auto pass = gpu::beginCopyPass(*cb);
    gpu::copyTextureToTexture(*pass, {small, 0, 0, 0, 0, 0}, {copy, 0, 0, 0, 0, 0}, 2, 2, 1, false);
    gpu::endCopyPass(*pass);
    gpu::BlitInfo blit;
    blit.source = {copy, 0, 0, 0, 0, 2, 2};
    blit.destination = {large, 0, 0, 0, 0, 4, 4};
    blit.flip_mode = gpu::FlipMode::vertical;
    gpu::blitTexture(*cb, blit);
    submitAndWait(*cb);
    std::vector<std::uint8_t> pixels = download(large, 4, 4);
    expectPixel(pixels, 4, 0, 0, {70, 80, 90, 255}, 0);
    expectPixel(pixels, 4, 3, 3, {40, 50, 60, 255}, 0);
    for (gpu::Texture* t : {small, copy, large}) gpu::releaseTexture(device_, t);
}

const std::string red_fragment =
    "#version 450\nlayout(location = 0) out vec4 c;\nvoid main() { c = vec4(1.0, 0.0, 0.0, 1.0); }\n";

TEST_F(GpuTest, AMultisampledTargetResolvesIntoItsTexture) {
    if (!gpu::textureSupportsSampleCount(device_, gpu::TextureFormat::r8g8b8a8_unorm, gpu::SampleCount::four))
        GTEST_SKIP() << "no four-sample targets on this device";
    gpu::TextureCreateInfo info;
    info.usage = gpu::texture_usage_color_target;
    info.width = info.height = 4;
    info.sample_count = gpu::SampleCount::four;
    gpu::Texture* msaa = texture(info);
    info.sample_count = gpu::SampleCount::one;
    info.usage |= gpu::texture_usage_sampler;
    gpu::Texture* resolved = texture(info);
    ASSERT_TRUE(msaa && resolved);
    // A triangle over the upper left half (clip y +1 is the first row), drawn with four samples.
    gpu::Shader* vs = shader(gpu::ShaderStage::vertex, R"(#version 450
void main() {
    vec2 corners[3] = vec2[](vec2(-1.0, -1.0), vec2(-1.0, 1.0), vec2(1.0, 1.0));
    gl_Position = vec4(corners[gl_VertexIndex], 0.0, 1.0);
}
)",
                             0, 0);
    gpu::Shader* fs = shader(gpu::ShaderStage::fragment, red_fragment, 0, 0);
    gpu::GraphicsPipelineCreateInfo p;
    p.vertex_shader = vs;
    p.fragment_shader = fs;
    p.multisample_state.sample_count = gpu::SampleCount::four;
    p.target_info.color_target_descriptions = {gpu::ColorTargetDescription{}};
    auto pipeline = gpu::createGraphicsPipeline(device_, p);
    ASSERT_TRUE(pipeline.ok()) << pipeline.failure().message();
    releaseShaders();
    auto cb = gpu::acquireCommandBuffer(device_);
    gpu::ColorTargetInfo color;
    color.texture = msaa;
    color.load_op = gpu::LoadOp::clear;
    color.clear_color = {0, 1, 0, 1};
    color.store_op = gpu::StoreOp::resolve;
    color.resolve_texture = resolved;
    auto pass = gpu::beginRenderPass(*cb, std::span(&color, 1), nullptr);
    ASSERT_TRUE(pass.ok()) << pass.failure().message();
    gpu::bindGraphicsPipeline(*pass, *pipeline);
    gpu::drawPrimitives(*pass, 3, 1, 0, 0);
    gpu::endRenderPass(*pass);
    submitAndWait(*cb);
    std::vector<std::uint8_t> pixels = download(resolved, 4, 4);
    expectPixel(pixels, 4, 3, 3, {0, 255, 0, 255}, 0);  // outside the triangle
    expectPixel(pixels, 4, 0, 0, {255, 0, 0, 255}, 0);  // inside
    // On the diagonal, the samples average the two colours.
    const std::size_t edge = (1 * 4 + 2) * 4;
    EXPECT_GT(int(pixels[edge]), 0);
    EXPECT_GT(int(pixels[edge + 1]), 0);
    gpu::releaseGraphicsPipeline(device_, *pipeline);
    gpu::releaseTexture(device_, msaa);
    gpu::releaseTexture(device_, resolved);
}

TEST_F(GpuTest, FencesSignalOnceTheirWorkIsDone) {
    std::vector<gpu::Fence*> fences;
    for (int i = 0; i < 3; ++i) {
        auto cb = gpu::acquireCommandBuffer(device_);
        ASSERT_TRUE(cb.ok());
        auto fence = gpu::submitCommandBufferAndAcquireFence(*cb);
        ASSERT_TRUE(fence.ok());
        fences.push_back(*fence);
    }
    EXPECT_TRUE(gpu::waitForFences(device_, false, fences).ok());
    EXPECT_TRUE(gpu::waitForFences(device_, true, fences).ok());
    for (gpu::Fence* f : fences) EXPECT_TRUE(gpu::queryFence(device_, f));
    // A later submission recycles the finished command buffers; the fences stay valid until released.
    auto cb = gpu::acquireCommandBuffer(device_);
    ASSERT_TRUE(gpu::submitCommandBuffer(*cb).ok());
    ASSERT_TRUE(gpu::waitForIdle(device_).ok());
    for (gpu::Fence* f : fences) {
        EXPECT_TRUE(gpu::queryFence(device_, f));
        gpu::releaseFence(device_, f);
    }
}

TEST_F(GpuTest, ACancelledCommandBufferRunsNothing) {
    gpu::TextureCreateInfo info;
    info.usage = gpu::texture_usage_color_target | gpu::texture_usage_sampler;
    gpu::Texture* t = texture(info);
    upload(t, {1, 2, 3, 4}, 1, 1);
    auto cb = gpu::acquireCommandBuffer(device_);
    gpu::ColorTargetInfo color;
    color.texture = t;
    color.load_op = gpu::LoadOp::clear;
    color.clear_color = {1, 1, 1, 1};
    auto pass = gpu::beginRenderPass(*cb, std::span(&color, 1), nullptr);
    ASSERT_TRUE(pass.ok());
    gpu::cancelCommandBuffer(*cb);  // with its pass still open
    expectPixel(download(t, 1, 1), 1, 0, 0, {1, 2, 3, 4}, 0);
    gpu::releaseTexture(device_, t);
}

TEST_F(GpuTest, FailingCreationsSayWhichOperationAndWhy) {
    struct Case {
        const char* what;
        gpu::GpuFailure failure;
        std::string_view function;
    };
    std::vector<Case> cases;
    auto record = [&](const char* what, auto result, std::string_view function) {
        ASSERT_FALSE(result.ok()) << what;
        cases.push_back({what, result.failure(), function});
    };
    gpu::TextureCreateInfo huge;
    huge.width = huge.height = 1u << 20;
    record("a texture too large", gpu::createTexture(device_, huge), "SDL_CreateGPUTexture");
    gpu::TextureCreateInfo cube;
    cube.type = gpu::TextureType::cube;
    cube.width = 4;
    cube.height = 2;
    cube.layer_count_or_depth = 6;
    record("a cube that isn't square", gpu::createTexture(device_, cube), "SDL_CreateGPUTexture");
    gpu::TextureCreateInfo depth_sampled;
    depth_sampled.format = gpu::TextureFormat::d16_unorm;
    depth_sampled.usage = gpu::texture_usage_color_target;
    record("a depth format as a colour target", gpu::createTexture(device_, depth_sampled),
           "SDL_CreateGPUTexture");
    record("an empty buffer", gpu::createBuffer(device_, {gpu::buffer_usage_vertex, 0}),
           "SDL_CreateGPUBuffer");
    record("an empty transfer buffer",
           gpu::createTransferBuffer(device_, {gpu::TransferBufferUsage::upload, 0}),
           "SDL_CreateGPUTransferBuffer");
    gpu::SamplerCreateInfo lod;
    lod.min_lod = 4;
    lod.max_lod = 1;
    record("a sampler whose levels cross", gpu::createSampler(device_, lod), "SDL_CreateGPUSampler");
    const std::uint8_t junk[32] = {1, 2, 3};
    gpu::ShaderCreateInfo not_spirv;
    not_spirv.code = junk;
    record("code that isn't SPIR-V", gpu::createShader(device_, not_spirv), "SDL_CreateGPUShader");
    gpu::GraphicsPipelineCreateInfo no_shaders;
    no_shaders.target_info.color_target_descriptions = {gpu::ColorTargetDescription{}};
    record("a pipeline without shaders", gpu::createGraphicsPipeline(device_, no_shaders),
           "SDL_CreateGPUGraphicsPipeline");
    auto cb = gpu::acquireCommandBuffer(device_);
    ASSERT_TRUE(cb.ok());
    record("a render pass without targets", gpu::beginRenderPass(*cb, {}, nullptr), "SDL_BeginGPURenderPass");
    gpu::cancelCommandBuffer(*cb);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.failure.function, c.function);
        EXPECT_FALSE(c.failure.reason.empty());
        EXPECT_EQ(c.failure.message().rfind(std::string(c.function) + ": ", 0), 0u);
    }
    // Nothing leaked: the validation layers report any object left at the device's end.
}

TEST_F(GpuTest, FormatQueriesAnswerForTheUsesAsked) {
    EXPECT_TRUE(gpu::textureSupportsFormat(device_, gpu::TextureFormat::r8g8b8a8_unorm, gpu::TextureType::t2d,
                                           gpu::texture_usage_sampler | gpu::texture_usage_color_target));
    EXPECT_FALSE(gpu::textureSupportsFormat(device_, gpu::TextureFormat::d16_unorm, gpu::TextureType::t2d,
                                            gpu::texture_usage_color_target));
    EXPECT_TRUE(
        gpu::textureSupportsSampleCount(device_, gpu::TextureFormat::r8g8b8a8_unorm, gpu::SampleCount::one));
    for (auto format : {gpu::TextureFormat::r16g16b16a16_unorm, gpu::TextureFormat::r16g16_unorm,
                        gpu::TextureFormat::r8g8b8a8_unorm_srgb, gpu::TextureFormat::r16g16b16a16_float}) {
        EXPECT_TRUE(gpu::textureSupportsFormat(device_, format, gpu::TextureType::t2d_array,
                                               gpu::texture_usage_sampler))
            << int(format);
    }
    EXPECT_EQ(gpu::calculateTextureFormatSize(gpu::TextureFormat::bc7_rgba_unorm, 30, 30, 1), 8u * 8u * 16u);
    EXPECT_EQ(gpu::calculateTextureFormatSize(gpu::TextureFormat::r8g8b8a8_unorm, 3, 2, 1), 24u);
}

}  // namespace

namespace {

// Clip y +1 is a target's first row in any viewport; scissors count rows from the top; a triangle's
// front is judged by its winding as it appears on the target.
TEST_F(GpuTest, ClipSpaceUpIsTheFirstRowAndWindingIsJudgedOnTheTarget) {
    gpu::Shader* vs = shader(gpu::ShaderStage::vertex, R"(#version 450
layout(set = 1, binding = 0) uniform Corners { vec4 corners[3]; };
void main() { gl_Position = vec4(corners[gl_VertexIndex].xy, 0.0, 1.0); }
)",
                             0, 1);
    gpu::Shader* fs = shader(gpu::ShaderStage::fragment, red_fragment, 0, 0);
    ASSERT_TRUE(vs && fs);
    constexpr std::uint32_t size = 8;
    gpu::TextureCreateInfo target_info;
    target_info.usage = gpu::texture_usage_color_target;
    target_info.width = target_info.height = size;
    gpu::Texture* target = texture(target_info);
    ASSERT_TRUE(target);

    using Corners = std::array<float, 12>;
    // Over the upper half of the viewport, counter-clockwise as seen; the same turned round; everything.
    const Corners upper = {-1, 0, 0, 0, 3, 0, 0, 0, -1, 4, 0, 0};
    const Corners upper_clockwise = {-1, 0, 0, 0, -1, 4, 0, 0, 3, 0, 0, 0};
    const Corners all = {-1, -1, 0, 0, 3, -1, 0, 0, -1, 3, 0, 0};
    struct Case {
        const char* what;
        Corners corners;
        std::optional<gpu::Viewport> viewport;
        std::optional<gpu::Rect> scissor;
        gpu::CullMode cull;
        gpu::FrontFace front;
        std::uint32_t first_row, end_row;  // the rows drawn
    };
    using gpu::CullMode, gpu::FrontFace;
    const Case cases[] = {
        {"the whole target", upper, {}, {}, CullMode::none, FrontFace::counter_clockwise, 0, 4},
        {"a viewport over the lower half", upper, gpu::Viewport{0, 4, 8, 4, 0, 1}, {},
         CullMode::none, FrontFace::counter_clockwise, 4, 6},
        {"a scissor over the first two rows", all, {}, gpu::Rect{0, 0, 8, 2}, CullMode::none,
         FrontFace::counter_clockwise, 0, 2},
        {"counter-clockwise kept as front", upper, {}, {}, CullMode::back, FrontFace::counter_clockwise, 0, 4},
        {"clockwise culled as back", upper_clockwise, {}, {}, CullMode::back, FrontFace::counter_clockwise, 0,
         0},
        {"clockwise kept as front", upper_clockwise, {}, {}, CullMode::back, FrontFace::clockwise, 0, 4},
        {"counter-clockwise culled as front", upper, {}, {}, CullMode::front, FrontFace::counter_clockwise, 0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        gpu::GraphicsPipelineCreateInfo p;
        p.vertex_shader = vs;
        p.fragment_shader = fs;
        p.rasterizer_state.cull_mode = c.cull;
        p.rasterizer_state.front_face = c.front;
        p.target_info.color_target_descriptions = {gpu::ColorTargetDescription{}};
        auto pipeline = gpu::createGraphicsPipeline(device_, p);
        ASSERT_TRUE(pipeline.ok()) << pipeline.failure().message();
        auto cb = gpu::acquireCommandBuffer(device_);
        ASSERT_TRUE(cb.ok());
        gpu::ColorTargetInfo color;
        color.texture = target;
        color.load_op = gpu::LoadOp::clear;
        color.clear_color = {0, 1, 0, 1};
        auto pass = gpu::beginRenderPass(*cb, std::span(&color, 1), nullptr);
        ASSERT_TRUE(pass.ok()) << pass.failure().message();
        gpu::bindGraphicsPipeline(*pass, *pipeline);
        if (c.viewport) gpu::setViewport(*pass, *c.viewport);
        if (c.scissor) gpu::setScissor(*pass, *c.scissor);
        gpu::pushVertexUniformData(*cb, 0, c.corners.data(), sizeof c.corners);
        gpu::drawPrimitives(*pass, 3, 1, 0, 0);
        gpu::endRenderPass(*pass);
        submitAndWait(*cb);
        const std::vector<std::uint8_t> pixels = download(target, size, size);
        for (std::uint32_t y = 0; y < size; ++y) {
            const bool drawn = y >= c.first_row && y < c.end_row;
            const Rgba expected = drawn ? Rgba{255, 0, 0, 255} : Rgba{0, 255, 0, 255};
            for (std::uint32_t x : {0u, size - 1}) expectPixel(pixels, size, x, y, expected, 0);
        }
        gpu::releaseGraphicsPipeline(device_, *pipeline);
    }
    releaseShaders();
    gpu::releaseTexture(device_, target);
}

TEST_F(GpuTest, ADepthLayerDrawnAloneIsReadWithAComparisonSampler) {
    gpu::Shader* depth_vs = shader(gpu::ShaderStage::vertex, R"(#version 450
void main() {
    vec2 p = vec2((gl_VertexIndex << 1) & 2, gl_VertexIndex & 2);
    gl_Position = vec4(p * 2.0 - 1.0, 0.25, 1.0);
}
)",
                                   0, 0);
    gpu::Shader* depth_fs = shader(gpu::ShaderStage::fragment, "#version 450\nvoid main() {}\n", 0, 0);
    gpu::GraphicsPipelineCreateInfo depth_only;
    depth_only.vertex_shader = depth_vs;
    depth_only.fragment_shader = depth_fs;
    depth_only.depth_stencil_state = {gpu::CompareOp::less, true, true};
    depth_only.rasterizer_state.enable_depth_bias = true;
    depth_only.rasterizer_state.depth_bias_slope_factor = 1.5f;
    depth_only.target_info.has_depth_stencil_target = true;
    depth_only.target_info.depth_stencil_format = gpu::TextureFormat::d16_unorm;
    auto caster = gpu::createGraphicsPipeline(device_, depth_only);
    ASSERT_TRUE(caster.ok()) << caster.failure().message();
    gpu::Shader* vs = shader(gpu::ShaderStage::vertex, fullscreen_vertex, 0, 0);
    gpu::Shader* fs = shader(gpu::ShaderStage::fragment, R"(#version 450
layout(location = 0) in vec2 uv;
layout(location = 0) out vec4 color;
layout(set = 2, binding = 0) uniform sampler2DArrayShadow maps;
layout(set = 3, binding = 0) uniform Probe { vec4 reference; };
void main() { color = vec4(texture(maps, vec4(uv, 1.0, reference.x))); }
)",
                             1, 1);
    gpu::GraphicsPipelineCreateInfo p;
    p.vertex_shader = vs;
    p.fragment_shader = fs;
    p.target_info.color_target_descriptions = {gpu::ColorTargetDescription{}};
    auto reader = gpu::createGraphicsPipeline(device_, p);
    ASSERT_TRUE(reader.ok()) << reader.failure().message();
    releaseShaders();

    gpu::TextureCreateInfo maps_info;
    maps_info.type = gpu::TextureType::t2d_array;
    maps_info.format = gpu::TextureFormat::d16_unorm;
    maps_info.usage = gpu::texture_usage_sampler | gpu::texture_usage_depth_stencil_target;
    maps_info.width = maps_info.height = 4;
    maps_info.layer_count_or_depth = 3;
    gpu::Texture* maps = texture(maps_info);
    gpu::TextureCreateInfo target_info;
    target_info.usage = gpu::texture_usage_color_target;
    target_info.width = target_info.height = 4;
    gpu::Texture* target = texture(target_info);
    gpu::SamplerCreateInfo compare;
    compare.min_filter = compare.mag_filter = gpu::Filter::linear;
    compare.address_mode_u = compare.address_mode_v = compare.address_mode_w =
        gpu::SamplerAddressMode::clamp_to_edge;
    compare.enable_compare = true;
    compare.compare_op = gpu::CompareOp::less_or_equal;
    auto sampler = gpu::createSampler(device_, compare);
    ASSERT_TRUE(maps && target && sampler);

    auto cb = gpu::acquireCommandBuffer(device_);
    for (std::uint32_t layer = 0; layer < 3; ++layer) {
        gpu::DepthStencilTargetInfo depth;
        depth.texture = maps;
        depth.layer = layer;
        depth.load_op = gpu::LoadOp::clear;
        depth.clear_depth = 1.0f;
        auto pass = gpu::beginRenderPass(*cb, {}, &depth);
        ASSERT_TRUE(pass.ok()) << pass.failure().message();
        if (layer == 1) {
            gpu::bindGraphicsPipeline(*pass, *caster);
            gpu::drawPrimitives(*pass, 3, 1, 0, 0);
        }
        gpu::endRenderPass(*pass);
    }
    submitAndWait(*cb);
    struct Probe {
        float reference;
        std::uint8_t lit;
    };
    for (Probe probe : {Probe{0.1f, 255}, Probe{0.5f, 0}}) {
        auto draw = gpu::acquireCommandBuffer(device_);
        gpu::ColorTargetInfo color;
        color.texture = target;
        color.load_op = gpu::LoadOp::dont_care;
        auto pass = gpu::beginRenderPass(*draw, std::span(&color, 1), nullptr);
        gpu::bindGraphicsPipeline(*pass, *reader);
        gpu::TextureSamplerBinding b{maps, *sampler};
        gpu::bindFragmentSamplers(*pass, 0, std::span(&b, 1));
        const float reference[4] = {probe.reference, 0, 0, 0};
        gpu::pushFragmentUniformData(*draw, 0, reference, sizeof reference);
        gpu::drawPrimitives(*pass, 3, 1, 0, 0);
        gpu::endRenderPass(*pass);
        submitAndWait(*draw);
        SCOPED_TRACE(probe.reference);
        expectPixel(download(target, 4, 4), 4, 2, 2, {probe.lit, probe.lit, probe.lit, probe.lit}, 1);
    }
    gpu::releaseSampler(device_, *sampler);
    gpu::releaseTexture(device_, maps);
    gpu::releaseTexture(device_, target);
    gpu::releaseGraphicsPipeline(device_, *caster);
    gpu::releaseGraphicsPipeline(device_, *reader);
}

TEST_F(GpuTest, LiveObjectsAreCountedAndARefusedCreationMakesNothing) {
    const std::int64_t before = gpu::liveObjectCount(device_);
    auto t = gpu::createTexture(device_, {});
    auto s = gpu::createSampler(device_, {});
    auto b = gpu::createBuffer(device_, {gpu::buffer_usage_vertex, 16});
    auto tb = gpu::createTransferBuffer(device_, {gpu::TransferBufferUsage::upload, 16});
    ASSERT_TRUE(t.ok() && s.ok() && b.ok() && tb.ok());
    EXPECT_EQ(gpu::liveObjectCount(device_), before + 4);
    gpu::releaseTexture(device_, *t);
    gpu::releaseSampler(device_, *s);
    gpu::releaseBuffer(device_, *b);
    gpu::releaseTransferBuffer(device_, *tb);
    EXPECT_EQ(gpu::liveObjectCount(device_), before);

    gpu::setCreationRefusal(device_, [](std::string_view f) { return f == "SDL_CreateGPUSampler"; });
    auto refused = gpu::createSampler(device_, {});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.failure().message(), "SDL_CreateGPUSampler: refused");
    auto other = gpu::createTexture(device_, {});
    EXPECT_TRUE(other.ok());
    EXPECT_EQ(gpu::liveObjectCount(device_), before + 1);
    gpu::releaseTexture(device_, *other);
    gpu::setCreationRefusal(device_, {});
    auto again = gpu::createSampler(device_, {});
    ASSERT_TRUE(again.ok());
    gpu::releaseSampler(device_, *again);
    EXPECT_EQ(gpu::liveObjectCount(device_), before);
}

}  // namespace
