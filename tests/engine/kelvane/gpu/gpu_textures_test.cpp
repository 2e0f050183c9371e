// Textures on the GPU: layers in shared arrays, the upload queue, released layers and dropped
// pixels.
#include <gtest/gtest.h>

#include "gpu_fixture.h"
#include "support/log_capture.h"

namespace {

using engine::Texture;
using engine::TextureFormat;
using engine::TextureLevel;
using kelvane_test::GpuFixture;
namespace gpu = platform::gpu;

Texture texture(std::uint32_t side, std::uint32_t levels, TextureFormat format) {
    Texture t;
    for (std::uint32_t i = 0; i < levels; ++i) {
        const std::uint32_t s = std::max<std::uint32_t>(side >> i, 1);
        TextureLevel level;
        level.width = level.height = s;
        level.format = format;
        level.pixels.assign(engine::textureLevelSize(s, s, format), 0x80);
        t.levels.push_back(std::move(level));
    }
    return t;
}

class GpuTextures : public GpuFixture {
protected:
    void SetUp() override {
        GpuFixture::SetUp();
        if (!g.device) return;
        startUp({}, false, false);
    }
    std::uint32_t idOf(Texture& t) {
        auto id = engine::uploadTexture(g, t);
        EXPECT_TRUE(id.ok());
        EXPECT_TRUE(id.ok() && id->has_value());
        return id && *id ? **id : 0xFFFFFFFF;
    }
    void upload() {
        gpu::CommandBuffer* cb = commands();
        ASSERT_TRUE(engine::uploadPendingTextures(g, cb).ok());
        submitAndWait(cb);
    }
};

TEST_F(GpuTextures, TheDefaultWhiteTextureIsIdZero) {
    EXPECT_EQ(g.default_texture.gpu_id, 0u);
    ASSERT_EQ(g.texture_arrays.size(), 1u);
    EXPECT_EQ(g.texture_arrays[0].width, 1u);
    EXPECT_EQ(g.pending_uploads.size(), 1u);
    upload();
    EXPECT_TRUE(g.pending_uploads.empty());
}

TEST_F(GpuTextures, AFreedLayerIsReusedOnlyAfterTheNextFrameBegins) {
    Texture a = texture(64, 1, TextureFormat::rgba8), b = texture(64, 1, TextureFormat::rgba8);
    const std::uint32_t first = idOf(a);
    EXPECT_EQ(first & 0xFFFF, 0u);
    engine::deinitTexture(a);
    EXPECT_TRUE(std::none_of(g.pending_uploads.begin(), g.pending_uploads.end(),
                             [&](const engine::PendingUpload& p) { return p.gpu_id == first; }));
    const std::uint32_t same_frame = idOf(b);
    EXPECT_NE(same_frame, first);
    engine::returnReleasedLayers(g);
    Texture c = texture(64, 1, TextureFormat::rgba8);
    EXPECT_EQ(idOf(c), first);
    engine::deinitTexture(b);
    engine::deinitTexture(c);
}

TEST_F(GpuTextures, TexturesShareAnArrayBySizeLevelCountAndFormat) {
    g.compressed_formats |= 1u << 4;
    Texture a = texture(256, 9, TextureFormat::bc7), b = texture(256, 9, TextureFormat::bc7);
    Texture c = texture(256, 8, TextureFormat::bc7);
    const auto ia = idOf(a), ib = idOf(b), ic = idOf(c);
    EXPECT_EQ(ia >> 16, ib >> 16);
    EXPECT_EQ(ia & 0xFFFF, 0u);
    EXPECT_EQ(ib & 0xFFFF, 1u);
    EXPECT_NE(ic >> 16, ia >> 16);
    EXPECT_EQ(ic & 0xFFFF, 0u);
    upload();
    for (Texture* t : {&a, &b, &c}) engine::deinitTexture(*t);
}

TEST_F(GpuTextures, ALargeArrayStartsWithOneLayerAndGrowsAtTheNextUpload) {
    Texture a = texture(1024, 1, TextureFormat::rgba8), b = texture(1024, 1, TextureFormat::rgba8);
    const auto ia = idOf(a);
    const engine::TextureArray& array = g.texture_arrays[ia >> 16];
    EXPECT_EQ(array.allocated_layers, 1u);
    EXPECT_EQ(idOf(b) & 0xFFFF, 1u);
    upload();
    EXPECT_EQ(g.texture_arrays[ia >> 16].allocated_layers, 2u);
    Texture small = texture(4, 1, TextureFormat::rgba8);
    const auto is = idOf(small);
    EXPECT_EQ(g.texture_arrays[is >> 16].allocated_layers, 16u);
    for (Texture* t : {&a, &b, &small}) engine::deinitTexture(*t);
}

TEST_F(GpuTextures, ALevelOneByteShortIsRefusedWithTheDroppedPixelsWarningOnce) {
    Texture a = texture(16, 1, TextureFormat::rgba8), b = texture(8, 1, TextureFormat::rgba8);
    a.levels[0].pixels.pop_back();
    b.levels[0].pixels.pop_back();
    test_support::LogCapture log;
    auto ida = engine::uploadTexture(g, a);
    ASSERT_TRUE(ida.ok());
    EXPECT_FALSE(ida->has_value());
    EXPECT_FALSE(engine::uploadTexture(g, b)->has_value());
    EXPECT_EQ(log.text(),
              "warning(gpu): a 16x16 texture is drawn again after its pixels were let go of, so it isn't sent up "
              "again\n");
}

TEST_F(GpuTextures, AResentTextureReplacesItsQueuedUploadAndDroppedPixelsAreNotSent) {
    Texture a = texture(16, 1, TextureFormat::rgba8);
    const auto id = idOf(a);
    const std::size_t queued = g.pending_uploads.size();
    a.resend = true;
    EXPECT_EQ(idOf(a), id);
    EXPECT_EQ(g.pending_uploads.size(), queued);
    EXPECT_FALSE(a.resend);
    upload();
    engine::dropTexturePixels(a);
    EXPECT_EQ(a.levels[0].width, 16u);
    EXPECT_TRUE(a.levels[0].pixels.empty());
    test_support::LogCapture log;
    a.resend = true;
    EXPECT_EQ(idOf(a), id);
    EXPECT_TRUE(g.pending_uploads.empty());
    EXPECT_TRUE(log.contains("a 16x16 texture is drawn again after its pixels were let go of"));
    engine::deinitTexture(a);
}

TEST_F(GpuTextures, ACompressedFormatTheDeviceDoesntSampleHasNoId) {
    g.compressed_formats = 0;
    Texture a = texture(8, 1, TextureFormat::bc1);
    auto id = engine::uploadTexture(g, a);
    ASSERT_TRUE(id.ok());
    EXPECT_FALSE(id->has_value());
    EXPECT_FALSE(a.registered);
    Texture none;
    EXPECT_FALSE(engine::uploadTexture(g, none)->has_value());
}

TEST_F(GpuTextures, AnArrayThatCantBeMadeIsSdlAndTheTextureStaysUnregistered) {
    Texture a = texture(32, 1, TextureFormat::rgba8);
    refuse("SDL_CreateGPUTexture");
    test_support::LogCapture log;
    auto id = engine::uploadTexture(g, a);
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error(), Error::Sdl);
    EXPECT_FALSE(a.registered);
    refuseNothing();
    test_support::LogCapture ahead;
    refuse("SDL_CreateGPUTexture");
    engine::uploadTexturesAhead(g, a);
    EXPECT_TRUE(ahead.hasLine("warning(gpu): can't send a 32x32 texture up ahead: Sdl")) << ahead.text();
}

TEST_F(GpuTextures, ReleasedIdsBeyondTheListsRoomAreWarnedOnceAndLost) {
    g.released_ids_capacity = 1;
    Texture a = texture(8, 1, TextureFormat::rgba8), b = texture(8, 1, TextureFormat::rgba8),
            c = texture(8, 1, TextureFormat::rgba8);
    for (Texture* t : {&a, &b, &c}) idOf(*t);
    test_support::LogCapture log;
    for (Texture* t : {&a, &b, &c}) engine::deinitTexture(*t);
    EXPECT_EQ(g.released_ids.size(), 1u);
    EXPECT_EQ(log.lines().size(), 1u) << log.text();
}

TEST_F(GpuTextures, TexturesFreedAfterTheGpuIsReleasedTouchNothing) {
    Texture a = texture(8, 1, TextureFormat::rgba8);
    idOf(a);
    engine::releaseGpuResources(g);
    engine::deinitTexture(a);
    EXPECT_TRUE(g.released_ids.empty());
    Texture never = texture(8, 1, TextureFormat::rgba8);
    engine::deinitTexture(never);  // never drawn: no hook
    EXPECT_TRUE(never.levels.empty());
}

}  // namespace
