#include "engine/run/stream_reader.h"

#include "core/allocator.h"
#include "engine/run/game_run.h"

namespace engine {
namespace {

void freeBlock(core::Allocator* allocator, StreamBlock& block) {
    if (allocator != nullptr && block.data != nullptr) allocator->release(block.data, block.size, 1);
    block = {};
}

void closeFile(std::optional<StreamFile>& file) {
    if (file && file->close) file->close(file->handle);
    file.reset();
}

}  // namespace

void resetStreamReader(StreamReader& reader, std::vector<MainThreadCall>& deferred) {
    freeBlock(reader.allocator, reader.read_buffer);
    if (reader.allocator != nullptr && reader.pending_buffer.data != nullptr)
        deferFree(deferred, *reader.allocator, reader.pending_buffer.data, reader.pending_buffer.size, 1);
    reader.pending_buffer = {};
    reader.position = -1;
    reader.read_position = 0;
    reader.buffered = 0;
    reader.chunks_read = 0;
    reader.samples_out = 0;
    reader.decoder_state = {};
    for (std::optional<StreamBlock>* list : {&reader.chunk_offsets, &reader.chunk_sizes}) {
        if (*list) freeBlock(reader.allocator, **list);
        list->reset();
    }
    closeFile(reader.file);
    closeFile(reader.index_file);
}

}  // namespace engine
