// Plain values in their byte form: decoding refuses damage without reading past the data, and
// a decoded value encodes back to exactly the bytes it came from.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "scripting/plain_value.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    core::ByteReader reader(core::ByteSpan(data, size));
    auto value = scripting::decodePlainValue(reader);
    if (!value) return 0;
    core::ByteWriter writer;
    scripting::encodePlainValue(writer, *value);
    const core::Bytes& bytes = writer.data();
    if (bytes.size() != reader.position()) std::abort();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != data[i]) std::abort();
    }
    return 0;
}
