// Reads any bytes as a saved game and prints everything it holds, as `save info` does.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tool/context.h"
#include "tool/save_form.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const tool::SaveForm save = tool::readSaveForm(core::ByteSpan(data, size));
    if (save.name.size() > 47) __builtin_trap();
    if (!save.found) return 0;
    std::string text;
    tool::OutputWriter out = tool::OutputWriter::toString(&text);
    if (!tool::printSaveInfo(out, save)) __builtin_trap();
    return 0;
}
