#include "engine/draw2d/glyph_rasterizer.h"

#include <gtest/gtest.h>

#include "engine/draw2d/videvov.h"
#include "support/log_capture.h"

namespace engine {
namespace {

struct Videvov {
    std::optional<GlyphRasterizer> rasterizer = GlyphRasterizer::start();
    GlyphFace* face = rasterizer ? rasterizer->openFace(videvovFontBytes()) : nullptr;
    ~Videvov() {
        if (rasterizer) rasterizer->closeFace(face);
    }
};

TEST(GlyphRasterizer, MeasuresCapitalsOfTheBuiltInFont) {
    Videvov v;
    ASSERT_TRUE(v.rasterizer);
    ASSERT_NE(v.face, nullptr);
    const auto h = v.rasterizer->capHeight(v.face, 'H');
    ASSERT_TRUE(h);
    EXPECT_NEAR(*h, 0.73f, 0.03f);
    EXPECT_FALSE(v.rasterizer->capHeight(v.face, 0x10FFFD));  // a private-use code point it lacks
}

TEST(GlyphRasterizer, RendersCoverageAndThinsOrThickensStrokes) {
    Videvov v;
    ASSERT_NE(v.face, nullptr);
    auto plain = v.rasterizer->rasterizeGlyph(v.face, 'I', 40.0f, 0.0f);
    ASSERT_TRUE(plain);
    ASSERT_TRUE(plain->present);
    EXPECT_EQ(plain->pixels.size(), std::size_t{plain->width} * plain->rows);
    EXPECT_NEAR(plain->top, 29, 2);
    auto ink = [](const GlyphBitmap& b) {
        std::uint64_t sum = 0;
        for (std::uint8_t p : b.pixels) sum += p;
        return sum;
    };
    auto thin = v.rasterizer->rasterizeGlyph(v.face, 'I', 40.0f, -0.02f);
    auto thick = v.rasterizer->rasterizeGlyph(v.face, 'I', 40.0f, 0.02f);
    ASSERT_TRUE(thin && thick);
    EXPECT_LT(ink(*thin), ink(*plain));
    EXPECT_GT(ink(*thick), ink(*plain));

    auto space = v.rasterizer->rasterizeGlyph(v.face, ' ', 40.0f, 0.0f);
    ASSERT_TRUE(space);
    EXPECT_TRUE(space->present);
    EXPECT_TRUE(space->pixels.empty());
    auto missing = v.rasterizer->rasterizeGlyph(v.face, 0x10FFFD, 40.0f, 0.0f);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->present);
}

TEST(GlyphRasterizer, ASizeFreeTypeRefusesIsRasterizing) {
    Videvov v;
    ASSERT_NE(v.face, nullptr);
    // Far past the 65,535 pixels a TrueType face can be set to.
    auto huge = v.rasterizer->rasterizeGlyph(v.face, 'I', 1e9f, 0.0f);
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error(), Error::Rasterizing);
}

TEST(GlyphRasterizer, RefusesBytesThatAreNoFont) {
    auto rasterizer = GlyphRasterizer::start();
    ASSERT_TRUE(rasterizer);
    const core::Bytes junk(64, 7);
    test_support::LogCapture log;
    EXPECT_EQ(rasterizer->openFace(junk), nullptr);
    // FreeType's own code for what it refused.
    EXPECT_TRUE(log.contains("warning(fonts): FreeType can't read a font: error ")) << log.text();
}

}  // namespace
}  // namespace engine
