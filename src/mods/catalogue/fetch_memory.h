// Fetching the body behind a link into memory, refusing bodies over a limit: the catalogue's
// indexes and thumbnails and the update check's release information. Blocks on the calling
// thread; time-outs and cancelling belong to whoever waits for that thread.
#pragma once
#include <cstdint>
#include <vector>

#include "core/result.h"
#include "mods/catalogue/web_request.h"

namespace mods {

// The whole body, exactly its length; an announced identity length over `limit` is StreamTooLong
// before any of the body is read.
Result<std::vector<std::uint8_t>> fetchToMemory(const WebIo& io, const RequestOptions& options, std::uint64_t limit,
                                                TransferProgress& progress);

}  // namespace mods
