#include "startup/settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/files.h"
#include "formats/game_folder_file.h"
#include "startup/options.h"
#include "support/fifo.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

using namespace startup;
namespace fs = std::filesystem;

namespace {

// Applies one [Obrynth] text to the defaults, and gives the record with what was logged.
struct Applied {
    Options options;
    std::string log;
};

Applied applyText(const std::string& obrynth_lines, const Options& start = default_options) {
    std::string text = "[KeyConfig]\nFire=57\n[Obrynth]\n" + obrynth_lines;
    Applied result{start, {}};
    const test_support::LogCapture log;
    applyObrynthSettings(text, result.options);
    result.log = log.text();
    return result;
}

std::string leftOut(std::string_view key, std::string_view value, std::string_view description) {
    std::string line = writeSettingLeftOut(key, value, description);
    line.pop_back();
    return line;
}

class GameFolder : public testing::Test {
protected:
    void SetUp() override {
        auto folder = formats::Folder::open(dir_.path().string());
        ASSERT_TRUE(folder.ok());
        folder_ = std::move(*folder);
    }
    void TearDown() override { folder_.close(); }
    void write(const std::string& name, const std::string& bytes) { dir_.write(name, bytes); }
    std::string read(const std::string& name) { return test_support::readText(dir_.path() / name); }
    std::vector<std::string> names() {
        std::vector<std::string> result;
        for (const auto& entry : fs::directory_iterator(dir_.path())) result.push_back(entry.path().filename());
        std::sort(result.begin(), result.end());
        return result;
    }
    // Runs `f` and gives what it logged.
    template <typename F>
    std::string logged(F&& f) {
        const test_support::LogCapture log;
        f();
        return log.text();
    }

