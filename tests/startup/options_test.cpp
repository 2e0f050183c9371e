#include "startup/options.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

using namespace startup;
using Kind = OptionsParseResult::Kind;

namespace {

OptionsParseResult parse(std::vector<std::string_view> args, const Options& start = default_options) {
    return parseOptions(args, start);
}

Options run(std::vector<std::string_view> args, const Options& start = default_options) {
    OptionsParseResult r = parse(std::move(args), start);
    EXPECT_EQ(r.kind, Kind::run) << optionErrorText(r.error);
    return r.options;
}

std::string errorText(std::vector<std::string_view> args) {
    OptionsParseResult r = parse(std::move(args));
    EXPECT_EQ(r.kind, Kind::error);
    return optionErrorText(r.error);
}

}  // namespace

TEST(OptionTable, NamesRoundTripAndValueFormsMatchTheNoValueSet) {
    // The 30 options without a value, by id.
    const std::vector<int> no_value = {0,  6,  7,  11, 14, 17, 20, 21, 22, 23, 24, 26, 27, 28, 29,
                                       31, 32, 33, 34, 35, 36, 37, 38, 39, 41, 42, 43, 45, 49, 50};
    std::size_t count = 0;
    for (std::size_t id = 0; id < option_count; ++id) {
        auto option = static_cast<CommandLineOption>(id);
        SCOPED_TRACE(std::string(optionName(option)));
        EXPECT_EQ(findOption(optionName(option)), option);
        bool listed = std::find(no_value.begin(), no_value.end(), static_cast<int>(id)) != no_value.end();
        EXPECT_EQ(takesNoValue(option), listed);
        count += takesNoValue(option);
    }
    EXPECT_EQ(count, 30u);
    EXPECT_EQ(optionName(CommandLineOption::fps), "--fps");
    EXPECT_EQ(optionName(CommandLineOption::sixteen_bit), "--16-bit");
    EXPECT_EQ(optionHelp(CommandLineOption::help).alias, "-h");
    EXPECT_FALSE(findOption("-h"));
    EXPECT_FALSE(findOption("--FOV"));
}

TEST(ParseOptions, NoArgumentsGiveTheStartRecordUnchanged) {
    Options start = default_options;
    start.fullscreen = true;
    EXPECT_EQ(run({}, start), start);
    EXPECT_EQ(run({}), default_options);
}

TEST(ParseOptions, DefaultsAreTheDocumentedOnes) {
    const Options& d = default_options;
    EXPECT_FLOAT_EQ(d.field_of_view, static_cast<float>(2.0 * std::atan(0.625) * 180.0 / std::numbers::pi));
    EXPECT_EQ(d.size, FrameSize::ofPercent(100));
    EXPECT_EQ(d.samples, 4);
    EXPECT_EQ(d.ui_scale, 80);
    EXPECT_EQ(d.editor_link_port, 22539);
    EXPECT_EQ(d.screenshot_ticks, 2u);
    EXPECT_EQ(d.watch_from, (std::array<float, 3>{1.0f, -0.5f, 2.5f}));
    ASSERT_TRUE(d.sound);
    EXPECT_EQ(d.sound->mix.kind, SoundMix::Kind::own);
    EXPECT_TRUE(d.sound->compressor);
}

TEST(ParseOptions, ErrorMessagesNameTheOptionAndItsValueForm) {
    const std::string hint = "\nRun 'obrynth --help' to see the options.\n";
    EXPECT_EQ(errorText({"--fov", "120"}), "obrynth: --fov takes <degrees>, not '120'" + hint);
    EXPECT_EQ(errorText({"--fov"}), "obrynth: --fov takes a value, <degrees>" + hint);
    EXPECT_EQ(errorText({"-x"}), "obrynth: unknown option '-x'" + hint);
    EXPECT_EQ(errorText({"--size", "1920X1080"}),
              "obrynth: --size takes <width>x<height>|<percent>%, not '1920X1080'" + hint);
}

TEST(ParseOptions, UnknownOptionsAreQuotedAsTyped) {
    for (std::string_view arg : {"--fov=70", "--FOV", "-x", "-", "--", "-H", "--help-me"}) {
        SCOPED_TRACE(std::string(arg));
        OptionsParseResult r = parse({arg});
        ASSERT_EQ(r.kind, Kind::error);
        EXPECT_EQ(r.error.kind, OptionError::Kind::unknown_option);
        EXPECT_EQ(r.error.given, arg);
    }
}

TEST(ParseOptions, ReadsStrictlyLeftToRight) {
    EXPECT_EQ(parse({"--version", "-x"}).kind, Kind::version);
    EXPECT_EQ(parse({"-x", "--version"}).kind, Kind::error);
    EXPECT_EQ(parse({"--fov", "70", "-h", "-x"}).kind, Kind::help);
    EXPECT_EQ(parse({"--help", "--fov", "900"}).kind, Kind::help);
    // A bad value after help is never looked at, one before it is.
    EXPECT_EQ(parse({"--fov", "900", "--help"}).kind, Kind::error);
}

