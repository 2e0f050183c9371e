#include <gtest/gtest.h>

#include "fixtures.h"
#include "formats/game_files.h"
#include "formats/loading_screen.h"
#include "formats/picture.h"
#include "support/log_capture.h"

using namespace formats;
using core::Bytes;
using fixtures::bytesOf;
using fixtures::TgaSpec;

namespace {

Error decodeError(const Bytes& file) {
    auto p = decodeTga(file);
    return p ? Error::InvalidArgument : p.error();
}

TgaSpec trueColour(std::uint16_t w, std::uint16_t h, std::uint8_t depth = 24) {
    TgaSpec t;
    t.width = w;
    t.height = h;
    t.depth = depth;
    return t;
}

TgaSpec mapped(std::uint16_t w, std::uint16_t h) {
    TgaSpec t;
    t.type = 1;
    t.depth = 8;
    t.map_type = 1;
    t.map_length = 256;
    t.width = w;
    t.height = h;
    return t;
}

}  // namespace

TEST(TgaPicture, RefusedFiles) {
    TgaSpec grey = trueColour(1, 1);
    grey.type = 3;
    TgaSpec few_colours = mapped(1, 1);
    few_colours.map_length = 255;
    TgaSpec no_map = mapped(1, 1);
    no_map.map_type = 0;
    TgaSpec sixteen = mapped(1, 1);
    sixteen.map_bits = 16;
    TgaSpec first_index = mapped(1, 1);
    TgaSpec right_to_left = trueColour(1, 1);
    right_to_left.descriptor = 0x10;
    TgaSpec deep = trueColour(1, 1, 16);
    TgaSpec packed = trueColour(4, 1);
    packed.type = 10;
    Bytes first_index_file = fixtures::buildTga(first_index, {0});
    fixtures::putLe16(first_index_file, 3, 1);
    struct Case {
        const char* what;
        Bytes file;
        Error expected;
    };
    const Case cases[] = {
        {"17 bytes", Bytes(17, 0), Error::Truncated},
        {"grey", fixtures::buildTga(grey, Bytes(3)), Error::UnsupportedImage},
        {"255 colours", fixtures::buildTga(few_colours, {0}), Error::UnsupportedColorMap},
        {"no colour map", fixtures::buildTga(no_map, {0}), Error::NotColorMapped},
        {"16-bit colour map", fixtures::buildTga(sixteen, Bytes(600)), Error::UnsupportedColorMap},
        {"colour map not from 0", first_index_file, Error::UnsupportedColorMap},
        {"right to left", fixtures::buildTga(right_to_left, Bytes(3)), Error::UnsupportedImage},
        {"16-bit pixels", fixtures::buildTga(deep, Bytes(2)), Error::UnsupportedImage},
        {"pixels cut", fixtures::buildTga(trueColour(2, 2), Bytes(11)), Error::Truncated},
        {"run past the last pixel", fixtures::buildTga(packed, bytesOf({0x84, 1, 2, 3})), Error::Truncated},
        {"last packet cut short", fixtures::buildTga(packed, bytesOf({0x02, 1, 2, 3, 4, 5, 6, 7, 8})), Error::Truncated},
        {"over 8192 across", fixtures::buildTga(trueColour(8193, 1), Bytes(8193 * 3)), Error::PictureTooLarge},
        {"over 8192 down, even when empty", fixtures::buildTga(trueColour(0, 9000), {}), Error::PictureTooLarge},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decodeError(c.file), c.expected);
    }
}

TEST(TgaPicture, RowsComeBottomUpUnlessTheDescriptorSaysTopDown) {
    const Bytes rows = bytesOf({1, 2, 3, 4, 5, 6});  // row 0: BGR 1,2,3; row 1: 4,5,6
    auto bottom_up = decodeTga(fixtures::buildTga(trueColour(1, 2), rows));
    ASSERT_TRUE(bottom_up);
    EXPECT_EQ(bottom_up->pixels, bytesOf({6, 5, 4, 3, 2, 1}));
    TgaSpec top = trueColour(1, 2);
    top.descriptor = 0x20;
    EXPECT_EQ(decodeTga(fixtures::buildTga(top, rows))->pixels, bytesOf({3, 2, 1, 6, 5, 4}));
}

