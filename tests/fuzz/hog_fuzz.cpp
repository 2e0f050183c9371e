// Opens any bytes as a HOG archive and reads every member it lists.
#include <cstddef>
#include <cstdint>

#include "formats/hog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto hog = formats::openHogArchive(formats::memoryStorage(formats::Bytes(data, data + size)));
    if (!hog) return 0;
    for (const formats::HogEntry& e : hog->entries) (void)formats::readHogMember(*hog, e.offset, e.size);
    return 0;
}
