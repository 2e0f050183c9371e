// The synthetic game folder the build makes: the engine takes it as a game, every file of the game
// files table opens with its own reader, a second build gives the same bytes, and a run under a
// display goes through every built phase without a missing file.
#include <openssl/evp.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "engine/game/gameobj/objects.h"
#include "engine/kelvane/kvtexture/material_manager.h"
#include "engine/sound/bank_sounds.h"
#include "formats/files.h"
#include "formats/font.h"
#include "formats/force_effect.h"
#include "formats/game_files.h"
#include "formats/hog.h"
#include "formats/language.h"
#include "formats/mission_bind.h"
#include "formats/palette_picture.h"
#include "formats/picture.h"
#include "formats/png.h"
#include "formats/shp.h"
#include "formats/sprite.h"
#include "formats/wave.h"
#include "game_folder_builder.h"
#include "mods/game_tables.h"
#include "mods/mod_definitions.h"
#include "mods/stats_tables.h"
#include "program_run.h"
#include "startup/game_files.h"
#include "startup/game_folder.h"
#include "support/game_copy.h"
#include "support/game_writers.h"
#include "support/temp_folder.h"
#include "tool/context.h"
#include "tool/tool.h"

namespace fs = std::filesystem;
using core::Bytes;
using startup::GameFileCheck;
using startup::GameFilePlace;
using startup::GameFileRow;

namespace {

Bytes readBytes(const fs::path& file) {
    std::ifstream f(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string sha256(const Bytes& bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr);
    std::string text;
    for (unsigned int i = 0; i < size; ++i) text += fmt::format("{:02x}", digest[i]);
    return text;
}

// "path size sha256" a line, paths relative and sorted.
std::string manifest(const fs::path& root) {
    std::vector<std::string> lines;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const Bytes bytes = readBytes(e.path());
        lines.push_back(fmt::format("{} {} {}", fs::relative(e.path(), root).generic_string(), bytes.size(), sha256(bytes)));
    }
    std::sort(lines.begin(), lines.end());
    std::string out;
    for (const std::string& line : lines) out += line + "\n";
    return out;
}

std::string golden(std::string_view name) {
    return test_support::readText(fs::path(OBR_TEST_DATA) / "startup" / "game_folder" / name);
}

struct ToolRun {
    int status = -1;
    std::string out, err;
};
ToolRun runTool(const std::vector<std::string>& words) {
    std::vector<std::string_view> views(words.begin(), words.end());
    ToolRun run;
    tool::OutputWriter o = tool::OutputWriter::toString(&run.out);
    tool::OutputWriter e = tool::OutputWriter::toString(&run.err);
    run.status = tool::toolMain(views, o, e, false);
    return run;
}

const fs::path& game() {
    static const fs::path path = test_support::builtGameFolder();
    return path;
}

// The archive the run opens, for the readers that go through the game-file layer.
struct OpenGame {
    formats::HogArchive hog;
    formats::GameFiles files() const { return {&hog, nullptr}; }
};
OpenGame openGame() {
    Result<formats::HogArchive> hog = formats::openHogArchive(game(), std::string(startup::game_file::resource_hog));
    EXPECT_TRUE(hog.ok()) << errorName(hog.error());
    return OpenGame{hog ? std::move(*hog) : formats::HogArchive{}};
}

std::string folderPath(std::string_view name) {
    std::string path(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

}  // namespace

TEST(GameFolderFixture, TheEngineTakesItForTheGame) {
    Result<formats::Folder> here = formats::Folder::open("/");
    ASSERT_TRUE(here.ok());
    Result<startup::GameFolderCheck> check = startup::checkGameFolder(*here, game().string());
    ASSERT_TRUE(check.ok()) << errorName(check.error());
    EXPECT_EQ(check->kind, startup::GameFolderCheck::Kind::holds_game) << check->missing_file;
}

TEST(GameFolderFixture, BuildingAgainGivesTheSameBytesAndTheGoldenManifest) {
    test_support::TempFolder dir;
    std::string fault;
    Result<void> built = game_folder_builder::buildGameFolder(OBR_GAME_SOURCES, dir.path() / "game", fault);
    ASSERT_TRUE(built.ok()) << fault;
    const std::string again = manifest(dir.path() / "game");
    EXPECT_EQ(again, manifest(game()));
    // The manifest moves only with the sources: a change here is a change of what the folder holds.
    EXPECT_EQ(again, golden("manifest.txt"));
    std::uint64_t total = 0;
    for (const auto& e : fs::recursive_directory_iterator(game()))
        if (e.is_regular_file()) total += e.file_size();
    EXPECT_LT(total, 4u << 20);
    // The builder leaves nothing of its work beside the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(GameFolderFixture, ABuildIntoAFolderThatIsThereOrFromMissingSourcesIsRefused) {
    test_support::TempFolder dir;
    std::string fault;
    fs::create_directories(dir.path() / "there");
    EXPECT_EQ(game_folder_builder::buildGameFolder(OBR_GAME_SOURCES, dir.path() / "there", fault).error(), Error::Invalid);
    EXPECT_NE(fault.find("is there already"), std::string::npos) << fault;
    fault.clear();
    EXPECT_EQ(game_folder_builder::buildGameFolder(dir.path() / "none", dir.path() / "game", fault).error(), Error::Invalid);
    EXPECT_NE(fault, "");
    EXPECT_FALSE(fs::exists(dir.path() / "game"));
    EXPECT_FALSE(fs::exists(dir.path() / "game.parts"));
}

TEST(GameFolderFixture, ItsSourcesAreAllText) {
    for (const auto& e : fs::recursive_directory_iterator(fs::path(OBR_GAME_SOURCES).parent_path())) {
        if (!e.is_regular_file()) continue;
        const Bytes bytes = readBytes(e.path());
        const bool text = std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b >= 0x20 || b == '\n' || b == '\t' || b == '\r'; });
        EXPECT_TRUE(text) << e.path() << " is not text";
    }
}

