// The run's release of the mods screen's catalogue fetches, through the catalogue's own end.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/allocator.h"
#include "engine/run/run_records.h"
#include "mods/catalogue/catalogue_fetch.h"

namespace {

using namespace std::chrono_literals;

std::atomic<bool> stopped{false};

// A fetch that lasts until it is interrupted.
Result<std::vector<std::uint8_t>> untilInterrupted(const mods::WebIo& io, const mods::RequestOptions&, std::uint64_t,
                                                   mods::TransferProgress&) {
    while (!io.interrupt->load()) std::this_thread::sleep_for(1ms);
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
    for (int i = 0; i < 5000 && !stopped; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(stopped);
}

}  // namespace
