#include "formats/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/file_io.h"
#include "fixtures.h"
#include "formats/hog.h"
#include "support/fifo.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using formats::Folder;

namespace {

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Result<Folder> folder = Folder::open(root_.path().string());
        ASSERT_TRUE(folder);
        folder_ = std::move(*folder);
    }

    test_support::TempFolder root_;
    Folder folder_;
};

TEST_F(FilesTest, FindsEachComponentWhateverItsCaseAndGivesTheFoldersSpelling) {
    root_.write("missions/mission1.dte", "x");
    Result<std::string> real = formats::findPathIgnoringCase(folder_, ".\\missions\\Mission1.DTE");
    ASSERT_TRUE(real);
    EXPECT_EQ(*real, "missions/mission1.dte");

    root_.write("Data/Sub/FILE.bin", "x");
    real = formats::findPathIgnoringCase(folder_, "data///sub/./file.BIN/");
    ASSERT_TRUE(real);
    EXPECT_EQ(*real, "Data/Sub/FILE.bin");
}

TEST_F(FilesTest, PathOfOnlyDotsAndSeparatorsIsTheEmptyRealPath) {
    for (const std::string_view path : {"", ".", "././/.", ".\\."}) {
        SCOPED_TRACE(path);
        Result<std::string> real = formats::findPathIgnoringCase(folder_, path);
        ASSERT_TRUE(real);
        EXPECT_EQ(*real, "");
    }
}

TEST_F(FilesTest, MissingComponentIsFileNotFound) {
    root_.write("missions/mission1.dte", "x");
    EXPECT_EQ(formats::findPathIgnoringCase(folder_, "missions/mission2.dte").error(), Error::FileNotFound);
    EXPECT_EQ(formats::findPathIgnoringCase(folder_, "mission/mission1.dte").error(), Error::FileNotFound);
    // A file doesn't open as a folder on the way.
    EXPECT_FALSE(formats::findPathIgnoringCase(folder_, "missions/mission1.dte/x"));
}

TEST_F(FilesTest, OnlyAsciiLettersFoldCase) {
    root_.write("\xC3\xA9t\xC3\xA9.txt", "x");  // "été.txt"
    EXPECT_EQ(formats::findPathIgnoringCase(folder_, "\xC3\x89T\xC3\x89.TXT").error(), Error::FileNotFound);  // "ÉTÉ.TXT"
    EXPECT_TRUE(formats::findPathIgnoringCase(folder_, "\xC3\xA9T\xC3\xA9.TXT"));
}

TEST_F(FilesTest, OfTwoEntriesDifferingInCaseTheFirstListedIsTaken) {
    root_.write("Same.txt", "1");
    root_.write("same.txt", "2");
    std::string first_listed;
    DIR* dir = ::opendir(root_.path().c_str());
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "Same.txt" || name == "same.txt") {
            first_listed = name;
            break;
        }
    }
    ::closedir(dir);
    Result<std::string> real = formats::findPathIgnoringCase(folder_, "SAME.TXT");
    ASSERT_TRUE(real);
    EXPECT_EQ(*real, first_listed);
}

TEST_F(FilesTest, RealPathLongerThan260BytesIsRefused) {
    const std::string a(130, 'a'), b(129, 'b'), c(130, 'c');
    root_.write(a + "/" + b + "/x", "x");  // 130 + 1 + 129 = 260 bytes: fits
    root_.write(a + "/" + c + "/x", "x");  // 261 bytes
    Result<std::string> fits = formats::findPathIgnoringCase(folder_, a + "/" + b);
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->size(), 260u);
    EXPECT_EQ(formats::findPathIgnoringCase(folder_, a + "/" + c).error(), Error::NameTooLong);
}

TEST_F(FilesTest, PathsThatCouldLeaveTheFolderAreRefused) {
    root_.write("inside/file.txt", "x");
    const std::string_view refused[] = {"..", "../x", "inside/../inside/file.txt", "inside\\..\\..\\etc",
                                        "/etc/passwd", "\\etc", "C:/x", "c:x", "file.txt:stream",
                                        std::string_view("in\0side", 7), "in\nside", "in\x7fside"};
    for (const std::string_view path : refused) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(core::isSafeRelativePath(path));
        EXPECT_EQ(formats::findPathIgnoringCase(folder_, path).error(), Error::BadPathName);
        EXPECT_EQ(formats::readWholeFile(folder_, path, 100).error(), Error::BadPathName);
    }
    EXPECT_TRUE(core::isSafeRelativePath("inside/./file.txt"));
    EXPECT_TRUE(core::isSafeRelativePath("a..b/..c"));
}

