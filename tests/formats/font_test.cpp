#include <gtest/gtest.h>

#include "fixtures.h"
#include "formats/font.h"
#include "formats/game_files.h"
#include "support/log_capture.h"

using namespace formats;
using core::Bytes;
using fixtures::Glyph;

namespace {

Error checkError(const Bytes& file) {
    auto layout = checkFont(file);
    return layout ? Error::InvalidArgument : layout.error();
}

struct FakeTexture : SlotTexture {
    int* released;
    explicit FakeTexture(int* r) : released(r) {}
    ~FakeTexture() override { ++*released; }
};

struct Outline : OutlineFontSource {
    Error fail_with = Error::InvalidArgument;
    bool fail = false;
    std::string path;
    Result<void> fitOutlineFont(Font& font, std::string_view p) override {
        path = std::string(p);
        if (fail) return fail_with;
        font.outline_color = std::array<std::uint8_t, 3>{1, 2, 3};
        return {};
    }
};

struct Game {
    HogArchive hog;
    GameFiles files() const { return GameFiles{&hog, nullptr}; }
    explicit Game(std::vector<fixtures::HogMember> members) {
        hog = std::move(*openHogArchive(memoryStorage(fixtures::buildHog(members))));
    }
};

}  // namespace

TEST(BitmapFont, ChecksHeaderTableAndGlyphs) {
    Bytes empty_font = fixtures::bytesOf({0x31, 0x2E, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, 0, 0, 0, 0});
    auto layout = checkFont(empty_font);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->glyph_count, 0u);
    EXPECT_FALSE(layout->palette_at);

    Bytes bad_version = empty_font;
    bad_version[2] = 0x30;
    Bytes no_digit = empty_font;
    no_digit[0] = 'x';
    Bytes table_cut = fixtures::buildFont(4, 2, {});
    table_cut.pop_back();
    Bytes at_end = fixtures::buildFont(1, 2, {});
    fixtures::putLe32(at_end, 16, static_cast<std::uint32_t>(at_end.size()));
    Bytes three_before = fixtures::buildFont(1, 2, {}, 3);
    fixtures::putLe32(three_before, 16, static_cast<std::uint32_t>(three_before.size() - 3));
    Bytes too_wide = fixtures::buildFont(1, 2, {{0, 3, 1}});
    too_wide.pop_back();
    Bytes huge = fixtures::buildFont(1, 0x10000, {{0, 0, 1}});
    fixtures::putLe32(huge, 20, 0xFFFFFFFFu);

    struct Case {
        const char* what;
        Bytes file;
        Error expected;
    };
    const Case cases[] = {
        {"15 bytes", Bytes(empty_font.begin(), empty_font.begin() + 15), Error::Truncated},
        {"empty", Bytes{}, Error::Truncated},
        {"byte 2 not zero", bad_version, Error::NotAFont},
        {"no digit", no_digit, Error::NotAFont},
        {"offset table cut", table_cut, Error::Truncated},
        {"glyph at the file's end", at_end, Error::BadGlyph},
        {"glyph 3 bytes before the end", three_before, Error::BadGlyph},
        {"glyph pixels past the end", too_wide, Error::BadGlyph},
        {"width times height past 32 bits", huge, Error::BadGlyph},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(checkError(c.file), c.expected);
    }
    // A glyph of width 0 ends 4 bytes after its offset.
    EXPECT_TRUE(checkFont(fixtures::buildFont(1, 5, {{0, 0, 1}})));
}

TEST(BitmapFont, APaletteIsExactly768TrailingBytes) {
    for (std::size_t trailing : {767u, 768u, 769u}) {
        SCOPED_TRACE(trailing);
        auto layout = checkFont(fixtures::buildFont(3, 2, {{1, 2, 7}}, trailing));
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->palette_at.has_value(), trailing == 768);
    }
}