// Each row of the game files table, through the reader of its phase.
TEST(GameFolderFixture, EveryFileOfTheTableOpensWithItsReader) {
    const OpenGame opened = openGame();
    const formats::GameFiles files = opened.files();
    engine::MaterialManager pictures;
    ASSERT_TRUE(engine::setTextureCache(pictures, readBytes(game() / std::string(startup::game_file::texture_cache))).ok());
    pictures.look_in_mods = false;
    std::set<std::string> textures;
    for (const GameFileRow& row : startup::gameFileRows()) {
        SCOPED_TRACE(fmt::format("phase {}: {}", row.phase, row.name));
        if (row.place == GameFilePlace::texture_cache) {
            Result<engine::TextureImage*> image = engine::loadMaterialImage(pictures, row.name, std::nullopt);
            ASSERT_TRUE(image.ok());
            EXPECT_NE(*image, nullptr);
            textures.insert(engine::materialKey(row.name, std::nullopt));
            continue;
        }
        Bytes bytes;
        if (row.place == GameFilePlace::archive) {
            Result<Bytes> read = formats::readGameFile(files, row.name);
            ASSERT_TRUE(read.ok()) << errorName(read.error());
            bytes = std::move(*read);
        } else {
            const fs::path path = game() / folderPath(row.name);
            ASSERT_TRUE(fs::exists(path));
            bytes = readBytes(path);
        }
        const std::string path = folderPath(row.name);
        const std::string_view base = formats::baseName(path);
        switch (row.check) {
        case GameFileCheck::hog: {
            Result<formats::HogArchive> hog = formats::openHogArchive(game(), folderPath(row.name));
            ASSERT_TRUE(hog.ok()) << errorName(hog.error());
            EXPECT_FALSE(hog->entries.empty());
            break;
        }
        case GameFileCheck::texture_cache: {
            Result<formats::TextureCacheIndex> index = formats::openTextureCache(bytes);
            ASSERT_TRUE(index.ok()) << errorName(index.error());
            break;
        }
        case GameFileCheck::palette: {
            Result<formats::PngPalette> palette = formats::readPalettePicture(bytes);
            ASSERT_TRUE(palette.ok()) << errorName(palette.error());
            for (std::size_t i = 0; i < 256; ++i)
                EXPECT_NE((*palette)[3 * i] | (*palette)[3 * i + 1] | (*palette)[3 * i + 2], 0) << "entry " << i << " is black";
            break;
        }
        case GameFileCheck::language_dll: {
            Result<formats::LanguageStrings> strings = formats::readLanguageStrings(nullptr, game(), row.name);
            ASSERT_TRUE(strings.ok()) << errorName(strings.error());
            EXPECT_EQ(strings->size(), 2000u);
            for (const std::uint32_t id : {1u, 190u, 810u, 1461u, 2000u})
                EXPECT_EQ(formats::languageString(*strings, id), fmt::format("text {}", id));
            break;
        }
        case GameFileCheck::stats: {
            Result<std::vector<formats::StatsRecord>> records = formats::readStatsRecords(bytes);
            ASSERT_TRUE(records.ok()) << errorName(records.error());
            const auto kinds = formats::statsTableKinds();
            const auto kind = std::find_if(kinds.begin(), kinds.end(), [&](const formats::StatsTableKind& k) { return k.file_name == base; });
            ASSERT_NE(kind, kinds.end());
            EXPECT_EQ(records->size(), kind->game_entries);
            break;
        }
        case GameFileCheck::text: EXPECT_FALSE(bytes.empty()); break;
        case GameFileCheck::font: {
            Result<formats::FontLayout> font = formats::checkFont(bytes);
            ASSERT_TRUE(font.ok()) << errorName(font.error());
            Result<formats::Font> loaded = formats::loadFont(files, row.name, nullptr);
            ASSERT_TRUE(loaded.ok()) << errorName(loaded.error());
            formats::deinitFont(*loaded);
            break;
        }
        case GameFileCheck::picture: {
            Result<formats::RgbPicture> picture = formats::loadTgaPicture(files, row.name);
            ASSERT_TRUE(picture.ok()) << errorName(picture.error());
            if (base == startup::game_file::star_map) {
                EXPECT_EQ(picture->width, 360);
                EXPECT_EQ(picture->height, 360);
            }
            if (base == startup::game_file::sky_reference) {
                EXPECT_EQ(picture->width, 256);
                EXPECT_EQ(picture->height, 256);
            }
            break;
        }
        case GameFileCheck::sprite_set: {
            Result<formats::SpriteSet> set = formats::openSpriteSet(bytes);
            ASSERT_TRUE(set.ok()) << errorName(set.error());
            const std::vector<formats::SpriteBlockKind> kinds = formats::classifySpriteBlocks(*set);
            ASSERT_FALSE(kinds.empty());
            EXPECT_EQ(kinds.back(), formats::SpriteBlockKind::palette);
            EXPECT_EQ(std::count(kinds.begin(), kinds.end(), formats::SpriteBlockKind::shape), static_cast<std::ptrdiff_t>(kinds.size() - 1));
            if (base == startup::game_file::hud_sprites) {
                EXPECT_EQ(kinds.size(), 120u);
            }
            break;
        }
        case GameFileCheck::model: {
            Result<formats::ShpModel> model = formats::readShpModel(bytes);
            ASSERT_TRUE(model.ok()) << errorName(model.error());
            break;
        }
        case GameFileCheck::sound_bank: {
            const std::optional<engine::SoundBank> bank = engine::loadSoundBank(engine::BankLoader{&files}, row.name);
            ASSERT_TRUE(bank.has_value());
            ASSERT_FALSE(bank->directory.entries.empty());
            for (std::size_t n = 0; n < bank->directory.entries.size(); ++n)
                EXPECT_TRUE(formats::parseWave(formats::soundBankSound(bank->directory, n)).ok()) << "sound " << n;
            break;
        }
        case GameFileCheck::force_effect: {
            Result<std::vector<formats::ForceEffectNode>> nodes = formats::parseForceEffect(bytes);
            ASSERT_TRUE(nodes.ok()) << errorName(nodes.error());
            EXPECT_FALSE(nodes->empty());
            break;
        }
        case GameFileCheck::mission: {
            Result<formats::BoundMission> bound = formats::bindMissionFile(bytes);
            ASSERT_TRUE(bound.ok()) << errorName(bound.error());
            EXPECT_TRUE(bound->parts[0].exists);
            break;
        }
        case GameFileCheck::music: EXPECT_TRUE(formats::parseWave(bytes).ok()); break;
        case GameFileCheck::texture: break;
        }
    }
    EXPECT_EQ(textures.size(), 84u);
    // Nothing but what the table names is in the cache.
    EXPECT_EQ(pictures.cache.textures.size(), textures.size());
}

