#include "engine/draw2d/outline_font.h"

#include <gtest/gtest.h>

#include <set>

#include "engine/draw2d/bitmap_text.h"
#include "engine/draw2d/interface_fonts.h"
#include "engine/draw2d/outline_glyphs.h"
#include "engine/draw2d/recording_presenter.h"
#include "engine/draw2d/videvov.h"
#include "fixtures.h"
#include "formats/game_files.h"
#include "formats/hog.h"
#include "mods_double.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace engine {
namespace {

using core::Bytes;

// FreeType, with mods' faces made to lack every capital and rendering made to fail on demand.
class StandInRasterizer final : public GlyphRasterizer {
public:
    std::optional<GlyphRasterizer> real = GlyphRasterizer::start();
    bool capless_mod_faces = false;  // only the embedded font's faces have capitals
    bool refuse_rendering = false;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> fixed_bitmap;  // every glyph fully inked, this size
    mutable std::set<GlyphFace*> capless_faces;
    mutable int renders = 0;

    GlyphFace* openFace(core::ByteSpan bytes) const override {
        GlyphFace* face = real->openFace(bytes);
        if (face && capless_mod_faces && bytes.data() != videvovFontBytes().data()) capless_faces.insert(face);
        return face;
    }
    void closeFace(GlyphFace* face) const override {
        capless_faces.erase(face);
        real->closeFace(face);
    }
    std::optional<float> capHeight(GlyphFace* face, std::uint32_t code) const override {
        if (capless_faces.count(face)) return std::nullopt;
        return real->capHeight(face, code);
    }
    Result<GlyphBitmap> rasterizeGlyph(GlyphFace* face, std::uint32_t code, float pixel_size,
                                       float stroke) const override {
        ++renders;
        if (refuse_rendering) return Error::Rasterizing;
        if (fixed_bitmap) {
            GlyphBitmap bitmap;
            bitmap.width = fixed_bitmap->first;
            bitmap.rows = fixed_bitmap->second;
            bitmap.pixels.assign(std::size_t{bitmap.width} * bitmap.rows, 255);
            bitmap.top = 9;
            bitmap.present = true;
            return bitmap;
        }
        return real->rasterizeGlyph(face, code, pixel_size, stroke);
    }
};

// A grey font 5 wide and 12 tall: every alphanumeric inked in column 2, rows 2 to 10; '#' is a
// glyph without ink.
Bytes inkedFontFile() {
    std::vector<fixtures::Glyph> glyphs;
    for (char c : std::string_view("#0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"))
        glyphs.push_back({static_cast<std::uint8_t>(c), 5, 0});
    Bytes file = fixtures::buildFont(200, 12, glyphs);
    const auto layout = *formats::checkFont(file);
    const formats::Font font = formats::outlineBaseFromFont(file, layout);
    for (char c : std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) {
        const std::size_t at = font.glyphOffset(static_cast<std::uint8_t>(c)) + 4;
        for (int row = 2; row <= 10; ++row) file[at + row * 5 + 2] = 15;
    }
    return file;
}

formats::Font inkedFont() {
    Bytes file = inkedFontFile();
    const auto layout = *formats::checkFont(file);
    return formats::outlineBaseFromFont(std::move(file), layout);
}

Bytes copyOf(core::ByteSpan span) { return Bytes(span.begin(), span.end()); }

TEST(OutlineFonts, AModsTtfGoesBeforeItsOtfBeforeVidevovBeforeTheBitmap) {
    StandInRasterizer rasterizer;
    ASSERT_TRUE(rasterizer.real);
    const Bytes videvov = copyOf(videvovFontBytes());
    struct Case {
        std::string_view what;
        std::vector<std::pair<std::string, Bytes>> mod_files;
        std::string_view name;
        bool capless_ttf;
        bool outlined;
        std::vector<std::string_view> log;
    };
    const std::vector<Case> cases = {
        {"an interface font without a mod font", {}, "interface\\optfnt.fnt", false, true,
         {"info(fonts): optfnt.fnt uses Videvov, with strokes "}},
        {"a mod's .ttf and .otf", {{"optfnt.ttf", videvov}, {"optfnt.otf", videvov}}, "interface\\optfnt.fnt", false,
         true, {"info(fonts): optfnt.fnt uses optfnt.ttf"}},
        {"a .ttf that is no font", {{"optfnt.ttf", Bytes(40, 7)}, {"optfnt.otf", videvov}}, "interface\\optfnt.fnt",
         false, true,
         {"warning(fonts): FreeType can't read a font: error ", "warning(fonts): can't read optfnt.ttf: it can't be read as a font",
          "info(fonts): optfnt.fnt uses optfnt.otf"}},
        {"a .ttf without the capitals", {{"optfnt.ttf", videvov}}, "interface\\optfnt.fnt", true, true,
         {"warning(fonts): skipping optfnt.ttf: it has none of the capitals HIEFLT in common with the bitmap font",
          "info(fonts): optfnt.fnt uses Videvov, with strokes "}},
        {"a mod's own bitmap font", {{"optfnt.fnt", inkedFontFile()}}, "interface\\optfnt.fnt", false, false, {}},
        {"another font with a mod's .otf", {{"other.otf", videvov}}, "interface\\other.fnt", false, true,
         {"info(fonts): other.fnt uses other.otf"}},
        {"another font without one", {}, "interface\\other.fnt", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fixtures::FakeModFileMap mods;
        std::vector<fixtures::HogMember> members;
        for (const auto& [name, bytes] : c.mod_files) members.push_back({name, bytes});
        if (!members.empty()) mods.addArchive("fonts", fixtures::buildHog(members));
        rasterizer.capless_mod_faces = c.capless_ttf;
        test_support::LogCapture log;
        OutlineFontCache cache(&rasterizer, &mods);
        formats::Font font = inkedFont();
        ASSERT_TRUE(cache.fitOutlineFont(font, c.name));
        EXPECT_EQ(font.outline != nullptr, c.outlined);
        std::vector<std::string> lines;
        for (const std::string& line : log.lines())
            if (line.find("(fonts)") != std::string::npos) lines.push_back(line);
        ASSERT_EQ(lines.size(), c.log.size());
        for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_NE(lines[i].find(c.log[i]), std::string::npos) << lines[i];
        EXPECT_EQ(cache.entryCount(), 1u);
    }
}

TEST(OutlineFonts, ANameIsFittedOnceForTheRun) {
    StandInRasterizer rasterizer;
    ASSERT_TRUE(rasterizer.real);
    OutlineFontCache cache(&rasterizer, nullptr);
    formats::Font first = inkedFont(), capitals = inkedFont(), other = inkedFont(), other_again = inkedFont();
    ASSERT_TRUE(cache.fitOutlineFont(first, "interface\\optfnt.fnt"));
    ASSERT_NE(first.outline, nullptr);
    EXPECT_EQ(first.outline->fit.centres['A'].centre, 2.5f);
    EXPECT_GE(first.outline->fit.stroke, -0.1f);
    EXPECT_LE(first.outline->fit.stroke, 0.1f);
    ASSERT_TRUE(cache.fitOutlineFont(capitals, "INTERFACE\\OPTFNT.FNT"));
    EXPECT_EQ(capitals.outline, first.outline);
    ASSERT_TRUE(cache.fitOutlineFont(other, "interface\\other.fnt"));
    const int renders = rasterizer.renders;
    ASSERT_TRUE(cache.fitOutlineFont(other_again, "other.fnt"));
    EXPECT_EQ(other_again.outline, nullptr);
    EXPECT_EQ(rasterizer.renders, renders);
    EXPECT_EQ(cache.entryCount(), 2u);
}

TEST(OutlineFonts, AModFontThatCantBeReadIsPassedOverWithAWarning) {
    StandInRasterizer rasterizer;
    ASSERT_TRUE(rasterizer.real);
    test_support::TempFolder folder;
    fixtures::FakeModFileMap mods;
    formats::ModSource source;
    source.name = "fonts";
    source.folder = folder.path();
    source.file_names = {"optfnt.ttf"};  // listed, but gone from the folder
    mods.list.push_back(std::move(source));
    test_support::LogCapture log;
    OutlineFontCache cache(&rasterizer, &mods);
    formats::Font font = inkedFont();
    ASSERT_TRUE(cache.fitOutlineFont(font, "interface\\optfnt.fnt"));
    EXPECT_TRUE(log.contains("warning(fonts): can't read optfnt.ttf: ")) << log.text();
    EXPECT_TRUE(log.contains("info(fonts): optfnt.fnt uses Videvov")) << log.text();
    EXPECT_NE(font.outline, nullptr);
}

TEST(OutlineFonts, WithoutFreeTypeNoFontIsSearchedFor) {
    fixtures::FakeModFileMap mods;
    mods.addArchive("fonts", fixtures::buildHog({{"optfnt.ttf", copyOf(videvovFontBytes())}}));
    test_support::LogCapture log;
    OutlineFontCache cache(nullptr, &mods);
    formats::Font font = inkedFont();
    ASSERT_TRUE(cache.fitOutlineFont(font, "interface\\optfnt.fnt"));
    EXPECT_EQ(font.outline, nullptr);
    EXPECT_EQ(cache.entryCount(), 1u);
    EXPECT_FALSE(log.contains("(fonts)"));
}

TEST(OutlineFonts, TheGameFilesLoadFontsWithTheirOutlineFont) {
    StandInRasterizer rasterizer;
    ASSERT_TRUE(rasterizer.real);
    auto hog = formats::openHogArchive(formats::memoryStorage(
        fixtures::buildHog({{"optfnt.fnt", inkedFontFile()}, {"smlfnt2.fnt", inkedFontFile()}})));
    ASSERT_TRUE(hog);
    fixtures::FakeModFileMap mods;
    mods.addArchive("fonts", fixtures::buildHog({{"smlfnt2.fnt", inkedFontFile()}}));
    const formats::GameFiles files{&*hog, &mods};
    OutlineFontCache cache(&rasterizer, &mods);
    auto font = formats::loadFont(files, "interface\\optfnt.fnt", &cache);
    ASSERT_TRUE(font);
    EXPECT_NE(font->outline, nullptr);
    // A mod that replaces the bitmap font alone keeps it a bitmap font.
    auto replaced = tryLoadFont(files, "interface\\smlfnt2.fnt", &cache);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->outline, nullptr);
}

// A palette font: the letters in red (entry 20), entry 10 half as bright, '#' in green (entry 40).
formats::Font paletteFont() {
    Bytes file = inkedFontFile();
    const auto grey = *formats::checkFont(file);
    const formats::Font layout = formats::outlineBaseFromFont(file, grey);
    for (char c : std::string_view("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) {
        const std::size_t at = layout.glyphOffset(static_cast<std::uint8_t>(c)) + 4;
        for (std::size_t p = 0; p < 60; ++p)
            if (file[at + p] == 15) file[at + p] = 20;
        file[at + 2 * 5 + 1] = 10;
    }
    file[layout.glyphOffset('#') + 4 + 12] = 40;
    Bytes palette(768, 0);
    palette[20 * 3] = 63;
    palette[10 * 3] = 31;
    palette[40 * 3 + 1] = 63;
    file.insert(file.end(), palette.begin(), palette.end());
    const auto with_palette = *formats::checkFont(file);
    formats::Font font = formats::outlineBaseFromFont(std::move(file), with_palette);
    font.color_mode = 0;
    return font;
}

TEST(OutlineFonts, APaletteFontsOutlineTakesItsLettersColourAndLeavesOtherColoursToTheBitmap) {
    formats::Font font = paletteFont();
    const FontColourSample sample = sampleFontColours(font, font.palette());
    ASSERT_TRUE(sample.ok);
    EXPECT_EQ(sample.tint, (std::array<std::uint8_t, 3>{255, 0, 0}));
    EXPECT_EQ(sample.intensity[20], 1.0f);
    EXPECT_NEAR(sample.intensity[10], 125.0f / 255.0f, 1e-6);
    EXPECT_EQ(sample.intensity[40], 0.0f);
    EXPECT_EQ(sample.bitmap_glyphs.count(), 1u);
    EXPECT_TRUE(sample.bitmap_glyphs['#']);
    EXPECT_FALSE(sampleFontColours(font, Bytes(768, 0)).ok);  // letters in black only

    StandInRasterizer rasterizer;
    ASSERT_TRUE(rasterizer.real);
    OutlineFontCache cache(&rasterizer, nullptr);
    ASSERT_TRUE(cache.fitOutlineFont(font, "BLUFONT.FNT"));
    ASSERT_NE(font.outline, nullptr);
    EXPECT_EQ(font.outline_color, (std::array<std::uint8_t, 3>{255, 0, 0}));

    RecordingPresenter presenter;
    ASSERT_TRUE(drawFontText(font, presenter, {0, 0}, "H#", {1, 1, 1, 1}, 0, 2.0f, {}));
    // H's halo (8 copies in black), H tinted red, then '#' from its bitmap glyph in its own colour.
    ASSERT_EQ(presenter.draws.size(), 10u);
    const DrawTexture* atlas = font.outline->slots[0].texture.get();
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(presenter.draws[i].state.texture, atlas);
        EXPECT_EQ(presenter.draws[i].vertices[0].color, 0xFF000000u);
    }
    EXPECT_EQ(presenter.draws[8].state.texture, atlas);
    EXPECT_EQ(presenter.draws[8].vertices[0].color, 0xFFFF0000u);
    EXPECT_EQ(presenter.draws[9].state.texture, font.glyph_pictures['#'].texture.get());
    EXPECT_EQ(presenter.draws[9].vertices[0].color, 0xFFFFFFFFu);
}

// The Videvov outline font fitted over the grey fixture font.
struct FittedFont {
    StandInRasterizer rasterizer;
    OutlineFontCache cache{&rasterizer, nullptr};
    formats::Font font = inkedFont();
    FittedFont() {
        EXPECT_TRUE(cache.fitOutlineFont(font, "optfnt.fnt"));
        EXPECT_NE(font.outline, nullptr);
    }
};

TEST(OutlineGlyphs, APlacedGlyphSitsOnTheBaselineCentredOnTheBitmapsInk) {
    FittedFont f;
    ASSERT_NE(f.font.outline, nullptr);
    auto slot = drawOutlineGlyphs(*f.font.outline, 2.0f);
    ASSERT_TRUE(slot && slot->valid());
    const GlyphPlacement g = placeGlyph(f.font, *slot, 'I', 10.0f, 4.0f, 2.0f);
    ASSERT_EQ(g.source, GlyphSource::outline);
    const AtlasGlyph& glyph = slot->slot->glyphs['I'];
    // The bitmap's ink is centred at 2.5 font pixels, its baseline 11 below the top.
    EXPECT_NEAR(g.quad.x0 + 0.5f + glyph.centre, 10.0f + 2.5f * 2.0f, 0.5f);
    EXPECT_EQ(g.quad.y0 + 0.5f + static_cast<float>(glyph.top), 4.0f + 22.0f);
    EXPECT_EQ(g.quad.x1 - g.quad.x0, static_cast<float>(glyph.width));
    const TextureLevel& atlas = slot->slot->texture->levels[0];
    EXPECT_EQ(g.u0, static_cast<float>(glyph.x) / static_cast<float>(atlas.width));
    EXPECT_EQ(g.v1, static_cast<float>(glyph.y + glyph.rows) / static_cast<float>(atlas.height));
    // '#' has no ink: nothing; 200 has no glyph at all.
    EXPECT_EQ(placeGlyph(f.font, *slot, '#', 0, 0, 2.0f).source, GlyphSource::none);
    EXPECT_EQ(placeGlyph(f.font, *slot, 200, 0, 0, 2.0f).source, GlyphSource::none);
    EXPECT_EQ(placeGlyph(f.font, OutlineSlot{}, 'I', 0, 0, 2.0f).source, GlyphSource::bitmap);
}

TEST(OutlineGlyphs, TheHaloLiesUnderEveryGlyphOfTheText) {
    FittedFont f;
    ASSERT_NE(f.font.outline, nullptr);
    RecordingPresenter presenter;
    auto end = drawFontText(f.font, presenter, {3, 0}, "IT", {1, 1, 1, 0.5f}, 0, 1.5f, {});
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, 3 + 15);  // the bitmap font's advances: 5 each
    ASSERT_EQ(presenter.draws.size(), 18u);
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(presenter.draws[i].vertices[0].color, 0x80000000u) << i;
    EXPECT_EQ(presenter.draws[16].vertices[0].color, 0x80FFFFFFu);
    // The first copy is one font pixel (times the scale) to the right of the glyph.
    EXPECT_EQ(presenter.draws[0].vertices[0].x - presenter.draws[16].vertices[0].x, 1.5f);
}

