#include "mods/catalogue/fetch_memory.h"

namespace mods {

Result<std::vector<std::uint8_t>> fetchToMemory(const WebIo&, const RequestOptions&, std::uint64_t, TransferProgress&) {
    return Error::NotBuiltYet;
}

}  // namespace mods