// The mission's ship types have models named by the engine's own table, with their guns, and the
// player's type its cockpit; so do the shell and the effects' types.
TEST(GameFolderFixture, TheMissionsShipTypesHaveModelsWithGuns) {
    const OpenGame opened = openGame();
    for (const std::uint32_t type : {0u, 43u}) {
        SCOPED_TRACE(type);
        const std::optional<std::string> file = mods::gameShipTypeModelFile(type);
        ASSERT_TRUE(file.has_value());
        Result<Bytes> bytes = formats::readGameFile(opened.files(), *file);
        ASSERT_TRUE(bytes.ok());
        Result<formats::ShpModel> model = formats::readShpModel(*bytes);
        ASSERT_TRUE(model.ok()) << errorName(model.error());
        std::size_t muzzles = 0;
        for (const formats::ModelPart& part : model->parts)
            for (const formats::ShpAttachment& a : part.attachments)
                muzzles += a.kind() == static_cast<std::uint32_t>(formats::AttachmentKind::gun_muzzle);
        EXPECT_EQ(muzzles, 2u);
    }
    // The shell and the effects' ship types that have a model file.
    for (std::uint32_t type : {177u, 78u, 91u, 178u, 182u}) {
        SCOPED_TRACE(type);
        const std::optional<std::string> file = mods::gameShipTypeModelFile(type);
        if (!file) continue;
        Result<Bytes> bytes = formats::readGameFile(opened.files(), *file);
        ASSERT_TRUE(bytes.ok());
        EXPECT_TRUE(formats::readShpModel(*bytes).ok());
    }
    const std::optional<engine::CockpitEntry> cockpit = engine::shipTypeModelInfo(0);
    ASSERT_TRUE(cockpit.has_value());
    Result<Bytes> bytes = formats::readGameFile(opened.files(), cockpit->model);
    ASSERT_TRUE(bytes.ok());
    EXPECT_TRUE(formats::readShpModel(*bytes).ok());
}

