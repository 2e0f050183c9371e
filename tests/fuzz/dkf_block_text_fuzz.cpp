// Parses any bytes as Duskfleet's block text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tool/block_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)tool::parseBlockText(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
