// Mod downloads from the loopback test server into a game folder's mods folder.
#include "mods/catalogue/download.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/ini.h"
#include "formats/files.h"
#include "mods/catalogue/catalogue_state.h"
#include "mods/catalogue/mod_install.h"
#include "mods/catalogue/worker_threads.h"
#include "mods/mod_sources.h"
#include "support/bounded_wait.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace mods {
namespace {

using namespace std::chrono_literals;
using test_support::HttpReply;
using test_support::HttpTestServer;
namespace fs = std::filesystem;

Digest sha256Of(std::string_view bytes) {
    Digest digest{};
    SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest.data());
    return digest;
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    if (!fs::exists(folder)) return names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string archive(5000, 'x');

struct Downloading {
    HttpTestServer server;
    test_support::TempFolder game;
    formats::Folder game_folder;
    CatalogueEntry entry;
    Downloading() {
        game_folder = std::move(*formats::Folder::open(game.path().string()));
        entry.id = "ships";
        entry.archive = server.link("/ships.hog");
        entry.size = archive.size();
        entry.sha256 = sha256Of(archive);
        entry.local_repository = true;
    }
    // Runs the download on its own thread and collects it as the GET MODS step would; one that
    // doesn't end within the wait's bound is let go, so that its thread no longer uses the test's
    // objects.
    DownloadStatus download(DownloadSlot& slot, const std::function<void(DownloadJob&)>& while_running = {}) {
        DownloadJob* job = makeDownloadJob(entry, game_folder);
        EXPECT_TRUE(job);
        EXPECT_TRUE(startModDownload(slot, job));
        DownloadStatus status = DownloadStatus::running;
        const bool ended = test_support::eventually([&] {
            if (while_running && slot.job) while_running(*slot.job);
            std::this_thread::sleep_for(1ms);
            status = collectModDownload(slot);
            return status != DownloadStatus::running;
        });
        EXPECT_TRUE(ended) << "the download never ended";
        if (!ended) releaseDownloadSlot(slot);
        return status;
    }
    std::optional<Error> runDirectly() {
        DownloadJob* job = makeDownloadJob(entry, game_folder);
        std::atomic<bool> interrupt{false};
        const auto result = runModDownload(*job, interrupt);
        delete job;
        return result;
    }
};

TEST(ModDownload, AnArchiveOfItsSizeAndDigestIsInstalledWithItsChecksumFile) {
    Downloading d;
    d.server.route("/ships.hog", HttpReply::text(archive));
    test_support::LogCapture log;
    DownloadSlot slot;
    EXPECT_EQ(d.download(slot), DownloadStatus::installed);
    EXPECT_EQ(filesIn(d.game.path() / "mods"), (std::vector<std::string>{"ships.hog", "ships.hog.sha256"}));
    EXPECT_EQ(test_support::readText(d.game.path() / "mods/ships.hog"), archive);
    const std::string line = test_support::readText(d.game.path() / "mods/ships.hog.sha256");
    EXPECT_EQ(line.size(), 64u + 2 + 9 + 1);
    EXPECT_TRUE(line.ends_with("  ships.hog\n"));
    // The mods' discovery reads it back for the archive.
    const auto digest = findArchiveDigest(line, "ships.hog");
    ASSERT_TRUE(std::holds_alternative<Sha256Digest>(digest));
    EXPECT_EQ(std::get<Sha256Digest>(digest), d.entry.sha256);
    EXPECT_TRUE(log.hasLine("info(catalogue): installed the mod ships in the mods folder"));
    EXPECT_EQ(threadsNamed("obr download"), 0u) << "a collected download's thread is joined";
    // The outcome stays until the step clears the slot.
    EXPECT_EQ(collectModDownload(slot), DownloadStatus::installed);
}

TEST(ModDownload, AWrongBodyLeavesNoFileBehind) {
    struct Case {
        std::string what;
        std::string body;
        HttpReply::Length length;
        Error expected;
    };
    const Case cases[] = {
        {"a byte short", archive.substr(1), HttpReply::Length::chunked, Error::WrongSize},
        {"a byte more", archive + "x", HttpReply::Length::chunked, Error::WrongSize},
        {"announced a byte more", archive + "x", HttpReply::Length::announced, Error::WrongSize},
        {"another archive of the size", std::string(archive.size(), 'y'), HttpReply::Length::chunked,
         Error::ChecksumMismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Downloading d;
        HttpReply reply = HttpReply::text(c.body);
        reply.length = c.length;
        d.server.route("/ships.hog", reply);
        EXPECT_EQ(d.runDirectly(), c.expected);
        EXPECT_EQ(filesIn(d.game.path() / "mods"), std::vector<std::string>{});
    }
}

TEST(ModDownload, AGzipBodyIsMeasuredAndHashedDecoded) {
    Downloading d;
    HttpReply reply = HttpReply::text(archive);
    reply.coding = HttpReply::Coding::gzip;
    d.server.route("/ships.hog", reply);
    EXPECT_EQ(d.runDirectly(), std::nullopt);
    EXPECT_EQ(test_support::readText(d.game.path() / "mods/ships.hog"), archive);
}

TEST(ModDownload, AnExistingModsFolderOfAnyCaseIsUsed) {
    Downloading d;
    fs::create_directory(d.game.path() / "MODS");
    d.server.route("/ships.hog", HttpReply::text(archive));
    EXPECT_EQ(d.runDirectly(), std::nullopt);
    EXPECT_EQ(filesIn(d.game.path()), std::vector<std::string>{"MODS"});
    EXPECT_EQ(filesIn(d.game.path() / "MODS"), (std::vector<std::string>{"ships.hog", "ships.hog.sha256"}));
}

TEST(ModDownload, AnUpdateReplacesTheInstalledPair) {
    Downloading d;
    d.game.write("mods/ships.hog", "old archive");
    d.game.write("mods/ships.hog.sha256", "old line\n");
    d.server.route("/ships.hog", HttpReply::text(archive));
    EXPECT_EQ(d.runDirectly(), std::nullopt);
    EXPECT_EQ(filesIn(d.game.path() / "mods"), (std::vector<std::string>{"ships.hog", "ships.hog.sha256"}));
    EXPECT_EQ(test_support::readText(d.game.path() / "mods/ships.hog"), archive);
}

TEST(ModDownload, AChecksumFileThatCantTakeItsNameBringsTheEarlierArchiveBack) {
    Downloading d;
    d.game.write("mods/ships.hog", "old archive");
    fs::create_directories(d.game.path() / "mods/ships.hog.sha256");
    d.server.route("/ships.hog", HttpReply::text(archive));
    test_support::LogCapture log;
    EXPECT_EQ(d.runDirectly(), Error::CantWrite);
    EXPECT_EQ(filesIn(d.game.path() / "mods"), (std::vector<std::string>{"ships.hog", "ships.hog.sha256"}));
    EXPECT_EQ(test_support::readText(d.game.path() / "mods/ships.hog"), "old archive");
    EXPECT_TRUE(log.contains("warning(catalogue): ships.hog can't be given its checksum file, so it is removed again: "));
}

TEST(ModDownload, AFailedDownloadLeavesTheInstalledPairAsItWas) {
    Downloading d;
    d.game.write("mods/ships.hog", "old archive");
    d.game.write("mods/ships.hog.sha256", "old line\n");
    d.server.route("/ships.hog", HttpReply::text(archive + "x"));
    EXPECT_EQ(d.runDirectly(), Error::WrongSize);
    EXPECT_EQ(test_support::readText(d.game.path() / "mods/ships.hog"), "old archive");
    EXPECT_EQ(test_support::readText(d.game.path() / "mods/ships.hog.sha256"), "old line\n");
}

TEST(ModDownload, IdsTooLongForTheChecksumNamesFailWithoutAFile) {
    Downloading d;
    d.entry.id = std::string(245, 'a');
    d.server.route("/ships.hog", HttpReply::text(archive));
    EXPECT_EQ(d.runDirectly(), Error::NameTooLong);
    EXPECT_EQ(filesIn(d.game.path() / "mods"), std::vector<std::string>{});
    d.entry.id = std::string(257, 'a');
    EXPECT_EQ(d.runDirectly(), Error::NameTooLong);
}

TEST(ModDownload, ACancelMidBodyEndsItWithoutTemporaries) {
    Downloading d;
    HttpReply reply;
    for (int i = 0; i < 50; ++i) reply.pieces.push_back(std::make_shared<const std::string>(100, 'x'));
    reply.pause = 20ms;
    d.entry.size = 5000;
    d.server.route("/ships.hog", reply);
    test_support::LogCapture log;
    DownloadSlot slot;
    const DownloadStatus status = d.download(slot, [](DownloadJob& job) {
        if (job.progress.received.load() > 0) job.cancel.store(true);
    });
    EXPECT_EQ(status, DownloadStatus::cancelled);
    EXPECT_EQ(filesIn(d.game.path() / "mods"), std::vector<std::string>{});
    EXPECT_TRUE(log.hasLine("info(catalogue): the download of the mod ships was cancelled"));
}

// The run's end: a download stalled mid-body is cancelled and its thread joined before the
// release returns, with no temporaries left.
TEST(ModDownload, ReleasingAStalledDownloadEndsItsThread) {
    Downloading d;
    HttpReply reply;
    reply.pieces = {std::make_shared<const std::string>(100, 'x'), std::make_shared<const std::string>(4900, 'x')};
    reply.pause = 60s;
    reply.announce = 5000;
    d.server.route("/ships.hog", reply);
    DownloadSlot slot;
    DownloadJob* job = makeDownloadJob(d.entry, d.game_folder);
    ASSERT_TRUE(job);
    const std::size_t threads_before = threadsOfThisProcess();
    ASSERT_TRUE(startModDownload(slot, job));
    ASSERT_TRUE(test_support::eventually([&] { return !d.server.requests().empty(); }))
        << "the download's request never reached the server";
    ASSERT_EQ(d.server.requests().size(), 1u);
    EXPECT_EQ(collectModDownload(slot), DownloadStatus::running);

    releaseDownloadSlot(slot);
    EXPECT_EQ(threadsOfThisProcess(), threads_before);
    EXPECT_EQ(threadsNamed("obr download"), 0u);
    EXPECT_FALSE(slot.thread);
    EXPECT_EQ(filesIn(d.game.path() / "mods"), std::vector<std::string>{});
}

TEST(ModDownload, AFailureIsCollectedWithItsKind) {
    Downloading d;
    test_support::LogCapture log;
    DownloadSlot slot;
    EXPECT_EQ(d.download(slot), DownloadStatus::failed);  // no route: 404
    EXPECT_EQ(slot.error_kind, static_cast<std::uint8_t>(CatalogueErrorKind::not_found));
    EXPECT_TRUE(log.hasLine("warning(catalogue): can't install the mod ships: NotFound"));
    releaseDownloadSlot(slot);
    EXPECT_EQ(collectModDownload(slot), DownloadStatus::idle);
}

TEST(ModDownload, TheInstallIsRecordedUnderTheRepository) {
    core::IniFile settings;
    settings.text = "[Obrynth]\nx=1\n";
    ASSERT_TRUE(recordInstalledMod(settings, "ships", "obrynth-mods"));
    EXPECT_EQ(core::iniValue(settings.text, "ObrynthInstalledMods", "ships.hog"), "obrynth-mods");
    EXPECT_EQ(recordInstalledMod(settings, std::string(253, 'a'), "r").error(), Error::NameTooLong);
}

}  // namespace
}  // namespace mods