TEST_F(FilesTest, ReadWholeFileRefusesFilesOfTheCapOrMore) {
    root_.write("seven", "1234567");
    root_.write("eight", "12345678");
    root_.write("empty", "");
    Result<std::vector<std::uint8_t>> seven = formats::readWholeFile(folder_, "seven", 8);
    ASSERT_TRUE(seven);
    EXPECT_EQ(std::string(seven->begin(), seven->end()), "1234567");
    EXPECT_EQ(formats::readWholeFile(folder_, "eight", 8).error(), Error::StreamTooLong);
    Result<std::vector<std::uint8_t>> empty = formats::readWholeFile(folder_, "empty", 8);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST_F(FilesTest, ReadWholeFileReadsFilesLargerThanOneRead) {
    std::string big(100000, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7);
    root_.write("big", big);
    Result<std::vector<std::uint8_t>> read = formats::readWholeFile(folder_, "big", formats::game_file_cap);
    ASSERT_TRUE(read);
    EXPECT_EQ(std::string(read->begin(), read->end()), big);
}

TEST_F(FilesTest, ReadWholeFilePassesOnTheFileSystemsErrors) {
    fs::create_directory(root_ / "folder");
    EXPECT_EQ(formats::readWholeFile(folder_, "missing", 8).error(), Error::FileNotFound);
    EXPECT_EQ(formats::readWholeFile(folder_, "folder", 8).error(), Error::IsDir);
}

TEST_F(FilesTest, GameFilesThatArePipesAreRefusedWithoutWaitingForAWriter) {
    test_support::makeFifo(root_.path() / "resource.hog");
    EXPECT_TRUE(test_support::returnsWithoutWaitingOn({root_.path() / "resource.hog"}, [&] {
        EXPECT_EQ(formats::readWholeFile(folder_, "resource.hog", 8).error(), Error::NotAFile);
        EXPECT_EQ(formats::openHogArchive(root_.path(), "resource.hog").error(), Error::NotAFile);
    }));
}

TEST_F(FilesTest, OpenFolderTellsMissingFromNotAFolder) {
    root_.write("file", "x");
    EXPECT_EQ(folder_.openFolder("missing").error(), Error::FileNotFound);
    EXPECT_EQ(folder_.openFolder("file").error(), Error::NotDir);
    EXPECT_EQ(Folder::open("").error(), Error::FileNotFound);
}

TEST_F(FilesTest, ListFolderMarksFoldersAndLinks) {
    root_.write("file", "x");
    fs::create_directory(root_ / "sub");
    fs::create_directory_symlink(root_ / "sub", root_ / "link");
    Result<std::vector<formats::FolderEntry>> entries = formats::listFolder(folder_);
    ASSERT_TRUE(entries);
    std::map<std::string, bool> seen;
    for (const formats::FolderEntry& entry : *entries) seen[entry.name] = entry.folder_or_link;
    EXPECT_EQ(seen, (std::map<std::string, bool>{{"file", false}, {"link", true}, {"sub", true}}));
}


// An owner that let its file go early (closed, or moved from) must not close that number again
// when it goes: by then the number may be another file's.
TEST_F(FilesTest, OwnersLetGoOfTheirFileOnce) {
    const core::Bytes archive = fixtures::buildHog({{"palette.tga", fixtures::bytesOf("x")}});
    root_.write("resource.hog", archive);
    struct Case {
        const char* what;
        std::function<std::shared_ptr<void>()> let_go_early;  // gives the owner, its file closed
    };
    const Case cases[] = {
        {"folder closed",
         [&] {
             auto folder = std::make_shared<Folder>(*Folder::open(root_.path().string()));
             folder->close();
             folder->close();
             return folder;
         }},
        {"folder moved from",
         [&] {
             auto folder = std::make_shared<Folder>(*Folder::open(root_.path().string()));
             Folder taker = std::move(*folder);
             return folder;
         }},
        {"folder moved over",
         [&] {
             auto folder = std::make_shared<Folder>(*Folder::open(root_.path().string()));
             Folder other = *Folder::open(root_.path().string());
             *folder = std::move(other);
             folder->close();
             return folder;
         }},
        {"archive closed",
         [&] {
             auto hog = std::make_shared<formats::HogArchive>(*formats::openHogArchive(root_.path(), "resource.hog"));
             formats::closeHogArchive(*hog);
             formats::closeHogArchive(*hog);
             return hog;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::shared_ptr<void> owner = c.let_go_early();
        // The lowest free number: the one the owner let go.
        const int newcomer = ::open(root_.path().c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(newcomer, 0);
        owner.reset();
        EXPECT_NE(::fcntl(newcomer, F_GETFD), -1);
        ::close(newcomer);
    }
}

}  // namespace