TEST(GameFolderFixture, TheStatsTablesBuildWithTheGamesSlots) {
    const mods::ModDefinitions none;
    Result<mods::StatsTables> tables = mods::buildStatsTables(mods::StatsSource{nullptr, game()}, none);
    ASSERT_TRUE(tables.ok()) << errorName(tables.error());
    EXPECT_EQ(tables->ships.size(), 256u);
    EXPECT_EQ(tables->guns.size(), 15u);
    EXPECT_EQ(tables->missiles.size(), 11u);
    EXPECT_EQ(tables->pilots.size(), 194u);
    // A ship type without a model has a zero record: no name, no figures.
    for (std::uint32_t type = 0; type < 256; ++type) {
        const bool zero = std::all_of(tables->ships[type].begin(), tables->ships[type].end(), [](std::uint8_t b) { return b == 0; });
        EXPECT_EQ(zero, !mods::gameShipTypeHasModel(type)) << type;
    }
}

// What qvtool lists of the folder, against small goldens.
TEST(GameFolderFixture, QvtoolListsMatchTheirGoldens) {
    struct Case {
        std::vector<std::string> words;
        std::string_view golden;
    };
    const Case cases[] = {
        {{"hog", "ls", (game() / "resource.hog").string()}, "hog_ls.txt"},
        {{"tcache", "ls", (game() / "tcachehw.dat").string()}, "tcache_ls.txt"},
        {{"dte", "ships", (game() / "missions" / "mission99.dte").string()}, "dte_ships.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        const ToolRun run = runTool(c.words);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, golden(c.golden));
    }
}

TEST(GameFolderFixture, EachTestGetsItsOwnWritableCopy) {
    test_support::TempFolder one, two;
    const fs::path a = test_support::copyGameFolder(one);
    const fs::path b = test_support::copyGameFolder(two);
    test_support::writeFile(a / "LANGUAGE.DLL", std::string_view("changed"));
    EXPECT_EQ(manifest(b), manifest(game()));
}

// The language DLL's writer refuses what would lose texts: the reader's list stops at the first
// missing or empty id.
TEST(GameFolderFixture, TheLanguageWriterRefusesHoles) {
    struct Case {
        std::map<std::uint32_t, std::string> strings;
        bool ok;
    };
    const Case cases[] = {
        {{{1, "a"}, {2, "b"}}, true},
        {{{1, "a"}, {3, "c"}}, false},
        {{{2, "b"}}, false},
        {{{1, "a"}, {2, ""}, {3, "c"}}, false},
        {{}, true},
    };
    for (const Case& c : cases) {
        Result<Bytes> dll = game_writers::languageDll(c.strings);
        EXPECT_EQ(dll.ok(), c.ok);
        if (!dll) continue;
        Result<formats::LanguageStrings> read = formats::parseLanguageStrings(*dll);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read->size(), c.strings.size());
    }
}