TEST(OutlineGlyphs, SeventeenSizesInAFrameDrawTheLastFromTheBitmapWithOneWarning) {
    FittedFont f;
    ASSERT_NE(f.font.outline, nullptr);
    test_support::LogCapture log;
    RecordingPresenter presenter;
    for (int i = 0; i < 18; ++i) {
        presenter.draws.clear();
        ASSERT_TRUE(drawFontText(f.font, presenter, {0, 0}, "H", {1, 1, 1, 1}, 0, 1.0f + 0.25f * i, {}));
        if (i < 16) {
            EXPECT_EQ(presenter.draws.size(), 9u) << i;
        } else {
            ASSERT_EQ(presenter.draws.size(), 1u) << i;
            EXPECT_EQ(presenter.draws[0].state.texture, f.font.glyph_pictures['H'].texture.get());
        }
    }
    std::size_t warnings = 0;
    for (const std::string& line : log.lines())
        warnings += line == "warning(fonts): an outline font is drawn at more than 16 sizes in a frame; the rest are "
                            "drawn in its bitmap font";
    EXPECT_EQ(warnings, 1u);
    // In the next frame the least recently used slot takes the new size.
    f.cache.finishFrame();
    presenter.draws.clear();
    ASSERT_TRUE(drawFontText(f.font, presenter, {0, 0}, "H", {1, 1, 1, 1}, 0, 9.0f, {}));
    EXPECT_EQ(presenter.draws.size(), 9u);
    EXPECT_EQ(presenter.draws[0].state.texture, f.font.outline->slots[0].texture.get());
}

