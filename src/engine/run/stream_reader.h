// A streaming reader's state as its owner (music and recordings read piece by piece) keeps it,
// laid out as far as its reset reads it: at the run's end the reset lets go of its buffers,
// lists and files and leaves the reader as if nothing had been opened.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace core {
class Allocator;
}

namespace engine {

struct MainThreadCall;

// A file the reader opened, closed through the interface it was opened with.
struct StreamFile {
    void* handle = nullptr;
    void (*close)(void* handle) = nullptr;
};

// A block of the reader's allocator.
struct StreamBlock {
    std::uint8_t* data = nullptr;
    std::size_t size = 0;
};

struct StreamReader {
    core::Allocator* allocator = nullptr;
    StreamBlock read_buffer;
    // Handed to the decoder and possibly still read in this frame: freed after it.
    StreamBlock pending_buffer;
    std::int64_t position = -1;
    std::uint64_t read_position = 0;
    std::uint64_t buffered = 0;
    std::uint64_t chunks_read = 0;
    std::uint64_t samples_out = 0;
    std::array<std::uint64_t, 8> decoder_state{};
    std::optional<StreamBlock> chunk_offsets;
    std::optional<StreamBlock> chunk_sizes;
    std::optional<StreamFile> file;
    std::optional<StreamFile> index_file;
};

// Frees the read buffer, queues the pending one on `deferred` (the frame's list of late frees),
// resets positions and counters (position −1), clears the decoder's state, frees the chunk lists
// and closes both files. A reader without an allocator holds no blocks; a second reset does
// nothing more.
void resetStreamReader(StreamReader& reader, std::vector<MainThreadCall>& deferred);

}  // namespace engine