// Under a display (the suite runs this under Xvfb with lavapipe), the engine starts on the folder,
// flies mission 99 for 100 ticks and leaves its screenshot; its log names no missing game file and
// no error.
TEST(GameFolderRun, FliesMission99AndLeavesItsScreenshot) {
    if (!std::getenv("OBR_GAME_FOLDER_RUN")) GTEST_SKIP() << "runs as xvfb.GameFolderRun";
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display (DISPLAY is not set)";
    test_support::TempFolder dir;
    const fs::path copy = test_support::copyGameFolder(dir);
    const program_run::Outcome outcome = program_run::runProgram(
        dir.path(), {"game", "--mission", "99", "--screenshot", "s.png", "--screenshot-ticks", "100", "--no-mods", "--bitmap-fonts"}, 0,
        display);
    const std::string log = test_support::readText(copy / "obrynth.log");
    if (log.find("SDL_CreateGPUDevice") != std::string::npos) GTEST_SKIP() << "no Vulkan device on this machine";
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(fs::exists(dir.path() / "s.png"));
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(line.starts_with("error")) << line;
        for (const std::string_view missing : {"missing", "Could not find", "error loading", "can't read", "left out", "isn't"})
            EXPECT_EQ(line.find(missing), std::string::npos) << line;
    }

    // The picture: the stars, the backdrop and the cockpit, with the mission's ships ahead.
    // OBR_UPDATE_GOLDEN=1 writes the golden anew from this run (look at it before it is kept).
    const fs::path golden_path = fs::path(OBR_TEST_DATA) / "startup" / "mission99_screenshot.png";
    const Bytes shot_file = readBytes(dir.path() / "s.png");
    Result<formats::Picture> shot = formats::decodePng(shot_file);
    ASSERT_TRUE(shot.ok()) << errorName(shot.error());
    if (const char* update = std::getenv("OBR_UPDATE_GOLDEN"); update && *update == '1') {
        fs::copy_file(dir.path() / "s.png", golden_path, fs::copy_options::overwrite_existing);
        GTEST_SKIP() << "wrote " << golden_path;
    }
    Result<formats::Picture> golden_picture = formats::decodePng(readBytes(golden_path));
    ASSERT_TRUE(golden_picture.ok()) << golden_path << ": " << errorName(golden_picture.error());
    ASSERT_EQ(shot->width, golden_picture->width);
    ASSERT_EQ(shot->height, golden_picture->height);
    constexpr int tolerance = 3;
    int worst = 0, off = 0;
    std::size_t first_off = 0;
    for (std::size_t i = 0; i < shot->pixels.size(); ++i) {
        const int d = std::abs(int(shot->pixels[i]) - int(golden_picture->pixels[i]));
        if (d > tolerance && off++ == 0) first_off = i;
        worst = std::max(worst, d);
    }
    EXPECT_EQ(off, 0) << off << " channels differ by more than " << tolerance << " (at most " << worst
                      << "), the first at pixel (" << first_off / 4 % shot->width << ", "
                      << first_off / 4 / shot->width << ")";
}
