// Writing SHP models: the reader's inverse. The chunks go out in the one order the reader walks
// them, each kind at the record size the model kept for it, with the chunks the reader kept whole
// put back after as many known chunks as came before them, then the end marker. Nothing is
// computed from the geometry: counts, bounds, trees and records are written as the model holds
// them. Bytes after the end marker are never written.
#pragma once
#include <cstddef>

#include "core/bytes.h"
#include "core/result.h"

namespace formats {

struct ShpModel;

// Where the writer's bytes go. The writer never flushes it.
class ShpSink {
public:
    virtual ~ShpSink() = default;
    virtual Result<void> write(core::ByteSpan bytes) = 0;
    // `count` zero bytes.
    virtual Result<void> zeros(std::size_t count);
};

// Collects the stream in memory.
class ShpMemorySink final : public ShpSink {
public:
    Result<void> write(core::ByteSpan bytes) override;
    Result<void> zeros(std::size_t count) override;
    core::Bytes bytes;
};

// LeftOut (a kind with records but no record size, or no header size), TooManyRecords (a chunk
// of more than 65,535 records), UnevenNodeFaces, UnevenTails, NamedTag (a kept chunk of a kind
// the writer writes itself, or of the end kind), UnevenChunk (a kept chunk whose bytes are not
// its size times its count), or the sink's error. What was written before a failure stays.
Result<void> writeShpModel(const ShpModel& model, ShpSink& sink);

}  // namespace formats
