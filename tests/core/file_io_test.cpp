#include "core/file_io.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fifo.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;
using test_support::TempFolder;
using test_support::readText;

namespace {

std::vector<std::string> entries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(FileError, SystemErrorsHaveTheirNamesAndTheRestTheCallersOwn) {
    struct Case {
        int errno_value;
        Error expected;
    };
    const Case cases[] = {
        {ENOENT, Error::FileNotFound}, {EACCES, Error::AccessDenied},  {EPERM, Error::AccessDenied},
        {EROFS, Error::AccessDenied},  {EISDIR, Error::IsDir},         {ENOTDIR, Error::NotDir},
        {ENAMETOOLONG, Error::NameTooLong}, {ENOSPC, Error::NoSpaceLeft}, {ENOMEM, Error::OutOfMemory},
        {EINVAL, Error::BadPathName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.errno_value);
        EXPECT_EQ(core::fileError(c.errno_value), c.expected);
        EXPECT_EQ(core::fileError(c.errno_value, Error::WriteFailed), c.expected);
    }
    EXPECT_EQ(core::fileError(EIO), Error::ReadFailed);
    EXPECT_EQ(core::fileError(EIO, Error::WriteFailed), Error::WriteFailed);
}

TEST(PlainFileName, OnlyANameOfItsOwnIsPlain) {
    for (const std::string_view name : {"a.wav", "..a", "a b", "\xC3\xA9t\xC3\xA9"}) EXPECT_TRUE(core::isPlainFileName(name)) << name;
    for (const std::string_view name : {"", ".", "..", "a/b", "a\\b", "c:x", "a\nb", "a\x7f"})
        EXPECT_FALSE(core::isPlainFileName(name)) << name;
}

TEST(ReadWholeFile, AFileOfTheCapOrMoreIsTooLong) {
    TempFolder folder;
    folder.write("seven", "1234567");
    folder.write("empty", "");
    auto seven = core::readWholeFile(core::current_folder, folder / "seven", 8);
    ASSERT_TRUE(seven);
    EXPECT_EQ(core::asText(*seven), "1234567");
    EXPECT_EQ(core::readWholeFile(core::current_folder, folder / "seven", 7).error(), Error::StreamTooLong);
    auto empty = core::readWholeFile(core::current_folder, folder / "empty", 1);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST(ReadWholeFile, RefusalsAreNamed) {
    TempFolder folder;
    fs::create_directory(folder.path() / "sub");
    EXPECT_EQ(core::readWholeFile(core::current_folder, folder / "missing", 100).error(), Error::FileNotFound);
    EXPECT_EQ(core::readWholeFile(core::current_folder, folder / "sub", 100).error(), Error::IsDir);
    EXPECT_EQ(core::readWholeFile(core::current_folder, std::string_view("a\0b", 3), 100).error(), Error::BadPathName);
}

TEST(ReadWholeFile, PathsAreTakenRelativeToTheFolderGiven) {
    TempFolder folder;
    folder.write("sub/file", "inside");
    const int fd = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    auto bytes = core::readWholeFile(fd, "sub/file", 100);
    ::close(fd);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(core::asText(*bytes), "inside");
}

// The game folder's and the player's files are regular files; anything else is refused at once.
TEST(ReadWholeRegularFile, ReadsRegularFilesAndRefusesTheRestWithoutWaiting) {
    TempFolder folder;
    folder.write("file", "regular");
    fs::create_directory(folder.path() / "sub");
    test_support::makeFifo(folder.path() / "pipe");
    fs::create_symlink("/dev/null", folder.path() / "device");
    fs::create_symlink("file", folder.path() / "link");
    struct Case {
        std::string_view name;
        Error expected;
    };
    const Case refused[] = {{"pipe", Error::NotAFile}, {"device", Error::NotAFile},
                            {"sub", Error::IsDir},     {"missing", Error::FileNotFound}};
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(test_support::returnsWithoutWaitingOn({folder.path() / "pipe"}, [&] {
            EXPECT_EQ(core::readWholeRegularFile(core::current_folder, folder / c.name, 100).error(), c.expected);
        }));
    }
    for (const std::string_view name : {"file", "link"}) {
        auto bytes = core::readWholeRegularFile(core::current_folder, folder / name, 100);
        ASSERT_TRUE(bytes) << name;
        EXPECT_EQ(core::asText(*bytes), "regular");
    }
    // A file named by the user, as the tool's arguments are, may still be a device.
    auto device = core::readWholeFile(core::current_folder, folder / "device", 100);
    ASSERT_TRUE(device);
    EXPECT_TRUE(device->empty());
}

TEST(CreateFolders, MakesTheMissingOnesAndRefusesAFileInTheWay) {
    TempFolder folder;
    ASSERT_TRUE(core::createFolders(folder / "a/b/c").ok());
    EXPECT_TRUE(fs::is_directory(folder.path() / "a/b/c"));
    EXPECT_TRUE(core::createFolders(folder / "a/b").ok());
    folder.write("file", "x");
    EXPECT_EQ(core::createFolders(folder / "file").error(), Error::NotDir);
    EXPECT_EQ(core::createFolders(folder / "file/sub").error(), Error::NotDir);
}

TEST(AtomicFile, ReplacesTheFileWholeAndKeepsItsPermissions) {
    TempFolder folder;
    folder.write("kept", "old");
    ::chmod((folder / "kept").c_str(), 0600);
    const std::string big(200 * 1024, 'b');  // past the write buffer, so it goes around it
    const core::ByteSpan pieces[] = {core::asBytes("small,"), core::asBytes(big), core::asBytes(",tail")};
    ASSERT_TRUE(core::writeFileAtomically(core::current_folder, folder / "kept", pieces).ok());
    EXPECT_EQ(readText(folder.path() / "kept"), "small," + big + ",tail");
    struct stat info{};
    ASSERT_EQ(::stat((folder / "kept").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"kept"});
}

TEST(AtomicFile, DroppedOrFailedLeavesTheOldFileAndNoTemporaryFile) {
    TempFolder folder;
    folder.write("kept", "old");
    {
        auto file = core::AtomicFile::create(folder / "kept");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write(std::string_view("new")).ok());
        // While it is written the temporary file sits beside the target under 16 hex digits.
        const std::vector<std::string> during = entries(folder.path());
        ASSERT_EQ(during.size(), 2u);
        const std::string& temporary = during[0] == "kept" ? during[1] : during[0];
        EXPECT_EQ(temporary.size(), 16u);
        EXPECT_EQ(temporary.find_first_not_of("0123456789abcdef"), std::string::npos) << temporary;
    }
    EXPECT_EQ(readText(folder.path() / "kept"), "old");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string>{"kept"});

    {
        // A rename that fails (the target became a folder meanwhile) leaves what is there alone.
        auto file = core::AtomicFile::create(folder / "kept");
        ASSERT_TRUE(file);
        ASSERT_TRUE(file->write(std::string_view("new")).ok());
        fs::rename(folder.path() / "kept", folder.path() / "moved");
        folder.write("kept/inside", "old");
        EXPECT_FALSE(file->commit().ok());
        EXPECT_EQ(readText(folder.path() / "kept/inside"), "old");
        EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"kept", "moved"}));
        fs::remove_all(folder.path() / "kept");
        fs::rename(folder.path() / "moved", folder.path() / "kept");
    }

    fs::create_directory(folder.path() / "folder");
    EXPECT_EQ(core::AtomicFile::create(folder / "folder").error(), Error::IsDir);
    EXPECT_EQ(core::writeFileAtomically(folder / "missing/file", core::asBytes("x")).error(), Error::FileNotFound);
    EXPECT_EQ(core::AtomicFile::create(folder / "sub/").error(), Error::BadPathName);
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string>{"folder", "kept"}));
}