TEST(ParseOptions, TheValueIsTheNextArgumentWhateverItHolds) {
    Options o = run({"--ship", "--fov"});
    EXPECT_EQ(o.ship, "--fov");
    EXPECT_EQ(o.field_of_view, default_options.field_of_view);
    EXPECT_EQ(run({"--screenshot", "-h"}).screenshot_path, "-h");
}

TEST(ParseOptions, TheLastBareArgumentIsTheGameDirectory) {
    EXPECT_EQ(run({"one", "--fullscreen", "two"}).game_directory, "two");
    EXPECT_EQ(run({"games", "joysticks"}).game_directory, "joysticks");
    EXPECT_EQ(run({"dir", ""}).game_directory, "");
}

TEST(ParseOptions, LaterValuesReplaceEarlierOnesAndPartsAddUp) {
    EXPECT_EQ(run({"--msaa", "2", "--msaa", "8"}).samples, 8);
    std::vector<std::string_view> args;
    for (std::string_view p : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
        args.push_back("--part");
        args.push_back(p);
    }
    Options o = run(args);
    ASSERT_EQ(o.part_count, 8);
    EXPECT_EQ(o.parts[0], "a");
    EXPECT_EQ(o.parts[7], "h");
    args.push_back("--part");
    args.push_back("i");
    EXPECT_EQ(errorText(args),
              "obrynth: --part takes <name|number>, not 'i'\nRun 'obrynth --help' to see the options.\n");
}

TEST(ParseOptions, ParsingLeavesTheStartRecordAlone) {
    Options start = default_options;
    Options copy = start;
    (void)run({"--part", "x", "--no-sound", "--original"}, start);
    EXPECT_EQ(start, copy);
}

// Every option with a value: values taken and values refused.
struct ValueCase {
    std::string_view option;
    std::vector<std::string_view> accepted;
    std::vector<std::string_view> refused;
};

TEST(ApplyOption, AcceptsAndRefusesEachOptionsValueForms) {
    const std::vector<ValueCase> cases = {
        {"--mission", {"0", "65535", "1_2", "+7", "-0"}, {"65536", "-1", "x", "", "_1", "1_", "1.0", " 1"}},
        {"--view", {"0", "1", "2"}, {"3", "-1", "cockpit", "4294967296"}},
        {"--difficulty", {"easy", "medium", "hard"}, {"Hard", "EASY", "2", ""}},
        {"--size", {"50%", "1%", "100%", "1920x1080", "1x1", "16384x16384", "+5%", "1_920x1_080"},
         {"0%", "101%", "%", "1920X1080", "16385x100", "640x480x2", "640", "x480", "640x", "", "256%",
          " 50%", "-1x5"}},
        {"--fps", {"0", "10000", "72.5", "1e3", "-0", "+60"}, {"-1", "10000.5", "nan", "inf", "", "60fps", "+-1"}},
        {"--fov", {"34", "94", "70.5", "64"}, {"33.99", "94.01", "120", "nan", "-inf", "", "0x40"}},
        {"--ui-scale", {"50", "100", "75"}, {"49", "101", "300", "75.0"}},
        {"--msaa", {"1", "2", "4", "8"}, {"3", "0", "16", "256", ""}},
        {"--filter", {"original", "trilinear", "crisp"}, {"Crisp", "bilinear", ""}},
        {"--shadows", {"off", "low", "high"}, {"OFF", "medium", ""}},
        {"--launch-steam", {"original", "soft"}, {"Soft", "hard"}},
        {"--watch-from", {"0.5,-1,2", "1,2,3", "-0,0,1e2"},
         {"1,2", "1,2,3,4", "1,,3", "1,2,3,", "inf,0,0", "0,nan,0", "", ",,"}},
        {"--mods", {"a", " a ,b", "a,,b", ",a,", "\ta\t"}, {"", ",", " , ,", "  ", "\t", " \t ", " ,\t, "}},
        {"--editor-link-port", {"0", "65535"}, {"65536", "-2"}},
        {"--screenshot-ticks", {"0", "2", "4294967295"}, {"4294967296", "-3"}},
        {"--seed", {"0", "18446744073709551615"}, {"18446744073709551616", "-1"}},
        {"--ship", {"predator", "", "--fov", "teapot:teapot"}, {}},
        {"--watch", {"3", "Ship Name"}, {}},
        {"--music", {"none", "None", "track.ogg"}, {}},
        {"--screenshot", {"shot.png", ""}, {}},
        {"--part", {"1", "Start"}, {}},
    };
    for (const ValueCase& c : cases) {
        auto option = findOption(c.option);
        ASSERT_TRUE(option) << c.option;
        for (std::string_view v : c.accepted) {
            SCOPED_TRACE(std::string(c.option) + " " + std::string(v));
            Options o = default_options;
            EXPECT_TRUE(applyOption(o, *option, v).ok());
            EXPECT_EQ(parse({c.option, v}).kind, Kind::run);
        }
        for (std::string_view v : c.refused) {
            SCOPED_TRACE(std::string(c.option) + " " + std::string(v));
            Options o = default_options;
            auto r = applyOption(o, *option, v);
            ASSERT_FALSE(r.ok());
            EXPECT_EQ(r.error(), Error::BadValue);
            OptionsParseResult p = parse({c.option, v});
            ASSERT_EQ(p.kind, Kind::error);
            EXPECT_EQ(p.error.kind, OptionError::Kind::bad_value);
            EXPECT_EQ(p.error.option, *option);
            EXPECT_EQ(p.error.given, v);
        }
    }
}

