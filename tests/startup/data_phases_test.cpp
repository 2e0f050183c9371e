// The run's data and sound phases on a test-made game folder, between doubles of the phases
// other areas fill: what each phase keeps, how each failure ends the run, and which releases
// run after it, in the list's order.
#include "startup/data_phases.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/ini.h"
#include "engine/run/game_run.h"
#include "formats/files.h"
#include "formats/game_files.h"
#include "game_fixture.h"
#include "startup/options.h"
#include "startup/sandbox_mission.h"
#include "startup/sound_phase.h"
#include "support/log_capture.h"

namespace fs = std::filesystem;
using engine::PhaseOutcome;
using engine::ReleaseStep;
using engine::RunPhase;

namespace {

TEST(DeviceSettings, KeysReadAsTheirLeadingDigitsWithTheirDefaultsWhenMissing) {
    struct Case {
        const char* what;
        std::string_view device;
        bool screenshot;
        startup::DeviceSettings expected;
    };
    const Case cases[] = {
        {"no section", "", false, {}},
        {"geometry detail capped at 2", "Gdetail=7\n", false, {0, 1.0f, true, 2, 2, true}},
        {"texture detail of a letter is 0", "Tdetail=x\n", false, {0, 1.0f, true, 0, 2, true}},
        {"numbers and what follows them", "View=3rd\nGamma=150%\nTransitions=0\nTdetail=1\nGdetail=1\nLmaps=0x\n",
         false, {3, 1.5f, false, 1, 1, false}},
        {"an empty gamma keeps 1.0", "Gamma=\n", false, {}},
        {"a gamma of no number keeps 1.0", "Gamma=bright\n", false, {}},
        {"--screenshot takes the highest detail", "Tdetail=0\nGdetail=0\nLmaps=0\nGamma=80\n", true,
         {0, 0.8f, true, 2, 2, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = c.device.empty() ? std::string("[Sound]\nGdetail=0\n") : "[Device]\n" + std::string(c.device);
        const startup::DeviceSettings d = startup::readDeviceSettings(text, c.screenshot);
        EXPECT_EQ(d.view, c.expected.view);
        EXPECT_FLOAT_EQ(d.gamma, c.expected.gamma);
        EXPECT_EQ(d.transitions, c.expected.transitions);
        EXPECT_EQ(d.texture_detail, c.expected.texture_detail);
        EXPECT_EQ(d.geometry_detail, c.expected.geometry_detail);
        EXPECT_EQ(d.light_maps, c.expected.light_maps);
    }
    EXPECT_EQ(startup::textureSizeCap(0), 128u);
    EXPECT_EQ(startup::textureSizeCap(1), 256u);
    EXPECT_EQ(startup::textureSizeCap(2), std::nullopt);
    EXPECT_EQ(startup::textureSizeCap(9), std::nullopt);
    EXPECT_EQ(startup::leadingNumber("99999999999"), 0xFFFFFFFFu);
}

TEST(ModTexts, NamesFollowTheGamesStringsByKindAndGetTheirNumbers) {
    mods::ModDefinitions d;
    d.guns.entries.resize(1);
    d.guns.entries[0].title = "Gun";
    d.missiles.entries.resize(2);
    d.missiles.entries[0].title = "Missile";
    d.missiles.entries[0].description = "It flies";
    d.missiles.entries[1].description = "Unnamed";
    d.pilots.entries.resize(1);
    d.pilots.entries[0].title = "Ace";
    d.ship_types.entries.resize(2);
    d.ship_types.entries[1].display_name = "Ship";
    const formats::LanguageStrings strings = startup::appendModTexts({"a", "b"}, d);
    EXPECT_EQ(strings, (formats::LanguageStrings{"a", "b", "Ship", "Gun", "Missile", "Ace", "It flies", "Unnamed"}));
    EXPECT_EQ(d.ship_types.entries[0].name_text, std::nullopt);
    EXPECT_EQ(d.ship_types.entries[1].name_text, 3);
    EXPECT_EQ(d.guns.entries[0].name_text_number, 4);
    EXPECT_EQ(d.missiles.entries[0].name_text_number, 5);
    EXPECT_EQ(d.missiles.entries[1].name_text_number, std::nullopt);
    EXPECT_EQ(d.pilots.entries[0].name_text_number, 6);
    EXPECT_EQ(d.pilots.entries[0].faces.name_text_number, 6);
    EXPECT_EQ(d.missiles.entries[0].description_text_number, 7);
    EXPECT_EQ(d.missiles.entries[1].description_text_number, 8);
}

TEST(ModTexts, TheLastNumberIs65535) {
    mods::ModDefinitions d;
    d.guns.entries.resize(2);
    d.guns.entries[0].title = "at 65,535";
    d.guns.entries[1].title = "past it";
    const formats::LanguageStrings strings = startup::appendModTexts(formats::LanguageStrings(65'534, "x"), d);
    EXPECT_EQ(strings.size(), 65'536u);
    EXPECT_EQ(d.guns.entries[0].name_text_number, 65'535);
    EXPECT_EQ(d.guns.entries[1].name_text_number, std::nullopt);
}

// The start-up from the editor link to the sound: the phases other areas fill are doubles that
// make their resources' releases, and `failing` makes one of them fail.
class DataRun {
public:
    DataRun() {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        startup_fixture::makeGame(game_);
    }

    Result<void> runPhases() {
        auto folder = formats::Folder::open(game_.string());
        EXPECT_TRUE(folder);
        game_folder_ = std::move(*folder);
        engine::RunContext run;
        for (std::size_t i = 0; i < engine::startup_phase_count; ++i) {
            const RunPhase phase = static_cast<RunPhase>(i);
            run.phases[i] = [this, phase](engine::RunContext& r) -> Result<PhaseOutcome> {
                if (failing_ == phase) return Error::OutOfMemory;
                if (phase == RunPhase::records && at_records_) at_records_();
                for (const ReleaseStep step : doubleReleases(phase)) r.release.made(step);
                return PhaseOutcome::go_on;
            };
        }
        for (const RunPhase phase : {RunPhase::editor_link, RunPhase::update_check, RunPhase::mods, RunPhase::records,
                                     RunPhase::mods_storage, RunPhase::script_keys, RunPhase::load_scripts,
                                     RunPhase::menu_scripts, RunPhase::window_and_device, RunPhase::shaders,
                                     RunPhase::render_setup})
            for (const ReleaseStep step : doubleReleases(phase)) run.release.setRelease(step, [] {});
        run.phases[static_cast<std::size_t>(RunPhase::intro_and_fonts)] = nullptr;
        // The mods are real: the data phases look under them.
        run.phases[static_cast<std::size_t>(RunPhase::mods)] = [this](engine::RunContext&) -> Result<PhaseOutcome> {
            if (failing_ == RunPhase::mods) return Error::OutOfMemory;
            OBR_TRY(mods::ModList loaded, mods::loadRunMods(game_, settings_.text, true, std::nullopt));
            mod_list_.emplace(std::move(loaded));
            return PhaseOutcome::go_on;
        };
        run.release.setRelease(ReleaseStep::mod_list, [this] { mod_list_.reset(); });

        startup::installDataPhases(run, {&options_, &game_folder_, game_, &settings_, &mod_list_, stderr}, data_);
        startup::SoundPhaseInputs sound_inputs;
        sound_inputs.options = &options_;
        sound_inputs.settings = &settings_;
        startup::installSoundPhase(run, sound_inputs, sound_);

        // Every release that is there says its name when it runs.
        for (std::size_t i = 0; i < engine::release_step_count; ++i) {
            const ReleaseStep step = static_cast<ReleaseStep>(i);
            if (engine::ReleaseList::Release inner = run.release.release(step)) {
                run.release.setRelease(step, [this, step, inner] {
                    released_.emplace_back(engine::releaseStepName(step));
                    inner();
                });
            }
        }
        return engine::runGamePhases(run);
    }

    // What the doubles of the other areas' phases make.
    static std::vector<ReleaseStep> doubleReleases(RunPhase phase) {
        switch (phase) {
        case RunPhase::editor_link: return {ReleaseStep::editor_link};
        case RunPhase::update_check: return {ReleaseStep::update_check};
        case RunPhase::mods: return {ReleaseStep::mod_list};
        case RunPhase::mods_storage: return {ReleaseStep::mods_storage};
        case RunPhase::script_keys: return {ReleaseStep::game_modes, ReleaseStep::option_pages};
        case RunPhase::menu_scripts: return {ReleaseStep::record_edits};
        case RunPhase::window_and_device: return {ReleaseStep::video};
        case RunPhase::render_setup: return {ReleaseStep::script_shaders, ReleaseStep::gpu_resources};
        default: return {};
        }
    }

    test_support::TempFolder folder_;
    const fs::path game_ = folder_.path() / "game";
    startup::Options options_;
    core::IniFile settings_;
    formats::Folder game_folder_;
    std::optional<mods::ModList> mod_list_;
    startup::GameData data_;
    startup::SoundOutput sound_;
    std::optional<RunPhase> failing_;
    std::function<void()> at_records_;  // looks at what the data phases made
    std::vector<std::string> released_;
};

// Every release of a run that reached the intro movies, in the list's order.
const std::vector<std::string> all_releases = {
    "sound_backend", "audio_output", "script_shaders", "gpu_resources", "video",     "record_edits", "game_modes",
    "option_pages",  "mods_storage", "picture_cache",  "game_archive",  "mod_list", "update_check", "editor_link",
    "settings",
};

// The settings' write-back ends every way out.
std::vector<std::string> releasesFrom(std::string_view first) {
    if (first.empty()) return {"settings"};
    std::vector<std::string> out;
    bool on = false;
    for (const std::string& name : all_releases) {
        on = on || name == first;
        if (on) out.push_back(name);
    }
    return out;
}

TEST(DataPhases, ARunGoesThroughToTheFirstPhaseNotBuiltAndReleasesAllInOrder) {
    DataRun t;
    EXPECT_EQ(t.runPhases().error(), Error::NotBuiltYet);
    EXPECT_EQ(t.released_, all_releases);
    EXPECT_FALSE(t.data_.hog);
    EXPECT_FALSE(t.data_.pictures_made);
    EXPECT_FALSE(t.sound_.device);
    ASSERT_TRUE(t.sound_.state);
    EXPECT_EQ(t.sound_.state->backend, nullptr);
    EXPECT_EQ(t.data_.strings, formats::LanguageStrings{"Orvessa"});
    ASSERT_TRUE(t.data_.stats);
    EXPECT_EQ(t.data_.stats->ships.size(), 256u);
    EXPECT_EQ(t.data_.stats->pilots.size(), 194u);
}

TEST(DataPhases, NoPilotStatsReleasesThePictureCacheTheArchiveTheModsTheUpdateCheckAndTheEditorLink) {
    DataRun t;
    fs::remove(t.game_ / "pilotstats.bin");
    EXPECT_EQ(t.runPhases().error(), Error::FileNotFound);
    EXPECT_EQ(t.released_, (std::vector<std::string>{"picture_cache", "game_archive", "mod_list", "update_check", "editor_link", "settings"}));
}

TEST(DataPhases, AFailureAtEachPhaseReturnsItsErrorAndReleasesWhatCameBefore) {
    struct Case {
        const char* what;
        std::function<void(DataRun&)> arrange;
        Error error;
        std::string_view first_release;
    };
    const auto fail = [](RunPhase phase) { return [phase](DataRun& t) { t.failing_ = phase; }; };
    const Case cases[] = {
        {"editor link", fail(RunPhase::editor_link), Error::OutOfMemory, ""},
        {"update check", fail(RunPhase::update_check), Error::OutOfMemory, "editor_link"},
        {"mods", fail(RunPhase::mods), Error::OutOfMemory, "update_check"},
        {"--ship", [](DataRun& t) { t.options_.ship = "300"; }, Error::UnknownShip, "mod_list"},
        {"no archive", [](DataRun& t) { fs::remove(t.game_ / "resource.hog"); }, Error::FileNotFound, "mod_list"},
        {"no texture cache", [](DataRun& t) { fs::remove(t.game_ / "tcachehw.dat"); }, Error::FileNotFound,
         "game_archive"},
        {"texture cache cut short",
         [](DataRun& t) { test_support::writeFile(t.game_ / "tcachehw.dat", core::Bytes(240'011, 0)); },
         Error::Truncated, "game_archive"},
        {"palette from index 1",
         [](DataRun& t) {
             test_support::writeFile(t.game_ / "resource.hog",
                                     fixtures::buildHog({{"palette.tga", startup_fixture::paletteTga(256, 1)}}));
         },
         Error::UnsupportedColorMap, "game_archive"},
        {"no language strings", [](DataRun& t) { fs::remove(t.game_ / "LANGUAGE.DLL"); }, Error::FileNotFound,
         "picture_cache"},
        {"ship stats not whole records",
         [](DataRun& t) { test_support::writeFile(t.game_ / "shipstats.bin", core::Bytes(353, 0)); }, Error::Truncated,
         "picture_cache"},
        {"records", fail(RunPhase::records), Error::OutOfMemory, "picture_cache"},
        {"mods' storage", fail(RunPhase::mods_storage), Error::OutOfMemory, "picture_cache"},
        {"script keys", fail(RunPhase::script_keys), Error::OutOfMemory, "mods_storage"},
        {"load scripts", fail(RunPhase::load_scripts), Error::OutOfMemory, "game_modes"},
        {"menu scripts", fail(RunPhase::menu_scripts), Error::OutOfMemory, "game_modes"},
        {"window and device", fail(RunPhase::window_and_device), Error::OutOfMemory, "record_edits"},
        {"shaders", fail(RunPhase::shaders), Error::OutOfMemory, "video"},
        {"render set-up", fail(RunPhase::render_setup), Error::OutOfMemory, "video"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataRun t;
        c.arrange(t);
        EXPECT_EQ(t.runPhases().error(), c.error);
        EXPECT_EQ(t.released_, releasesFrom(c.first_release));
    }
}

TEST(DataPhases, ThePictureCacheTakesThePalettesFirst256ColoursAndTheTextureDetailsCap) {
    DataRun t;
    test_support::writeFile(t.game_ / "resource.hog",
                            fixtures::buildHog({{"palette.tga", startup_fixture::paletteTga(300)}}));
    t.settings_.text = "[Device]\nTdetail=x\n";
    std::optional<engine::MaterialManager> seen;
    t.at_records_ = [&] {
        seen.emplace();
        seen->palette = t.data_.pictures.palette;
        seen->largest_size = t.data_.pictures.largest_size;
    };
    EXPECT_EQ(t.runPhases().error(), Error::NotBuiltYet);
    ASSERT_TRUE(seen);
    // Colour i is stored i, i + 1, i + 2 as blue, green, red.
    EXPECT_EQ(seen->palette[3], 3);
    EXPECT_EQ(seen->palette[4], 2);
    EXPECT_EQ(seen->palette[5], 1);
    EXPECT_EQ(seen->palette[765], 1);  // 257 in a byte
    EXPECT_EQ(seen->palette[767], 255);
    EXPECT_EQ(seen->largest_size, 128u);
    EXPECT_EQ(t.data_.device.texture_detail, 0u);
}

TEST(DataPhases, ShipIsANumberOrANameOfTheGamesOrTheModsTypes) {
    struct Case {
        const char* what;
        const char* ship;
        std::optional<std::uint16_t> expected;
    };
    const Case cases[] = {
        {"hexadecimal", "0x3", 3},
        {"a game type without a model", "0x10", std::nullopt},
        {"the game's name", "predator", mods::findShipTypeByName("predator", {})},
        {"a mod's type", "257", 257},
        {"past the mods' types", "300", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::LogCapture log;
        DataRun t;
        test_support::writeFile(t.game_ / "mods" / "fleet" / "mod.ini",
                                "[ShipTypes]\na=\nb=\n[ShipType a]\nModel=a.shp\n[ShipType b]\nModel=b.shp\n");
        t.options_.ship = c.ship;
        t.failing_ = RunPhase::records;
        const Result<void> ran = t.runPhases();
        if (c.expected) {
            EXPECT_EQ(errorName(ran.error()), "OutOfMemory");
            EXPECT_EQ(t.data_.player_ship, c.expected);
        } else {
            EXPECT_EQ(ran.error(), Error::UnknownShip);
            EXPECT_TRUE(log.hasLine(
                fmt::format("error: --ship takes a ship type's number or name, such as 0 or predator, not '{}'", c.ship)))
                << log.text();
        }
    }
}

TEST(DataPhases, MissionZeroIsACopyOfTheSandboxUnlessAModTheMissionsFolderOrTheArchiveHasOne) {
    const core::ByteSpan sandbox = startup::sandboxMission();
    const core::Bytes sandbox_bytes(sandbox.begin(), sandbox.end());
    {
        DataRun first;
        first.options_.mission = 0;
        EXPECT_EQ(first.runPhases().error(), Error::NotBuiltYet);
        EXPECT_EQ(first.data_.start_mission, sandbox_bytes);
        // The run's script writes into its mission; the next load (an F2 or F3 restart's) still
        // gets the sandbox whole.
        std::fill(first.data_.start_mission.begin(), first.data_.start_mission.end(), std::uint8_t{0xAB});
        const formats::HogArchive hog = *formats::openHogArchive(first.game_, "resource.hog");
        formats::StartMissionContext context;
        context.sandbox = startup::sandboxMission();
        const Result<core::Bytes> again =
            formats::loadStartMission(first.game_folder_, formats::GameFiles{&hog, nullptr}, 0, false, context);
        ASSERT_TRUE(again.ok()) << errorName(again.error());
        EXPECT_EQ(*again, sandbox_bytes);
    }
    struct Case {
        const char* what;
        std::function<void(const fs::path& game)> arrange;
        std::string_view bytes;
    };
    const Case cases[] = {
        {"a mod's", [](const fs::path& game) { test_support::writeFile(game / "mods" / "Fleet" / "mission0.dte", "mod"); },
         "mod"},
        {"a loose one", [](const fs::path& game) { test_support::writeFile(game / "missions" / "MISSION0.DTE", "loose"); },
         "loose"},
        {"the archive's",
         [](const fs::path& game) {
             test_support::writeFile(game / "resource.hog",
                                     fixtures::buildHog({{"palette.tga", startup_fixture::paletteTga()},
                                                         {"mission0.dte", fixtures::bytesOf("archive")}}));
         },
         "archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataRun t;
        t.options_.mission = 0;
        c.arrange(t.game_);
        EXPECT_EQ(t.runPhases().error(), Error::NotBuiltYet);
        EXPECT_EQ(t.data_.start_mission, fixtures::bytesOf(c.bytes));
    }
}

TEST(DataPhases, WithoutItacStringsOneWarningAndTheRunGoesOn) {
    {
        test_support::LogCapture log;
        DataRun t;
        fs::remove(t.game_ / "ITACLANG.DLL");
        EXPECT_EQ(t.runPhases().error(), Error::NotBuiltYet);
        EXPECT_TRUE(t.data_.itac_strings.empty());
        EXPECT_TRUE(log.hasLine("warning: can't read ITACLANG.DLL: FileNotFound")) << log.text();
        const std::string text = log.text();
        EXPECT_EQ(text.find("ITACLANG"), text.rfind("ITACLANG")) << "one warning";
    }
    DataRun t;
    EXPECT_EQ(t.runPhases().error(), Error::NotBuiltYet);
    EXPECT_EQ(t.data_.itac_strings, formats::LanguageStrings{"ITAC"});
}

}  // namespace
