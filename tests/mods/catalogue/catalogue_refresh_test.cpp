// The catalogue's refresh as the mods screens drive it: repositories fetched one after the
// other on fetch threads, from the loopback test server or from a fetch double on a fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "mods/catalogue/catalogue_state.h"
#include "mods/catalogue/worker_threads.h"
#include "support/bounded_wait.h"
#include "support/http_test_server.h"
#include "support/log_capture.h"

namespace mods {
namespace {

using namespace std::chrono_literals;
using test_support::HttpReply;
using test_support::HttpTestServer;

std::string modJson(const std::string& id) {
    return "{\"id\": \"" + id + "\", \"archive\": \"http://127.0.0.1/" + id + ".hog\", \"sha256\": \"" +
           std::string(64, '0') + "\", \"size\": 1}";
}

std::string indexJson(const std::vector<std::string>& ids) {
    std::string mods;
    for (const std::string& id : ids) mods += (mods.empty() ? "" : ", ") + modJson(id);
    return "{\"format\": 1, \"mods\": [" + mods + "]}";
}

// Polls once a "frame" until the refresh ends; false when it doesn't within the wait's bound,
// once the refresh is let go so that its thread no longer uses the test's objects.
bool refreshUntilDone(CatalogueState& state, const CatalogueInput& input) {
    const bool done = test_support::eventually([&] {
        fetchCatalogues(state, input);
        if (!state.refreshing) return true;
        std::this_thread::sleep_for(1ms);
        return false;
    });
    if (!done) releaseCatalogueState(state);
    return done;
}

TEST(CatalogueRefresh, AFailingRepositoryLeavesTheOthersEntriesAndIsNamed) {
    HttpTestServer server;
    server.route("/one.json", HttpReply::text(indexJson({"alpha", "beta"})));
    server.route("/three.json", HttpReply::text(indexJson({"gamma"})));
    core::IniFile settings;
    settings.text = "[ObrynthModRepositories]\none=" + server.link("/one.json") + "\ntwo=" + server.link("/two.json") +
                    "\nthree=" + server.link("/three.json") + "\n";
    test_support::LogCapture log;
    CatalogueState state;
    const CatalogueInput input{settings, 1234};
    reloadModRepositories(state, input);
    ASSERT_TRUE(state.refreshing);
    ASSERT_TRUE(refreshUntilDone(state, input)) << "the refresh never ended";
    ASSERT_TRUE(state.current);
    std::vector<std::string> ids;
    for (const CatalogueEntry& entry : state.current->entries) ids.push_back(entry.id + "@" + entry.repository);
    EXPECT_EQ(ids, (std::vector<std::string>{"alpha@one", "beta@one", "gamma@three"}));
    EXPECT_TRUE(state.current->entries[0].local_repository);
    ASSERT_TRUE(state.last_failure);
    EXPECT_EQ(state.last_failure->repository, "two");
    EXPECT_EQ(state.last_failure->kind, CatalogueErrorKind::not_found);
    EXPECT_FALSE(state.pending);
    EXPECT_EQ(state.repository_index, 0u);
    EXPECT_EQ(state.list.next_repeat, 1234u);
    EXPECT_EQ(state.list.row_count, state.row_count);
    EXPECT_EQ(state.selected_entry, 0);
    EXPECT_TRUE(log.hasLine("warning(catalogue): can't download " + server.link("/two.json") + ": NotFound"));
    EXPECT_TRUE(log.hasLine("info(interface): the catalogue lists 3 mods"));
}

TEST(CatalogueRefresh, AnIndexThatIsNoIndexIsTheRepositorysFailure) {
    HttpTestServer server;
    server.route("/bad.json", HttpReply::text("{\"format\": 2, \"mods\": []}"));
    core::IniFile settings;
    settings.text = "[ObrynthModRepositories]\nbad=" + server.link("/bad.json") + "\n";
    test_support::LogCapture log;
    CatalogueState state;
    state.current.emplace();
    state.current->entries.push_back(CatalogueEntry{});
    const CatalogueInput input{settings, 0};
    reloadModRepositories(state, input);
    // The shown catalogue stays until the new one is published in one step.
    EXPECT_EQ(state.current->entries.size(), 1u);
    ASSERT_TRUE(refreshUntilDone(state, input)) << "the refresh never ended";
    EXPECT_TRUE(state.current->entries.empty());
    EXPECT_FALSE(state.selected_entry);
    ASSERT_TRUE(state.last_failure);
    EXPECT_EQ(state.last_failure->kind, CatalogueErrorKind::newer_format);
    EXPECT_TRUE(log.hasLine("warning(interface): bad: the catalogue can't be read: NewerFormat"));
    EXPECT_TRUE(log.hasLine("info(interface): the catalogue lists 0 mods"));
}

TEST(CatalogueRefresh, OnlyTheFirst127EntriesAreListed) {
    std::vector<std::string> ids;
    for (int i = 0; i < 128; ++i) ids.push_back("mod" + std::to_string(1000 + i));
    HttpTestServer server;
    server.route("/many.json", HttpReply::text(indexJson(ids)));
    core::IniFile settings;
    settings.text = "[ObrynthModRepositories]\nmany=" + server.link("/many.json") + "\n";
    test_support::LogCapture log;
    CatalogueState state;
    const CatalogueInput input{settings, 0};
    reloadModRepositories(state, input);
    ASSERT_TRUE(refreshUntilDone(state, input)) << "the refresh never ended";
    EXPECT_EQ(state.current->entries.size(), 128u);
    EXPECT_EQ(state.row_count, 1 + 127);  // the one category's row and 127 entries
    EXPECT_TRUE(log.hasLine("info(interface): the catalogue lists 128 mods"));
    EXPECT_TRUE(log.hasLine("warning(interface): the GET MODS screen lists 127 mods; the rest are left out"));
    selectCatalogueEntry(state, "MOD1127");
    EXPECT_EQ(state.selected_entry, 0);
    selectCatalogueEntry(state, "MOD1126");
    EXPECT_EQ(state.selected_entry, 126);
}

// A fetch that lasts until it is interrupted, telling where its progress is. It gives up after the
// wait's bound, uninterrupted, so that a lost interrupt fails the test rather than leaving it behind.
struct Stalling {
    static inline std::atomic<TransferProgress*> progress{nullptr};
    static inline std::atomic<bool> interrupted{false};
    static inline std::atomic<std::int64_t> interrupted_at{-1};
    static inline std::atomic<std::int64_t>* time = nullptr;
    static Result<std::vector<std::uint8_t>> fetch(const WebIo& io, const RequestOptions&, std::uint64_t,
                                                   TransferProgress& transfer) {
        progress = &transfer;
        const bool seen = test_support::eventually([&] { return io.interrupt->load(); });
        progress = nullptr;
        if (!seen) return Error::Timeout;
        interrupted_at = time->load();
        interrupted = true;
        return Error::Canceled;
    }
};

// A clock that moves only while the fetch thread's waiter sleeps, by the whole sleep. With
// `progressing` the transfer takes a step in every sleep, however slowly the machine runs it.
class FakeTime final : public WaitClock, public WordWait {
public:
    std::chrono::nanoseconds now() override { return std::chrono::nanoseconds(time.load()); }
    void waitFor(CompletionWord& word, std::uint32_t expected, std::chrono::nanoseconds timeout) override {
        if (progressing) {
            if (!test_support::eventually([] { return Stalling::progress.load() != nullptr; }))
                ADD_FAILURE() << "the fetch never began its transfer";
            if (TransferProgress* progress = Stalling::progress) progress->steps.fetch_add(1);
        }
        if (word.load() == expected) time += timeout.count();
    }
    void wakeAll(CompletionWord&) override {}