    test_support::TempFolder dir_;
    formats::Folder folder_;
};

std::span<const std::uint8_t> bytesOf(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

TEST(SettingsTable, HoldsTheTwentyEightKeysInOrder) {
    const std::vector<std::string_view> keys = {
        "Original", "Fullscreen", "Size", "FrameRate", "Vsync", "FieldOfView", "UiScale",
        "SixteenBit", "Samples", "Filter", "Bloom", "Dither", "PixelLighting", "LinearLight",
        "Materials", "Shadows", "CockpitShadows", "SmoothMotion", "ShotLights", "RealLights",
        "OutlineFonts", "ModEffects", "Hrtf", "Reverb", "Compressor", "UpdateCheck",
        "DeveloperMode", "TextureCompression"};
    ASSERT_EQ(settings_table.size(), keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(settings_table[i].key, keys[i]);
}

TEST(ObrynthKeys, AcceptedAndRefusedValues) {
    struct Case {
        std::string_view line;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"Vsync=0", true},        {"Vsync=5", true},         {"Vsync=-1", true},
        {"Vsync=1_0", true},      {"Vsync=yes", false},      {"Vsync=", false},
        {"Vsync=2147483648", false}, {"Vsync=-2147483648", true},
        {"Samples=8", true},      {"Samples=3", false},      {"Samples=16", false},
        {"UiScale=50", true},     {"UiScale=100", true},     {"UiScale=49", false},
        {"UiScale=101", false},   {"UiScale=300", false},
        {"FieldOfView=34", true}, {"FieldOfView=94", true},  {"FieldOfView=33.9", false},
        {"FieldOfView=nan", false},
        {"FrameRate=0", true},    {"FrameRate=10000", true}, {"FrameRate=10000.5", false},
        {"FrameRate=-1", false},
        {"Filter=crisp", true},   {"Filter=Crisp", false},   {"Filter=original", true},
        {"Shadows=low", true},    {"Shadows=LOW", false},
        {"Size=50%", true},       {"Size=1920x1080", true},  {"Size=0%", false},
        {"Size=1920X1080", false},
        {"Hrtf=auto", true},      {"Hrtf=on", true},         {"Hrtf=off", true},
        {"Hrtf=1", false},
        {"Compressor=0", true},   {"Compressor=x", false},   {"Original=0", true},
        {"Original=on", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.line));
        Applied a = applyText(std::string(c.line) + "\n");
        EXPECT_EQ(a.log.empty(), c.accepted) << a.log;
        if (!c.accepted) {
            // A refused value leaves the record as it was.
            EXPECT_EQ(a.options, default_options);
            std::size_t equals = c.line.find('=');
            std::string_view key = c.line.substr(0, equals);
            auto row = std::find_if(settings_table.begin(), settings_table.end(),
                                    [&](const SettingRow& r) { return r.key == key; });
            ASSERT_NE(row, settings_table.end());
            EXPECT_NE(a.log.find(leftOut(key, c.line.substr(equals + 1), row->description)),
                      std::string::npos)
                << a.log;
            EXPECT_NE(a.log.find("(settings)"), std::string::npos) << a.log;
        }
    }
}

TEST(ObrynthKeys, TheWarningQuotesTheValueAsRead) {
    EXPECT_EQ(writeSettingLeftOut("Vsync", "yes", "1 or 0"),
              "[Obrynth] Vsync=yes is left out: it takes 1 or 0\n");
    Applied a = applyText("Samples = \"3\" \n");
    EXPECT_NE(a.log.find("[Obrynth] Samples=3 is left out: it takes 1, 2, 4 or 8"), std::string::npos)
        << a.log;
}

TEST(ObrynthKeys, SetTheirFields) {
    Applied a = applyText(
        "fullscreen=1\nSize=1280x720\nFrameRate=0\nVsync=0\nFieldOfView=70\nUiScale=100\n"
        "SixteenBit=7\nSamples=2\nFilter=trilinear\nBloom=0\nDither=0\nPixelLighting=0\n"
        "LinearLight=0\nMaterials=0\nShadows=low\nCockpitShadows=0\nSmoothMotion=0\nShotLights=0\n"
        "RealLights=0\nOutlineFonts=0\nModEffects=0\nHrtf=off\nReverb=0\nCompressor=0\n"
        "UpdateCheck=0\nDeveloperMode=1\nTextureCompression=0\n");
    EXPECT_EQ(a.log, "");
    const Options& o = a.options;
    EXPECT_TRUE(o.fullscreen);
    EXPECT_EQ(o.size, FrameSize::ofPixels(1280, 720));
    EXPECT_EQ(o.frame_rate, 0.0f);
    EXPECT_FALSE(o.vsync);
    EXPECT_EQ(o.field_of_view, 70.0f);
    EXPECT_EQ(o.ui_scale, 100);
    EXPECT_TRUE(o.sixteen_bit);
    EXPECT_EQ(o.samples, 2);
    EXPECT_EQ(o.filter, TextureFilter::trilinear);
    EXPECT_FALSE(o.bloom || o.dither || o.pixel_lighting || o.linear_light || o.materials);
    EXPECT_EQ(o.shadows, ShadowQuality::low);
    EXPECT_FALSE(o.cockpit_shadows || o.smooth_motion || o.shot_lights || o.real_lights);
    EXPECT_FALSE(o.outline_fonts || o.mod_effects || o.update_check || o.texture_compression);
    EXPECT_TRUE(o.developer_mode);
    ASSERT_TRUE(o.sound);
    EXPECT_EQ(o.sound->mix.own.hrtf, HrtfMode::off);
    EXPECT_FALSE(o.sound->mix.own.reverb);
    Compressor limiter_only;
    limiter_only.ratio = 1.0f;
    limiter_only.makeup_db = 0.0f;
    EXPECT_EQ(o.sound->compressor, limiter_only);
    // Keys that aren't the engine's, and keys of other sections, change nothing.
    EXPECT_FALSE(o.original);
}

TEST(ObrynthKeys, AQuotedSwitchTurnsOn) {
    EXPECT_TRUE(applyText("Fullscreen=\"1\"\n").options.fullscreen);
    EXPECT_TRUE(applyText("Fullscreen='1'\n").options.fullscreen);
}

TEST(ObrynthKeys, LaterRowsOverrideWhatOriginalSet) {
    Applied a = applyText("Shadows=high\nOriginal=1\nCompressor=1\n");
    EXPECT_TRUE(a.options.original);
    EXPECT_EQ(a.options.shadows, ShadowQuality::high);  // the row order counts, not the file's
    EXPECT_EQ(a.options.sound->mix.kind, SoundMix::Kind::original);
    EXPECT_EQ(a.options.sound->compressor, Compressor{});

    Options hrtf = applyText("Original=1\nHrtf=on\n").options;
    EXPECT_EQ(hrtf.sound->mix.kind, SoundMix::Kind::own);
    EXPECT_EQ(hrtf.sound->mix.own.hrtf, HrtfMode::on);
    EXPECT_TRUE(hrtf.sound->mix.own.reverb);
    EXPECT_FALSE(hrtf.sound->compressor);

    // Original=0 changes nothing.
    EXPECT_EQ(applyText("Original=0\n").options, default_options);
}

TEST(ObrynthKeys, ARefusedValueDoesNotStopTheRowsAfterIt) {
    Applied a = applyText("Vsync=maybe\nSamples=3\nBloom=0\n");
    EXPECT_TRUE(a.options.vsync);
    EXPECT_EQ(a.options.samples, 4);
    EXPECT_FALSE(a.options.bloom);
    EXPECT_NE(a.log.find("Vsync=maybe"), std::string::npos);
    EXPECT_NE(a.log.find("Samples=3"), std::string::npos);
}

TEST(ObrynthKeys, SoundRowsAcceptButChangeNothingWithoutSound) {
    Options no_sound = default_options;
    no_sound.sound.reset();
    Applied a = applyText("Hrtf=on\nReverb=0\nCompressor=1\n", no_sound);
    EXPECT_EQ(a.log, "");
    EXPECT_EQ(a.options, no_sound);
    EXPECT_NE(applyText("Hrtf=yes\n", no_sound).log, "");
}

TEST(ObrynthKeys, TheCommandLineWinsOverTheSettings) {
    Options settings = applyText("Samples=2\nFullscreen=1\n").options;
    std::vector<std::string_view> args = {"--msaa", "8"};
    OptionsParseResult r = parseOptions(args, settings);
    ASSERT_EQ(r.kind, OptionsParseResult::Kind::run);
    EXPECT_EQ(r.options.samples, 8);
    EXPECT_TRUE(r.options.fullscreen);
}

TEST_F(GameFolder, ReadsTheSettingsFileWhateverItsLetterCase) {
    write("ORVESSA.INI", "[Obrynth]\r\nVsync=0\r\n");
    core::IniFile settings = readSettingsFile(folder_);
    EXPECT_EQ(settings.text, "[Obrynth]\r\nVsync=0\r\n");
    EXPECT_FALSE(settings.changed);
    EXPECT_FALSE(settings.keep_file);
}

TEST_F(GameFolder, AMissingFileGivesAnEmptyTextAndTheFirstSaveCreatesIt) {
    core::IniFile settings;
    std::string log = logged([&] { settings = readSettingsFile(folder_); });
    EXPECT_EQ(log, "");
    EXPECT_EQ(settings.text, "");
    ASSERT_TRUE(core::setIniValue(settings, "Obrynth", "Vsync", "0").ok());
    log = logged([&] { saveGameSettings(settings, folder_); });
    EXPECT_EQ(log, "");
    EXPECT_FALSE(settings.changed);
    EXPECT_EQ(read("orvessa.ini"), "[Obrynth]\r\nVsync=0\r\n");
    EXPECT_EQ(names(), std::vector<std::string>{"orvessa.ini"});
}

TEST_F(GameFolder, SavingReplacesTheFileAsItIsSpelledAndOnlyWhenChanged) {
    write("Orvessa.Ini", "[KeyConfig]\nFire=57\n");
    core::IniFile settings = readSettingsFile(folder_);
    saveGameSettings(settings, folder_);  // unchanged: nothing written
    ASSERT_TRUE(core::setIniValue(settings, "Obrynth", "Bloom", "0").ok());
    saveGameSettings(settings, folder_);
    EXPECT_EQ(read("Orvessa.Ini"), "[KeyConfig]\nFire=57\n[Obrynth]\nBloom=0\n");
    EXPECT_EQ(names(), std::vector<std::string>{"Orvessa.Ini"});
}

TEST_F(GameFolder, AnUnreadableFileIsWarnedAboutOnceAndNeverReplaced) {
    // A folder where the file should be can't be read as one, whoever runs the test.
    fs::create_directory(dir_ / "orvessa.ini");
    write("orvessa.ini/keep", "the game's own sections");
    core::IniFile settings;
    std::string log = logged([&] { settings = readSettingsFile(folder_); });
    EXPECT_NE(log.find("can't read orvessa.ini, so every setting keeps its default: "), std::string::npos)
        << log;
    EXPECT_EQ(settings.text, "");
    EXPECT_TRUE(settings.keep_file);

    ASSERT_TRUE(core::setIniValue(settings, "Obrynth", "Vsync", "0").ok());
    log = logged([&] {
        saveGameSettings(settings, folder_);
        saveGameSettings(settings, folder_);
        ASSERT_TRUE(core::setIniValue(settings, "Obrynth", "Bloom", "0").ok());
        saveGameSettings(settings, folder_);
        saveGameSettings(settings, folder_, SettingsSave::shutdown);
    });
    // One line about the refused save, none about failed writes: nothing was tried.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_NE(log.find("orvessa.ini"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(dir_ / "orvessa.ini"));
    EXPECT_EQ(read("orvessa.ini/keep"), "the game's own sections");
}

TEST_F(GameFolder, ASettingsFileThatIsAPipeIsRefusedAtOnceAndNeverReplaced) {
    test_support::makeFifo(dir_.path() / "orvessa.ini");
    core::IniFile settings;
    std::string log;
    EXPECT_TRUE(test_support::returnsWithoutWaitingOn({dir_.path() / "orvessa.ini"},
                                                      [&] { log = logged([&] { settings = readSettingsFile(folder_); }); }));
    EXPECT_EQ(log, "warning(settings): can't read orvessa.ini, so every setting keeps its default: NotAFile\n");
    EXPECT_TRUE(settings.keep_file);
    ASSERT_TRUE(core::setIniValue(settings, "Obrynth", "Vsync", "0").ok());
    logged([&] { saveGameSettings(settings, folder_, SettingsSave::shutdown); });
    EXPECT_TRUE(fs::is_fifo(dir_.path() / "orvessa.ini"));
}

TEST_F(GameFolder, AFailedSaveIsTriedAgainAfterTheNextEditAndAtShutdown) {
    write("orvessa.ini", "[Obrynth]\nVsync=1\n");
    core::IniFile settings = readSettingsFile(folder_);
    ASSERT_TRUE(core::setIniValue(settings, "Obrynth", "Vsync", "0").ok());
    // The file turns into a folder under the run: every write fails until it is gone.
    fs::remove(dir_ / "orvessa.ini");
    fs::create_directory(dir_ / "orvessa.ini");

    std::string log = logged([&] {
        saveGameSettings(settings, folder_);
        saveGameSettings(settings, folder_);  // no new edit: no new try, no new warning
    });
    EXPECT_NE(log.find("the settings can't be saved to orvessa.ini: IsDir"), std::string::npos)
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_TRUE(settings.changed);

    log = logged([&] {
        ASSERT_TRUE(core::setIniValue(settings, "Obrynth", "Bloom", "0").ok());
        saveGameSettings(settings, folder_);
    });
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_TRUE(settings.changed);

    fs::remove(dir_ / "orvessa.ini");
    log = logged([&] {
        saveGameSettings(settings, folder_);  // still waiting for an edit
        EXPECT_TRUE(settings.changed);
        saveGameSettings(settings, folder_, SettingsSave::shutdown);
    });
    EXPECT_EQ(log, "");
    EXPECT_FALSE(settings.changed);
    EXPECT_EQ(read("orvessa.ini"), "[Obrynth]\nVsync=0\nBloom=0\n");
    EXPECT_EQ(names(), std::vector<std::string>{"orvessa.ini"});
}

TEST_F(GameFolder, GameFolderFilesAreReplacedWholeInTheirOwnFolder) {
    fs::create_directory(dir_ / "Pilots");
    write("Pilots/PROFILE.BIN", "old");
    ::chmod((dir_ / "Pilots/PROFILE.BIN").c_str(), 0640);
    ASSERT_TRUE(writeGameFolderFile(folder_, "pilots\\profile.bin", bytesOf("new bytes")).ok());
    EXPECT_EQ(read("Pilots/PROFILE.BIN"), "new bytes");
    struct stat info {};
    ASSERT_EQ(::stat((dir_ / "Pilots/PROFILE.BIN").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_ / "Pilots"), fs::directory_iterator{}), 1);

    ASSERT_TRUE(writeGameFolderFile(folder_, "new.txt", bytesOf("")).ok());
    EXPECT_TRUE(fs::exists(dir_ / "new.txt"));
    EXPECT_EQ(read("new.txt"), "");
}

TEST_F(GameFolder, GameFolderFileErrors) {
    struct Case {
        std::string_view path;
        Error expected;
    };
    const Case cases[] = {
        {"missing/orvessa.ini", Error::FileNotFound},
        {"../orvessa.ini", Error::BadPathName},
        {"/tmp/orvessa.ini", Error::BadPathName},
        {"c:orvessa.ini", Error::BadPathName},
        {"a\nb", Error::BadPathName},
        {"", Error::BadPathName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path));
        auto r = writeGameFolderFile(folder_, c.path, bytesOf("x"));
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.expected);
    }
    EXPECT_TRUE(names().empty());
}