TEST(ApplyOption, StoresWhatItParsed) {
    Options o = run({"--mission", "1_000", "--view", "2", "--difficulty", "hard", "--size", "1920x1080",
                     "--fps", "0", "--fov", "34", "--ui-scale", "100", "--msaa", "8", "--filter",
                     "trilinear", "--shadows", "low", "--launch-steam", "original", "--watch-from",
                     "0.5,-1,2", "--editor-link-port", "1", "--seed", "18446744073709551615",
                     "--screenshot-ticks", "0", "--mods", " a,b "});
    EXPECT_EQ(o.mission, 1000);
    EXPECT_EQ(o.view, StartView::no_cockpit);
    EXPECT_EQ(o.difficulty, Difficulty::hard);
    EXPECT_EQ(o.size, FrameSize::ofPixels(1920, 1080));
    EXPECT_EQ(o.frame_rate, 0.0f);
    EXPECT_EQ(o.field_of_view, 34.0f);
    EXPECT_EQ(o.ui_scale, 100);
    EXPECT_EQ(o.samples, 8);
    EXPECT_EQ(o.filter, TextureFilter::trilinear);
    EXPECT_EQ(o.shadows, ShadowQuality::low);
    EXPECT_EQ(o.launch_steam, LaunchSteam::original);
    EXPECT_EQ(o.watch_from, (std::array<float, 3>{0.5f, -1.0f, 2.0f}));
    EXPECT_EQ(o.editor_link_port, 1);
    EXPECT_EQ(o.seed, 18446744073709551615u);
    EXPECT_EQ(o.screenshot_ticks, 2u);
    EXPECT_EQ(o.mods, " a,b ");  // kept untrimmed; the mods split it
    EXPECT_EQ(run({"--size", "50%"}).size, FrameSize::ofPercent(50));
}

TEST(ApplyOption, MusicNoneLeavesNoMusic) {
    EXPECT_FALSE(run({"--music", "a.ogg", "--music", "none"}).music);
    EXPECT_EQ(run({"--music", "None"}).music, "None");
}

TEST(ApplyOption, ModsAcceptsSixtyFourEntriesNotSixtyFive) {
    std::string list = "m";
    for (int i = 1; i < 64; ++i) list += ",m";
    EXPECT_EQ(parse({"--mods", list}).kind, Kind::run);
    list += ",m";
    EXPECT_EQ(parse({"--mods", list}).kind, Kind::error);
}

TEST(ApplyOption, SwitchesWithoutValues) {
    struct Case {
        std::string_view option;
        bool Options::*field;
        bool expected;
    };
    const Case cases[] = {
        {"--no-pause-menu", &Options::pause_menu, false},
        {"--skip-launch", &Options::skip_launch, true},
        {"--fullscreen", &Options::fullscreen, true},
        {"--no-vsync", &Options::vsync, false},
        {"--16-bit", &Options::sixteen_bit, true},
        {"--no-bloom", &Options::bloom, false},
        {"--no-dither", &Options::dither, false},
        {"--no-pixel-lighting", &Options::pixel_lighting, false},
        {"--gamma-space", &Options::linear_light, false},
        {"--no-materials", &Options::materials, false},
        {"--no-cockpit-shadows", &Options::cockpit_shadows, false},
        {"--no-smooth-motion", &Options::smooth_motion, false},
        {"--few-shot-lights", &Options::shot_lights, false},
        {"--baked-lights", &Options::real_lights, false},
        {"--bitmap-fonts", &Options::outline_fonts, false},
        {"--uncompressed-textures", &Options::texture_compression, false},
        {"--no-mod-effects", &Options::mod_effects, false},
        {"--no-mods", &Options::use_mods, false},
        {"--no-intro", &Options::intro, false},
        {"--developer-mode", &Options::developer_mode, true},
        {"--editor-link", &Options::editor_link, true},
        {"--no-update-check", &Options::update_check, false},
        {"--original", &Options::original, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option));
        Options o = run({c.option});
        EXPECT_EQ(o.*c.field, c.expected);
        // Nothing else besides the switch changes (--original aside).
        if (c.option != "--original") {
            Options expected = default_options;
            expected.*c.field = c.expected;
            EXPECT_EQ(o, expected);
        }
    }
}

