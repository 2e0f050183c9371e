// Resetting a streaming reader at the run's end: what it frees at once, what waits for the frame's
// end, and the files it closes.
#include "engine/run/stream_reader.h"

#include <gtest/gtest.h>

#include "engine/run/game_run.h"
#include "support/counting_allocator.h"

namespace engine {
namespace {

StreamBlock block(test_support::CountingAllocator& allocator, std::size_t size) {
    return {static_cast<std::uint8_t*>(allocator.allocate(size, 1)), size};
}

TEST(StreamReader, ResetFreesNowWhatNoOneReadsAndAfterTheFrameWhatTheDecoderMayRead) {
    test_support::CountingAllocator allocator;
    int closed = 0;
    const auto close = [](void* count) { ++*static_cast<int*>(count); };
    StreamReader reader;
    reader.allocator = &allocator;
    reader.read_buffer = block(allocator, 4096);
    reader.pending_buffer = block(allocator, 1024);
    reader.chunk_offsets = block(allocator, 64);
    reader.chunk_sizes = block(allocator, 32);
    reader.file = StreamFile{&closed, close};
    reader.index_file = StreamFile{&closed, close};
    reader.position = 12345;
    reader.buffered = 800;
    reader.decoder_state[3] = 7;

    std::vector<MainThreadCall> deferred;
    resetStreamReader(reader, deferred);
    EXPECT_EQ(allocator.liveBlocks(), 1u);  // the pending buffer, until the frame ends
    EXPECT_EQ(closed, 2);
    EXPECT_EQ(reader.position, -1);
    EXPECT_EQ(reader.buffered, 0u);
    EXPECT_EQ(reader.decoder_state[3], 0u);
    EXPECT_FALSE(reader.chunk_offsets);
    EXPECT_FALSE(reader.file);

    resetStreamReader(reader, deferred);  // nothing is freed or closed twice
    EXPECT_EQ(closed, 2);
    ASSERT_EQ(deferred.size(), 1u);
    runMainThreadCalls(deferred);
    EXPECT_EQ(allocator.liveBlocks(), 0u);
    EXPECT_EQ(allocator.bad_frees, 0);
}

}  // namespace
}  // namespace engine
