#include "mods/catalogue/fetch_memory.h"

#include <new>

namespace mods {

namespace {

// A buffer that grows as the body arrives; a growth refused is OutOfMemory, not WriteFailed.
class MemoryWriter final : public BodyWriter {
public:
    bool write(std::span<const std::uint8_t> piece) override {
        try {
            bytes.insert(bytes.end(), piece.begin(), piece.end());
            return true;
        } catch (const std::bad_alloc&) {
            out_of_memory = true;
            return false;
        }
    }
    std::vector<std::uint8_t> bytes;
    bool out_of_memory = false;
};

}  // namespace

Result<std::vector<std::uint8_t>> fetchToMemory(const WebIo& io, const RequestOptions& options, std::uint64_t limit,
                                                TransferProgress& progress) {
    DownloadRequest request;
    OBR_TRY_VOID(prepareDownloadRequest(request, io, options, progress));
    if (request.contentEncoding().empty() || request.contentEncoding() == "identity") {
        if (auto length = request.announcedLength()) {
            if (*length > limit) return Error::StreamTooLong;
            progress.announced = *length;
        }
    }
    MemoryWriter writer;
    auto streamed = streamResponseBody(request, writer, limit, progress);
    request.close();
    if (!streamed) return writer.out_of_memory ? Error::OutOfMemory : streamed.error();
    try {
        writer.bytes.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return std::move(writer.bytes);
}

}  // namespace mods