TEST(Original, SetsTheOriginalLookAndLeavesTheRestAlone) {
    Options o = run({"--fullscreen", "--fps", "30", "--fov", "50", "--size", "640x480", "--original"});
    EXPECT_TRUE(o.original);
    EXPECT_EQ(o.size, FrameSize::ofPercent(100));
    EXPECT_TRUE(o.sixteen_bit);
    EXPECT_EQ(o.samples, 1);
    EXPECT_EQ(o.filter, TextureFilter::original);
    EXPECT_FALSE(o.bloom || o.dither || o.pixel_lighting || o.linear_light || o.materials);
    EXPECT_EQ(o.shadows, ShadowQuality::off);
    EXPECT_TRUE(o.cockpit_shadows);
    EXPECT_FALSE(o.smooth_motion || o.shot_lights || o.real_lights || o.outline_fonts);
    EXPECT_EQ(o.launch_steam, LaunchSteam::original);
    for (unsigned i = 0; i < original_look_count; ++i) {
        EXPECT_TRUE(o.original_look.has(static_cast<OriginalLook>(i)));
    }
    ASSERT_TRUE(o.sound);
    EXPECT_EQ(o.sound->mix.kind, SoundMix::Kind::original);
    EXPECT_FALSE(o.sound->compressor);
    // Untouched by --original.
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.frame_rate, 30.0f);
    EXPECT_EQ(o.field_of_view, 50.0f);
    EXPECT_TRUE(o.texture_compression && o.mod_effects);
}

TEST(Original, OptionsBeforeItAreOverriddenAndOptionsAfterItWin) {
    EXPECT_TRUE(run({"--no-vsync", "--original"}).vsync);
    EXPECT_FALSE(run({"--original", "--no-vsync"}).vsync);
    EXPECT_EQ(run({"--original", "--shadows", "high"}).shadows, ShadowQuality::high);
}

TEST(SoundOptions, HrtfAfterOriginalGivesTheOwnMixWithItsDefaults) {
    Options o = run({"--original", "--hrtf"});
    ASSERT_TRUE(o.sound);
    EXPECT_EQ(o.sound->mix.kind, SoundMix::Kind::own);
    OwnMix expected;
    expected.hrtf = HrtfMode::on;
    EXPECT_EQ(o.sound->mix.own, expected);
    EXPECT_FALSE(o.sound->compressor);

    o = run({"--no-reverb", "--no-hrtf"});
    EXPECT_EQ(o.sound->mix.own.hrtf, HrtfMode::off);
    EXPECT_FALSE(o.sound->mix.own.reverb);
}

TEST(SoundOptions, NoCompressorKeepsOnlyTheLimiter) {
    Compressor expected;
    expected.ratio = 1.0f;
    expected.makeup_db = 0.0f;
    EXPECT_EQ(run({"--original", "--no-compressor"}).sound->compressor, expected);
    EXPECT_EQ(run({"--no-compressor"}).sound->compressor, expected);
}

TEST(SoundOptions, NothingBringsTheSoundBackAfterNoSound) {
    for (auto args : std::vector<std::vector<std::string_view>>{
             {"--no-sound", "--hrtf"}, {"--hrtf", "--no-sound"}, {"--no-sound", "--no-compressor"},
             {"--no-sound", "--original", "--no-reverb"}}) {
        EXPECT_FALSE(run(args).sound);
    }
}

TEST(ValueParsers, WholeNumbers) {
    EXPECT_EQ(parseSigned("-2147483648", INT32_MIN, INT32_MAX), INT32_MIN);
    EXPECT_FALSE(parseSigned("-2147483649", INT32_MIN, INT32_MAX));
    EXPECT_FALSE(parseSigned("2147483648", INT32_MIN, INT32_MAX));
    EXPECT_EQ(parseSigned("-9223372036854775808", INT64_MIN, INT64_MAX), INT64_MIN);
    EXPECT_EQ(parseSigned("+1_000", 0, 5000), 1000);
    EXPECT_FALSE(parseSigned("+", 0, 5));
    EXPECT_FALSE(parseSigned("--1", -5, 5));
    EXPECT_EQ(parseUnsigned("-0", 5), 0u);
    EXPECT_FALSE(parseUnsigned("-1", 5));
}
