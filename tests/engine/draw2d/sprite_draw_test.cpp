#include "engine/draw2d/sprite_draw.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/draw2d/recording_presenter.h"
#include "engine/draw2d/replacement_pictures.h"
#include "fixtures.h"
#include "formats/game_files.h"
#include "formats/hog.h"
#include "formats/png.h"
#include "mods_double.h"
#include "support/log_capture.h"

namespace engine {
namespace {

using core::Bytes;
using fixtures::bytesOf;

constexpr Color white{1, 1, 1, 1};

// A palette whose colour i is (i, 63 - i, 1) in 6-bit values, for i below 64.
Bytes rampPalette() {
    Bytes p(768, 0);
    for (int i = 0; i < 256; ++i) {
        p[3 * i] = static_cast<std::uint8_t>(i % 64);
        p[3 * i + 1] = static_cast<std::uint8_t>(63 - i % 64);
        p[3 * i + 2] = 1;
    }
    return p;
}

struct Drawn {
    formats::SpriteSet set;
    formats::ShapePictures pictures;
};

std::unique_ptr<Drawn> spriteOf(const std::vector<Bytes>& blocks,
                                 std::optional<formats::ShapeReplacementSource> source = std::nullopt) {
    auto d = std::make_unique<Drawn>();
    d->set = *formats::openSpriteSet(fixtures::buildSprite(blocks));
    d->pictures = *formats::initShapePictures(d->set, std::nullopt, std::move(source));
    return d;
}

const TextureLevel& levelOf(const formats::ShapePictures& p, std::size_t i) {
    return static_cast<const DrawTexture*>(p.pictures[i].texture.get())->levels.at(0);
}

TEST(SpriteDraw, WidensSixBitPalettes) {
    const auto wide = widenPalette(bytesOf({63, 32, 0, 1}));
    EXPECT_EQ(wide[0], 255);
    EXPECT_EQ(wide[1], 130);
    EXPECT_EQ(wide[2], 0);
    EXPECT_EQ(wide[3], 4);
}

TEST(SpriteDraw, DecodesOnePixelFromAClippedFillAndDrawsItsQuad) {
    auto d = spriteOf({rampPalette(), fixtures::shapeBlock(0, 0, 0, 0, bytesOf({0x04, 0x05, 0x00}))});
    RecordingPresenter presenter;
    ASSERT_TRUE(drawSpriteShape(d->pictures, presenter, 1, 10, 20, white, 2.0f, {}));
    const TextureLevel& level = levelOf(d->pictures, 1);
    EXPECT_EQ(level.width, 1u);
    EXPECT_EQ(level.height, 1u);
    EXPECT_EQ(level.pixels, (Bytes{20, 235, 4, 255}));
    ASSERT_EQ(presenter.draws.size(), 1u);
    EXPECT_EQ(presenter.draws[0].vertices[0].x, 10.0f);
    EXPECT_EQ(presenter.draws[0].vertices[2].x, 12.0f);
    EXPECT_EQ(presenter.draws[0].vertices[2].y, 22.0f);
}

TEST(SpriteDraw, PlacesTheShapeByItsBoundsTimesTheScale) {
    auto d = spriteOf({rampPalette(), fixtures::shapeBlock(-3, 5, -2, 5, bytesOf({0x05, 0x01, 0x02, 0x00}))});
    RecordingPresenter presenter;
    ASSERT_TRUE(drawSpriteShape(d->pictures, presenter, 1, 100, 100, white, 3.0f, {}));
    ASSERT_EQ(presenter.draws.size(), 1u);
    EXPECT_EQ(presenter.draws[0].vertices[0].x, 91.0f);
    EXPECT_EQ(presenter.draws[0].vertices[0].y, 115.0f);
    EXPECT_EQ(presenter.draws[0].vertices[2].x, 97.0f);
}

TEST(SpriteDraw, IndexZeroIsSeeThroughUnlessTheShapeDrawsItOpaque) {
    // A fill of index 0, a gap of one, a literal of index 0 and 2.
    const Bytes rows = bytesOf({0x02, 0x00, 0x01, 0x01, 0x05, 0x00, 0x02, 0x00});
    for (bool opaque : {false, true}) {
        SCOPED_TRACE(opaque);
        auto d = spriteOf({rampPalette(), fixtures::shapeBlock(0, 0, 3, 0, rows)});
        d->pictures.paint_opaque[1] = opaque ? 1 : 0;
        RecordingPresenter presenter;
        ASSERT_TRUE(drawSpriteShape(d->pictures, presenter, 1, 0, 0, white, 1.0f, {}));
        const Bytes& px = levelOf(d->pictures, 1).pixels;
        const std::uint8_t expected[4] = {static_cast<std::uint8_t>(opaque ? 255 : 0), 0,
                                          static_cast<std::uint8_t>(opaque ? 255 : 0), 255};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(px[4 * i + 3], expected[i]) << i;
    }
}

TEST(SpriteDraw, UsesTheNearestPaletteBeforeTheShape) {
    Bytes second = rampPalette();
    second[3 * 5] = 0;
    auto d = spriteOf({rampPalette(), fixtures::shapeBlock(0, 0, 0, 0, bytesOf({0x02, 0x05, 0x00})), second,
                       fixtures::shapeBlock(0, 0, 0, 0, bytesOf({0x02, 0x05, 0x00}))});
    RecordingPresenter presenter;
    ASSERT_TRUE(drawSpriteShape(d->pictures, presenter, 3, 0, 0, white, 1.0f, {}));
    EXPECT_EQ(levelOf(d->pictures, 3).pixels[0], 0);
}

TEST(SpriteDraw, DrawsNothingWithoutAShapeOrAPalette) {
    auto d = spriteOf({fixtures::shapeBlock(0, 0, 0, 0, bytesOf({0x02, 0x05, 0x00})), rampPalette(), Bytes(256, 0x7F)});
    RecordingPresenter presenter;
    for (std::uint64_t entry : {0u, 1u, 2u, 3u, 999u}) ASSERT_TRUE(drawSpriteShape(d->pictures, presenter, entry, 0, 0, white, 1.0f, {}));
    EXPECT_TRUE(presenter.draws.empty());
    EXPECT_FALSE(d->pictures.pictures[0].loaded());
}

TEST(SpriteDraw, RowsMayRunPastTheWidthBy8192PixelsAndNoMore) {
    // Width 1: fills of 127 pixels up to the limit, then a gap for the rest.
    auto rowOf = [](int total) {
        Bytes row;
        for (; total >= 127; total -= 127) row.insert(row.end(), {0xFE, 0x05});
        row.insert(row.end(), {0x01, static_cast<std::uint8_t>(total), 0x00});
        return row;
    };
    for (int over : {0, 1}) {
        SCOPED_TRACE(over);
        auto d = spriteOf({rampPalette(), fixtures::shapeBlock(0, 0, 0, 0, rowOf(1 + 8192 + over))});
        EXPECT_EQ(formats::spriteShape(d->set, 1).kind,
                  over ? formats::SpriteBlockKind::other : formats::SpriteBlockKind::shape);
        RecordingPresenter presenter;
        ASSERT_TRUE(drawSpriteShape(d->pictures, presenter, 1, 0, 0, white, 1.0f, {}));
        EXPECT_EQ(presenter.draws.size(), over ? 0u : 1u);
    }
}

TEST(SpriteDraw, RefusesAShapeOverThePictureCapBeforeDecodingAndSaysSoOnce) {
    test_support::LogCapture log;
    auto d = spriteOf({rampPalette(), fixtures::shapeBlock(0, 0, 4096, 4095, Bytes(4096, 0x00))});
    RecordingPresenter presenter;
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(drawSpriteShape(d->pictures, presenter, 1, 0, 0, white, 1.0f, {}));
    EXPECT_TRUE(presenter.draws.empty());
    EXPECT_FALSE(d->pictures.pictures[1].loaded());
    const std::string line = "warning(hud): shape 1 is left out: it is 4097x4096 pixels, more than a picture may have";
    const auto lines = log.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1);
}

TEST(SpriteDraw, DrawsAShapeOfExactlyThePictureCap) {
    auto d = spriteOf({rampPalette(), fixtures::shapeBlock(0, 0, 4095, 4095, Bytes(4096, 0x00))});
    RecordingPresenter presenter;
    ASSERT_TRUE(drawSpriteShape(d->pictures, presenter, 1, 0, 0, white, 1.0f, {}));
    EXPECT_EQ(presenter.draws.size(), 1u);
    EXPECT_EQ(levelOf(d->pictures, 1).pixels.size(), std::size_t{4096} * 4096 * 4);
}

TEST(SpriteDraw, TakesAModsPictureNamedAfterTheShapeAndStretchesIt) {
    const Bytes png = *formats::encodePng(2, 1, bytesOf({1, 2, 3, 4, 5, 6, 7, 8}));
    fixtures::FakeModFileMap mods;
    mods.addArchive("pics", fixtures::buildHog({{"frntend5_1.png", png}}));
    formats::ShapeReplacementSource source;
    source.mods = &mods;
    source.set_name = "interface\\frntend5.spr";
    source.first_index = 1;
    source.placement_from_first = true;
    const Bytes one = fixtures::shapeBlock(0, 0, 0, 0, bytesOf({0x02, 0x05, 0x00}));
    auto d = spriteOf({rampPalette(), fixtures::shapeBlock(-4, -4, 3, 3, Bytes(8, 0x00)), one}, source);
    RecordingPresenter presenter;
    ASSERT_TRUE(drawSpriteShape(d->pictures, presenter, 2, 0, 0, white, 1.0f, {}));
    EXPECT_EQ(d->pictures.replaced[2], 1);
    EXPECT_EQ(levelOf(d->pictures, 2).width, 2u);
    EXPECT_EQ(levelOf(d->pictures, 2).pixels, bytesOf({1, 2, 3, 4, 5, 6, 7, 8}));
    // Placed by the bounds of the first replaceable shape.
    ASSERT_EQ(presenter.draws.size(), 1u);
    EXPECT_EQ(presenter.draws[0].vertices[0].x, -4.0f);
    EXPECT_EQ(presenter.draws[0].vertices[2].x, 4.0f);
    // Shape 1 (number 0) has no picture in the mods: decoded from the set.
    ASSERT_TRUE(drawSpriteShape(d->pictures, presenter, 1, 0, 0, white, 1.0f, {}));
    EXPECT_EQ(d->pictures.replaced[1], 0);
}

TEST(ReplacementPictures, FormsNamesFromTheGamePicturesName) {
    EXPECT_EQ(*pictureBaseName("interface\\frntend5.spr", 3, ".png"), "frntend5_3.png");
    EXPECT_EQ(*pictureBaseName("C:HUDHARD.SPR", 0, ".png"), "HUDHARD_0.png");
    EXPECT_EQ(*pictureBaseName("a/b/", 12, ".png"), "b_12.png");
    EXPECT_EQ(pictureBaseName(std::string(256, 'x'), 10, ".png").error(), Error::NoSpaceLeft);
    struct Case { std::string_view game, mod; };
    const Case cases[] = {{"interface\\main2opt.tga", "main2opt.png"}, {"speech.utx\\face.tga", "speech.png"},
                          {"a\\b\\c.d.tga", "c.d.png"}, {".hidden", ".hidden.png"}, {"x/y.tga", "x/y.png"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.game);
        EXPECT_EQ(replacementPictureName(c.game), std::string(c.mod));
    }
    EXPECT_EQ(replacementPictureName(std::string(200, 'n')), std::string(128, 'n') + ".png");
}

TEST(ReplacementPictures, ReadsOnlyFromTheMods) {
    const Bytes png = *formats::encodePng(1, 1, bytesOf({9, 8, 7, 6}));
    fixtures::FakeModFileMap mods;
    mods.addArchive("pics", fixtures::buildHog({{"main2opt.png", png}}));
    ModReplacementPictures replacements;
    auto found = replacements.loadReplacementPicture(&mods, "interface\\main2opt.tga");
    ASSERT_TRUE(found);
    ASSERT_TRUE(found->has_value());
    EXPECT_EQ((*found)->pixels, bytesOf({9, 8, 7, 6}));
    auto missing = replacements.loadReplacementPicture(&mods, "interface\\other.tga");
    ASSERT_TRUE(missing);
    EXPECT_FALSE(missing->has_value());
    auto without_mods = replacements.loadReplacementPicture(nullptr, "interface\\main2opt.tga");
    ASSERT_TRUE(without_mods);
    EXPECT_FALSE(without_mods->has_value());
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(ReplacementPictures, AGamePictureTakesTheModsPictureThroughTheGameFiles) {
    fixtures::TgaSpec tga;
    tga.width = 2;
    tga.height = 1;
    auto hog = formats::openHogArchive(formats::memoryStorage(
        fixtures::buildHog({{"main2opt.tga", fixtures::buildTga(tga, Bytes(6, 1))}})));
    ASSERT_TRUE(hog);
    fixtures::FakeModFileMap mods;
    mods.addArchive("pics", fixtures::buildHog({{"main2opt.png", *formats::encodePng(2, 1, Bytes(8, 200))}}));
    ModReplacementPictures replacements;
    formats::GameFiles files;
    files.hog = &*hog;
    files.mods = &mods;
    auto picture = formats::loadPicture(files, "interface\\main2opt.tga", false, replacements);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixels, Bytes(6, 200));
}

}  // namespace
}  // namespace engine