// An output that is not a regular file is never replaced by one: a device, a pipe or a socket is
// refused before anything is written, and a link is followed to the file it names.
TEST(AtomicFile, RefusesWhatIsNotAFileAndWritesThroughLinks) {
    TempFolder folder;
    test_support::makeFifo(folder.path() / "pipe");
    fs::create_symlink("/dev/null", folder.path() / "device");
    fs::create_symlink("pipe", folder.path() / "link_to_pipe");
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (folder.path() / "socket").string();
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::copy(socket_path.begin(), socket_path.end(), address.sun_path);
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(sock);
    const std::vector<std::string> before = entries(folder.path());
    for (const std::string_view name : {"pipe", "device", "link_to_pipe", "socket"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(core::AtomicFile::create(folder / name).error(), Error::NotAFile);
        EXPECT_EQ(core::writeFileAtomically(folder / name, core::asBytes("x")).error(), Error::NotAFile);
        EXPECT_EQ(entries(folder.path()), before);
    }
    EXPECT_TRUE(fs::is_fifo(folder.path() / "pipe"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));

    // Links, relative (to the link's own folder), absolute, chained and dangling, stay links.
    fs::create_directory(folder.path() / "sub");
    folder.write("sub/target", "old");
    fs::create_symlink("sub/target", folder.path() / "relative");
    fs::create_symlink(folder.path() / "sub/target", folder.path() / "absolute");
    fs::create_symlink("../relative", folder.path() / "sub/chained");
    fs::create_symlink("made", folder.path() / "sub/dangling");
    fs::create_symlink("loop_b", folder.path() / "loop_a");
    fs::create_symlink("loop_a", folder.path() / "loop_b");
    struct Case {
        std::string_view link;
        std::string_view written;
    };
    const Case links[] = {{"relative", "sub/target"}, {"absolute", "sub/target"}, {"sub/chained", "sub/target"},
                          {"sub/dangling", "sub/made"}};
    for (const Case& c : links) {
        SCOPED_TRACE(c.link);
        const std::string text = "new " + std::string(c.link);
        ASSERT_TRUE(core::writeFileAtomically(folder / c.link, core::asBytes(text)).ok());
        EXPECT_TRUE(fs::is_symlink(folder.path() / c.link));
        EXPECT_EQ(readText(folder.path() / c.written), text);
    }
    EXPECT_EQ(entries(folder.path() / "sub"), (std::vector<std::string>{"chained", "dangling", "made", "target"}));
    EXPECT_EQ(core::writeFileAtomically(folder / "loop_a", core::asBytes("x")).error(), Error::BadPathName);
}

}  // namespace