TEST(OutlineGlyphs, SlotsAreReusedOnlyOnceFourHoldSizesAndNeverWithinTheirFrame) {
    FittedFont f;
    ASSERT_NE(f.font.outline, nullptr);
    OutlineFont& font = *f.font.outline;
    auto slotFor = [&](float scale) {
        auto slot = drawOutlineGlyphs(font, scale);
        EXPECT_TRUE(slot && slot->valid());
        return slot && slot->valid() ? slot->slot - font.slots.data() : -1;
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(slotFor(1.0f + static_cast<float>(i)), i);
        finishOutlineFontFrame(font);
    }
    // Three slots in use: slot 0, long unused, stays.
    EXPECT_EQ(slotFor(4.0f), 3);
    // Sizes that agree to 1/64 pixel share a slot.
    EXPECT_EQ(slotFor(4.0f + 1e-5f), 3);
    finishOutlineFontFrame(font);
    EXPECT_EQ(slotFor(1.0f), 0);
    // Slot 0 was drawn in this frame: slot 1 is the least recently used one left.
    EXPECT_EQ(slotFor(5.0f), 1);
    EXPECT_EQ(font.slots[1].size_key, static_cast<std::uint32_t>(std::round(5.0f * font.fit.scale * 64.0f)));
}

TEST(OutlineGlyphs, GlyphsArePackedOnShelvesIntoPowerOfTwoAtlases) {
    FittedFont f;
    ASSERT_NE(f.font.outline, nullptr);
    OutlineFont& font = *f.font.outline;
    // 62 glyphs of 10 x 5: padded, 4,092 pixels; five a shelf, 13 shelves down to row 78.
    f.rasterizer.fixed_bitmap = {10, 5};
    auto slot = drawOutlineGlyphs(font, 1.0f);
    ASSERT_TRUE(slot && slot->valid());
    const TextureLevel& atlas = font.slots[0].texture->levels[0];
    EXPECT_EQ(atlas.width, 64u);
    EXPECT_EQ(atlas.height, 128u);
    EXPECT_EQ(font.slots[0].glyphs['0'].x, 1u);
    EXPECT_EQ(font.slots[0].glyphs['1'].x, 12u);
    EXPECT_EQ(font.slots[0].glyphs['5'].x, 1u);
    EXPECT_EQ(font.slots[0].glyphs['5'].y, 7u);
    EXPECT_EQ(font.slots[0].glyphs['0'].centre, 5.0f);
    EXPECT_EQ(font.slots[0].glyphs['#'].source, GlyphSource::none);
    EXPECT_EQ(atlas.pixels[(1 * 64 + 1) * 4 + 3], 255);
    EXPECT_EQ(atlas.pixels[0 * 4 + 3], 0);
    EXPECT_EQ(atlas.pixels[0], 255);

    // A size whose atlas is the same is rendered into the same texture, marked to be sent again.
    for (float scale : {2.0f, 3.0f, 4.0f}) {
        finishOutlineFontFrame(font);
        ASSERT_TRUE(drawOutlineGlyphs(font, scale));
    }
    finishOutlineFontFrame(font);
    const DrawTexture* first = font.slots[0].texture.get();
    ASSERT_TRUE(drawOutlineGlyphs(font, 5.0f));
    EXPECT_EQ(font.slots[0].texture.get(), first);
    EXPECT_TRUE(first->resend);
    EXPECT_TRUE(font.retired.empty());

    // A widest glyph of 100 pixels needs a new atlas at least 128 wide; the old one waits for the frame's end.
    f.rasterizer.fixed_bitmap = {100, 5};
    finishOutlineFontFrame(font);
    ASSERT_TRUE(drawOutlineGlyphs(font, 6.0f));
    EXPECT_GE(font.slots[1].texture->levels[0].width, 128u);
    EXPECT_EQ(font.retired.size(), 1u);
    finishOutlineFontFrame(font);
    EXPECT_TRUE(font.retired.empty());
}

