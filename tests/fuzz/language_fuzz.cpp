// Reads any bytes as a language file, and converts them as UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/bytes.h"
#include "formats/language.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto strings = formats::parseLanguageStrings(core::ByteSpan(data, size));
    if (strings) {
        for (const std::string& s : *strings)
            if (s.empty() || s.size() > 998) __builtin_trap();
    }
    std::uint8_t dest[64];
    auto out = formats::utf8ToGameText(dest, std::string_view(reinterpret_cast<const char*>(data), size));
    if (out.size() > sizeof dest) __builtin_trap();
    return 0;
}
