// The download's hashing file writer: its digest and file over pieces of every size, a failed
// file write, and its threads' end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <openssl/sha.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mods/catalogue/mod_install.h"
#include "mods/catalogue/worker_threads.h"
#include "support/bounded_wait.h"
#include "support/temp_folder.h"

namespace mods {
namespace {

namespace fs = std::filesystem;

Digest sha256Of(std::string_view bytes) {
    Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

std::string patterned(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        c = static_cast<char>(x);
    }
    return bytes;
}

// A folder handle that closes with the test.
struct FolderHandle {
    int fd;
    explicit FolderHandle(const fs::path& path) : fd(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~FolderHandle() {
        if (fd >= 0) close(fd);
    }
};

TEST(HashingFileWriter, TheFileAndDigestAreTheBytesGivenInOrder) {
    constexpr std::size_t mib = std::size_t{1} << 20;
    struct Case {
        const char* what;
        std::vector<std::size_t> pieces;  // repeated until `total` bytes are given
        std::size_t total;
    };
    const Case cases[] = {
        {"nothing", {1}, 0},
        {"one byte", {1}, 1},
        {"single bytes past a chunk", {1}, mib + 3},
        {"body pieces filling the ring several times", {65536}, 9 * mib + 17},
        {"odd pieces across chunk ends", {4093, 1, 65521, 7}, 6 * mib + 5},
        {"one piece larger than the ring", {13 * mib + 1}, 13 * mib + 1},
        {"exactly one chunk", {mib}, mib},
    };
    test_support::TempFolder folder;
    FolderHandle handle(folder.path());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string bytes = patterned(c.total);
        // A write waits for room in the ring its two threads empty; the end joins them.
        test_support::Watchdog watch("the writer's writes, finish and end");
        auto writer = HashingFileWriter::create(handle.fd, "mod.hog.part");
        ASSERT_TRUE(writer);
        std::size_t at = 0;
        for (std::size_t i = 0; at < bytes.size(); ++i) {
            const std::size_t take = std::min(c.pieces[i % c.pieces.size()], bytes.size() - at);
            ASSERT_TRUE((*writer)->write(core::asBytes(std::string_view(bytes).substr(at, take))));
            at += take;
        }
        ASSERT_TRUE((*writer)->finish());
        EXPECT_EQ((*writer)->digest(), sha256Of(bytes));
        EXPECT_EQ(test_support::readText(folder.path() / "mod.hog.part"), bytes);
    }
}

TEST(HashingFileWriter, AFailedFileWriteIsCantWriteAtFinishAndEndsTheWrites) {
    if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    FolderHandle dev("/dev");
    {
        SCOPED_TRACE("held in the ring until finish");
        test_support::Watchdog watch("the failing writer's finish and end");
        auto writer = HashingFileWriter::create(dev.fd, "full");
        ASSERT_TRUE(writer);
        EXPECT_TRUE((*writer)->write(core::asBytes(std::string(1000, 'x'))));
        EXPECT_EQ((*writer)->finish().error(), Error::CantWrite);
        EXPECT_EQ((*writer)->write(core::asBytes(std::string_view("x"))).error(), Error::WriteFailed);
    }
    {
        SCOPED_TRACE("seen by a later write");
        test_support::Watchdog watch("the failing writer's writes, finish and end");
        auto writer = HashingFileWriter::create(dev.fd, "full");
        ASSERT_TRUE(writer);
        const std::string piece(65536, 'x');
        std::optional<Error> refused;
        for (int i = 0; i < 4096 && !refused; ++i)
            if (auto wrote = (*writer)->write(core::asBytes(piece)); !wrote) refused = wrote.error();
        EXPECT_EQ(refused, Error::WriteFailed);
        EXPECT_EQ((*writer)->write(core::asBytes(piece)).error(), Error::WriteFailed);
        EXPECT_EQ((*writer)->finish().error(), Error::CantWrite);
    }
}

TEST(HashingFileWriter, AWriterDestroyedMidStreamLeavesNoThread) {
    test_support::TempFolder folder;
    FolderHandle handle(folder.path());
    {
        test_support::Watchdog watch("the writer's writes and its end mid-stream");
        auto writer = HashingFileWriter::create(handle.fd, "mod.hog.part");
        ASSERT_TRUE(writer);
        const std::string piece = patterned(3 << 20);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE((*writer)->write(core::asBytes(piece)));
        EXPECT_EQ(threadsNamed("obr hash"), 1u);
        EXPECT_EQ(threadsNamed("obr file write"), 1u);
    }
    EXPECT_EQ(threadsNamed("obr hash"), 0u);
    EXPECT_EQ(threadsNamed("obr file write"), 0u);
}

}  // namespace
}  // namespace mods