    std::atomic<std::int64_t> time{0};
    bool progressing = false;
};

struct FakeFetching {
    FakeTime time;
    FetchServices services;
    core::IniFile settings;
    CatalogueState state;
    FakeFetching() {
        Stalling::time = &time.time;
        Stalling::interrupted = false;
        Stalling::interrupted_at = -1;
        services.fetch = Stalling::fetch;
        services.clock = &time;
        services.wait = &time;
        settings.text = "[ObrynthModRepositories]\nslow=https://slow.example/mods.json\n";
        state.services = &services;
    }
};

TEST(CatalogueRefresh, FifteenSecondsWithoutProgressIsNoAnswer) {
    FakeFetching f;
    test_support::LogCapture log;
    const CatalogueInput input{f.settings, 0};
    reloadModRepositories(f.state, input);
    ASSERT_TRUE(refreshUntilDone(f.state, input)) << "the refresh never ended";
    EXPECT_EQ(f.time.time.load(), std::chrono::nanoseconds(15s).count());
    ASSERT_TRUE(f.state.last_failure);
    EXPECT_EQ(f.state.last_failure->kind, CatalogueErrorKind::no_answer);
    EXPECT_TRUE(Stalling::interrupted);
    EXPECT_TRUE(log.hasLine("warning(catalogue): can't download https://slow.example/mods.json: Timeout"));
}

TEST(CatalogueRefresh, SixtySecondsInAllIsNoAnswerHoweverItProgresses) {
    FakeFetching f;
    f.time.progressing = true;
    const CatalogueInput input{f.settings, 0};
    reloadModRepositories(f.state, input);
    ASSERT_TRUE(refreshUntilDone(f.state, input)) << "the refresh never ended";
    EXPECT_EQ(f.time.time.load(), std::chrono::nanoseconds(60s).count());
    EXPECT_EQ(f.state.last_failure->kind, CatalogueErrorKind::no_answer);
}

TEST(CatalogueRefresh, ACancelledFetchStopsWithinOneSlice) {
    FakeFetching f;
    f.time.progressing = true;
    const CatalogueInput input{f.settings, 0};
    reloadModRepositories(f.state, input);
    EXPECT_TRUE(test_support::eventually([&] { return f.time.time.load() >= std::chrono::nanoseconds(2s).count(); }))
        << "the fetch's waiter never slept through 2 s";
    releaseCatalogueState(f.state);
    // Read after the cancel: the waiter may sleep out the slice it is in, and no more.
    const std::int64_t cancelled_at = f.time.time.load();
    EXPECT_FALSE(f.state.fetch.shared);
    ASSERT_TRUE(test_support::eventually([] { return Stalling::interrupted.load(); }))
        << "the cancelled fetch was never interrupted";
    EXPECT_LE(Stalling::interrupted_at - cancelled_at, std::chrono::nanoseconds(wait_slice).count());
    // The thread frees the record after it; give it the moment to do so before the fake clock goes.
    std::this_thread::sleep_for(20ms);
}

// Both ends of a FetchResult let it go, in either order; whichever is last frees it (the
// sanitizers see a leak or a use after free otherwise).
TEST(CatalogueFetchRecord, EitherSideMayReleaseLast) {
    HttpTestServer server;
    server.route("/i.json", HttpReply::text(indexJson({"a"})));
    FetchRequest request{index_overall_timeout, index_stall_timeout, server.link("/i.json"), index_size_limit, true};
    {
        // The thread first: the slot collects the bytes and frees the record.
        CatalogueFetch slot;
        ASSERT_TRUE(startCatalogueFetch(slot, request));
        FetchStatus status = FetchStatus::running;
        ASSERT_TRUE(test_support::eventually([&] {
            std::this_thread::sleep_for(1ms);
            status = pollCatalogueFetch(slot);
            return status != FetchStatus::running;
        })) << "the fetch never ended";
        ASSERT_EQ(status, FetchStatus::fetched);
        EXPECT_EQ(threadsNamed("obr fetch"), 0u) << "a collected fetch's thread is joined";
        EXPECT_EQ(std::string(slot.data->begin(), slot.data->end()), indexJson({"a"}));
        EXPECT_EQ(pollCatalogueFetch(slot), FetchStatus::fetched);
        resetCatalogueFetch(slot);
        EXPECT_EQ(pollCatalogueFetch(slot), FetchStatus::idle);
    }
    {
        // The slot first: cancelled at once, the thread frees the record (and any bytes) later.
        HttpReply slow = HttpReply::text(indexJson({"b"}));
        slow.pause = 200ms;
        server.route("/slow.json", slow);
        request.link = server.link("/slow.json");
        CatalogueFetch slot;
        ASSERT_TRUE(startCatalogueFetch(slot, request));
        cancelCatalogueFetch(slot);
        EXPECT_EQ(pollCatalogueFetch(slot), FetchStatus::idle);
        std::this_thread::sleep_for(400ms);  // the server outlives the thread's request
    }
}

// The run's end: a fetch stalled inside the HTTP client is cancelled and its thread joined
// before the release returns, so no thread is left in the TLS library while the process exits.
TEST(CatalogueFetchEnd, ReleasingAStalledFetchEndsItsThread) {
    HttpTestServer server;
    HttpReply stalled = HttpReply::text(indexJson({"a"}));
    stalled.pause = 60s;
    server.route("/i.json", stalled);
    CatalogueState state;
    const FetchRequest request{index_overall_timeout, index_stall_timeout, server.link("/i.json"), index_size_limit, true};
    const std::size_t threads_before = threadsOfThisProcess();
    ASSERT_TRUE(startCatalogueFetch(state.fetch, request));
    ASSERT_TRUE(test_support::eventually([&] { return !server.requests().empty(); }))
        << "the fetch's request never reached the server";
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(pollCatalogueFetch(state.fetch), FetchStatus::running);

    releaseCatalogueState(state);
    EXPECT_EQ(threadsOfThisProcess(), threads_before);
    EXPECT_EQ(threadsNamed("obr fetch"), 0u);
    EXPECT_FALSE(state.fetch.shared);
    EXPECT_FALSE(state.fetch.thread);
}

// A fetch that holds on past the wait: its thread is let go, and ends later on its own, freeing
// the record it still holds (the sanitizers see a leak or a use after free otherwise). It ends
// after the wait's bound without being let go, so that no failure leaves it running.
std::atomic<bool> let_go{false};
Result<std::vector<std::uint8_t>> deafToInterrupts(const WebIo&, const RequestOptions&, std::uint64_t,
                                                   TransferProgress&) {
    (void)test_support::eventually([] { return let_go.load(); });
    return std::vector<std::uint8_t>(1000, 'x');
}

TEST(CatalogueFetchEnd, AThreadPastTheWaitIsLeftToEndWithItsRecord) {
    let_go = false;
    FetchServices services;
    services.fetch = deafToInterrupts;
    CatalogueFetch slot;
    const FetchRequest request{std::nullopt, std::nullopt, "https://repository.example/mods.json", 4096, false};
    ASSERT_TRUE(startCatalogueFetch(slot, request, &services));

    cancelCatalogueFetch(slot, 50ms);
    EXPECT_FALSE(slot.shared);
    EXPECT_FALSE(slot.thread);
    EXPECT_GE(threadsNamed("obr fetch"), 1u) << "the fetch's thread is left running";

    let_go = true;
    EXPECT_TRUE(test_support::eventually([] { return threadsNamed("obr fetch") == 0; }))
        << "the fetch's thread never ended once let go";
}

}  // namespace
}  // namespace mods