TEST(OutlineGlyphs, AFontWhoseRasteriserFailsIsDrawnFromItsBitmapForTheRest) {
    FittedFont f;
    ASSERT_NE(f.font.outline, nullptr);
    test_support::LogCapture log;
    f.rasterizer.refuse_rendering = true;
    const int renders = f.rasterizer.renders;
    RecordingPresenter presenter;
    for (int i = 0; i < 2; ++i)
        ASSERT_TRUE(drawFontText(f.font, presenter, {0, 0}, "H", {1, 1, 1, 1}, 0, 3.0f, {}));
    ASSERT_EQ(presenter.draws.size(), 2u);
    EXPECT_EQ(presenter.draws[1].state.texture, f.font.glyph_pictures['H'].texture.get());
    EXPECT_TRUE(f.font.outline->failed);
    EXPECT_EQ(f.rasterizer.renders, renders + 1);
    EXPECT_TRUE(log.hasLine("warning(fonts): can't draw an outline font's glyphs; using the bitmap font"));
}

TEST(OutlineGlyphs, TheGamesUpperCharactersAreWindows1252) {
    EXPECT_EQ(outlineCodePoint(0x80), 0x20ACu);
    EXPECT_EQ(outlineCodePoint(0x81), 0x81u);
    EXPECT_EQ(outlineCodePoint(0x9F), 0x178u);
    EXPECT_EQ(outlineCodePoint('A'), 0x41u);
    EXPECT_EQ(outlineCodePoint(0xE9), 0xE9u);
}

}  // namespace
}  // namespace engine