TEST(BitmapFont, WidthsAndSlotsCoverCodesBelow255) {
    std::vector<Glyph> glyphs;
    for (std::uint32_t c = 0; c < 300; ++c) glyphs.push_back({c, c % 7 + 1, 3});
    Game game({{"font_01.fnt", fixtures::buildFont(300, 4, glyphs)}});
    Outline outline;
    auto font = loadFont(game.files(), "interface\\font_01.fnt", &outline);
    ASSERT_TRUE(font) << errorName(font.error());
    EXPECT_EQ(font->glyph_count, 300u);
    EXPECT_EQ(font->glyph_widths[254], 254 % 7 + 1);
    EXPECT_EQ(font->glyph_widths[6], 7);
    EXPECT_EQ(font->color_mode, 1);
    EXPECT_EQ(outline.path, "interface\\font_01.fnt");
    EXPECT_TRUE(font->outline_color);
    // A glyph past 254 was checked too.
    Bytes bad = fixtures::buildFont(300, 4, glyphs);
    fixtures::putLe32(bad, 16 + 4 * 299, static_cast<std::uint32_t>(bad.size()));
    EXPECT_EQ(checkError(bad), Error::BadGlyph);
}

TEST(BitmapFont, ColourModeFollowsTheGlyphsColours) {
    // Letters drawn with index 20 (above 15) and a palette: factors against the brightest colour.
    std::vector<Glyph> glyphs;
    for (char ch : std::string("ABCabc012")) glyphs.push_back({std::uint32_t(ch), 2, 20});
    Bytes file = fixtures::buildFont(128, 3, glyphs, 768);
    const std::size_t pal = file.size() - 768;
    for (std::size_t i = 0; i < 768; ++i) file[pal + i] = 0;
    file[pal + 3 * 20] = 60;  // index 20: red 60
    file[pal + 3 * 5] = 30;   // index 5: half of it
    auto layout = checkFont(file);
    ASSERT_TRUE(layout);
    Font font = outlineBaseFromFont(file, *layout);
    EXPECT_EQ(font.color_mode, 2);
    EXPECT_FLOAT_EQ(font.color_factors[20], 1.0f);
    EXPECT_FLOAT_EQ(font.color_factors[5], 0.5f);
    EXPECT_FLOAT_EQ(font.color_factors[0], 0.0f);

    // Indices 1 to 15 dominate: mode 1.
    std::vector<Glyph> plain;
    for (char ch : std::string("ABC")) plain.push_back({std::uint32_t(ch), 2, 3});
    Bytes plain_file = fixtures::buildFont(128, 3, plain, 768);
    EXPECT_EQ(outlineBaseFromFont(plain_file, *checkFont(plain_file)).color_mode, 1);
}

TEST(BitmapFont, HudFontsTakeTheirPaletteFromOutside) {
    Game game({{"BLUFONT.FNT", fixtures::buildFont(2, 2, {{1, 3, 9}})}});
    Bytes palette(768, 7);
    auto font = loadBitmapFont(game.files(), "BLUFONT.FNT", core::ByteSpan(palette), nullptr);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->color_mode, 0);
    ASSERT_TRUE(font->hud_palette);
    EXPECT_EQ((*font->hud_palette)[100], 7);
    EXPECT_EQ(font->glyph_widths[1], 3);
    EXPECT_FALSE(font->outline_color);

    Outline failing;
    failing.fail = true;
    failing.fail_with = Error::FileNotFound;
    EXPECT_EQ(loadBitmapFont(game.files(), "BLUFONT.FNT", std::nullopt, &failing).error(), Error::FileNotFound);
    const test_support::LogCapture quiet;  // the missing file is logged; the test needs only the error
    EXPECT_EQ(loadBitmapFont(game.files(), "SMLFONT.FNT", std::nullopt, nullptr).error(), Error::FileMissing);
}

TEST(BitmapFont, DeinitReleasesLoadedGlyphs) {
    Game game({{"a.fnt", fixtures::buildFont(2, 2, {{1, 3, 9}})}});
    auto font = loadFont(game.files(), "a.fnt", nullptr);
    ASSERT_TRUE(font);
    int released = 0;
    font->glyph_pictures[1].texture = std::make_unique<FakeTexture>(&released);
    font->glyph_pictures[200].texture = std::make_unique<FakeTexture>(&released);
    deinitFont(*font);
    EXPECT_EQ(released, 2);
    EXPECT_FALSE(font->glyph_pictures[1].loaded());
    EXPECT_TRUE(font->file.empty());
}
