// Reads the command table of any bytes taken as a Duskfleet executable.
#include <cstddef>
#include <cstdint>

#include "tool/xbe.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)tool::readXbeCommandNames(core::Bytes(data, data + size));
    return 0;
}
