#include "startup/game_folder.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>

#include <gtest/gtest.h>

#include "platform/os/program_path.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using startup::GameFolderCheck;

namespace {

class GameFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(root_ / "current");
        Result<formats::Folder> current = formats::Folder::open((root_ / "current").string());
        ASSERT_TRUE(current);
        current_ = std::move(*current);
    }

    // Makes a folder under the root holding the given files.
    void makeFolder(const std::string& path, std::initializer_list<std::string_view> files) {
        fs::create_directories(root_ / path);
        for (const std::string_view file : files) std::ofstream(root_ / path / std::string(file)) << "x";
    }
    void makeGame(const std::string& path) {
        makeFolder(path, {"resource.hog", "tcachehw.dat", "shipstats.bin", "LANGUAGE.DLL"});
    }
    Result<std::string> find(const Result<std::string>& program_file = Error::FileNotFound) {
        return startup::findGameFolder(current_, std::nullopt, program_file);
    }

    test_support::TempFolder folder_;
    const fs::path root_ = folder_.path();
    formats::Folder current_;
};

TEST_F(GameFolderTest, HoldsTheGameWhateverTheCaseOfItsFiles) {
    makeFolder("current/game", {"RESOURCE.HOG", "TcacheHW.dat", "ShipStats.BIN", "language.dll"});
    Result<GameFolderCheck> check = startup::checkGameFolder(current_, "game");
    ASSERT_TRUE(check);
    EXPECT_EQ(check->kind, GameFolderCheck::Kind::holds_game);
    EXPECT_TRUE(check->folder.isOpen());
}

TEST_F(GameFolderTest, TellsTheFirstMissingFileOrThatThereIsNoFolder) {
    makeFolder("current/no-stats", {"resource.hog", "tcachehw.dat", "LANGUAGE.DLL"});
    makeFolder("current/empty", {});
    makeFolder("current", {"a-file"});
    struct Case {
        std::string_view path;
        GameFolderCheck::Kind kind;
        std::string_view missing;
    };
    const Case cases[] = {
        {"no-stats", GameFolderCheck::Kind::missing_file, "shipstats.bin"},
        {"empty", GameFolderCheck::Kind::missing_file, "resource.hog"},
        {"missing", GameFolderCheck::Kind::no_folder, ""},
        {"a-file", GameFolderCheck::Kind::no_folder, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Result<GameFolderCheck> check = startup::checkGameFolder(current_, c.path);
        ASSERT_TRUE(check);
        EXPECT_EQ(check->kind, c.kind);
        EXPECT_EQ(check->missing_file, c.missing);
        EXPECT_FALSE(check->folder.isOpen());
    }
}

TEST_F(GameFolderTest, NamedFolderIsGivenUnchanged) {
    Result<std::string> found = startup::findGameFolder(current_, std::string_view("no/such/place"), Error::FileNotFound);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, "no/such/place");
}

TEST_F(GameFolderTest, GameInTheCurrentDirectoryIsDot) {
    makeGame("current");
    makeGame("current/ORVESSA");
    EXPECT_EQ(find().valueOr(""), ".");
}

TEST_F(GameFolderTest, AmongFoldersOneNamedLikeTheGameComesFirstThenByteOrder) {
    makeGame("current/games");
    makeGame("current/ORVESSA");
    EXPECT_EQ(find().valueOr(""), "./ORVESSA");
    fs::remove_all(root_ / "current/ORVESSA");
    makeGame("current/Games");
    EXPECT_EQ(find().valueOr(""), "./Games");
}

TEST_F(GameFolderTest, FolderReachedThroughALinkCounts) {
    makeGame("elsewhere/game");
    fs::create_directory_symlink(root_ / "elsewhere/game", root_ / "current/link");
    EXPECT_EQ(find().valueOr(""), "./link");
}

TEST_F(GameFolderTest, FoldersBesideTheProgramAreSearchedAfterTheCurrentDirectory) {
    makeGame("bin/Orvessa");
    makeFolder("current/not-a-game", {"resource.hog"});
    const std::string program = (root_ / "bin" / "obrynth").string();
    EXPECT_EQ(find(program).valueOr(""), (root_ / "bin" / "Orvessa").string());
    makeGame("bin");
    EXPECT_EQ(find(program).valueOr(""), (root_ / "bin").string());
    makeGame("current/x");
    EXPECT_EQ(find(program).valueOr(""), "./x");
}

TEST_F(GameFolderTest, NoGameAnywhereGivesDot) {
    makeFolder("current/sub", {"tcachehw.dat"});
    EXPECT_EQ(find((root_ / "bin/obrynth").string()).valueOr(""), ".");
    EXPECT_EQ(find(Error::OutOfMemory).error(), Error::OutOfMemory);
}

TEST(GameFolderPaths, ProgramFileIsTheRunningProgram) {
    Result<std::string> program = platform::programFilePath();
    ASSERT_TRUE(program);
    EXPECT_EQ(fs::path(*program).filename(), "startup_tests");
    EXPECT_TRUE(fs::path(*program).is_absolute());
}

TEST(GameFolderPaths, ParentFolderAndJoin) {
    EXPECT_EQ(startup::parentFolder("/usr/games/obrynth"), "/usr/games");
    EXPECT_EQ(startup::parentFolder("/usr/games//obrynth"), "/usr/games");
    EXPECT_EQ(startup::parentFolder("/obrynth"), "/");
    EXPECT_EQ(startup::parentFolder("obrynth"), "");
    EXPECT_EQ(startup::joinPath(".", "Orvessa"), "./Orvessa");
    EXPECT_EQ(startup::joinPath("/games/", "Orvessa"), "/games/Orvessa");
    EXPECT_EQ(startup::joinPath("C:\\games\\", "Orvessa"), "C:\\games\\Orvessa");
}

}  // namespace
