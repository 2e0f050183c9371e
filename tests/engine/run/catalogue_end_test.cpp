// The run's release of the mods screen's catalogue fetches, through the catalogue's own end.
#include <gtest/gtest.h>

#include <atomic>

#include "core/allocator.h"
#include "engine/run/run_records.h"
#include "mods/catalogue/catalogue_fetch.h"
#include "support/bounded_wait.h"

namespace {

std::atomic<bool> stopped{false};

// A fetch that lasts until it is interrupted; it gives up after the wait's bound, unstopped, so
// that a release which never interrupts it fails the test rather than leaving the thread behind.
Result<std::vector<std::uint8_t>> untilInterrupted(const mods::WebIo& io, const mods::RequestOptions&, std::uint64_t,
                                                   mods::TransferProgress&) {
    if (!test_support::eventually([&] { return io.interrupt->load(); })) return Error::Timeout;
    stopped = true;
    return Error::Canceled;
}

TEST(CatalogueEnd, TheRunsReleaseStopsARunningFetch) {
    mods::FetchServices services;
    services.fetch = untilInterrupted;
    mods::CatalogueFetch index;
    const mods::FetchRequest request{std::nullopt, std::nullopt, "https://repository.example/mods.json", 4096, false};
    ASSERT_TRUE(mods::startCatalogueFetch(index, request, &services));
    ASSERT_TRUE(index.shared);

    engine::ModsScreenState screen;
    screen.fetches[0].fetch = &index;
    engine::releaseModsState(screen, engine::catalogueEnd(), core::heapAllocator());
    EXPECT_FALSE(index.shared);
    EXPECT_FALSE(index.link);
    EXPECT_FALSE(screen.fetches[0].fetch);
    EXPECT_TRUE(test_support::eventually([] { return stopped.load(); })) << "the fetch never saw its interrupt";
}

}  // namespace
