#include "engine/draw2d/outline_fit.h"

#include <gtest/gtest.h>

#include "engine/draw2d/videvov.h"
#include "fixtures.h"

namespace engine {
namespace {

using core::Bytes;

struct Face {
    std::optional<GlyphRasterizer> rasterizer = GlyphRasterizer::start();
    GlyphFace* face = rasterizer ? rasterizer->openFace(videvovFontBytes()) : nullptr;
    ~Face() {
        if (rasterizer) rasterizer->closeFace(face);
    }
};

// A grey font 5 wide and 12 tall whose listed glyphs have ink (value 15) in rows 2 to 10 of
// column 2 only; every other glyph of the alphanumerics is blank.
formats::Font fontWithInk(std::string_view inked) {
    std::vector<fixtures::Glyph> glyphs;
    for (char c : std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"))
        glyphs.push_back({static_cast<std::uint8_t>(c), 5, 0});
    Bytes file = fixtures::buildFont(128, 12, glyphs);
    const auto layout = *formats::checkFont(file);
    formats::Font font = formats::outlineBaseFromFont(file, layout);
    for (char c : inked) {
        const std::size_t at = font.glyphOffset(static_cast<std::uint8_t>(c)) + 4;
        for (int row = 2; row <= 10; ++row) font.file[at + row * 5 + 2] = 15;
    }
    return font;
}

TEST(OutlineFit, MeasuresTheFirstInkedCapitalOfHIEFLT) {
    Face f;
    ASSERT_NE(f.face, nullptr);
    const formats::Font font = fontWithInk("LTA");
    auto fit = fitOutlineMetrics(*f.rasterizer, f.face, font, greyIntensities(), false);
    ASSERT_TRUE(fit);
    ASSERT_TRUE(fit->ok);
    // L's ink runs from row 2 to row 10: 9 pixels over the face's cap height of L.
    EXPECT_EQ(fit->baseline, 11.0f);
    EXPECT_NEAR(fit->scale, 9.0f / *f.rasterizer->capHeight(f.face, 'L'), 1e-4);
    EXPECT_EQ(fit->stroke, 0.0f);
    EXPECT_TRUE(fit->centres['A'].present);
    EXPECT_EQ(fit->centres['A'].centre, 2.5f);
    EXPECT_FALSE(fit->centres['B'].present);
    EXPECT_FALSE(fit->centres[200].present);

    auto none = fitOutlineMetrics(*f.rasterizer, f.face, fontWithInk("ABC"), greyIntensities(), false);
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->ok);
}

TEST(OutlineFit, AGreyValueOf16OrMoreIsNoInk) {
    const IntensityTable grey = greyIntensities();
    EXPECT_EQ(grey[15], 1.0f);
    EXPECT_EQ(grey[16], 0.0f);
    EXPECT_NEAR(grey[5], 1.0f / 3.0f, 1e-6);
}

TEST(OutlineFit, FittedStrokesStayWithinATenthOfAnEm) {
    Face f;
    ASSERT_NE(f.face, nullptr);
    // Thin letters (one pixel strokes) want thinner outline strokes; fully inked cells, thicker.
    const formats::Font thin = fontWithInk("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    auto narrow = fitOutlineMetrics(*f.rasterizer, f.face, thin, greyIntensities(), true);
    ASSERT_TRUE(narrow && narrow->ok);
    EXPECT_LT(narrow->stroke, 0.0f);
    EXPECT_GE(narrow->stroke, -0.1f);

    std::vector<fixtures::Glyph> glyphs;
    for (char c : std::string_view("HIEFLT")) glyphs.push_back({static_cast<std::uint8_t>(c), 5, 15});
    Bytes file = fixtures::buildFont(128, 12, glyphs);
    const auto layout = *formats::checkFont(file);
    const formats::Font heavy = formats::outlineBaseFromFont(std::move(file), layout);
    auto wide = fitOutlineMetrics(*f.rasterizer, f.face, heavy, greyIntensities(), true);
    ASSERT_TRUE(wide && wide->ok);
    EXPECT_GT(wide->stroke, 0.0f);
    EXPECT_LE(wide->stroke, 0.1f);
    EXPECT_NEAR(wide->scale, 12.0f / (*f.rasterizer->capHeight(f.face, 'H') + wide->stroke), 1e-3);
}

}  // namespace
}  // namespace engine
