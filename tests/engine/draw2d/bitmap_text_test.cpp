#include "engine/draw2d/bitmap_text.h"

#include <gtest/gtest.h>

#include "engine/draw2d/recording_presenter.h"
#include "engine/draw2d/version_label.h"
#include "fixtures.h"

namespace engine {
namespace {

using core::Bytes;
using fixtures::bytesOf;

// Glyph 'A' 3 wide of colour 2, 'B' 4 wide of colour 0 (see-through in a palette font), code 5
// listed in the widths of no glyph; the trailing palette's entry i is (i % 64) for every channel byte.
formats::Font fontOf(std::uint8_t mode, std::uint32_t height = 2) {
    Bytes file = fixtures::buildFont(200, height, {{'A', 3, 2}, {'B', 4, 0}, {'C', 1, 20}}, 768);
    auto layout = formats::checkFont(file);
    EXPECT_TRUE(layout);
    formats::Font font = formats::outlineBaseFromFont(std::move(file), *layout);
    font.color_mode = mode;
    return font;
}

const DrawTexture* glyphOf(const formats::Font& font, char c) {
    return static_cast<const DrawTexture*>(font.glyph_pictures[static_cast<std::uint8_t>(c)].texture.get());
}

TEST(BitmapText, LaysOutByTheAdvanceWidthsAndSkipsFF) {
    formats::Font font = fontOf(0);
    RecordingPresenter presenter;
    auto end = drawFontText(font, presenter, {10, 20}, "A\xff" "BA", {1, 1, 1, 1}, 0, 2.0f, {});
    ASSERT_TRUE(end);
    EXPECT_EQ(*end, 10 + 2 * (3 + 4 + 3));
    ASSERT_EQ(presenter.draws.size(), 3u);
    EXPECT_EQ(presenter.draws[1].vertices[0].x, 16.0f);
    EXPECT_EQ(presenter.draws[1].vertices[2].x, 24.0f);
    EXPECT_EQ(presenter.draws[1].vertices[2].y, 24.0f);
    EXPECT_EQ(presenter.draws[0].state.texture, presenter.draws[2].state.texture);
}

TEST(BitmapText, AlignsRightAndCentredWithHalfToEvenRounding) {
    formats::Font font = fontOf(0);
    font.glyph_widths['D'] = 7;  // no glyph: it advances and draws nothing
    struct Case { std::uint8_t align; std::int32_t start; };
    for (const Case c : {Case{0, 100}, Case{2, 90}, Case{1, 96}, Case{8 | 2, 90}, Case{5, 100}}) {
        SCOPED_TRACE(int{c.align});
        RecordingPresenter presenter;
        auto end = drawFontText(font, presenter, {100, 0}, "D", {1, 1, 1, 1}, c.align, 1.5f, {});
        ASSERT_TRUE(end);
        EXPECT_TRUE(presenter.draws.empty());
        EXPECT_EQ(*end, static_cast<std::int32_t>(static_cast<float>(c.start) + 10.5f));
    }
    RecordingPresenter presenter;
    EXPECT_EQ(*drawFontText(font, presenter, {100, 0}, "\xff\xff", {1, 1, 1, 1}, 2, 1.5f, {}), 100);
    EXPECT_EQ(*drawFontText(font, presenter, {100, 0}, "", {1, 1, 1, 1}, 2, 1.5f, {}), 100);
}

TEST(BitmapText, MakesGlyphPicturesByTheFontsColouring) {
    formats::Font palette = fontOf(0);
    RecordingPresenter presenter;
    ASSERT_TRUE(drawFontText(palette, presenter, {0, 0}, "ABC", {1, 1, 1, 1}, 0, 1.0f, {}));
    // Colour 2 of the palette is 6-bit (6, 7, 8): c x 4 + c / 16.
    Bytes six_pixels;
    for (int i = 0; i < 6; ++i) six_pixels.insert(six_pixels.end(), {24, 28, 32, 255});
    EXPECT_EQ(glyphOf(palette, 'A')->levels[0].pixels, six_pixels);
    EXPECT_EQ(glyphOf(palette, 'B')->levels[0].pixels[3], 0);
    EXPECT_EQ(glyphOf(palette, 'A')->magnify, 0);

    formats::Font grey = fontOf(1);
    ASSERT_TRUE(drawFontText(grey, presenter, {0, 0}, "AC", {1, 1, 1, 1}, 0, 1.0f, {}));
    EXPECT_EQ(glyphOf(grey, 'A')->levels[0].pixels[0], 34);
    EXPECT_EQ(glyphOf(grey, 'A')->magnify, 3);
    EXPECT_EQ(glyphOf(grey, 'C')->levels[0].pixels[3], 0);  // above 15: no ink

    formats::Font sampled = fontOf(2);
    sampled.color_factors[2] = 0.5f;
    sampled.color_factors[20] = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(drawFontText(sampled, presenter, {0, 0}, "AC", {1, 1, 1, 1}, 0, 1.0f, {}));
    EXPECT_EQ(glyphOf(sampled, 'A')->levels[0].pixels[0], 128);  // 127.5 away from zero
    EXPECT_EQ(glyphOf(sampled, 'C')->levels[0].pixels[3], 0);
}

TEST(BitmapText, APaletteFontWithoutAPaletteDrawsNothingButAdvances) {
    Bytes file = fixtures::buildFont(200, 2, {{'A', 3, 2}});
    const auto layout = *formats::checkFont(file);
    formats::Font font = formats::outlineBaseFromFont(std::move(file), layout);
    font.color_mode = 0;
    RecordingPresenter presenter;
    EXPECT_EQ(*drawFontText(font, presenter, {0, 0}, "AA", {1, 1, 1, 1}, 0, 1.0f, {}), 6);
    EXPECT_TRUE(presenter.draws.empty());
    font.hud_palette.emplace();
    font.hud_palette->fill(63);
    ASSERT_TRUE(drawFontText(font, presenter, {0, 0}, "A", {1, 1, 1, 1}, 0, 1.0f, {}));
    ASSERT_EQ(presenter.draws.size(), 1u);
    EXPECT_EQ(glyphOf(font, 'A')->levels[0].pixels[0], 255);
}

TEST(BitmapText, CutsGlyphsToTheClip) {
    formats::Font font = fontOf(0);
    RecordingPresenter presenter;
    ASSERT_TRUE(drawFontText(font, presenter, {0, 0}, "AB", {1, 1, 1, 1}, 0, 1.0f, {{0, 0, 5, 10}, true}));
    ASSERT_EQ(presenter.draws.size(), 2u);
    EXPECT_EQ(presenter.draws[1].vertices[1].x, 5.0f);
    EXPECT_EQ(presenter.draws[1].vertices[1].u, 0.5f);
}

TEST(ScreenShape, DrawsInThe640SpaceScaledAndCentredWithItsClip) {
    Bytes palette(768, 63);
    auto set = *formats::openSpriteSet(
        fixtures::buildSprite({palette, fixtures::shapeBlock(0, 0, 1, 0, bytesOf({0x04, 0x05, 0x00}))}));
    auto shapes = *formats::initShapePictures(set, std::nullopt, std::nullopt);
    RecordingPresenter presenter;
    ScreenContext screen;
    screen.canvas = &presenter;
    screen.window = {1280, 720};
    screen.brightness = 0.5f;
    ASSERT_TRUE(drawScreenShape(screen, shapes, 1, {0, 0}));
    ASSERT_EQ(presenter.draws.size(), 1u);
    EXPECT_EQ(presenter.draws[0].vertices[0].x, 160.0f);
    EXPECT_EQ(presenter.draws[0].vertices[2].x, 163.0f);
    EXPECT_EQ(presenter.draws[0].vertices[0].color, 0xFF808080u);

    screen.clip_enabled = true;
    const std::int16_t clip[4] = {1, 0, 10, 10};
    std::copy(std::begin(clip), std::end(clip), screen.clip);
    ASSERT_TRUE(drawScreenShape(screen, shapes, 1, {0, 0}));
    ASSERT_EQ(presenter.draws.size(), 2u);
    EXPECT_EQ(presenter.draws[1].vertices[0].x, 161.5f);
}

TEST(VersionLabel, EndsEightUnitsInFromTheCorner) {
    RecordingPresenter presenter;
    Bytes file = fixtures::buildFont(200, 10, {{'O', 2, 1}}, 768);
    formats::Font with_o = formats::outlineBaseFromFont(file, *formats::checkFont(file));
    with_o.color_mode = 0;
    ASSERT_TRUE(drawVersionLabel(with_o, presenter, 800, 600, "", 1.25f));
    ASSERT_EQ(presenter.draws.size(), 1u);
    // "Obrynth " is 2 pixels wide: 2.5 rounds to 2; the label ends at 790 and its top is 600 - 22.
    EXPECT_EQ(presenter.draws[0].vertices[0].x, 788.0f);
    EXPECT_EQ(presenter.draws[0].vertices[0].y, 578.0f);
    EXPECT_EQ(presenter.draws[0].vertices[0].color, 0xFF7F420Du);
}

TEST(LoadingOverlay, FitsThePictureToTheHeightThenMessageLabelAndScripts) {
    DrawTexture picture;
    picture.levels.push_back({Bytes(1024 * 768 * 4), 1024, 768, TextureFormat::rgba8});
    Bytes file = fixtures::buildFont(200, 10, {{'O', 2, 1}}, 768);
    formats::Font font = formats::outlineBaseFromFont(file, *formats::checkFont(file));
    font.color_mode = 0;
    RecordingPresenter presenter;
    std::vector<std::string> order;
    LoadingOverlay overlay;
    overlay.canvas = &presenter;
    overlay.label_font = &font;
    overlay.picture = &picture;
    overlay.window = {1920, 1080};
    overlay.draw_message = [&](Canvas&, std::string_view message, PixelPoint at) -> Result<void> {
        order.push_back(std::string(message) + "@" + std::to_string(at.x) + "," + std::to_string(at.y));
        return {};
    };
    overlay.draw_scripts = [&](Canvas&) -> Result<void> {
        order.push_back("scripts after " + std::to_string(presenter.draws.size()));
        return {};
    };
    ASSERT_TRUE(drawLoadingOverlay(overlay));
    ASSERT_EQ(presenter.draws.size(), 2u);
    const auto& v = presenter.draws[0].vertices;
    EXPECT_EQ(v[0].x, 240.0f);
    EXPECT_EQ(v[0].y, 0.0f);
    EXPECT_EQ(v[2].x, 1680.0f);
    EXPECT_EQ(v[2].y, 1080.0f);
    EXPECT_EQ(order, (std::vector<std::string>{"scripts after 2"}));

    overlay.message = "Loading";
    overlay.draw_scripts = [](Canvas&) -> Result<void> { return Error::OutOfMemory; };
    EXPECT_EQ(drawLoadingOverlay(overlay).error(), Error::OutOfMemory);
    EXPECT_EQ(order.back(), "Loading@320,440");
}

}  // namespace
}  // namespace engine

#include "engine/draw2d/interface_fonts.h"
#include "formats/hog.h"
#include "support/log_capture.h"

namespace engine {
namespace {

TEST(InterfaceFonts, AFontThatCantBeLoadedIsLeftOutWithOneWarning) {
    auto hog = formats::openHogArchive(
        formats::memoryStorage(fixtures::buildHog({{"smlfnt2.fnt", fixtures::buildFont(200, 2, {{'A', 3, 2}})}})));
    ASSERT_TRUE(hog);
    const formats::GameFiles files{&*hog, nullptr};
    test_support::LogCapture log;
    auto font = tryLoadFont(files, "interface\\smlfnt2.fnt", nullptr);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->glyph_widths['A'], 3);
    EXPECT_FALSE(tryLoadFont(files, "BLUFONT.FNT", nullptr));
    EXPECT_TRUE(log.contains("warning(hud): BLUFONT.FNT is left out: "));
    std::size_t warnings = 0;
    for (const std::string& line : log.lines()) warnings += line.find("is left out") != std::string::npos;
    EXPECT_EQ(warnings, 1u);
}

}  // namespace
}  // namespace engine