TEST(TgaPicture, ColourMapsAlphaAndRuns) {
    // Colour map entry i holds BGR (i, i+1, i+2) as built: pixel 10 is red 12, green 11, blue 10.
    TgaSpec m = mapped(2, 1);
    m.descriptor = 0x20;
    m.id_length = 5;
    EXPECT_EQ(decodeTga(fixtures::buildTga(m, {10, 0}))->pixels, bytesOf({12, 11, 10, 2, 1, 0}));

    // A true-colour image with a colour map skips it.
    TgaSpec skip = trueColour(1, 1);
    skip.map_type = 1;
    skip.map_length = 4;
    EXPECT_EQ(decodeTga(fixtures::buildTga(skip, {7, 8, 9}))->pixels, bytesOf({9, 8, 7}));

    TgaSpec alpha = trueColour(1, 1, 32);
    EXPECT_EQ(decodeTga(fixtures::buildTga(alpha, {7, 8, 9, 0}))->pixels, decodeTga(fixtures::buildTga(alpha, {7, 8, 9, 255}))->pixels);

    TgaSpec packed = trueColour(5, 1);
    packed.type = 10;
    packed.descriptor = 0x20;
    auto runs = decodeTga(fixtures::buildTga(packed, bytesOf({0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9})));
    ASSERT_TRUE(runs) << errorName(runs.error());
    EXPECT_EQ(runs->pixels, bytesOf({3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4, 9, 8, 7}));

    TgaSpec packed_mapped = mapped(3, 1);
    packed_mapped.type = 9;
    EXPECT_EQ(decodeTga(fixtures::buildTga(packed_mapped, bytesOf({0x82, 0})))->pixels, bytesOf({2, 1, 0, 2, 1, 0, 2, 1, 0}));
}

TEST(TgaPicture, AnEmptyPictureIsNoError) {
    for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}}) {
        auto p = decodeTga(fixtures::buildTga(trueColour(std::uint16_t(w), std::uint16_t(h)), {}));
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->pixels.empty());
        EXPECT_EQ(p->byteCount(), 0u);
    }
}

namespace {

struct Replacements : ReplacementPictures {
    std::optional<RgbaPicture> picture;
    Result<std::optional<RgbaPicture>> loadReplacementPicture(const ModFileMap*, std::string_view) override {
        return picture;
    }
};

RgbaPicture rgba(std::uint32_t w, std::uint32_t h) {
    RgbaPicture p;
    p.width = w;
    p.height = h;
    p.pixels.assign(std::size_t{w} * h * 4, 200);
    return p;
}

struct Game {
    HogArchive hog;
    GameFiles files() const { return GameFiles{&hog, nullptr}; }
    Game(std::uint16_t w, std::uint16_t h) {
        hog = std::move(*openHogArchive(memoryStorage(
            fixtures::buildHog({{"pic.tga", fixtures::buildTga(trueColour(w, h), Bytes(std::size_t{w} * h * 3, 1))}}))));
    }
};

}  // namespace

TEST(PictureReplacement, SizesThatFit) {
    struct Case {
        std::uint32_t gw, gh, w, h;
        bool multiples;
        bool taken;
        const char* warning;
    };
    const Case cases[] = {
        {320, 240, 320, 240, false, true, ""},
        {320, 240, 640, 480, true, true, ""},
        {320, 240, 640, 480, false, false,
         "warning(matmanager): skipping the picture that replaces pic.tga: it's 640x480, and the original is 320x240\n"},
        {320, 240, 640, 240, true, false,
         "warning(matmanager): skipping the picture that replaces pic.tga: it's 640x240, and it must be a whole multiple "
         "of the original's 320x240, at most 8192 pixels across\n"},
        {2048, 2, 16384, 16, true, false,
         "warning(matmanager): skipping the picture that replaces pic.tga: it's 16384x16, and it must be a whole "
         "multiple of the original's 2048x2, at most 8192 pixels across\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        Game game(std::uint16_t(c.gw), std::uint16_t(c.gh));
        Replacements r;
        // Only the header matters for refused sizes; keep huge replacements small in memory.
        r.picture = c.taken ? rgba(c.w, c.h) : RgbaPicture{{}, c.w, c.h};
        test_support::LogCapture log;
        auto p = loadPicture(game.files(), "pic.tga", c.multiples, r);
        EXPECT_EQ(log.text(), c.warning);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->width, c.taken ? c.w : c.gw);
        EXPECT_EQ(p->pixels[0], c.taken ? 200 : 1);
    }
    Game game(4, 4);
    Replacements none;
    EXPECT_EQ(loadPicture(game.files(), "pic.tga", false, none)->width, 4);
}

// ---- the loading screen

namespace {

struct Texture : SlotTexture {
    std::string name;
};

struct Host : LoadingScreenHost {
    int pumps = 0, loads = 0, frames = 0, script_frames = 0;
    std::optional<FramePixels> fixed;
    FramePixels window{1280, 960};
    std::uint8_t scale = 100;
    bool scripts = false;
    std::uint64_t now = 0;
    float last_seconds = -1, last_scale = -1;
    std::optional<std::string> caption;
    std::string drawn_picture;
    FramePixels drawn_size;
    void pumpEvents() override { ++pumps; }
    Result<std::unique_ptr<SlotTexture>> loadScreenPicture(std::string_view name) override {
        ++loads;
        if (name == "missing.tga") return Error::FileMissing;
        auto t = std::make_unique<Texture>();
        t->name = std::string(name);
        return std::unique_ptr<SlotTexture>(std::move(t));
    }
    std::optional<FramePixels> fixedFrameSize() const override { return fixed; }
    FramePixels windowSizeInPixels() const override { return window; }
    std::uint8_t renderScalePercent() const override { return scale; }
    bool scriptsRunning() const override { return scripts; }
    std::uint64_t ticksNs() const override { return now; }
    void runScriptsFrame(float seconds, FramePixels, float s) override {
        ++script_frames;
        last_seconds = seconds;
        last_scale = s;
    }
    void resetFrameScratch() override {}
    Result<void> renderFrame(const LoadingScreenPicture& p, std::optional<std::string_view> c, FramePixels size) override {
        ++frames;
        drawn_picture = p.held ? static_cast<const Texture&>(*p.texture).name : "";
        caption = c ? std::optional<std::string>(std::string(*c)) : std::nullopt;
        drawn_size = size;
        return {};
    }
};

struct LoadingRun {
    LoadingScreenPicture picture;
    LanguageStrings strings{"Loading", "Mission 2"};
    std::uint64_t previous = 0;
    LoadingScreenContext context{&picture, &strings, &previous};
};

}  // namespace

TEST(LoadingScreen, HoldsThePictureAcrossCallsWhateverItsCase) {
    LoadingRun run;
    Host host;
    ASSERT_TRUE(showLoadingScreen(run.context, host, {"load1.tga", 2, true}));
    EXPECT_EQ(host.drawn_picture, "load1.tga");
    EXPECT_EQ(host.caption, "Mission 2");
    ASSERT_TRUE(showLoadingScreen(run.context, host, {"LOAD1.TGA", 3, true}));
    EXPECT_EQ(host.loads, 1);
    EXPECT_FALSE(host.caption);  // beyond the strings
    EXPECT_EQ(host.pumps, 2);
    ASSERT_TRUE(showLoadingScreen(run.context, host, {"load2.tga", 1, false}));
    EXPECT_EQ(host.drawn_picture, "load2.tga");
    EXPECT_FALSE(host.caption);
}

TEST(LoadingScreen, AFailedPictureIsLeftOutAndTriedAgain) {
    LoadingRun run;
    Host host;
    ASSERT_TRUE(showLoadingScreen(run.context, host, {"", 0, false}));
    EXPECT_EQ(host.loads, 0);
    EXPECT_EQ(host.frames, 1);
    ASSERT_TRUE(showLoadingScreen(run.context, host, {"load1.tga", 0, false}));
    test_support::LogCapture log;
    ASSERT_TRUE(showLoadingScreen(run.context, host, {"missing.tga", 0, false}));
    ASSERT_TRUE(showLoadingScreen(run.context, host, {"missing.tga", 0, false}));
    const std::string long_name(257, 'a');
    ASSERT_TRUE(showLoadingScreen(run.context, host, {long_name, 0, false}));
    EXPECT_EQ(log.text(),
              "warning(loading): the loading screen's missing.tga is left out: FileMissing\n"
              "warning(loading): the loading screen's missing.tga is left out: FileMissing\n"
              "warning(loading): the loading screen's " + long_name + " is left out: NameTooLong\n");
    EXPECT_EQ(host.loads, 3);
    EXPECT_EQ(host.drawn_picture, "");
    EXPECT_FALSE(run.picture.held);
}

TEST(LoadingScreen, FrameSizeAndScripts) {
    LoadingRun run;
    Host host;
    host.scale = 50;
    host.window = {1281, 0};
    EXPECT_EQ(loadingFrameSize(host).width, 641u);
    EXPECT_EQ(loadingFrameSize(host).height, 1u);
    host.fixed = FramePixels{800, 600};
    EXPECT_EQ(loadingFrameSize(host).width, 800u);

    host.scripts = true;
    host.now = 2'500'000'000;
    run.previous = 500'000'000;
    ASSERT_TRUE(showLoadingScreen(run.context, host, {"", 0, false}));
    EXPECT_FLOAT_EQ(host.last_seconds, 2.0f);
    EXPECT_FLOAT_EQ(host.last_scale, 1.25f);
    EXPECT_EQ(run.previous, 2'500'000'000u);
    host.now = 100;  // a reading behind the previous one counts as no time
    ASSERT_TRUE(showLoadingScreen(run.context, host, {"", 0, false}));
    EXPECT_FLOAT_EQ(host.last_seconds, 0.0f);
}
